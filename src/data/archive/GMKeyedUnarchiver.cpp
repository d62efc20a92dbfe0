/*
 * Reads a keyed archive back into QVariant values, checking sizes, references and types on the
 * way. The constructor parses the data and opens the context of "$top"; a decode call then finds a
 * key's node in the current context and follows its reference through objectForReference, which
 * decodes an object once and caches it. Class objects go to a decoder chosen by the recorded class
 * chain, which reads its members from the same unarchiver with a new context pushed. The first
 * failure is kept and later decodes answer empty values, so hasFailed can be asked at the end.
 */
#include "archive/GMKeyedUnarchiver.h"

#include "archive/GMIndexSet.h"
#include "archive/GMVariantSet.h"
#include "archive/KeyedArchiveFormat.h"
#include "archive/PropertyListCheck.h"
#include "archive/PropertyListFunctions.h"
#include "foundation/color/GMColor.h"
#include "foundation/text/GMCNumericLocale.h"
#include "foundation/values/GlobalFunctions.h"

#include <QDateTime>
#include <QReadWriteLock>
#include <cmath>
#include <plist/plist.h>
#include <vector>

using namespace GMKeyedArchiveFormat;

namespace {

const QString kUnarchiverErrorDomain = QStringLiteral("NSCocoaErrorDomain");
constexpr int kReadCorruptError = 4864;
// Longer recorded class chains are not believable; they only cost time.
constexpr uint32_t kMaximumClassChain = 64;

// Decoders registered for the whole process. Unarchivers on several threads may look one up while
// another registers, hence the lock.
struct ClassRegistry
{
    QReadWriteLock lock;
    QHash<QString, GMKeyedUnarchiver::Decoder> decoders;
};

ClassRegistry &registry()
{
    // Built on first use, so that registrations made while other files' statics are initialised
    // find it ready.
    static ClassRegistry instance;
    return instance;
}

// A reference in either form: the binary UID, or the XML form's {"CF$UID": n}.
bool referenceOf(plist_t node, uint64_t *uid)
{
    if (!node)
        return false;
    const plist_type type = plist_get_node_type(node);
    if (type == PLIST_UID) {
        plist_get_uid_val(node, uid);
        return true;
    }
    // A dictionary counts as a reference just when this number is its sole entry; one with more
    // keys, or another key, is left to the caller.
    if (type == PLIST_DICT && plist_dict_get_size(node) == 1) {
        plist_t value = plist_dict_get_item(node, kXMLUIDKey);
        if (value && plist_get_node_type(value) == PLIST_UINT) {
            plist_get_uint_val(value, uid);
            return true;
        }
    }
    return false;
}

QString stringOf(plist_t node)
{
    // The recorded length is used rather than the first NUL, and the text is copied, so the result
    // outlives the property list.
    uint64_t length = 0;
    const char *text = plist_get_string_ptr(node, &length);
    return text ? QString::fromUtf8(text, qsizetype(length)) : QString();
}

QByteArray dataOf(plist_t node)
{
    uint64_t length = 0;
    const char *bytes = plist_get_data_ptr(node, &length);
    return bytes ? QByteArray(bytes, qsizetype(length)) : QByteArray();
}

// libplist looks array items up by walking the list in arrays it parsed: collect them once.
std::vector<plist_t> arrayItems(plist_t array)
{
    // The nodes still belong to the array; the vector merely points at them and must not outlive
    // the tree.
    std::vector<plist_t> items;
    items.reserve(plist_array_get_size(array));
    plist_array_iter it = nullptr;
    plist_array_new_iter(array, &it);
    plist_t item = nullptr;
    for (plist_array_next_item(array, it, &item); item; plist_array_next_item(array, it, &item))
        items.push_back(item);
    // The iterator is allocated by libplist and left to the caller to free.
    free(it);
    return items;
}

bool isString(plist_t node)
{
    return node && plist_get_node_type(node) == PLIST_STRING;
}

// The components of NSColor's "NSRGB", "NSWhite" or "NSCMYK" text: numbers separated
// by white space, possibly ended by NUL bytes.
bool parseComponents(const QByteArray &text, qsizetype minimum, qsizetype maximum, QList<double> *components)
{
    QByteArray trimmed = text;
    const qsizetype nul = trimmed.indexOf('\0');
    if (nul >= 0)
        trimmed.truncate(nul);
    // The text "1 0.5" gives two parts. An empty text gives one empty part, which fails as a
    // number below. On failure some components may already have been appended, so the caller must
    // drop the list.
    const QList<QByteArray> parts = trimmed.simplified().split(' ');
    if (parts.size() < minimum || parts.size() > maximum)
        return false;
    for (const QByteArray &part : parts) {
        bool ok = false;
        const double value = part.toDouble(&ok);
        if (!ok || !std::isfinite(value))
            return false;
        components->append(value);
    }
    return true;
}

QVariant decodeArray(GMKeyedUnarchiver &coder)
{
    return coder.decodeArrayOfObjects(QStringLiteral("NS.objects"));
}

QVariant decodeSet(GMKeyedUnarchiver &coder)
{
    return QVariant::fromValue(
        GMVariantSet::fromDistinctValues(coder.decodeArrayOfObjects(QStringLiteral("NS.objects"))));
}

QVariant decodeDictionary(GMKeyedUnarchiver &coder)
{
    // Entry i of the keys belongs to entry i of the values, so the lists must be equally long. If
    // a key comes twice, the later value wins.
    const QVariantList keys = coder.decodeArrayOfObjects(QStringLiteral("NS.keys"));
    const QVariantList objects = coder.decodeArrayOfObjects(QStringLiteral("NS.objects"));
    if (coder.hasFailed())
        return {};
    if (keys.size() != objects.size()) {
        coder.failWithError(
            QStringLiteral("a dictionary holds %1 keys and %2 values").arg(keys.size()).arg(objects.size()));
        return {};
    }
    QVariantMap map;
    for (qsizetype i = 0; i < keys.size(); ++i) {
        if (keys.at(i).metaType() != QMetaType::fromType<QString>()) {
            coder.failWithError(QStringLiteral("a dictionary key is not a string"));
            return {};
        }
        map.insert(keys.at(i).toString(), objects.at(i));
    }
    return map;
}

QVariant decodeMutableString(GMKeyedUnarchiver &coder)
{
    const QVariant value = coder.decodeObject(QStringLiteral("NS.string"));
    // A failure inside decodeObject also ends here, but failWithError keeps the earlier, more
    // exact message.
    if (value.metaType() != QMetaType::fromType<QString>()) {
        coder.failWithError(QStringLiteral("a string object holds no text"));
        return {};
    }
    return value;
}

QVariant decodeMutableData(GMKeyedUnarchiver &coder)
{
    // Either key may hold a reference or the bytes themselves; decodeObject reads both forms.
    const QString key = coder.containsValue(QStringLiteral("NS.data")) ? QStringLiteral("NS.data")
                                                                       : QStringLiteral("NS.bytes");
    const QVariant value = coder.decodeObject(key);
    if (value.metaType() != QMetaType::fromType<QByteArray>()) {
        coder.failWithError(QStringLiteral("a data object holds no bytes"));
        return {};
    }
    return value;
}

QVariant decodeDate(GMKeyedUnarchiver &coder)
{
    const double seconds = coder.decodeDouble(QStringLiteral("NS.time"));
    // QDateTime covers far more than this; the bound only keeps the arithmetic exact.
    constexpr double kLimit = 1e14;
    if (coder.hasFailed() || !std::isfinite(seconds) || std::abs(seconds) > kLimit) {
        coder.failWithError(QStringLiteral("a date holds no usable time"));
        return {};
    }
    // The bound keeps the product near 1e17 at most, well inside 64 bits. Rounding to the nearest
    // millisecond matters, because a fraction such as 0.001 is not exact in binary and cutting off
    // could land one millisecond early.
    const qint64 msecs = qint64(std::llround((seconds + double(kReferenceDateOffset)) * 1000.0));
    return QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
}

QVariant decodeNull(GMKeyedUnarchiver &)
{
    // The null object is a value of its own, distinct from the invalid QVariant that reference 0
    // gives.
    return GMNullValue();
}

// The reverse of the archiver's packing: AC 02 gives 0x2C + (2 << 7) = 300. The position moves on
// past the bytes read, so calls in a row read one number after another.
bool readLEB128(const QByteArray &bytes, qsizetype *position, quint64 *value)
{
    quint64 result = 0;
    for (int shift = 0; shift < 64; shift += 7) {
        if (*position >= bytes.size())
            return false;
        const quint8 byte = quint8(bytes.at((*position)++));
        const quint64 low = byte & 0x7f;
        // The tenth byte starts at bit 63, where one bit is left; higher bits would be shifted out
        // unnoticed.
        if (shift == 63 && low > 1)
            return false;
        result |= low << shift;
        if (!(byte & 0x80)) {
            *value = result;
            return true;
        }
    }
    return false;
}

QVariant decodeIndexSet(GMKeyedUnarchiver &coder)
{
    const qint64 rangeCount = coder.decodeInt64(QStringLiteral("NSRangeCount"));
    if (coder.hasFailed())
        return {};
    QList<GMIndexSet::Range> ranges;
    if (rangeCount < 0) {
        coder.failWithError(QStringLiteral("an index set has a negative number of ranges"));
        return {};
    }
    if (rangeCount == 1) {
        ranges.append(
            {coder.decodeInt64(QStringLiteral("NSLocation")), coder.decodeInt64(QStringLiteral("NSLength"))});
    } else if (rangeCount > 1) {
        const QVariant packed = coder.decodeObject(QStringLiteral("NSRangeData"));
        const QByteArray bytes = packed.metaType() == QMetaType::fromType<QByteArray>()
                                     ? packed.toByteArray()
                                     : coder.decodeBytes(QStringLiteral("NSRangeData"));
        // Two bytes at least per range: this bounds the loop before any byte is read.
        if (coder.hasFailed() || rangeCount > bytes.size() / 2) {
            coder.failWithError(QStringLiteral("an index set's range data is too short"));
            return {};
        }
        qsizetype position = 0;
        for (qint64 i = 0; i < rangeCount; ++i) {
            quint64 location = 0;
            quint64 length = 0;
            if (!readLEB128(bytes, &position, &location) || !readLEB128(bytes, &position, &length) ||
                location > quint64(GMIndexSet::kMaximumIndex) ||
                length > quint64(GMIndexSet::kMaximumIndex)) {
                coder.failWithError(QStringLiteral("an index set's range data is damaged"));
                return {};
            }
            // The test above has kept both numbers within qint64, so the casts cannot change them.
            ranges.append({qint64(location), qint64(length)});
        }
    }
    if (coder.hasFailed())
        return {};

    GMIndexSet set;
    qint64 total = 0;
    // Starting at -1 lets the first range begin at 0.
    qint64 end = -1;
    for (const GMIndexSet::Range &range : ranges) {
        // Ranges come ascending and apart, as the platform writes them; anything else would
        // make the merge quadratic.
        if (range.location < 0 || range.length <= 0 || range.location <= end ||
            range.length > GMIndexSet::kMaximumIndex - range.location + 1) {
            coder.failWithError(QStringLiteral("an index set holds an invalid range"));
            return {};
        }
        // This sum cannot overflow: the indexes counted so far all lie below range.location, so
        // the total is at most location + length, which the test above has bounded. The limit also
        // bounds the lists that indexes() and toJsonArray() can later build from the set.
        total += range.length;
        if (total > coder.limits().maximumIndexSetCount) {
            coder.failWithError(QStringLiteral("an index set holds more than %1 indexes")
                                    .arg(coder.limits().maximumIndexSetCount));
            return {};
        }
        end = range.last();
        set.addRange(range.location, range.length);
    }
    return QVariant::fromValue(set);
}

QVariant decodeColor(GMKeyedUnarchiver &coder)
{
    const qint32 space = coder.decodeInt32(QStringLiteral("NSColorSpace"));
    if (coder.hasFailed())
        return {};
    // The colour space decides which key holds the components. Alpha comes last and may be absent,
    // in which case 1.0 is appended and the colour is opaque.
    QList<double> c;
    switch (space) {
    case CalibratedRGBCode:
    case DeviceRGBCode:
        if (!parseComponents(coder.decodeBytes(QStringLiteral("NSRGB")), 3, 4, &c))
            break;
        if (c.size() == 3)
            c.append(1.0);
        return QVariant::fromValue(space == CalibratedRGBCode ? GMColor::calibratedRGB(c[0], c[1], c[2], c[3])
                                                              : GMColor::deviceRGB(c[0], c[1], c[2], c[3]));
    case CalibratedWhiteCode:
    case DeviceWhiteCode:
        if (!parseComponents(coder.decodeBytes(QStringLiteral("NSWhite")), 1, 2, &c))
            break;
        if (c.size() == 1)
            c.append(1.0);
        return QVariant::fromValue(space == CalibratedWhiteCode ? GMColor::calibratedWhite(c[0], c[1])
                                                                : GMColor::deviceWhite(c[0], c[1]));
    case DeviceCMYKCode: {
        if (!parseComponents(coder.decodeBytes(QStringLiteral("NSCMYK")), 4, 5, &c))
            break;
        if (c.size() == 4)
            c.append(1.0);
        // Without colour matching, the plain conversion; GMColor has no CMYK space.
        const double k = 1.0 - c[3];
        // For the components 0, 1, 1 and 0.5, k is 0.5 and the result is red 0.5, green 0, blue 0.
        return QVariant::fromValue(
            GMColor::deviceRGB((1.0 - c[0]) * k, (1.0 - c[1]) * k, (1.0 - c[2]) * k, c[4]));
    }
    case NamedCode: {
        // A catalog colour carries its resolved colour for readers without the catalog.
        const QVariant fallback = coder.decodeObject(QStringLiteral("NSColor"));
        if (fallback.metaType() == QMetaType::fromType<GMColor>())
            return fallback;
        break;
    }
    default:
        coder.failWithError(QStringLiteral("a colour has the unsupported colour space %1").arg(space));
        return {};
    }
    coder.failWithError(QStringLiteral("a colour of colour space %1 has no readable components").arg(space));
    return {};
}

const QHash<QString, GMKeyedUnarchiver::Decoder> &builtInDecoders()
{
    static const QHash<QString, GMKeyedUnarchiver::Decoder> decoders = {
        {QStringLiteral("NSArray"), decodeArray},
        {QStringLiteral("NSMutableArray"), decodeArray},
        {QStringLiteral("NSSet"), decodeSet},
        {QStringLiteral("NSMutableSet"), decodeSet},
        {QStringLiteral("NSDictionary"), decodeDictionary},
        {QStringLiteral("NSMutableDictionary"), decodeDictionary},
        {QStringLiteral("NSString"), decodeMutableString},
        {QStringLiteral("NSMutableString"), decodeMutableString},
        {QStringLiteral("NSData"), decodeMutableData},
        {QStringLiteral("NSMutableData"), decodeMutableData},
        {QStringLiteral("NSDate"), decodeDate},
        {QStringLiteral("NSNull"), decodeNull},
        {QStringLiteral("NSIndexSet"), decodeIndexSet},
        {QStringLiteral("NSMutableIndexSet"), decodeIndexSet},
        {QStringLiteral("NSColor"), decodeColor},
    };
    return decoders;
}

} // namespace

