/*
 * Turns a tree of QVariant values into a keyed archive, a flat table of objects that refer to one
 * another by their index, the UID. The encode methods write into the dictionary on top of the
 * context stack; encodeValue gives a value its slot, and writeClassObject pushes a new context
 * while an object's members are written. Strings, records and class descriptions are looked up
 * first and shared. The first failure stops further encoding. finishEncoding comes last: it
 * settles conditional references, joins table and top into one property list and produces the
 * bytes.
 */
#include "archive/GMKeyedArchiver.h"

#include "archive/BinaryPropertyListWriter.h"
#include "archive/GMCoding.h"
#include "archive/GMIndexSet.h"
#include "archive/GMKeyedUnarchiver.h"
#include "archive/GMVariantSet.h"
#include "archive/KeyedArchiveFormat.h"
#include "foundation/color/GMColor.h"
#include "foundation/text/GMCNumericLocale.h"

#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <cmath>
#include <plist/plist.h>
#include <vector>

using namespace GMKeyedArchiveFormat;

namespace {

const QString kErrorDomain = QStringLiteral("NSCocoaErrorDomain");
constexpr int kInvalidValueError = 4866;

QByteArray componentText(std::initializer_list<double> components)
{
    // Components 1 and 0.5 give "1 0.5" plus a NUL. The shortest form that still reads back as the
    // same double is used, and QString::number writes a decimal point in every locale.
    QByteArray text;
    for (const double component : components) {
        if (!text.isEmpty())
            text += ' ';
        text += QString::number(component, 'g', QLocale::FloatingPointShortest).toLatin1();
    }
    // The platform writes the text with its terminating NUL.
    text += '\0';
    return text;
}

QByteArray unsignedLEB128(quint64 value)
{
    // Seven bits go into a byte, lowest first, with the high bit set while more follow: 300 gives
    // AC 02. The loop tests at its end so that zero still takes one byte.
    QByteArray bytes;
    do {
        quint8 byte = value & 0x7f;
        value >>= 7;
        if (value != 0)
            byte |= 0x80;
        bytes += char(byte);
    } while (value != 0);
    return bytes;
}

} // namespace

struct GMKeyedArchiver::State
{
    // The dictionary now being filled, which is not owned here, and the number of its next keyless
    // value.
    struct Context
    {
        plist_t dictionary = nullptr;
        int genericKey = 0;
    };
    struct Conditional
    {
        // Points at a UID node inside one of the archive's dictionaries, which owns it;
        // finishEncoding fills in the number.
        plist_t reference;
        QString string;
        // Held, so that no later record can take its address while archiving.
        GMCodingPointer coding;
    };

    // This and the objects are owned here until finishEncoding moves them into the finished
    // property list and sets the pointers to null, so the destructor frees just what was not
    // handed over.
    plist_t top = plist_new_dict();
    // Slot 0 is "$null"; a reserved slot stays empty until its object is complete.
    std::vector<plist_t> objects{plist_new_string(kNullObject)};
    std::vector<Context> contexts;
    // Three lookups from an identity to its slot: strings by text, records by address, class
    // descriptions by their joined chain. Other values get a new slot each time.
    QHash<QString, quint64> strings;
    QHash<const GMCoding *, quint64> codings;
    QHash<QString, quint64> classes;
    std::vector<Conditional> conditionals;
    // Keeps every record alive while archiving, so that no pointer is reused.
    QList<GMCodingPointer> retained;

    // The bottom context is "$top", so values encoded outside any record land there, and it counts
    // in the depth test of writeClassObject.
    State() { contexts.push_back({top, 0}); }
    ~State()
    {
        plist_free(top);
        for (plist_t object : objects) {
            if (object)
                plist_free(object);
        }
    }
};

GMKeyedArchiver::GMKeyedArchiver()
    : d(std::make_unique<State>()), m_maximumDepth(GMKeyedArchiveLimits().maximumDepth)
{}

GMKeyedArchiver::~GMKeyedArchiver() = default;

QByteArray GMKeyedArchiver::archivedData(const QVariant &rootObject, GMError *error, OutputFormat format)
{
    GMKeyedArchiver archiver;
    archiver.setOutputFormat(format);
    archiver.encodeObject(rootObject, kRootKey);
    archiver.finishEncoding();
    if (archiver.hasFailed()) {
        GMError::set(error, archiver.error());
        return {};
    }
    return archiver.encodedData();
}

