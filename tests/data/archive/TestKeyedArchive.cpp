/*
 * Exercises GMKeyedArchiver and GMKeyedUnarchiver from three sides: values go through both and
 * must come back equal, written bytes are parsed by libplist and compared as text, and archives
 * put together by hand are read, many of them damaged on purpose. TestRecord and decodeTestRecord
 * form the encoding and decoding halves of one sample class, and they must agree on keys and on
 * the order of values without a key. The decoder is registered once in initTestCase for the whole
 * process, and single tests override it on their own unarchiver with setClass.
 */
#include "ArchiveTestSupport.h"
#include "GMCommaDecimalLocale.h"
#include "GMTestMain.h"
#include "archive/GMCoding.h"
#include "archive/GMIndexSet.h"
#include "archive/GMKeyedArchiver.h"
#include "archive/GMKeyedUnarchiver.h"
#include "archive/GMVariantSet.h"
#include "archive/PropertyListFunctions.h"
#include "foundation/color/GMColor.h"
#include "foundation/values/GlobalFunctions.h"
#include "model/KZNSKeyedUnarchiverCoreData.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryFile>

namespace {

// Renders a property list node as compact text by calling itself for list items and dictionary
// values. Each kind has its own mark, so that a changed type shows in a comparison: quotes for
// strings, a trailing r for reals, @ for references and angle brackets around hex bytes.
QString dumpNode(plist_t node)
{
    switch (plist_get_node_type(node)) {
    case PLIST_STRING: {
        char *text = nullptr;
        // libplist hands out a fresh copy of the text, which the caller has to free; the QString
        // is built before that.
        plist_get_string_val(node, &text);
        const QString result = QLatin1Char('"') + QString::fromUtf8(text) + QLatin1Char('"');
        free(text);
        return result;
    }
    case PLIST_UINT: {
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        // The signed view shows a stored negative number as such: the bit pattern of 2^64 - 1
        // prints as -1.
        return QString::number(qint64(value));
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        // The r keeps a real zero, "0r", apart from the integer "0".
        return QStringLiteral("%1r").arg(value);
    }
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return value ? QStringLiteral("true") : QStringLiteral("false");
    }
    case PLIST_DATA: {
        char *bytes = nullptr;
        uint64_t length = 0;
        plist_get_data_val(node, &bytes, &length);
        const QString result =
            QStringLiteral("<%1>").arg(QString::fromLatin1(QByteArray(bytes, qsizetype(length)).toHex()));
        free(bytes);
        return result;
    }
    case PLIST_UID: {
        uint64_t value = 0;
        plist_get_uid_val(node, &value);
        return QStringLiteral("@%1").arg(value);
    }
    case PLIST_ARRAY: {
        QStringList items;
        for (uint32_t i = 0; i < plist_array_get_size(node); ++i)
            items.append(dumpNode(plist_array_get_item(node, i)));
        return QLatin1Char('[') + items.join(QLatin1Char(',')) + QLatin1Char(']');
    }
    case PLIST_DICT: {
        QStringList items;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        char *key = nullptr;
        plist_t value = nullptr;
        // At the end of the dictionary the key comes back null, which ends the loop. Each key is a
        // copy to be freed here, while the value still belongs to the dictionary and must not be
        // freed.
        for (plist_dict_next_item(node, it, &key, &value); key;
             plist_dict_next_item(node, it, &key, &value)) {
            items.append(QString::fromUtf8(key) + QLatin1Char('=') + dumpNode(value));
            free(key);
            key = nullptr;
        }
        free(it);
        // Sorting makes the text independent of the order in which the dictionary stores its
        // entries. As "$" sorts before letters, "$class" and the numbered keys come ahead of a
        // record's own names.
        items.sort();
        return QLatin1Char('{') + items.join(QLatin1Char(' ')) + QLatin1Char('}');
    }
    default:
        // Kinds without a case, such as dates, show up as a question mark instead of stopping the
        // dump.
        return QStringLiteral("?");
    }
}

// "$top" and one line per entry of "$objects", numbered: the archive's whole layout.
QString dumpArchive(const QByteArray &data)
{
    ParsedPlist parsed(data);
    // Unreadable bytes become a line of text, so a failed comparison shows what happened instead
    // of working on a null root.
    if (!parsed.root)
        return QStringLiteral("(not a property list)");
    QStringList lines;
    lines.append(QStringLiteral("archiver ") + dumpNode(plist_dict_get_item(parsed.root, "$archiver")) +
                 QStringLiteral(" version ") + dumpNode(plist_dict_get_item(parsed.root, "$version")));
    lines.append(QStringLiteral("top ") + dumpNode(plist_dict_get_item(parsed.root, "$top")));
    plist_t objects = plist_dict_get_item(parsed.root, "$objects");
    // The printed number is the position in "$objects" and thus the value a reference uses: "@6"
    // points to the line that starts with 6. Two lines come before the objects, the second of them
    // for "$top".
    for (uint32_t i = 0; i < plist_array_get_size(objects); ++i)
        lines.append(QStringLiteral("%1 ").arg(i) + dumpNode(plist_array_get_item(objects, i)));
    return lines.join(QLatin1Char('\n'));
}

// A record of the older format's shape: keyed, positional and conditional values.
class TestRecord : public GMCoding
{
public:
    QString title;
    qint32 number = 0;
    float difficulty = 0;
    // Weak, because the parent owns its children through shared pointers; a shared pointer back
    // would keep both alive for ever.
    std::weak_ptr<const TestRecord> parent;
    QList<GMCodingPointer> children;
    // Written without a key, so it is found again by its place among the keyless values and not by
    // a name. Left at its default null string, it is written as a reference to "$null".
    QString positionalName;

    QString archiveClassName() const override { return QStringLiteral("TestRecord"); }
    // The record's own class comes first and its ancestors follow. The list ends up as "$classes"
    // in the archive, where a reader can walk it to find a class it knows.
    QStringList archiveClassChain() const override
    {
        return {QStringLiteral("TestRecord"), QStringLiteral("TestSource"), QStringLiteral("NSObject")};
    }
    // Writes keyed and keyless values side by side. The two keyless calls at the end are stored as
    // "$0" and "$1" in the order they are made, so swapping them or adding one in front shifts
    // what decodeTestRecord reads.
    void encodeWithCoder(GMKeyedArchiver &coder) const override
    {
        // A record without a living parent yields a null pointer here, which is stored as a
        // reference to "$null". The key is present either way.
        coder.encodeConditionalObject(QVariant::fromValue<GMCodingPointer>(parent.lock()),
                                      QStringLiteral("Parent"));
        coder.encodeObject(title, QStringLiteral("Title"));
        coder.encodeInt32(number, QStringLiteral("Number"));
        coder.encodeFloat(difficulty, QStringLiteral("Difficulty"));
        // A key that itself starts with "$" is stored with a second one, as "$$flag". That keeps
        // it apart from the archive's own names such as "$class" and "$0".
        coder.encodeBool(true, QStringLiteral("$flag"));
        QVariantList list;
        for (const GMCodingPointer &child : children)
            list.append(QVariant::fromValue(child));
        coder.encodeObject(list, QStringLiteral("Children"));
        coder.encodeObject(positionalName);
        // Twice the number gives the second keyless value a content of its own: a record with
        // number 7 stores 14, so a mix-up with the keyed "Number" would be noticed.
        coder.encodeInt32(number * 2);
    }
};