struct GMKeyedUnarchiver::State
{
    // InProgress marks an object whose members are being decoded, so that a reference back to it
    // is noticed instead of recursing without end.
    enum Progress : quint8 { NotDecoded, InProgress, Decoded };
    struct Context
    {
        plist_t dictionary = nullptr;
        int genericKey = 0;
        QStringList classChain;
    };

    // Owns the whole tree; the pointers in objects and contexts lead into it and are not freed on
    // their own.
    plist_t root = nullptr;
    std::vector<plist_t> objects;
    // Kept apart from the vector, so that finishDecoding can set it to 0 and thereby refuse
    // further references.
    uint32_t objectCount = 0;
    std::vector<Progress> progress;
    std::vector<QVariant> cache;
    std::vector<Context> contexts;

    ~State()
    {
        if (root)
            plist_free(root);
    }
};

GMKeyedUnarchiver::GMKeyedUnarchiver(const QByteArray &data, const Limits &limits)
    : d(std::make_unique<State>()), m_limits(limits)
{
    // Each early return in this constructor leaves the context stack empty, so later decode calls
    // answer empty values and the stored error tells why.
    if (data.isEmpty()) {
        failWithError(QStringLiteral("the archive is empty"));
        return;
    }
    // libplist takes the length as 32 bits, so a larger size must be refused before the cast below
    // cuts it.
    if (data.size() > m_limits.maximumDataSize ||
        data.size() > qsizetype(std::numeric_limits<uint32_t>::max())) {
        failWithError(QStringLiteral("the archive is larger than %1 bytes").arg(m_limits.maximumDataSize));
        return;
    }
    // The shape is checked on the raw bytes, so that depth and node count are bounded before
    // libplist builds a tree from them.
    QString problem;
    if (!GMCheckPropertyListShape(data, m_limits.maximumPropertyListDepth, m_limits.maximumPropertyListNodes,
                                  &problem)) {
        failWithError(problem);
        return;
    }
    {
        // libplist reads XML reals with strtod.
        const GMCNumericLocale cNumbers;
        plist_from_memory(data.constData(), uint32_t(data.size()), &d->root);
    }
    if (!d->root || plist_get_node_type(d->root) != PLIST_DICT) {
        failWithError(QStringLiteral("the data is not a property list dictionary"));
        return;
    }
    plist_t archiver = plist_dict_get_item(d->root, kArchiverKey);
    if (!isString(archiver) || stringOf(archiver) != QLatin1String(kArchiverName)) {
        failWithError(QStringLiteral("the property list is not a keyed archive"));
        return;
    }
    plist_t version = plist_dict_get_item(d->root, kVersionKey);
    // A missing or mistyped version stays 0 and fails the comparison.
    uint64_t versionNumber = 0;
    if (version && plist_get_node_type(version) == PLIST_UINT)
        plist_get_uint_val(version, &versionNumber);
    if (versionNumber != kVersion) {
        failWithError(QStringLiteral("the archive has an unknown version"));
        return;
    }
    plist_t objects = plist_dict_get_item(d->root, kObjectsKey);
    plist_t top = plist_dict_get_item(d->root, kTopKey);
    if (!objects || plist_get_node_type(objects) != PLIST_ARRAY || !top ||
        plist_get_node_type(top) != PLIST_DICT) {
        failWithError(QStringLiteral("the archive lacks its objects or its top"));
        return;
    }
    const uint32_t count = plist_array_get_size(objects);
    if (count == 0 || qsizetype(count) > m_limits.maximumObjectCount) {
        failWithError(QStringLiteral("the archive holds %1 objects").arg(count));
        return;
    }
    d->objects = arrayItems(objects);
    d->objectCount = uint32_t(d->objects.size());
    d->progress.assign(d->objectCount, State::NotDecoded);
    d->cache.resize(d->objectCount);
    // Opened last, once everything else has passed: from here on decode calls read the keys of
    // "$top".
    d->contexts.push_back({top, 0, {}});
}