bool GMKeyedArchiver::canEncode()
{
    // After finishEncoding the top dictionary has gone into the finished list and been freed, so a
    // late encode call must stop here before it reaches the contexts.
    if (m_finished && !hasFailed())
        failWithError(QStringLiteral("the archive is already finished"));
    return !hasFailed();
}

void GMKeyedArchiver::failWithError(const QString &description)
{
    // The first error stays, as later ones tend to be its consequences.
    if (hasFailed())
        return;
    m_error = GMError(kErrorDomain, kInvalidValueError,
                      QStringLiteral("The data could not be archived: %1").arg(description));
}

QString GMKeyedArchiver::nextGenericKey()
{
    State::Context &context = d->contexts.back();
    return QStringLiteral("$%1").arg(context.genericKey++);
}

// Keys from callers are escaped, while generated names such as "$0" go in as they are. The
// dictionary takes over the node, so the caller must not free it.
void GMKeyedArchiver::setValue(const QString &key, bool escape, void *node)
{
    plist_t dictionary = d->contexts.back().dictionary;
    const QByteArray name = (escape ? escapedKey(key) : key).toUtf8();
    // A key written twice keeps the later value; a pending conditional reference that
    // sat there must not be patched later.
    if (plist_t old = plist_dict_get_item(dictionary, name.constData())) {
        // This must precede the replacement, which frees the old node and would leave the list
        // with a dangling pointer.
        std::erase_if(d->conditionals, [old](const State::Conditional &c) { return c.reference == old; });
    }
    plist_dict_set_item(dictionary, name.constData(), static_cast<plist_t>(node));
}

void GMKeyedArchiver::encodeObject(const QVariant &object, const QString &key)
{
    if (!canEncode())
        return;
    // The value is encoded first, since that may fill many slots; the node is made after the
    // failure test so that none is left without an owner. Nil is stored as a reference to slot 0.
    const quint64 uid = encodeValue(object);
    if (!hasFailed())
        setValue(key, true, plist_new_uid(uid));
}

void GMKeyedArchiver::encodeObject(const QVariant &object)
{
    if (!canEncode())
        return;
    // Objects inside this value count their keyless members in their own contexts, so they do not
    // disturb the numbering of the current one.
    const quint64 uid = encodeValue(object);
    if (!hasFailed())
        setValue(nextGenericKey(), false, plist_new_uid(uid));
}

void GMKeyedArchiver::encodeConditionalObject(const QVariant &object, const QString &key)
{
    if (!canEncode())
        return;
    // Whether the object is written elsewhere is known only at the end, so the key gets a
    // reference to slot 0 for now and finishEncoding puts in the real number if there is one.
    State::Conditional conditional{nullptr, {}, {}};
    if (object.metaType() == QMetaType::fromType<QString>() && !object.toString().isNull())
        conditional.string = object.toString();
    else if (object.metaType() == QMetaType::fromType<GMCodingPointer>() && object.value<GMCodingPointer>())
        conditional.coding = object.value<GMCodingPointer>();
    else {
        // A value without identity is never written unconditionally as the same object.
        setValue(key, true, plist_new_uid(0));
        return;
    }
    conditional.reference = plist_new_uid(0);
    setValue(key, true, conditional.reference);
    d->conditionals.push_back(conditional);
}

void GMKeyedArchiver::encodeBool(bool value, const QString &key)
{
    if (canEncode())
        setValue(key, true, plist_new_bool(value));
}

void GMKeyedArchiver::encodeInt32(qint32 value, const QString &key)
{
    encodeInt64(value, key);
}

void GMKeyedArchiver::encodeInt64(qint64 value, const QString &key)
{
    // A negative number goes into the node as its two's complement bits, -1 as
    // 18446744073709551615; the unarchiver casts the value back to qint64.
    if (canEncode())
        setValue(key, true, plist_new_uint(quint64(value)));
}

void GMKeyedArchiver::encodeFloat(float value, const QString &key)
{
    encodeDouble(value, key);
}

void GMKeyedArchiver::encodeDouble(double value, const QString &key)
{
    if (canEncode())
        setValue(key, true, plist_new_real(value));
}