// Decodes TestRecord into a map that the tests compare.
QVariant decodeTestRecord(GMKeyedUnarchiver &coder)
{
    QVariantMap record;
    record.insert(QStringLiteral("class"), coder.currentClassName());
    record.insert(QStringLiteral("Title"), coder.decodeString(QStringLiteral("Title")));
    record.insert(QStringLiteral("Number"), coder.decodeInt32(QStringLiteral("Number")));
    record.insert(QStringLiteral("Difficulty"), coder.decodeFloat(QStringLiteral("Difficulty")));
    record.insert(QStringLiteral("flag"), coder.decodeBool(QStringLiteral("$flag")));
    // Asks for the key's presence without decoding its value. In a child, "Parent" points to the
    // record that is still being decoded around it.
    record.insert(QStringLiteral("hasParent"), coder.containsValue(QStringLiteral("Parent")));
    record.insert(QStringLiteral("Children"), coder.decodeObject(QStringLiteral("Children")));
    record.insert(QStringLiteral("positional"), coder.decodeObject());
    record.insert(QStringLiteral("double"), coder.decodeInt32());
    // A third keyless read, though two values were written. It must give 0 and leave the
    // unarchiver without an error.
    record.insert(QStringLiteral("missing"), coder.decodeInt32());
    return record;
}

// Archives a value and reads it back in one step. If writing fails, the data is empty and the
// result is an invalid QVariant, which is also what a stored nil gives; callers need the error to
// tell the two apart.
QVariant roundTrip(const QVariant &value, GMKeyedArchiver::OutputFormat format, GMError *error = nullptr)
{
    const QByteArray data = GMKeyedArchiver::archivedData(value, error, format);
    if (data.isEmpty())
        return {};
    return GMKeyedUnarchiver::unarchiveObject(data, error);
}

QDateTime utc(qint64 msecs)
{
    return QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
}

} // namespace

class TestKeyedArchive : public QObject
{
    Q_OBJECT

private slots:
    // Registration holds for all unarchivers of the process, so the tests below can read a
    // TestRecord without further setup.
    void initTestCase() { GMKeyedUnarchiver::registerClass(QStringLiteral("TestRecord"), decodeTestRecord); }