GMKeyedUnarchiver::~GMKeyedUnarchiver() = default;

QVariant GMKeyedUnarchiver::unarchiveObject(const QByteArray &data, GMError *error)
{
    GMKeyedUnarchiver unarchiver(data);
    // The value must be read before finishDecoding empties the contexts. A missing root key gives
    // an invalid QVariant without an error, so callers tell it from a failure by the error.
    const QVariant root = unarchiver.decodeObject(kRootKey);
    unarchiver.finishDecoding();
    if (unarchiver.hasFailed()) {
        GMError::set(error, unarchiver.error());
        return {};
    }
    return root;
}

void GMKeyedUnarchiver::registerClass(const QString &className, const Decoder &decoder)
{
    ClassRegistry &r = registry();
    QWriteLocker locker(&r.lock);
    // A second registration for a name replaces the first and applies to objects decoded from then
    // on, even in an unarchiver already at work.
    r.decoders.insert(className, decoder);
}

void GMKeyedUnarchiver::unregisterClass(const QString &className)
{
    ClassRegistry &r = registry();
    QWriteLocker locker(&r.lock);
    r.decoders.remove(className);
}

void GMKeyedUnarchiver::setClass(const QString &className, const Decoder &decoder)
{
    // Applies to this unarchiver alone and goes ahead of the registry and the built-in decoders.
    m_classes.insert(className, decoder);
}