void GMKeyedArchiver::encodeBytes(const QByteArray &bytes, const QString &key)
{
    if (canEncode())
        setValue(key, true, plist_new_data(bytes.constData(), quint64(bytes.size())));
}

void GMKeyedArchiver::encodeBool(bool value)
{
    if (canEncode())
        setValue(nextGenericKey(), false, plist_new_bool(value));
}

void GMKeyedArchiver::encodeInt32(qint32 value)
{
    encodeInt64(value);
}

void GMKeyedArchiver::encodeInt64(qint64 value)
{
    if (canEncode())
        setValue(nextGenericKey(), false, plist_new_uint(quint64(value)));
}

void GMKeyedArchiver::encodeFloat(float value)
{
    encodeDouble(value);
}

void GMKeyedArchiver::encodeDouble(double value)
{
    if (canEncode())
        setValue(nextGenericKey(), false, plist_new_real(value));
}

void GMKeyedArchiver::encodeArrayOfObjects(const QVariantList &objects, const QString &key)
{
    if (!canEncode())
        return;
    // References are gathered before the array is made, so a failing member leaves no half-built
    // array to free.
    std::vector<quint64> references;
    references.reserve(objects.size());
    for (const QVariant &object : objects) {
        // Collections cannot hold nil: an absent member is written as the null object.
        references.push_back(encodeValue(object.isValid() ? object : QVariant::fromValue(nullptr)));
        if (hasFailed())
            return;
    }
    plist_t array = plist_new_array();
    for (const quint64 uid : references)
        plist_array_append_item(array, plist_new_uid(uid));
    setValue(key, true, array);
}

quint64 GMKeyedArchiver::encodeString(const QString &string)
{
    if (const auto it = d->strings.constFind(string); it != d->strings.cend())
        return it.value();
    // A NUL would end the text there (the property-list writer takes C strings, and XML has no
    // way to hold one): it is kept as a replacement character, and everything after it stays.
    QString text = string;
    text.replace(QChar(0), QChar::ReplacementCharacter);
    const QByteArray utf8 = text.toUtf8();
    const quint64 uid = d->objects.size();
    d->objects.push_back(plist_new_string(utf8.constData()));
    // The table is keyed by the original text, not the replaced one, so the same input finds its
    // slot again.
    d->strings.insert(string, uid);
    return uid;
}

quint64 GMKeyedArchiver::classReference(const QStringList &classChain)
{
    // Objects with an equal chain share one description, so a thousand dates cost one. The chain
    // must not be empty, because its first name is the recorded class.
    const QString key = classChain.join(QLatin1Char('\n'));
    if (const auto it = d->classes.constFind(key); it != d->classes.cend())
        return it.value();
    plist_t description = plist_new_dict();
    plist_dict_set_item(description, kClassNameKey,
                        plist_new_string(classChain.first().toUtf8().constData()));
    plist_t chain = plist_new_array();
    for (const QString &name : classChain)
        plist_array_append_item(chain, plist_new_string(name.toUtf8().constData()));
    plist_dict_set_item(description, kClassesKey, chain);
    const quint64 uid = d->objects.size();
    d->objects.push_back(description);
    d->classes.insert(key, uid);
    return uid;
}

// The context of "$top" counts towards the depth: with a maximum of 1 the root passes with one
// context, and an object inside it fails with two.
quint64 GMKeyedArchiver::writeClassObject(const QStringList &classChain, const std::function<void()> &body)
{
    // An archive the reader would refuse is not written: it could never be opened again.
    if (int(d->contexts.size()) > m_maximumDepth) {
        failWithError(QStringLiteral("the objects nest deeper than %1, more than an archive may hold")
                          .arg(m_maximumDepth));
        return 0;
    }
    // The slot is taken before the body runs, so an object precedes the members it adds. It is
    // kept as an index because those members grow the vector and may move its contents.
    const quint64 uid = d->objects.size();
    d->objects.push_back(nullptr);
    plist_t dictionary = plist_new_dict();
    d->contexts.push_back({dictionary, 0});
    body();
    d->contexts.pop_back();
    // The class goes in after the body, so a new description lands behind the members in the
    // table. The dictionary is stored even when the body failed, which gives it an owner that
    // frees it.
    plist_dict_set_item(dictionary, kClassKey, plist_new_uid(classReference(classChain)));
    d->objects[uid] = dictionary;
    return uid;
}