    void roundTripsValues_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::newRow("latin text") << QVariant(QStringLiteral("Verbs and nouns"));
        QTest::newRow("cyrillic, greek, cjk, emoji")
            << QVariant(QStringLiteral("слово λέξη 単語 🙂"));
        // Empty but not null. A null QString is archived as nil and would come back as an invalid
        // value, so the row has to be built from an empty literal.
        QTest::newRow("empty text") << QVariant(QString(QLatin1String("")));
        // The archive's object 0 is the string "$null" and stands for nil. A user's text of the
        // same spelling must come back as text.
        QTest::newRow("text like an archive key") << QVariant(QStringLiteral("$null"));
        QTest::newRow("zero") << QVariant(qint64(0));
        QTest::newRow("negative") << QVariant(qint64(-42));
        // The largest qint64, which an empty GMIndexSet also returns as its first index. It must
        // survive to the last digit and so can not pass through a double.
        QTest::newRow("not-found index") << QVariant(qint64(9223372036854775807));
        QTest::newRow("smallest 64-bit") << QVariant(std::numeric_limits<qint64>::min());
        QTest::newRow("true") << QVariant(true);
        QTest::newRow("false") << QVariant(false);
        QTest::newRow("real") << QVariant(0.1);
        QTest::newRow("negative real") << QVariant(-1.5e300);
        // The length is given because the constructor would otherwise stop at the NUL and keep one
        // byte of the four.
        QTest::newRow("bytes with NUL") << QVariant(QByteArray("a\0b\xff", 4));
        QTest::newRow("no bytes") << QVariant(QByteArray(""));
        // Archived dates count seconds from the start of 2001 in UTC, which is 978307200 seconds
        // after the Unix epoch. The three rows give a positive count, a negative count and zero;
        // the first also carries 123 milliseconds, so fractions must survive.
        QTest::newRow("date after 2001") << QVariant(utc(1394381100123));
        QTest::newRow("date before 2001") << QVariant(utc(-86400000));
        QTest::newRow("the reference date") << QVariant(utc(978307200000));
        QTest::newRow("list") << QVariant(QVariantList{QStringLiteral("a"), qint64(1), true, QVariantList{}});
        // Combines nested containers with awkward keys: one starts with "$" like the archive's own
        // names, and one is outside ASCII.
        QTest::newRow("nested map") << QVariant(
            QVariantMap{{QStringLiteral("Labels"),
                         QVariantList{QVariantMap{{QStringLiteral("Name"), QStringLiteral("x")}}}},
                        {QStringLiteral("$key"), qint64(3)},
                        {QStringLiteral("Δ"), QByteArray("z")}});
        QTest::newRow("empty map") << QVariant(QVariantMap{});
        QTest::newRow("set") << QVariant::fromValue(
            GMVariantSet({QStringLiteral("a"), qint64(2), QStringLiteral("b")}));
        QTest::newRow("empty index set") << QVariant::fromValue(GMIndexSet());
        QTest::newRow("one index") << QVariant::fromValue(GMIndexSet(7));
        QTest::newRow("one range") << QVariant::fromValue(GMIndexSet::withRange(3, 4));
        QTest::newRow("several ranges")
            << QVariant::fromValue(GMIndexSet::withIndexes({1, 3, 4, 5, 9, 200, 100000}));
        // The two indexes lie as far apart as a set allows, yet they are two ranges of one index
        // each. What counts for size is the number of indexes, not their values.
        QTest::newRow("huge indexes")
            << QVariant::fromValue(GMIndexSet::withIndexes({0, GMIndexSet::kMaximumIndex}));
        QTest::newRow("device rgb") << QVariant::fromValue(GMColor::deviceRGB(1.0, 128 / 255.0, 0.0, 1.0));
        QTest::newRow("calibrated rgb") << QVariant::fromValue(GMColor::calibratedRGB(0.1, 0.2, 0.3, 0.4));
        QTest::newRow("device white") << QVariant::fromValue(GMColor::deviceWhite(0.5, 1.0));
        QTest::newRow("calibrated white") << QVariant::fromValue(GMColor::calibratedWhite(1.0 / 3.0, 0.25));
        // A null object and nil are different things: the first is a value that can stand in a
        // list, the second is an invalid QVariant.
        QTest::newRow("null object") << GMNullValue();
        QTest::newRow("nil") << QVariant();
    }

    void roundTripsValues()
    {
        QFETCH(QVariant, value);
        for (const auto format : {GMKeyedArchiver::BinaryFormat, GMKeyedArchiver::XMLFormat}) {
            GMError error;
            const QVariant back = roundTrip(value, format, &error);
            QVERIFY2(!error.isValid(), qPrintable(error.description()));
            // The type is compared on its own because QVariant's equality converts between number
            // types: true and 1 would pass as equal, although a boolean had come back as an
            // integer.
            QCOMPARE(back.metaType(), value.metaType());
            QCOMPARE(back, value);
        }
    }

    void aNulInATextDoesNotCutItShort()
    {
        // The 5000 characters after the NUL make a cut plain to see. The NUL itself is not kept:
        // it comes back as the replacement character, and the text before and after it stays
        // whole.
        const QString text = QStringLiteral("before") + QChar(0) + QStringLiteral("after").repeated(1000);
        for (const auto format : {GMKeyedArchiver::BinaryFormat, GMKeyedArchiver::XMLFormat}) {
            GMError error;
            const QVariant back = roundTrip(text, format, &error);
            QVERIFY2(!error.isValid(), qPrintable(error.description()));
            QCOMPARE(back.toString(), QString(text).replace(QChar(0), QChar::ReplacementCharacter));
        }
    }

    // What the reader would refuse as too deep is not written in the first place.
    void nestingIsWrittenOnlyAsDeepAsItIsRead_data()
    {
        QTest::addColumn<int>("records");
        QTest::addColumn<bool>("written");
        // Each record sits in its parent's list of children: two levels a record.
        QTest::newRow("128 records, the deepest the reader takes") << 128 << true;
        QTest::newRow("129 records") << 129 << false;
    }
    // Builds a chain of records, each the single child of the one before, and checks that the
    // writer and the reader draw the line at the same depth. At two levels a record, 128 records
    // reach 256, and the 129th goes beyond it.
    void nestingIsWrittenOnlyAsDeepAsItIsRead()
    {
        QFETCH(int, records);
        QFETCH(bool, written);
        auto root = std::make_shared<TestRecord>();
        std::shared_ptr<TestRecord> last = root;
        // Starts at 1 because the root already counts as the first record.
        for (int i = 1; i < records; ++i) {
            auto child = std::make_shared<TestRecord>();
            last->children.append(child);
            last = child;
        }
        GMError error;
        const QByteArray data =
            GMKeyedArchiver::archivedData(QVariant::fromValue<GMCodingPointer>(root), &error);
        // A refused value gives empty data and an error together; neither may appear without the
        // other.
        QCOMPARE(!data.isEmpty(), written);
        QCOMPARE(!error.isValid(), written);
        if (written) {
            QVERIFY(GMKeyedUnarchiver::unarchiveObject(data, &error).isValid());
            QVERIFY2(!error.isValid(), qPrintable(error.description()));
        } else {
            QVERIFY(error.description().contains(QStringLiteral("deeper than 256")));
        }
    }

    void roundTripsSmallIntegersAsNumbers()
    {
        // Uses int, float and short, types narrower than those in the table above. They are
        // compared by value and not by type, as the archive does not record the width. 2.5 has an
        // exact float form, so no tolerance is needed.
        const QVariant back = roundTrip(QVariantList{3, 2.5f, short(-2)}, GMKeyedArchiver::BinaryFormat);
        QCOMPARE(back.toList().value(0).toLongLong(), 3);
        QCOMPARE(back.toList().value(1).toDouble(), 2.5);
        QCOMPARE(back.toList().value(2).toLongLong(), -2);
    }

    // The platform's layout: strings and class descriptions once, references by UID,
    // collections as mutable classes, the class after the members.
    void writesThePlatformLayout()
    {
        // "Verbs" appears three times, as two map values and inside a list, and must become one
        // object, @6, that all three places refer to.
        const QVariantMap settings{
            {QStringLiteral("Title"), QStringLiteral("Verbs")},
            {QStringLiteral("Author"), QStringLiteral("Verbs")},
            {QStringLiteral("Languages"), QStringList{QStringLiteral("Verbs"), QStringLiteral("French")}},
            {QStringLiteral("Count"), qint64(3)}};
        const QByteArray data = GMKeyedArchiver::archivedData(settings);
        QVERIFY(data.startsWith("bplist00"));
        // The numbers follow the order of writing. The map's sorted keys take 2 to 5 and its
        // values 6 to 8; the list then adds its new member as 9. A class description comes after
        // the members of its object, so the list's class is 10 and the outer map's class is 11.
        QCOMPARE(dumpArchive(data), QStringLiteral(R"(archiver "NSKeyedArchiver" version 100000
top {root=@1}
0 "$null"
1 {$class=@11 NS.keys=[@2,@3,@4,@5] NS.objects=[@6,@7,@8,@6]}
2 "Author"
3 "Count"
4 "Languages"
5 "Title"
6 "Verbs"
7 3
8 {$class=@10 NS.objects=[@6,@9]}
9 "French"
10 {$classes=["NSMutableArray","NSArray","NSObject"] $classname="NSMutableArray"}
11 {$classes=["NSMutableDictionary","NSDictionary","NSObject"] $classname="NSMutableDictionary"})"));
    }

    void writesRecordsWithTheirKeys()
    {
        auto parent = std::make_shared<TestRecord>();
        parent->title = QStringLiteral("Chapter");
        parent->number = 1;
        auto child = std::make_shared<TestRecord>();
        child->title = QStringLiteral("Page");
        child->number = 2;
        child->difficulty = 0.5f;
        child->parent = parent;
        // The same text as the parent's title, so the child's "$0" must refer to the existing
        // object @2 instead of adding a second string.
        child->positionalName = QStringLiteral("Chapter");
        parent->children = {child};
        const QByteArray data = GMKeyedArchiver::archivedData(QVariant::fromValue<GMCodingPointer>(parent));
        // The root's "Parent" is @0 because it has none, while the child's is @1, the root itself.
        // "$1" holds the doubled numbers 2 and 4. Both records share class @8, which is numbered
        // after everything inside the root.
        QCOMPARE(dumpArchive(data), QStringLiteral(R"(archiver "NSKeyedArchiver" version 100000
top {root=@1}
0 "$null"
1 {$$flag=true $0=@0 $1=2 $class=@8 Children=@3 Difficulty=0r Number=1 Parent=@0 Title=@2}
2 "Chapter"
3 {$class=@7 NS.objects=[@4]}
4 {$$flag=true $0=@2 $1=4 $class=@8 Children=@6 Difficulty=0.5r Number=2 Parent=@1 Title=@5}
5 "Page"
6 {$class=@7 NS.objects=[]}
7 {$classes=["NSMutableArray","NSArray","NSObject"] $classname="NSMutableArray"}
8 {$classes=["TestRecord","TestSource","NSObject"] $classname="TestRecord"})"));
    }

    // A set stop flag ends the decoding before the next record: what follows is not read.
    void aCancelStopsTheDecodingAtTheNextRecord()
    {
        QVariantList list;
        for (int i = 0; i < 100; ++i) {
            auto record = std::make_shared<TestRecord>();
            record->title = QStringLiteral("Word %1").arg(i);
            list.append(QVariant::fromValue<GMCodingPointer>(record));
        }
        const QByteArray data = GMKeyedArchiver::archivedData(list);
        QVERIFY(!data.isEmpty());
        GMKeyedUnarchiver coder(data);
        GMCancellationFlag stop;
        // The flag is handed over before decoding starts and raised later from inside the decoder,
        // so the test depends on the unarchiver seeing a change made through the local variable.
        coder.setCancellationFlag(stop);
        QStringList decoded;
        coder.setClass(QStringLiteral("TestRecord"), [&](GMKeyedUnarchiver &c) {
            decoded << c.decodeString(QStringLiteral("Title"));
            // Raised while the third record is being decoded. That record still finishes, and the
            // fourth must not start, which leaves three titles out of 100.
            if (decoded.size() == 3)
                stop.cancel();
            return QVariant(decoded.last());
        });
        const QVariant root = coder.decodeObject(QStringLiteral("root"));
        coder.finishDecoding();
        // No partial list comes back. The error is the one for a user's cancel, so a caller can
        // tell this case from a damaged archive.
        QVERIFY(!root.isValid());
        QVERIFY2(GMIsUserCancelledError(coder.error()), qPrintable(coder.error().description()));
        QCOMPARE(decoded,
                 (QStringList{QStringLiteral("Word 0"), QStringLiteral("Word 1"), QStringLiteral("Word 2")}));
    }

    void roundTripsRecordsThroughTheRegistry()
    {
        auto parent = std::make_shared<TestRecord>();
        parent->title = QStringLiteral("Глава");
        parent->number = 7;
        auto child = std::make_shared<TestRecord>();
        child->title = QStringLiteral("Page");
        child->parent = parent;
        child->difficulty = 0.25f;
        child->positionalName = QStringLiteral("Σ");
        child->number = -3;
        // The same record twice in one list: the archive should hold it once with two references
        // to it, and both list entries must decode to equal maps.
        parent->children = {child, child};

        for (const auto format : {GMKeyedArchiver::BinaryFormat, GMKeyedArchiver::XMLFormat}) {
            GMError error;
            const QVariantMap root =
                roundTrip(QVariant::fromValue<GMCodingPointer>(parent), format, &error).toMap();
            QVERIFY2(!error.isValid(), qPrintable(error.description()));
            QCOMPARE(root.value(QStringLiteral("class")).toString(), QStringLiteral("TestRecord"));
            QCOMPARE(root.value(QStringLiteral("Title")).toString(), QStringLiteral("Глава"));
            QCOMPARE(root.value(QStringLiteral("Number")).toInt(), 7);
            // The doubled number, 2 × 7, read by position. It confirms that the keyless values
            // stayed in step after the string before them.
            QCOMPARE(root.value(QStringLiteral("double")).toInt(), 14);
            QCOMPARE(root.value(QStringLiteral("missing")).toInt(), 0);
            QCOMPARE(root.value(QStringLiteral("flag")).toBool(), true);
            // The root's parent was never written, so its conditional reference is nil.
            QCOMPARE(root.value(QStringLiteral("hasParent")).toBool(), true);
            const QVariantList children = root.value(QStringLiteral("Children")).toList();
            QCOMPARE(children.size(), 2);
            // One record, written once, decoded once.
            QCOMPARE(children.at(0), children.at(1));
            const QVariantMap page = children.at(0).toMap();
            QCOMPARE(page.value(QStringLiteral("Title")).toString(), QStringLiteral("Page"));
            QCOMPARE(page.value(QStringLiteral("Number")).toInt(), -3);
            QCOMPARE(page.value(QStringLiteral("Difficulty")).toFloat(), 0.25f);
            QCOMPARE(page.value(QStringLiteral("positional")).toString(), QStringLiteral("Σ"));
        }
    }

    // A conditional reference does not cause its object to be written. It points to the object if
    // some other call writes it, be it before or after, and to "$null" otherwise.
    void conditionalObjectsOnlyWhenWrittenElsewhere()
    {
        auto lonely = std::make_shared<TestRecord>();
        auto written = std::make_shared<TestRecord>();
        written->title = QStringLiteral("kept");
        GMKeyedArchiver archiver;
        archiver.encodeConditionalObject(QVariant::fromValue<GMCodingPointer>(lonely),
                                         QStringLiteral("lonely"));
        // Encoded before the record itself is written under "root". The reference must still lead
        // to it in the end, so it can not be settled at the time of this call.
        archiver.encodeConditionalObject(QVariant::fromValue<GMCodingPointer>(written),
                                         QStringLiteral("early"));
        archiver.encodeConditionalObject(QStringLiteral("text"), QStringLiteral("text"));
        archiver.encodeConditionalObject(qint64(5), QStringLiteral("number"));
        archiver.encodeObject(QVariant::fromValue<GMCodingPointer>(written), QStringLiteral("root"));
        archiver.encodeObject(QStringLiteral("text"), QStringLiteral("other"));
        // The bytes are taken after encoding is finished, when it is known which conditional
        // objects were written.
        archiver.finishEncoding();
        QVERIFY(!archiver.hasFailed());
        const QString top = dumpArchive(archiver.encodedData()).split(QLatin1Char('\n')).value(1);
        // "early" and "root" share @1, while "lonely" and "number" stay at @0, as nothing else
        // wrote them. "text" finds the string written later as "other", so equal strings are
        // matched by content. That string is 6 because the record takes 1, its title 2, its empty
        // list 3, and the two class descriptions 4 and 5.
        QCOMPARE(top, QStringLiteral("top {early=@1 lonely=@0 number=@0 other=@6 root=@1 text=@6}"));
    }

    void writesXMLWithReferenceDictionaries()
    {
        const QByteArray xml = GMKeyedArchiver::archivedData(QStringList{QStringLiteral("a")}, nullptr,
                                                             GMKeyedArchiver::XMLFormat);
        QVERIFY(xml.startsWith("<?xml"));
        // XML property lists have no element for references, so each one is spelled as a
        // dictionary with the single key "CF$UID".
        QVERIFY(xml.contains("<key>CF$UID</key>"));
        QVERIFY(xml.contains("<string>NSKeyedArchiver</string>"));
        QCOMPARE(GMKeyedUnarchiver::unarchiveObject(xml).toList(), QVariantList{QStringLiteral("a")});
    }

    // libplist's own parser reads our binary bytes back to the very property list that our
    // XML form spells out, object for object.
    void libplistRereadsIdentically()
    {
        const QVariantMap value{
            {QStringLiteral("Presets"), QVariantList{QVariantMap{{QStringLiteral("x"), 1.5}}}},
            {QStringLiteral("Index"), qint64(9223372036854775807)},
            {QStringLiteral("Negative"), qint64(-7)},
            {QStringLiteral("Big"), qint64(1) << 40},
            {QStringLiteral("Words"), QStringList{QStringLiteral("Straße"), QStringLiteral("日本語")}},
            {QStringLiteral("Date"), utc(1394381100000)},
            {QStringLiteral("Bytes"), QByteArray(300, 'x')},
            {QStringLiteral("Labels"), QVariant::fromValue(GMIndexSet::withIndexes({1, 3, 4}))},
            {QStringLiteral("Colour"), QVariant::fromValue(GMColor::deviceRGB(1, 0, 0))}};
        // With 70000 different strings the archive holds more than 65536 objects. Two bytes no
        // longer reach them all, which forces wider object references in the binary form.
        QVariantList many;
        for (int i = 0; i < 70000; ++i)
            many.append(QStringLiteral("word %1").arg(i));
        for (const QVariant &root : {QVariant(value), QVariant(many)}) {
            const QByteArray binary = GMKeyedArchiver::archivedData(root);
            const QByteArray xml = GMKeyedArchiver::archivedData(root, nullptr, GMKeyedArchiver::XMLFormat);
            ParsedPlist parsed(binary);
            QVERIFY(parsed.root);
            char *bytes = nullptr;
            uint32_t length = 0;
            plist_to_xml(parsed.root, &bytes, &length);
            // Copies the text before libplist's buffer is released on the next line.
            const QByteArray reread(bytes, qsizetype(length));
            plist_to_xml_free(bytes);
            // Both sides are XML text of the same archive, one by way of our binary form and
            // libplist, the other written directly. An equal byte sequence means equal objects in
            // equal order.
            QCOMPARE(reread, xml);
        }
    }

    // A German or French user's process formats numbers with a comma; stored reals keep the point.
    void realsIgnoreACommaDecimalLocale()
    {
        // Fails with a hint when the system has no such locale; without one the test would pass
        // and prove nothing.
        QVERIFY2(!GMUseCommaDecimalLocale().isEmpty(), "no comma-decimal locale: run scripts/install-deps");
        const QVariantMap value{{QStringLiteral("ratio"), 1.5}, {QStringLiteral("speed"), 0.5}};
        const QByteArray xml = GMKeyedArchiver::archivedData(value, nullptr, GMKeyedArchiver::XMLFormat);
        const QByteArray binary = GMKeyedArchiver::archivedData(value);
        const QVariant fromXML = GMKeyedUnarchiver::unarchiveObject(xml);
        const QVariant fromBinary = GMKeyedUnarchiver::unarchiveObject(binary);
        QTemporaryFile file;
        QVERIFY(file.open());
        file.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                   "<key>ratio</key><real>1.5</real><key>speed</key><real>0.5</real></dict></plist>\n");
        // Closing writes the buffered text to disk, so that the reader below, which opens the file
        // by name, finds it complete. The file itself stays until the object goes out of scope.
        file.close();
        const QVariant fromFile = GMPropertyListWithContentsOfFile(file.fileName(), 4096);
        // All writing and reading is done by now. The switch back comes before the content checks
        // because a failing check returns at once and would leave the comma in force for the tests
        // that follow.
        GMUseCLocaleNumbers();
        QVERIFY(xml.contains("<real>1.5</real>"));
        QVERIFY(xml.contains("<real>0.5</real>"));
        QCOMPARE(fromXML.toMap(), value);
        QCOMPARE(fromBinary.toMap(), value);
        QCOMPARE(fromFile.toMap(), value);
    }

    // An archive laid out byte by byte as the platform writes it: a dictionary with a
    // date, a set, an index set of several ranges, colours and a mutable string.
    void readsAHandMadeBinaryArchive()
    {
        BinaryPlistWriter w;
        const int kArchiver = w.addString(QStringLiteral("$archiver"));
        const int kObjects = w.addString(QStringLiteral("$objects"));
        const int kTop = w.addString(QStringLiteral("$top"));
        const int kVersion = w.addString(QStringLiteral("$version"));
        const int vArchiver = w.addString(QStringLiteral("NSKeyedArchiver"));
        const int vVersion = w.addInteger(100000);
        const int kRoot = w.addString(QStringLiteral("root"));
        const int kClass = w.addString(QStringLiteral("$class"));
        const int kClassName = w.addString(QStringLiteral("$classname"));
        const int kClasses = w.addString(QStringLiteral("$classes"));
        // Adds a class description and returns its object number. The first name serves both as
        // "$classname" and as the head of "$classes", so the chain must not be empty.
        auto classDictionary = [&](const QStringList &chain) {
            QList<int> names;
            for (const QString &name : chain)
                names.append(w.addString(name));
            return w.addDictionary({{kClassName, names.first()}, {kClasses, w.addArray(names)}});
        };
        // Two kinds of numbers meet in this test. The writer's add calls return places in the
        // binary file, while a reference holds a place in the archive's "$objects" list; this
        // helper makes the second kind. The cast limits it to 255.
        auto uid = [&](int n) { return w.addUID(quint8(n)); };
        auto key = [&](const char *text) { return w.addString(QString::fromLatin1(text)); };

        // $objects, by UID:
        QList<int> objects;
        // Each append must match the number in its trailing comment, since the references are
        // written as plain numbers. Inserting an object in the middle means renumbering the ones
        // that point past it.
        objects.append(w.addString(QStringLiteral("$null"))); // 0
        // The root dictionary pairs its keys and values by position: 2 with 7, 3 with 9, 4 with
        // 11, 5 with 13 and 6 with 15. The numbers left out are class descriptions, the range
        // bytes and a set member.
        objects.append(
            w.addDictionary({{key("NS.keys"), w.addArray({uid(2), uid(3), uid(4), uid(5), uid(6)})},
                             {key("NS.objects"), w.addArray({uid(7), uid(9), uid(11), uid(13), uid(15)})},
                             {kClass, uid(17)}}));                                                     // 1
        objects.append(w.addString(QStringLiteral("Date")));                                           // 2
        objects.append(w.addString(QStringLiteral("Set")));                                            // 3
        objects.append(w.addString(QStringLiteral("Labels")));                                         // 4
        objects.append(w.addString(QStringLiteral("Colour")));                                         // 5
        objects.append(w.addString(QStringLiteral("Name")));                                           // 6
        objects.append(w.addDictionary({{key("NS.time"), w.addReal(416077500.5)}, {kClass, uid(8)}})); // 7
        objects.append(classDictionary({QStringLiteral("NSDate"), QStringLiteral("NSObject")}));       // 8
        // The set's first member is object 6, the string that also serves as the key "Name". A
        // reader has to accept one object in both roles.
        objects.append(
            w.addDictionary({{key("NS.objects"), w.addArray({uid(6), uid(16)})}, {kClass, uid(10)}})); // 9
        objects.append(classDictionary({QStringLiteral("NSSet"), QStringLiteral("NSObject")}));        // 10
        // The count is stored in the object itself, but the packed bytes are an object of their
        // own, reached through reference 14.
        objects.append(w.addDictionary({{key("NSRangeCount"), w.addInteger(3)},
                                        {key("NSRangeData"), uid(14)},
                                        {kClass, uid(12)}})); // 11
        objects.append(classDictionary({QStringLiteral("NSMutableIndexSet"), QStringLiteral("NSIndexSet"),
                                        QStringLiteral("NSObject")})); // 12
        // The components are text inside a data value, with a closing NUL that must not upset the
        // reader. No fourth component is given, and the colour is expected to be opaque.
        objects.append(w.addDictionary({{key("NSColorSpace"), w.addInteger(2)},
                                        {key("NSRGB"), w.addData(QByteArray("1 0.5 0\0", 8))},
                                        {kClass, uid(18)}})); // 13
        // 1, 3-5 and 300-301: LEB128 location and length pairs.
        objects.append(w.addData(QByteArray("\x01\x01\x03\x03\xac\x02\x02", 7))); // 14
        // A mutable string is stored as an object with a class, unlike a plain string, and its
        // text sits inline under "NS.string". It must still decode to an ordinary string.
        objects.append(w.addDictionary(
            {{key("NS.string"), w.addString(QStringLiteral("Wörter"))}, {kClass, uid(19)}}));          // 15
        objects.append(w.addString(QStringLiteral("日本語")));                                         // 16
        objects.append(classDictionary({QStringLiteral("NSDictionary"), QStringLiteral("NSObject")})); // 17
        objects.append(classDictionary({QStringLiteral("NSColor"), QStringLiteral("NSObject")}));      // 18
        objects.append(classDictionary({QStringLiteral("NSMutableString"), QStringLiteral("NSString"),
                                        QStringLiteral("NSObject")})); // 19

        const int top = w.addDictionary({{kRoot, uid(1)}});
        const int root = w.addDictionary(
            {{kArchiver, vArchiver}, {kObjects, w.addArray(objects)}, {kTop, top}, {kVersion, vVersion}});
        const QByteArray data = w.build(root);

        GMError error;
        const QVariantMap map = GMKeyedUnarchiver::unarchiveObject(data, &error).toMap();
        QVERIFY2(!error.isValid(), qPrintable(error.description()));
        // 416077500 seconds after the start of 2001 plus 978307200 gives 1394384700 seconds since
        // the Unix epoch; the half second adds the 500 milliseconds.
        QCOMPARE(map.value(QStringLiteral("Date")).toDateTime(), utc((416077500 + 978307200) * 1000LL + 500));
        // The expected members are given in the opposite order from the archive, as order must not
        // matter for a set.
        QCOMPARE(map.value(QStringLiteral("Set")).value<GMVariantSet>(),
                 GMVariantSet({QStringLiteral("日本語"), QStringLiteral("Name")}));
        QCOMPARE(map.value(QStringLiteral("Labels")).value<GMIndexSet>().toString(),
                 QStringLiteral("1,3-5,300-301"));
        QCOMPARE(map.value(QStringLiteral("Colour")).value<GMColor>(), GMColor::deviceRGB(1, 0.5, 0, 1));
        QCOMPARE(map.value(QStringLiteral("Name")).toString(), QStringLiteral("Wörter"));
    }

    // A checked-in archive in the platform's XML form, written by hand.
    void readsAnXMLFixture()
    {
        QFile file(GMFixturePath(QStringLiteral("archive/settings.xml")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        GMError error;
        const QVariantMap settings = GMKeyedUnarchiver::unarchiveObject(file.readAll(), &error).toMap();
        QVERIFY2(!error.isValid(), qPrintable(error.description()));
        const QVariantMap preferences = settings.value(QStringLiteral("Preferences")).toMap();
        QCOMPARE(preferences.value(QStringLiteral("timer")).toBool(), true);
        QCOMPARE(preferences.value(QStringLiteral("timerDuration")).toDouble(), 90.0);
        const QVariantList labels = preferences.value(QStringLiteral("Labels")).toList();
        // Checked before the list is used, because taking the first element of an empty list is
        // not allowed.
        QCOMPARE(labels.size(), 1);
        const QVariantMap label = labels.first().toMap();
        QCOMPARE(label.value(QStringLiteral("Name")).toString(), QStringLiteral("Wichtig"));
        QCOMPARE(label.value(QStringLiteral("Color")).value<GMColor>(), GMColor::calibratedWhite(0.5, 1.0));
        QCOMPARE(settings.value(QStringLiteral("PresetSettings"))
                     .toMap()
                     .value(QStringLiteral("IndexOfCurrentPresets")),
                 QVariant(qint64(9223372036854775807)));
        // Start 2 and length 3, so the indexes 2, 3 and 4.
        QCOMPARE(settings.value(QStringLiteral("Labels")).value<GMIndexSet>(), GMIndexSet::withRange(2, 3));
    }

    // No decoder exists for the first class name, so the reader moves along "$classes" and takes
    // the next one it knows. Here that is NSArray, and the object decodes as a list.
    void unknownClassFallsBackAlongItsChain()
    {
        KeyedArchiveBuilder b;
        const quint64 cls = b.addClass(
            {QStringLiteral("LXFancyArray"), QStringLiteral("NSArray"), QStringLiteral("NSObject")});
        const quint64 text = b.addString("x");
        const quint64 root = b.addObject(cls, {{"NS.objects", KeyedArchiveBuilder::references({text})}});
        QCOMPARE(GMKeyedUnarchiver::unarchiveObject(b.build(root)).toList(),
                 QVariantList{QStringLiteral("x")});
    }

    void unknownPlatformClassesAreErrors_data()
    {
        QTest::addColumn<QStringList>("chain");
        QTest::newRow("counted set") << QStringList{QStringLiteral("NSCountedSet"),
                                                    QStringLiteral("NSMutableSet"), QStringLiteral("NSSet"),
                                                    QStringLiteral("NSObject")};
        QTest::newRow("ordered set") << QStringList{QStringLiteral("NSMutableOrderedSet"),
                                                    QStringLiteral("NSOrderedSet"),
                                                    QStringLiteral("NSObject")};
        // The unknown first class may be passed over, but the next name is a platform class
        // without a decoder. The search must end there and not go on to NSSet, which the reader
        // does know.
        QTest::newRow("our class over a counted set") << QStringList{
            QStringLiteral("LXTally"), QStringLiteral("NSCountedSet"), QStringLiteral("NSMutableSet"),
            QStringLiteral("NSSet"), QStringLiteral("NSObject")};
    }

    // A counted set keeps its members and counts under its own keys; read as a plain set it
    // came out empty, without an error.
    void unknownPlatformClassesAreErrors()
    {
        QFETCH(QStringList, chain);
        KeyedArchiveBuilder b;
        const quint64 cls = b.addClass(chain);
        const quint64 text = b.addString("x");
        const quint64 root = b.addObject(cls, {{"NS.object.0", KeyedArchiveBuilder::references({text})}});
        GMError error;
        QVERIFY(!GMKeyedUnarchiver::unarchiveObject(b.build(root), &error).isValid());
        QVERIFY(error.isValid());
        // The message names the object's own class, the first of the chain, even in the last row,
        // where it is the second name that stops the search.
        QVERIFY2(error.description().contains(chain.first()), qPrintable(error.description()));
    }

    void setClassMapsOneUnarchiver()
    {
        auto record = std::make_shared<TestRecord>();
        record->title = QStringLiteral("mapped");
        const QByteArray data = GMKeyedArchiver::archivedData(QVariant::fromValue<GMCodingPointer>(record));
        GMKeyedUnarchiver unarchiver(data);
        // Replaces the registered decoder for this one object. The upper-case result shows which
        // of the two decoders ran.
        unarchiver.setClass(QStringLiteral("TestRecord"), [](GMKeyedUnarchiver &coder) {
            return QVariant(coder.decodeString(QStringLiteral("Title")).toUpper());
        });
        QCOMPARE(unarchiver.decodeObject(QStringLiteral("root")).toString(), QStringLiteral("MAPPED"));
        unarchiver.finishDecoding();
        // After finishDecoding the unarchiver gives nothing more, even for a key it has just
        // decoded.
        QVERIFY(!unarchiver.decodeObject(QStringLiteral("root")).isValid());
        // Other unarchivers keep the registered decoder.
        QCOMPARE(GMKeyedUnarchiver::unarchiveObject(data).toMap().value(QStringLiteral("Title")).toString(),
                 QStringLiteral("mapped"));
    }

    void coreDataUnarchiverCarriesItsContext()
    {
        // A made-up address that serves as a recognisable value. It is passed through and compared
        // but must never be dereferenced.
        auto *context = reinterpret_cast<GMManagedObjectContext *>(quintptr(0x1000));
        GMManagedObjectContext *seen = nullptr;
        KZNSKeyedUnarchiverCoreData unarchiver(
            GMKeyedArchiver::archivedData(
                QVariant::fromValue<GMCodingPointer>(std::make_shared<TestRecord>())),
            context);
        unarchiver.setClass(QStringLiteral("TestRecord"), [&seen](GMKeyedUnarchiver &coder) {
            // The cast holds because the unarchiver passes itself to the decoder. This is how a
            // decoder for model objects reaches the context it needs.
            seen = static_cast<KZNSKeyedUnarchiverCoreData &>(coder).context();
            return QVariant(true);
        });
        QCOMPARE(unarchiver.decodeObject(QStringLiteral("root")), QVariant(true));
        QCOMPARE(seen, context);
        GMError error;
        // The static shortcut takes the context too, and it has to work for values that make no
        // use of it.
        QCOMPARE(KZNSKeyedUnarchiverCoreData::unarchiveObject(
                     GMKeyedArchiver::archivedData(QStringLiteral("a")), context, &error),
                 QVariant(QStringLiteral("a")));
        QVERIFY(!error.isValid());
    }

    void refusesValuesWithoutArchivedForm()
    {
        GMError error;
        QVERIFY(GMKeyedArchiver::archivedData(QVariant::fromValue(QPointF(1, 2)), &error).isEmpty());
        QCOMPARE(error.domain(), QStringLiteral("NSCocoaErrorDomain"));
        // Values that can not be written are reported with this code; rejectsBadArchives expects
        // 4864 for archives that can not be read.
        QCOMPARE(error.code(), 4866);
        // 2^63 is one more than the largest qint64. It must be refused, since as a signed number
        // it would turn negative.
        QVERIFY(GMKeyedArchiver::archivedData(QVariant::fromValue(quint64(1) << 63), &error).isEmpty());
    }

    // Each row pairs a broken archive with a part of the message it must cause. The text matters:
    // it shows that the archive failed at the intended check and not at some earlier one. The
    // blocks give each row a builder of its own, so object numbers start afresh.
    void rejectsBadArchives_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("reason");

        QTest::newRow("empty") << QByteArray() << "empty";
        QTest::newRow("not a plist") << QByteArray("hello, world") << "not a property list";
        // The first 30 bytes keep the "bplist00" header but lose the 32-byte trailer at the end,
        // so the data looks like a binary property list and can not be one.
        QTest::newRow("truncated binary")
            << GMKeyedArchiver::archivedData(QStringLiteral("abc")).left(30) << "cut short";
        {
            KeyedArchiveBuilder b;
            QTest::newRow("other archiver") << b.build(0, "NSArchiver") << "not a keyed archive";
        }
        {
            KeyedArchiveBuilder b;
            QTest::newRow("no archiver") << b.build(0, nullptr) << "not a keyed archive";
        }
        {
            KeyedArchiveBuilder b;
            QTest::newRow("other version") << b.build(0, "NSKeyedArchiver", 200000) << "unknown version";
        }
        {
            // Put together directly with libplist because "$objects" has to be a string here. The
            // nodes set into the root belong to it afterwards and go with it when it is freed.
            plist_t root = plist_new_dict();
            plist_dict_set_item(root, "$archiver", plist_new_string("NSKeyedArchiver"));
            plist_dict_set_item(root, "$version", plist_new_uint(100000));
            plist_dict_set_item(root, "$objects", plist_new_string("nope"));
            plist_dict_set_item(root, "$top", plist_new_dict());
            char *bytes = nullptr;
            uint32_t length = 0;
            plist_to_bin(root, &bytes, &length);
            QTest::newRow("objects not a list")
                << QByteArray(bytes, qsizetype(length)) << "lacks its objects";
            plist_to_bin_free(bytes);
            plist_free(root);
        }
        {
            KeyedArchiveBuilder b;
            // The builder holds no object that reference 5 could lead to.
            QTest::newRow("root out of range") << b.build(5) << "outside the archive";
        }
        {
            KeyedArchiveBuilder b;
            const quint64 root = b.add(plist_new_dict());
            QTest::newRow("object without class") << b.build(root) << "no valid class";
        }
        {
            KeyedArchiveBuilder b;
            const quint64 name = b.addString("NSArray");
            // "$class" refers to an object that exists but is a plain string, not a class
            // description with a name inside.
            const quint64 root = b.addObject(name, {});
            QTest::newRow("class is a string") << b.build(root) << "has no name";
        }
        {
            KeyedArchiveBuilder b;
            const quint64 root = b.addObject(99, {});
            QTest::newRow("class out of range") << b.build(root) << "no valid class";
        }
        {
            KeyedArchiveBuilder b;
            const quint64 cls = b.addClass({QStringLiteral("NSFrobnicator"), QStringLiteral("NSObject")});
            QTest::newRow("unknown class") << b.build(b.addObject(cls, {})) << "unknown class NSFrobnicator";
        }
        {
            KeyedArchiveBuilder b;
            const quint64 cls = b.addClass({QStringLiteral("NSMutableArray"), QStringLiteral("NSArray")});
            // The object's number is needed before its content can be made, because the content
            // refers to that number. Reserving it first breaks the circle.
            const quint64 self = b.reserve();
            b.set(self, plist_new_dict());
            plist_t node = plist_new_dict();
            plist_dict_set_item(node, "$class", plist_new_uid(cls));
            plist_dict_set_item(node, "NS.objects", KeyedArchiveBuilder::references({self}));
            b.set(self, node);
            QTest::newRow("list holding itself") << b.build(self) << "refers back to itself";
        }
        {
            KeyedArchiveBuilder b;
            const quint64 cls = b.addClass({QStringLiteral("NSArray")});
            // The same approach for two objects: the first number is reserved, the second list
            // refers to it, and the first is filled in last.
            const quint64 first = b.reserve();
            const quint64 second =
                b.addObject(cls, {{"NS.objects", KeyedArchiveBuilder::references({first})}});
            plist_t node = plist_new_dict();
            plist_dict_set_item(node, "$class", plist_new_uid(cls));
            plist_dict_set_item(node, "NS.objects", KeyedArchiveBuilder::references({second}));
            b.set(first, node);
            QTest::newRow("two lists holding each other") << b.build(first) << "refers back to itself";
        }
        {
            KeyedArchiveBuilder b;
            const quint64 cls = b.addClass({QStringLiteral("NSArray")});
            quint64 inner = b.addObject(cls, {{"NS.objects", KeyedArchiveBuilder::references({})}});
            // Each pass wraps the previous list in a new one, which gives 301 lists. The property
            // list stays shallow, as the lists refer to each other by number, so it is the
            // archive's limit of 256 that applies and not the limit of 32 for the file's own
            // nesting.
            for (int i = 0; i < 300; ++i)
                inner = b.addObject(cls, {{"NS.objects", KeyedArchiveBuilder::references({inner})}});
            QTest::newRow("nested too deep") << b.build(inner) << "deeper than 256";
        }
        {
            KeyedArchiveBuilder b;
            const quint64 cls = b.addClass({QStringLiteral("NSArray")});
            plist_t members = plist_new_array();
            // Members must be references into "$objects". A value placed directly in the list is
            // refused, even though its content could be read.
            plist_array_append_item(members, plist_new_string("inline"));
            QTest::newRow("member not a reference")
                << b.build(b.addObject(cls, {{"NS.objects", members}})) << "something else than references";
        }
        {
            KeyedArchiveBuilder b;
            const quint64 cls = b.addClass({QStringLiteral("NSArray")});
            QTest::newRow("members not a list")
                << b.build(b.addObject(cls, {{"NS.objects", plist_new_uint(3)}}))
                << "not a list of references";
        }
        {
            KeyedArchiveBuilder b;
            const quint64 cls = b.addClass({QStringLiteral("NSDictionary")});
            const quint64 key = b.addString("k");
            QTest::newRow("dictionary lacks a value")
                << b.build(b.addObject(cls, {{"NS.keys", KeyedArchiveBuilder::references({key})},
                                             {"NS.objects", KeyedArchiveBuilder::references({})}}))
                << "1 keys and 0 values";
        }
        {
            KeyedArchiveBuilder b;
            const quint64 cls = b.addClass({QStringLiteral("NSDictionary")});
            // One number serves as both key and value, so the counts match and the key's type is
            // what fails.
            const quint64 key = b.add(plist_new_uint(4));
            QTest::newRow("dictionary key not a string")
                << b.build(b.addObject(cls, {{"NS.keys", KeyedArchiveBuilder::references({key})},
                                             {"NS.objects", KeyedArchiveBuilder::references({key})}}))
                << "key is not a string";
        }
        {
            KeyedArchiveBuilder b;
            const quint64 cls = b.addClass({QStringLiteral("NSDate")});
            QTest::newRow("date without time")
                << b.build(b.addObject(cls, {{"NS.time", plist_new_string("noon")}})) << "not a number";
        }
        {
            KeyedArchiveBuilder b;
            const quint64 cls = b.addClass({QStringLiteral("NSDate")});
            // A finite number, so it passes as a real, but it lies far beyond the dates that can
            // be represented.
            QTest::newRow("date out of range")
                << b.build(b.addObject(cls, {{"NS.time", plist_new_real(1e300)}})) << "no usable time";
        }
        // Builds an archive with one index set from a stated number of ranges and the packed
        // bytes. The two are given separately so that rows can let them disagree.
        auto indexSet = [](qint64 count, const QByteArray &packed) {
            KeyedArchiveBuilder b;
            const quint64 cls = b.addClass({QStringLiteral("NSIndexSet")});
            const quint64 data = b.add(plist_new_data(packed.constData(), quint64(packed.size())));
            return b.build(b.addObject(cls, {{"NSRangeCount", plist_new_uint(quint64(count))},
                                             {"NSRangeData", plist_new_uid(data)}}));
        };
        // A range takes at least two bytes, one for its location and one for its length. The count
        // claims a million ranges, but the data has room for one.
        QTest::newRow("index set data too short")
            << indexSet(1000000, QByteArray("\x01\x01", 2)) << "too short";
        QTest::newRow("index set data cut") << indexSet(2, QByteArray("\x01\x01\x05\x81", 4)) << "damaged";
        QTest::newRow("index set ranges descending")
            << indexSet(2, QByteArray("\x09\x01\x01\x01", 4)) << "invalid range";
        QTest::newRow("index set empty range")
            << indexSet(2, QByteArray("\x01\x00\x05\x01", 4)) << "invalid range";
        QTest::newRow("index set negative count") << indexSet(-1, QByteArray()) << "negative number";
        // Few bytes can state an enormous length, so the limit applies to the number of indexes a
        // set would hold, not to the size of its data.
        QTest::newRow("index set too large")
            << indexSet(2, QByteArray("\x00\x01\x05\xff\xff\xff\xff\x0f", 8)) << "more than 1048576 indexes";
        // The second length runs over eleven bytes of seven bits each, 77 bits in all, which no
        // 64-bit number can hold.
        QTest::newRow("index set overlong number")
            << indexSet(2, QByteArray("\x00\x01\x05\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\x01", 14))
            << "damaged";
        // Builds an archive with one colour. The key is a parameter so that a row can put
        // components under a key that does not go with the colour space.
        auto color = [](qint64 space, const char *key, const QByteArray &text) {
            KeyedArchiveBuilder b;
            const quint64 cls = b.addClass({QStringLiteral("NSColor")});
            return b.build(b.addObject(cls, {{"NSColorSpace", plist_new_uint(quint64(space))},
                                             {key, plist_new_data(text.constData(), quint64(text.size()))}}));
        };
        QTest::newRow("colour space unknown") << color(9, "NSRGB", "1 1 1") << "unsupported colour space 9";
        QTest::newRow("colour components not numbers")
            << color(2, "NSRGB", "red green blue") << "no readable";
        // Number parsers commonly accept "nan", so this text needs a check of its own beyond being
        // readable as numbers.
        QTest::newRow("colour components not finite") << color(1, "NSRGB", "nan 0 0") << "no readable";
        QTest::newRow("colour too few components") << color(1, "NSRGB", "1 0") << "no readable";
        QTest::newRow("white in the rgb key") << color(3, "NSRGB", "0.5") << "no readable";
        {
            // Each array refers 20 times to the next: a few hundred bytes that a parser
            // copying every reference expands to 20^7 objects.
            BinaryPlistWriter w;
            // Starts with one integer and adds seven arrays, so the file holds eight objects in
            // all, while 20^7 comes to 1.28 billion. The data must therefore be refused before it
            // is expanded.
            int next = w.addInteger(7);
            for (int i = 0; i < 7; ++i)
                next = w.addArray(QList<int>(20, next));
            QTest::newRow("shared references") << w.build(next) << "would expand to more than";
        }
        {
            BinaryPlistWriter w;
            int next = w.addInteger(7);
            // Here the arrays nest in the property list itself, not through archive references, so
            // the lower limit of 32 applies.
            for (int i = 0; i < 100; ++i)
                next = w.addArray({next});
            QTest::newRow("deep binary nesting") << w.build(next) << "nests deeper than 32";
        }
        {
            BinaryPlistWriter w;
            // The first object added has number 0, so this array names itself as its only member.
            const int self = w.addArray({0});
            QTest::newRow("binary cycle") << w.build(self) << "holds a cycle";
        }
        {
            BinaryPlistWriter w;
            // The file has a single object, number 0, and the array refers to number 5.
            const int list = w.addArray({5});
            QTest::newRow("reference outside") << w.build(list) << "refers outside its objects";
        }
        // 32 bytes is the size of the trailer that ends a binary property list. The header is
        // right, and each field after it is nonsense.
        QTest::newRow("binary trailer damaged")
            << QByteArray("bplist00") + QByteArray(32, '\xff') << "damaged trailer";
        QTest::newRow("deep XML nesting") << QByteArray("<?xml version=\"1.0\"?><plist version=\"1.0\">") +
                                                 QByteArray("<array>").repeated(100) +
                                                 QByteArray("</array>").repeated(100) + QByteArray("</plist>")
                                          << "nests deeper than 32";
        // Each closing tag fails to match the open dict. A check that counts down at any closing
        // tag would see a depth of one, while the real nesting grows to 40 dictionaries.
        QTest::newRow("XML nesting hidden by stray closers")
            << QByteArray("<plist>") + QByteArray("<dict></array>").repeated(40) + QByteArray("</plist>")
            << "nests deeper than 32";
        // 2^40 fits the file's 64-bit integers but not the 32-bit number expected for a colour
        // space; cutting it down to 32 bits would give 0.
        QTest::newRow("colour space too large") << color(1LL << 40, "NSRGB", "1 1 1") << "does not fit";
    }

    // Whatever is wrong with an archive, the caller gets an invalid value and an error with the
    // same domain and code. The cases differ in the description alone.
    void rejectsBadArchives()
    {
        QFETCH(QByteArray, data);
        QFETCH(QString, reason);
        GMError error;
        const QVariant value = GMKeyedUnarchiver::unarchiveObject(data, &error);
        QVERIFY(!value.isValid());
        QCOMPARE(error.domain(), QStringLiteral("NSCocoaErrorDomain"));
        QCOMPARE(error.code(), 4864);
        QVERIFY2(error.localizedDescription().contains(reason), qPrintable(error.localizedDescription()));
    }

    void capsTheArchiveSize()
    {
        GMKeyedArchiveLimits limits;
        // The text alone has more than 40 characters, and the binary header and trailer take
        // another 40 bytes, so the archive is bound to exceed 64.
        limits.maximumDataSize = 64;
        GMKeyedUnarchiver unarchiver(
            GMKeyedArchiver::archivedData(QStringLiteral("a rather long text, longer than the cap")), limits);
        // The size is judged on construction, before anything is decoded. Later calls then give
        // invalid values.
        QVERIFY(unarchiver.hasFailed());
        QVERIFY(unarchiver.error().localizedDescription().contains(QStringLiteral("larger than 64 bytes")));
        QVERIFY(!unarchiver.decodeObject(QStringLiteral("root")).isValid());

        GMKeyedArchiveLimits few;
        // The second limit counts property list nodes, not bytes. The 100 different numbers use it
        // up before the archive's own keys and lists are counted.
        few.maximumPropertyListNodes = 100;
        QVariantList many;
        for (int i = 0; i < 100; ++i)
            many.append(i);
        GMKeyedUnarchiver tooMany(GMKeyedArchiver::archivedData(many), few);
        QVERIFY(tooMany.hasFailed());
        // Ten members under the same limits must still decode, which shows that the cap refuses
        // the large list and not archives in general.
        QVERIFY(GMKeyedUnarchiver(GMKeyedArchiver::archivedData(many.mid(0, 10)), few)
                    .decodeObject(QStringLiteral("root"))
                    .isValid());
    }

    void wrongKindsInRecordsFail()
    {
        auto record = std::make_shared<TestRecord>();
        record->title = QStringLiteral("t");
        record->number = 5;
        const QByteArray data = GMKeyedArchiver::archivedData(QVariant::fromValue<GMCodingPointer>(record));

        GMKeyedUnarchiver asString(data);
        asString.setClass(QStringLiteral("TestRecord"), [](GMKeyedUnarchiver &coder) {
            // The decoder returns a QVariant holding a string, which counts as valid. The root
            // must be invalid all the same: once a read has failed, the decoder's result is
            // dropped.
            return QVariant(coder.decodeString(QStringLiteral("Children")));
        });
        QVERIFY(!asString.decodeObject(QStringLiteral("root")).isValid());
        QVERIFY(
            asString.error().localizedDescription().contains(QStringLiteral("\"Children\" is not a string")));

        GMKeyedUnarchiver asNumber(data);
        asNumber.setClass(QStringLiteral("TestRecord"), [](GMKeyedUnarchiver &coder) {
            return QVariant(coder.decodeInt32(QStringLiteral("Title")));
        });
        QVERIFY(!asNumber.decodeObject(QStringLiteral("root")).isValid());
        QVERIFY(
            asNumber.error().localizedDescription().contains(QStringLiteral("\"Title\" is not a number")));

        KeyedArchiveBuilder b;
        const quint64 cls = b.addClass({QStringLiteral("TestRecord")});
        // 2^33 is a sound integer in the file but too large for the 32-bit read of "Number" in the
        // registered decoder. It must fail and not be cut to fit, which would give 0.
        const QByteArray big = b.build(b.addObject(cls, {{"Number", plist_new_uint(quint64(1) << 33)}}));
        GMError error;
        QVERIFY(!GMKeyedUnarchiver::unarchiveObject(big, &error).isValid());
        QVERIFY(error.localizedDescription().contains(QStringLiteral("does not fit")));
    }
};

GM_TEST_MAIN(TestKeyedArchive)
#include "TestKeyedArchive.moc"