void GMKeyedUnarchiver::failWithError(const QString &description)
{
    // The first error stays. It also makes valueNode answer null, so a decoder may run on without
    // a test after each call and gets empty values.
    if (hasFailed())
        return;
    m_error = GMError(kUnarchiverErrorDomain, kReadCorruptError,
                      QStringLiteral("The archive could not be read: %1").arg(description));
}

bool GMKeyedUnarchiver::stopIfCancelled()
{
    if (!m_cancel.isCancelled())
        return false;
    // Cancelling is recorded as an error, so the whole decode unwinds by the same path as for a
    // damaged archive; an earlier error is not replaced.
    if (!hasFailed())
        m_error = GMUserCancelledError();
    return true;
}

void GMKeyedUnarchiver::finishDecoding()
{
    // Nothing can be decoded afterwards: without a context every decode answers nothing.
    d->contexts.clear();
    d->cache.clear();
    d->progress.clear();
    // With a count of 0, objectForReference stops at its bounds test before it can index the
    // emptied vectors.
    d->objectCount = 0;
}

QString GMKeyedUnarchiver::currentClassName() const
{
    if (d->contexts.empty() || d->contexts.back().classChain.isEmpty())
        return {};
    // This is the class as recorded, which may be a subclass of the one whose decoder runs when
    // decoderFor fell back along the chain.
    return d->contexts.back().classChain.first();
}