// Returns the slot of the value, or 0 both for nil and after a failure, so callers must ask
// hasFailed before they use it.
quint64 GMKeyedArchiver::encodeValue(const QVariant &value)
{
    if (hasFailed() || !value.isValid())
        return 0;
    const QMetaType type = value.metaType();
    switch (type.id()) {
    case QMetaType::Nullptr:
        return writeClassObject({QStringLiteral("NSNull"), QStringLiteral("NSObject")}, [] {});
    case QMetaType::QString:
        // A null text is an absent one: the platform's nil, not an empty string.
        return value.toString().isNull() ? 0 : encodeString(value.toString());
    case QMetaType::Bool: {
        d->objects.push_back(plist_new_bool(value.toBool()));
        return d->objects.size() - 1;
    }
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Long:
    case QMetaType::LongLong:
        d->objects.push_back(plist_new_uint(quint64(value.toLongLong())));
        return d->objects.size() - 1;
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        // Numbers are read back as qint64, so 9223372036854775808 would return as a negative one;
        // it is refused instead.
        if (value.toULongLong() > quint64(std::numeric_limits<qint64>::max())) {
            failWithError(QStringLiteral("the number %1 does not fit a signed 64-bit integer")
                              .arg(value.toULongLong()));
            return 0;
        }
        d->objects.push_back(plist_new_uint(value.toULongLong()));
        return d->objects.size() - 1;
    case QMetaType::Float:
    case QMetaType::Double:
        d->objects.push_back(plist_new_real(value.toDouble()));
        return d->objects.size() - 1;
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        d->objects.push_back(plist_new_data(bytes.constData(), quint64(bytes.size())));
        return d->objects.size() - 1;
    }
    case QMetaType::QDateTime: {
        const QDateTime date = value.toDateTime();
        if (!date.isValid())
            return 0;
        // Milliseconds become fractional seconds from the reference date: a moment 1500 ms after
        // it is written as 1.5.
        const double seconds = double(date.toMSecsSinceEpoch()) / 1000.0 - double(kReferenceDateOffset);
        return writeClassObject({QStringLiteral("NSDate"), QStringLiteral("NSObject")},
                                [&] { encodeDouble(seconds, QStringLiteral("NS.time")); });
    }
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        const QVariantList list = value.toList();
        return writeClassObject(
            {QStringLiteral("NSMutableArray"), QStringLiteral("NSArray"), QStringLiteral("NSObject")},
            [&] { encodeArrayOfObjects(list, QStringLiteral("NS.objects")); });
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        // Keys and values go into two lists matched by position. The map is sorted, so a hash
        // gives the same key order on every run.
        const QVariantMap map = value.toMap();
        QVariantList keys;
        QVariantList objects;
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            keys.append(it.key());
            objects.append(it.value());
        }
        return writeClassObject({QStringLiteral("NSMutableDictionary"), QStringLiteral("NSDictionary"),
                                 QStringLiteral("NSObject")},
                                [&] {
                                    encodeArrayOfObjects(keys, QStringLiteral("NS.keys"));
                                    encodeArrayOfObjects(objects, QStringLiteral("NS.objects"));
                                });
    }
    default:
        break;
    }

    if (type == QMetaType::fromType<GMVariantSet>()) {
        const QVariantList members = value.value<GMVariantSet>().values();
        return writeClassObject(
            {QStringLiteral("NSMutableSet"), QStringLiteral("NSSet"), QStringLiteral("NSObject")},
            [&] { encodeArrayOfObjects(members, QStringLiteral("NS.objects")); });
    }
    if (type == QMetaType::fromType<GMIndexSet>()) {
        const GMIndexSet set = value.value<GMIndexSet>();
        return writeClassObject({QStringLiteral("NSIndexSet"), QStringLiteral("NSObject")}, [&] {
            const auto &ranges = set.ranges();
            // A single range is stored as two plain numbers, several as packed pairs of start and
            // length: 1,3-5 becomes the bytes 01 01 03 03. An empty set has the count alone.
            encodeInt64(ranges.size(), QStringLiteral("NSRangeCount"));
            if (ranges.size() == 1) {
                encodeInt64(ranges.first().location, QStringLiteral("NSLocation"));
                encodeInt64(ranges.first().length, QStringLiteral("NSLength"));
            } else if (ranges.size() > 1) {
                QByteArray packed;
                for (const GMIndexSet::Range &range : ranges)
                    packed += unsignedLEB128(range.location) + unsignedLEB128(range.length);
                encodeObject(packed, QStringLiteral("NSRangeData"));
            }
        });
    }
    if (type == QMetaType::fromType<GMColor>()) {
        const GMColor color = value.value<GMColor>();
        int code = 0;
        switch (color.space()) {
        case GMColor::CalibratedRGB:
            code = CalibratedRGBCode;
            break;
        case GMColor::DeviceRGB:
            code = DeviceRGBCode;
            break;
        case GMColor::CalibratedWhite:
            code = CalibratedWhiteCode;
            break;
        case GMColor::DeviceWhite:
            code = DeviceWhiteCode;
            break;
        // A colour without a space counts as nil, not as a failure.
        case GMColor::Invalid:
            return 0;
        }
        return writeClassObject({QStringLiteral("NSColor"), QStringLiteral("NSObject")}, [&] {
            encodeInt32(code, QStringLiteral("NSColorSpace"));
            if (color.isWhite()) {
                encodeBytes(componentText({color.component(0), color.component(1)}),
                            QStringLiteral("NSWhite"));
            } else {
                encodeBytes(componentText({color.component(0), color.component(1), color.component(2),
                                           color.component(3)}),
                            QStringLiteral("NSRGB"));
            }
        });
    }
    if (type == QMetaType::fromType<GMCodingPointer>()) {
        const GMCodingPointer coding = value.value<GMCodingPointer>();
        if (!coding)
            return 0;
        if (const auto it = d->codings.constFind(coding.get()); it != d->codings.cend())
            return it.value();
        d->retained.append(coding);
        // Known before the body runs, so that a record reached again through its own
        // children is referenced, not written twice.
        d->codings.insert(coding.get(), d->objects.size());
        // Nothing may add an object between the insert above and writeClassObject: the number
        // noted for the record is right only if it takes the very next slot.
        QStringList chain = coding->archiveClassChain();
        if (chain.isEmpty())
            chain = {coding->archiveClassName()};
        return writeClassObject(chain, [&] { coding->encodeWithCoder(*this); });
    }

    failWithError(QStringLiteral("a value of type %1 has no archived form")
                      .arg(QString::fromLatin1(type.name() ? type.name() : "(unknown)")));
    return 0;
}