QStringList GMKeyedUnarchiver::currentClassChain() const
{
    return d->contexts.empty() ? QStringList() : d->contexts.back().classChain;
}

void *GMKeyedUnarchiver::valueNode(const QString &key, bool escape) const
{
    // The answer is null for a missing key, after a failure and once decoding is finished, and the
    // callers turn it into an empty value or zero. The node belongs to the tree.
    if (hasFailed() || d->contexts.empty())
        return nullptr;
    const QByteArray name = (escape ? escapedKey(key) : key).toUtf8();
    return plist_dict_get_item(d->contexts.back().dictionary, name.constData());
}

QString GMKeyedUnarchiver::nextGenericKey()
{
    if (d->contexts.empty())
        return {};
    // The counter moves on whether or not a value is there and is shared by all types, so keyless
    // values must be read in the order they were written.
    return QStringLiteral("$%1").arg(d->contexts.back().genericKey++);
}

bool GMKeyedUnarchiver::containsValue(const QString &key) const
{
    // Also true for a key that holds nil, since the reference to slot 0 is itself a node.
    return valueNode(key, true) != nullptr;
}

QVariant GMKeyedUnarchiver::objectForNode(void *node, const QString &key)
{
    if (!node)
        return {};
    uint64_t uid = 0;
    if (referenceOf(node, &uid))
        return objectForReference(uid);
    // Scalars written inline (encodeInt32 and the like) read as their value.
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN:
    case PLIST_UINT:
    case PLIST_REAL:
        return GMPropertyListNumberValue(node);
    case PLIST_DATA:
        return dataOf(node);
    case PLIST_STRING:
        return stringOf(node);
    default:
        failWithError(QStringLiteral("the value for the key \"%1\" is not an object").arg(key));
        return {};
    }
}

QVariant GMKeyedUnarchiver::objectForReference(quint64 uid)
{
    if (hasFailed())
        return {};
    if (uid >= d->objectCount) {
        failWithError(QStringLiteral("the reference %1 points outside the archive's %2 objects")
                          .arg(uid)
                          .arg(d->objectCount));
        return {};
    }
    if (uid == 0)
        return {};
    // A shared object is decoded at its first reference, and later ones get the cached value.
    switch (d->progress[uid]) {
    case State::Decoded:
        return d->cache[uid];
    case State::InProgress:
        failWithError(QStringLiteral("the object %1 refers back to itself").arg(uid));
        return {};
    case State::NotDecoded:
        break;
    }
    // Asked once for an object not yet decoded, so a long archive can be stopped between objects.
    if (stopIfCancelled())
        return {};

    plist_t node = d->objects[uid];
    QVariant result;
    switch (node ? plist_get_node_type(node) : PLIST_NONE) {
    case PLIST_STRING:
        result = stringOf(node);
        break;
    case PLIST_UINT: {
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        // Restores the sign of numbers the archiver stored as unsigned bits: 18446744073709551615
        // becomes -1.
        result = qint64(value);
        break;
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        result = value;
        break;
    }
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        result = bool(value);
        break;
    }
    case PLIST_DATA:
        result = dataOf(node);
        break;
    case PLIST_DATE: {
        int32_t seconds = 0;
        int32_t microseconds = 0;
        plist_get_date_val(node, &seconds, &microseconds);
        // Property list dates count from the platform's reference date, so the offset moves them
        // to the Unix epoch before the step to milliseconds; microseconds are cut to whole
        // milliseconds.
        result = QDateTime::fromMSecsSinceEpoch(
            (qint64(seconds) + kReferenceDateOffset) * 1000 + microseconds / 1000, Qt::UTC);
        break;
    }
    case PLIST_DICT:
        // Of the kinds accepted here, dictionaries alone can lead to further objects, so the
        // others need no mark against cycles.
        d->progress[uid] = State::InProgress;
        result = decodeClassObject(uid, node);
        break;
    default:
        failWithError(QStringLiteral("the object %1 is of no archived kind").arg(uid));
        return {};
    }
    if (hasFailed())
        return {};
    d->progress[uid] = State::Decoded;
    d->cache[uid] = result;
    return result;
}

QVariant GMKeyedUnarchiver::decodeClassObject(quint64 uid, void *node)
{
    uint64_t classUID = 0;
    // The class is itself a slot in the table; slot 0 is nil and cannot describe one.
    if (!referenceOf(plist_dict_get_item(node, kClassKey), &classUID) || classUID == 0 ||
        classUID >= d->objectCount) {
        failWithError(QStringLiteral("the object %1 has no valid class").arg(uid));
        return {};
    }
    plist_t description = d->objects[classUID];
    plist_t name = description && plist_get_node_type(description) == PLIST_DICT
                       ? plist_dict_get_item(description, kClassNameKey)
                       : nullptr;
    if (!isString(name)) {
        failWithError(QStringLiteral("the class of object %1 has no name").arg(uid));
        return {};
    }
    // The chain starts with the recorded name, so it has at least one entry even without a class
    // list. The list normally repeats that name first, which the contains test drops.
    QStringList chain{stringOf(name)};
    plist_t classes = plist_dict_get_item(description, kClassesKey);
    if (classes && plist_get_node_type(classes) == PLIST_ARRAY) {
        const uint32_t count = std::min(plist_array_get_size(classes), kMaximumClassChain);
        for (uint32_t i = 0; i < count; ++i) {
            // A short list: walking it is cheap.
            plist_t item = plist_array_get_item(classes, i);
            if (isString(item) && !chain.contains(stringOf(item)))
                chain.append(stringOf(item));
        }
    }
    const Decoder decoder = decoderFor(chain);
    if (!decoder) {
        failWithError(
            QStringLiteral("the archive holds an object of the unknown class %1").arg(chain.first()));
        return {};
    }
    // The same test as in the archiver, with "$top" counted in. A level costs several nested C++
    // calls, so without a limit deep nesting could exhaust the stack.
    if (int(d->contexts.size()) > m_limits.maximumDepth) {
        failWithError(QStringLiteral("the archive nests objects deeper than %1").arg(m_limits.maximumDepth));
        return {};
    }
    // While the decoder runs, the decode calls read this object's keys with a fresh counter. The
    // pop must follow, or the rest of the outer object would be read from the inner one.
    d->contexts.push_back({node, 0, chain});
    QVariant result = decoder(*this);
    d->contexts.pop_back();
    return result;
}