void GMKeyedArchiver::finishEncoding()
{
    if (m_finished)
        return;
    m_finished = true;
    if (hasFailed())
        return;

    // This runs while the dictionaries holding the nodes still exist. An identity that got no slot
    // yields 0, so its key reads as nil.
    for (const State::Conditional &conditional : d->conditionals) {
        quint64 uid = 0;
        if (conditional.coding)
            uid = d->codings.value(conditional.coding.get(), 0);
        else
            uid = d->strings.value(conditional.string, 0);
        plist_set_uid_val(conditional.reference, uid);
    }
    d->conditionals.clear();

    plist_t root = plist_new_dict();
    plist_dict_set_item(root, kArchiverKey, plist_new_string(kArchiverName));
    plist_t objects = plist_new_array();
    // Appending hands the node to the array, and the pointer is cleared so that State does not
    // free it a second time. The order must stay as it is, since the position is the UID.
    for (plist_t &object : d->objects) {
        plist_array_append_item(objects, object);
        object = nullptr;
    }
    plist_dict_set_item(root, kObjectsKey, objects);
    plist_dict_set_item(root, kTopKey, d->top);
    d->top = nullptr;
    plist_dict_set_item(root, kVersionKey, plist_new_uint(kVersion));

    char *bytes = nullptr;
    uint32_t length = 0;
    if (m_format == XMLFormat) {
        const GMCNumericLocale cNumbers; // libplist may print reals with printf
        plist_to_xml(root, &bytes, &length);
        m_data = QByteArray(bytes, qsizetype(length));
        plist_to_xml_free(bytes);
    } else {
        m_data = GMBinaryPropertyListData(root);
    }
    plist_free(root);
    if (m_data.isEmpty())
        failWithError(QStringLiteral("the property list could not be written"));
}