GMKeyedUnarchiver::Decoder GMKeyedUnarchiver::decoderFor(const QStringList &classChain) const
{
    // As the platform does, an unknown class of ours is replaced by the nearest known one of
    // its recorded chain; the root class itself decodes nothing. A platform class without its
    // own decoder is an error: it lays out its keys its own way (a counted set read as a set
    // would come out empty).
    for (const QString &name : classChain) {
        if (name == QLatin1String("NSObject"))
            continue;
        const bool platformClass =
            name.startsWith(QLatin1String("NS")) || name.startsWith(QLatin1String("__NS"));
        // This unarchiver's own decoders win over the registered ones, and those over the built-in
        // ones.
        if (const auto it = m_classes.constFind(name); it != m_classes.cend())
            return it.value();
        {
            ClassRegistry &r = registry();
            // The decoder is copied out under the lock and runs after its release, so it may
            // itself register classes or decode members that look up others.
            QReadLocker locker(&r.lock);
            if (const auto it = r.decoders.constFind(name); it != r.decoders.cend())
                return it.value();
        }
        if (const auto it = builtInDecoders().constFind(name); it != builtInDecoders().cend())
            return it.value();
        // With the chain A, B, NSObject and a decoder for B alone, B's is used; if A were a
        // platform class, the search would end here at A.
        if (platformClass)
            return {};
    }
    return {};
}

QVariant GMKeyedUnarchiver::decodeObject(const QString &key)
{
    return objectForNode(valueNode(key, true), key);
}

QVariant GMKeyedUnarchiver::decodeObject()
{
    const QString key = nextGenericKey();
    return objectForNode(valueNode(key, false), key);
}

bool GMKeyedUnarchiver::numberForNode(void *node, const QString &key, double *real, qint64 *integer,
                                      bool *isReal)
{
    // Follows one reference, so numbers written by encodeObject are read as well as inline ones.
    // On success either real or integer is set, and isReal says which.
    uint64_t uid = 0;
    if (referenceOf(node, &uid)) {
        if (uid == 0 || uid >= d->objectCount) {
            failWithError(QStringLiteral("the value for the key \"%1\" is not a number").arg(key));
            return false;
        }
        node = d->objects[uid];
    }
    switch (node ? plist_get_node_type(node) : PLIST_NONE) {
    case PLIST_UINT: {
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        *integer = qint64(value);
        *isReal = false;
        return true;
    }
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        *integer = value ? 1 : 0;
        *isReal = false;
        return true;
    }
    case PLIST_REAL:
        plist_get_real_val(node, real);
        *isReal = true;
        return true;
    default:
        failWithError(QStringLiteral("the value for the key \"%1\" is not a number").arg(key));
        return false;
    }
}

qint64 GMKeyedUnarchiver::integerForNode(void *node, const QString &key, qint64 minimum, qint64 maximum)
{
    // A missing key reads as 0; containsValue tells it from a stored 0.
    if (!node)
        return 0;
    double real = 0;
    qint64 integer = 0;
    bool isReal = false;
    if (!numberForNode(node, key, &real, &integer, &isReal))
        return 0;
    // For qint64, double(maximum) rounds up to 2^63, so the exact bound is -double(minimum), which
    // is 2^63 too and excluded. For qint32, 2147483647.9 passes and becomes 2147483647, while
    // 2147483648.0 is refused.
    if (isReal) {
        // Within the range the truncated value is exact; outside it the value does not fit.
        if (!std::isfinite(real) || real < double(minimum) || real >= -double(minimum) ||
            real > double(maximum) + 1.0) {
            failWithError(
                QStringLiteral("the value for the key \"%1\" does not fit the integer asked for").arg(key));
            return 0;
        }
        integer = qint64(std::trunc(real));
    }
    // A whole number too large for the type is refused, not wrapped: 3000000000 read as qint32 is
    // an error.
    if (integer < minimum || integer > maximum) {
        failWithError(QStringLiteral("the value %1 for the key \"%2\" does not fit the integer asked for")
                          .arg(integer)
                          .arg(key));
        return 0;
    }
    return integer;
}

double GMKeyedUnarchiver::realForNode(void *node, const QString &key)
{
    if (!node)
        return 0;
    double real = 0;
    qint64 integer = 0;
    bool isReal = false;
    if (!numberForNode(node, key, &real, &integer, &isReal))
        return 0;
    return isReal ? real : double(integer);
}

bool GMKeyedUnarchiver::boolForNode(void *node, const QString &key)
{
    if (!node)
        return false;
    double real = 0;
    qint64 integer = 0;
    bool isReal = false;
    if (!numberForNode(node, key, &real, &integer, &isReal))
        return false;
    // Any number other than zero counts as true, as 0.5 does.
    return isReal ? real != 0 : integer != 0;
}

bool GMKeyedUnarchiver::decodeBool(const QString &key)
{
    return boolForNode(valueNode(key, true), key);
}

qint32 GMKeyedUnarchiver::decodeInt32(const QString &key)
{
    // The cast loses nothing, since integerForNode returns a value inside the given range or 0.
    return qint32(integerForNode(valueNode(key, true), key, std::numeric_limits<qint32>::min(),
                                 std::numeric_limits<qint32>::max()));
}

qint64 GMKeyedUnarchiver::decodeInt64(const QString &key)
{
    return integerForNode(valueNode(key, true), key, std::numeric_limits<qint64>::min(),
                          std::numeric_limits<qint64>::max());
}

float GMKeyedUnarchiver::decodeFloat(const QString &key)
{
    return float(realForNode(valueNode(key, true), key));
}

double GMKeyedUnarchiver::decodeDouble(const QString &key)
{
    return realForNode(valueNode(key, true), key);
}

QByteArray GMKeyedUnarchiver::decodeBytes(const QString &key)
{
    plist_t node = valueNode(key, true);
    if (!node)
        return {};
    // Only inline bytes are read here, as encodeBytes writes them; data stored by encodeObject is
    // a reference and needs decodeObject.
    if (plist_get_node_type(node) != PLIST_DATA) {
        failWithError(QStringLiteral("the value for the key \"%1\" is not bytes").arg(key));
        return {};
    }
    return dataOf(node);
}

QString GMKeyedUnarchiver::decodeString(const QString &key)
{
    const QVariant value = decodeObject(key);
    // A missing key, nil and the null object all read as a null text, without an error.
    if (!value.isValid() || IsNull(value))
        return {};
    if (value.metaType() != QMetaType::fromType<QString>()) {
        failWithError(QStringLiteral("the value for the key \"%1\" is not a string").arg(key));
        return {};
    }
    return value.toString();
}

QVariantList GMKeyedUnarchiver::decodeArrayOfObjects(const QString &key)
{
    plist_t node = valueNode(key, true);
    if (!node)
        return {};
    if (plist_get_node_type(node) != PLIST_ARRAY) {
        failWithError(QStringLiteral("the value for the key \"%1\" is not a list of references").arg(key));
        return {};
    }
    const std::vector<plist_t> items = arrayItems(node);
    QVariantList result;
    result.reserve(qsizetype(items.size()));
    // A member that is nil enters as an invalid QVariant, so positions stay matched, as
    // decodeDictionary needs. objectForReference may fail in the middle, which ends the loop.
    for (size_t i = 0; i < items.size() && !hasFailed(); ++i) {
        uint64_t uid = 0;
        if (!referenceOf(items[i], &uid)) {
            failWithError(
                QStringLiteral("the list for the key \"%1\" holds something else than references").arg(key));
            break;
        }
        result.append(objectForReference(uid));
    }
    // A partly read list is not handed out.
    return hasFailed() ? QVariantList() : result;
}

bool GMKeyedUnarchiver::decodeBool()
{
    // The key must be drawn even if the value proves missing, or the following keyless reads would
    // be one off.
    const QString key = nextGenericKey();
    return boolForNode(valueNode(key, false), key);
}

qint32 GMKeyedUnarchiver::decodeInt32()
{
    const QString key = nextGenericKey();
    return qint32(integerForNode(valueNode(key, false), key, std::numeric_limits<qint32>::min(),
                                 std::numeric_limits<qint32>::max()));
}

qint64 GMKeyedUnarchiver::decodeInt64()
{
    const QString key = nextGenericKey();
    // Integer nodes are cast to qint64 and so fit this full range; just a real can fall outside it
    // and fail.
    return integerForNode(valueNode(key, false), key, std::numeric_limits<qint64>::min(),
                          std::numeric_limits<qint64>::max());
}

float GMKeyedUnarchiver::decodeFloat()
{
    const QString key = nextGenericKey();
    return float(realForNode(valueNode(key, false), key));
}

double GMKeyedUnarchiver::decodeDouble()
{
    const QString key = nextGenericKey();
    return realForNode(valueNode(key, false), key);
}
