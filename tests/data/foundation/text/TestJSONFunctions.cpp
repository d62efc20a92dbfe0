/*
 * Compares JSON and ISO date text with fixed strings, with the output of Qt's JSON document, and
 * with what reading it back gives. Dates are written in the local zone, so results hang on the
 * process-wide TZ, which starts as Berlin and is put back by the tests that change it.
 * JSONObjectWriter is tested as a second way to the same text: values are set by key index,
 * append() adds the object to a byte array, and the bytes must equal JSONData() of a matching map.
 * Number locale and log sink are process-wide too, and are reset after use.
 */
#include "GMCommaDecimalLocale.h"
#include "GMTestMain.h"
#include "foundation/color/GMColor.h"
#include "foundation/log/GMLog.h"
#include "foundation/text/JSONFunctions.h"
#include "foundation/values/DateFunctions.h"
#include "foundation/values/GMUserDefaults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimeZone>
#include <cmath>
#include <limits>

class TestJSONFunctions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Local-zone writing is tested one hour east of UTC in winter, two in summer.
        GMUseTimeZone("Europe/Berlin");
    }

    void writesLocalZone()
    {
        // 16:05 UTC is 17:05 at +0100. The summer instant below, 15:05:30.999 UTC, gives 17:05:30
        // at +0200: milliseconds are cut off, not rounded up to 31.
        const QDateTime winter(QDate(2014, 3, 9), QTime(16, 5), Qt::UTC);
        QCOMPARE(isoStringRepresentation(winter), QStringLiteral("2014-03-09T17:05:00+0100"));
        const QDateTime summer(QDate(2014, 7, 9), QTime(15, 5, 30, 999), Qt::UTC);
        QCOMPARE(isoStringRepresentation(summer), QStringLiteral("2014-07-09T17:05:30+0200")); // no fraction
        QCOMPARE(isoDateValue(isoStringRepresentation(winter)), winter);
        // An invalid date gives empty text, not a placeholder.
        QCOMPARE(isoStringRepresentation(QDateTime()), QString());
    }

    // Instants on each side of Berlin's clock changes, asked one after the other: the offset
    // kept from the instant before must not carry over the change.
    void writesEachSideOfAClockChange()
    {
        // Both changes fall at 01:00 UTC. In spring local time jumps from 02:00 to 03:00, in
        // autumn it falls back from 03:00 to 02:00, so local times between 02:00 and 03:00 occur
        // twice that day and only the offset tells them apart.
        const QDateTime spring(QDate(2014, 3, 30), QTime(1, 0), Qt::UTC);
        const QDateTime autumn(QDate(2014, 10, 26), QTime(1, 0), Qt::UTC);
        // The order matters: the steps cross each change forwards and then backwards, and the last
        // one jumps from autumn back to spring. A remembered offset that is checked against just
        // one end of its span would fail one of them.
        const QList<std::pair<QDateTime, QString>> steps{
            {spring.addSecs(-3600), QStringLiteral("2014-03-30T01:00:00+0100")},
            {spring.addMSecs(-1), QStringLiteral("2014-03-30T01:59:59+0100")},
            {spring, QStringLiteral("2014-03-30T03:00:00+0200")},
            {spring.addMSecs(-1), QStringLiteral("2014-03-30T01:59:59+0100")},
            {autumn.addMSecs(-1), QStringLiteral("2014-10-26T02:59:59+0200")},
            {autumn, QStringLiteral("2014-10-26T02:00:00+0100")},
            {autumn.addSecs(-1800), QStringLiteral("2014-10-26T02:30:00+0200")},
            {spring, QStringLiteral("2014-03-30T03:00:00+0200")},
        };
        for (const auto &[instant, text] : steps)
            QCOMPARE(isoStringRepresentation(instant), text);
    }

    void zoneDesignatorsAcrossZones()
    {
        // The same instant in three zones reads back the same.
        const QDateTime instant(QDate(2014, 3, 9), QTime(16, 5), Qt::UTC);
        for (const char *zone : {"UTC", "Europe/Berlin", "America/New_York"}) {
            qputenv("TZ", zone);
            // Setting the variable alone is not enough; tzset() makes the C library read it again.
            tzset();
            const QString text = isoStringRepresentation(instant);
            if (QByteArray(zone) == "UTC")
                QVERIFY(text.endsWith(QLatin1Char('Z')));
            // Daylight time began in New York on that very day, hence -0400 and not -0500: 16:05
            // less 4 hours is 12:05.
            if (QByteArray(zone) == "America/New_York")
                QCOMPARE(text, QStringLiteral("2014-03-09T12:05:00-0400"));
            QCOMPARE(isoDateValue(text), instant);
        }
        // Later tests expect Berlin time.
        qputenv("TZ", "Europe/Berlin");
        tzset();
    }

    // What the writer gives, the reader reads back to the same instant.
    void writtenDatesReadBack_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDateTime>("instant");
        // An empty text means that the written form is not compared, just its reading back. The
        // first row comes out in UTC with Z because +hhmm has no place for the 28 seconds of that
        // offset.
        QTest::addColumn<QString>("text");
        // Before 1893 Berlin kept its local mean time, 53 minutes and 28 seconds east.
        QTest::newRow("offset with seconds")
            << QByteArray("Europe/Berlin") << QDateTime(QDate(1890, 6, 1), QTime(12, 0, 5), Qt::UTC)
            << "1890-06-01T12:00:05Z";
        QTest::newRow("year 10000") << QByteArray("Europe/Berlin")
                                    << QDateTime(QDate(10000, 1, 1), QTime(11, 0), Qt::UTC) << "";
        // A year above 9999 keeps all five digits; the next row shows a shorter one padded with a
        // zero to four.
        QTest::newRow("year 10000 in UTC")
            << QByteArray("UTC") << QDateTime(QDate(10000, 1, 1), QTime(11, 0), Qt::UTC)
            << "10000-01-01T11:00:00Z";
        QTest::newRow("year 999") << QByteArray("UTC")
                                  << QDateTime(QDate(999, 12, 31), QTime(23, 59, 59), Qt::UTC)
                                  << "0999-12-31T23:59:59Z";
        QTest::newRow("summer") << QByteArray("Europe/Berlin")
                                << QDateTime(QDate(2014, 7, 9), QTime(15, 5, 30), Qt::UTC)
                                << "2014-07-09T17:05:30+0200";
    }
    void writtenDatesReadBack()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDateTime, instant);
        QFETCH(QString, text);
        qputenv("TZ", zone);
        tzset();
        const QString written = isoStringRepresentation(instant);
        const QDateTime read = isoDateValue(written);
        // The zone goes back before the checks, since a failing check leaves the function at once
        // and would hand the wrong zone to the next test.
        qputenv("TZ", "Europe/Berlin");
        tzset();
        if (!text.isEmpty())
            QCOMPARE(written, text);
        // On failure this prints the text that could not be read.
        QVERIFY2(read.isValid(), qPrintable(written));
        QCOMPARE(read.toUTC(), instant);
    }

    void numbersIgnoreACommaDecimalLocale()
    {
        // Without such a locale on the machine the test would prove nothing, so it fails with a
        // hint instead of passing.
        QVERIFY2(!GMUseCommaDecimalLocale().isEmpty(), "no comma-decimal locale: run scripts/install-deps");
        // Everything that formats or parses a number happens while the comma locale is active; the
        // comparisons wait until it is switched off. A 1.5 written as 1,5 would break the JSON.
        const QString text =
            JSONRepresentation(QVariantMap{{QStringLiteral("ratio"), 1.5}, {QStringLiteral("f"), 0.1f}});
        const QVariantMap back = JSONValue(QStringLiteral("{\"ratio\":0.5,\"big\":2.5e3}")).toMap();
        QTemporaryDir folder;
        {
            // The inner scope ends this object before a second one opens the same path, so the
            // ratio is read from the file and not from memory.
            GMUserDefaults defaults(folder.filePath(QStringLiteral("defaults.plist")));
            defaults.setObject(1.5, QStringLiteral("LXPrefsRightRatio"));
            defaults.synchronize();
        }
        const double ratio = GMUserDefaults(folder.filePath(QStringLiteral("defaults.plist")))
                                 .doubleForKey(QStringLiteral("LXPrefsRightRatio"));
        // Reset ahead of the checks, so that a failing one cannot leave the comma locale to the
        // following tests.
        GMUseCLocaleNumbers();
        QCOMPARE(text, QStringLiteral("{\"f\":0.1,\"ratio\":1.5}"));
        QCOMPARE(back.value(QStringLiteral("ratio")).toDouble(), 0.5);
        QCOMPARE(back.value(QStringLiteral("big")).toDouble(), 2500.0);
        QCOMPARE(ratio, 1.5);
    }

    void reads_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("date");
        // The valid rows describe this instant in different notations unless they state another
        // one.
        const QDateTime instant(QDate(2014, 3, 9), QTime(16, 5), Qt::UTC);
        QTest::newRow("colon offset") << "2014-03-09T17:05:00+01:00" << instant;
        QTest::newRow("basic offset") << "2014-03-09T17:05:00+0100" << instant;
        QTest::newRow("Z") << "2014-03-09T16:05:00Z" << instant;
        // A single digit is taken as hours, so +1 means +01:00.
        QTest::newRow("one hour digit") << "2014-03-09T17:05:00+1" << instant;
        // A negative offset is added back: 11:05 + 5 hours = 16:05 UTC.
        QTest::newRow("negative offset") << "2014-03-09T11:05:00-05:00" << instant;
        QTest::newRow("leading white space") << "  2014-03-09T16:05:00Z" << instant;
        QTest::newRow("fraction") << "2014-03-09T16:05:00.250Z" << instant.addMSecs(250);
        // Without a designator the time is local, here Berlin winter time, so this row and the
        // next depend on the zone set in initTestCase().
        QTest::newRow("local without zone") << "2014-03-09T17:05:00" << instant;
        QTest::newRow("date alone is local midnight")
            << "2014-03-09" << QDateTime(QDate(2014, 3, 8), QTime(23, 0), Qt::UTC);
        // Day 68 of 2014 is 31 + 28 + 9, the 9th of March.
        QTest::newRow("ordinal") << "2014-068T16:05:00Z" << instant;
        QTest::newRow("basic ordinal") << "2014068T160500Z" << instant;
        // Day 7 is Sunday; the Sunday of week 10 in 2014 is the 9th of March.
        QTest::newRow("week date") << "2014-W10-7T16:05:00Z" << instant;
        QTest::newRow("basic week date") << "2014W107T16:05:00Z" << instant;
        // ISO weeks can reach over the turn of the year: the Sunday of week 53 of 2009 is 3
        // January 2010.
        QTest::newRow("week of the previous year")
            << "2009-W53-7T00:00:00Z" << QDateTime(QDate(2010, 1, 3), QTime(0, 0), Qt::UTC);
        QTest::newRow("empty") << "" << QDateTime();
        QTest::newRow("words") << "yesterday" << QDateTime();
        QTest::newRow("bad month") << "2014-13-09T16:05:00Z" << QDateTime();
        QTest::newRow("bad hour") << "2014-03-09T25:05:00Z" << QDateTime();
        // 2014 is no leap year and ends with day 365. A value out of range makes the date invalid;
        // it is not carried into the next year.
        QTest::newRow("bad ordinal") << "2014-366" << QDateTime();
        QTest::newRow("bad week") << "2014-W54-1" << QDateTime();
        // The whole text must be a date. A valid beginning does not save it, and neither does a
        // time that breaks off, as in the next row.
        QTest::newRow("trailing text") << "2014-03-09T16:05:00Zjunk" << QDateTime();
        QTest::newRow("half a time") << "2014-03-09T16:" << QDateTime();
    }

    void reads()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, date);
        const QDateTime read = isoDateValue(text);
        // Validity is compared first, because rows for bad text have no instant to compare.
        QCOMPARE(read.isValid(), date.isValid());
        if (date.isValid())
            QCOMPARE(read.toUTC(), date);
    }

    void jsonText()
    {
        const QVariantMap value{
            {QStringLiteral("n"), 1},
            {QStringLiteral("f"), 0.1f},
            {QStringLiteral("t"), QStringLiteral("λέξη \"x\"")},
            {QStringLiteral("b"), true},
            {QStringLiteral("null"), QVariant::fromValue(nullptr)},
            {QStringLiteral("date"), QDateTime(QDate(2014, 3, 9), QTime(16, 5), Qt::UTC)},
            {QStringLiteral("color"), QVariant::fromValue(GMColor::deviceRGB(1, 0.5, 0, 1))},
            {QStringLiteral("list"), QVariantList{1, QStringLiteral("a")}}};
        const QString text = JSONRepresentation(value);
        // Keys come out sorted whatever the order above. The colour becomes a list of four
        // components, the date its local ISO text, and the float 0.1f is written as 0.1, without
        // the extra digits it would show when widened to double.
        QCOMPARE(text, QStringLiteral(
                           "{\"b\":true,\"color\":[1,0.5,0,1],\"date\":\"2014-03-09T17:05:00+0100\","
                           "\"f\":0.1,\"list\":[1,\"a\"],\"n\":1,\"null\":null,\"t\":\"λέξη \\\"x\\\"\"}"));
        const QVariantMap back = JSONValue(text).toMap();
        QCOMPARE(back.value(QStringLiteral("t")).toString(), QStringLiteral("λέξη \"x\""));
        QCOMPARE(back.value(QStringLiteral("f")).toDouble(), 0.1);
        // The reader takes UTF-8 bytes as well as a string, with the same result.
        QCOMPARE(JSONValue(text.toUtf8()).toMap(), back);
    }

    // The writer's text is what Qt's JSON document writes for the same values, byte for byte:
    // escapes, non-Latin text, surrogate pairs and lone halves, integers and doubles.
    void writesWhatQtsJSONDocumentWrites_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::newRow("texts") << QVariant(QVariantMap{
            {QStringLiteral("control"), QString::fromUtf16(u"a\u0001\u001f\b\f\n\r\t\u007f/\\\"")},
            {QStringLiteral("scripts"), QStringLiteral("λέξη слово 単語 ümlaut")},
            {QStringLiteral("pair"), QString::fromUtf16(u"\U0001F600")},
            {QStringLiteral("lone"), QString(QChar(0xd800)) + QChar(u'x') + QChar(0xdc00)},
            {QString::fromUtf16(u"ключ \"q\""), QStringLiteral("")}});
        // The values sit at the edges of the number types: 9007199254740993 is 2^53 + 1, which a
        // double cannot hold, and 18446744073709551615 is too large for a signed 64-bit integer.
        // NaN and infinity have no JSON form; Qt writes null for them.
        QTest::newRow("numbers") << QVariant(QVariantList{0,
                                                          -1,
                                                          2147483647,
                                                          qlonglong(-9223372036854775807LL - 1),
                                                          qlonglong(9007199254740993LL),
                                                          quint32(4294967295U),
                                                          qulonglong(18446744073709551615ULL),
                                                          0.1,
                                                          -2.5,
                                                          1e15,
                                                          1e16,
                                                          1e300,
                                                          5e-324,
                                                          123456789.125,
                                                          2.0,
                                                          -0.0,
                                                          9007199254740991.0,
                                                          9007199254740992.0,
                                                          -9007199254740992.0,
                                                          4e15,
                                                          std::nan(""),
                                                          std::numeric_limits<double>::infinity()});
        // Covers empty containers, an invalid variant, which becomes null inside a list, and a
        // hash, whose keys must come out sorted although the hash itself has no order.
        QTest::newRow("nested") << QVariant(QVariantMap{
            {QStringLiteral("list"), QVariantList{QVariantMap{}, QVariantList{}, true, false, QVariant()}},
            {QStringLiteral("strings"), QStringList{QStringLiteral("a"), QStringLiteral("\"")}},
            {QStringLiteral("hash"), QVariantHash{{QStringLiteral("z"), 1}, {QStringLiteral("a"), 2}}}});
    }
    void writesWhatQtsJSONDocumentWrites()
    {
        QFETCH(QVariant, value);
        // A JSON document here has an object or an array at the top, so a row must hold a map or a
        // list; whatever is not a map is treated as a list.
        const QJsonDocument document = value.typeId() == QMetaType::QVariantMap
                                           ? QJsonDocument(QJsonObject::fromVariantMap(value.toMap()))
                                           : QJsonDocument(QJsonArray::fromVariantList(value.toList()));
        QCOMPARE(JSONData(value), document.toJson(QJsonDocument::Compact));
        QCOMPARE(JSONRepresentation(value), QString::fromUtf8(document.toJson(QJsonDocument::Compact)));
    }

    // Objects written key by key read as the map of the same keys and values would.
    void objectWriterWritesTheMapsText_data()
    {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QVariantList>("values");
        // An invalid variant stands for a key that is to be left out of the object altogether.
        const QVariant absent;
        // The result is ordered by character code, not alphabetically: "Zeta" comes before
        // "comment" because capitals sort first.
        QTest::newRow("out of order") << QStringList{"targetWord", "comment", "objectID", "Zeta", "hasImage"}
                                      << QVariantList{QStringLiteral("слово"), QStringLiteral("a \"b\""),
                                                      QStringLiteral("p1"), 2.5, true};
        // Only a and d remain. The null string of d is still a valid variant, so it is written as
        // an empty text and not left out: {"a":-3,"d":""}.
        QTest::newRow("some left out")
            << QStringList{"b", "a", "c", "d"} << QVariantList{absent, qlonglong(-3), absent, QString()};
        // With nothing set the writer must still give an empty object, {}.
        QTest::newRow("none") << QStringList{"a", "b"} << QVariantList{absent, absent};
        QTest::newRow("keys beyond ASCII") << QStringList{QString::fromUtf16(u"ключ"), QStringLiteral("key"),
                                                          QString::fromUtf16(u"\U0001F600")}
                                           << QVariantList{1, QVariantList{1, QStringLiteral("x")},
                                                           QVariantMap{{QStringLiteral("z"), false}}};
    }
    void objectWriterWritesTheMapsText()
    {
        QFETCH(QStringList, keys);
        QFETCH(QVariantList, values);
        JSONObjectWriter writer(keys);
        QVariantMap map;
        // Each object forgets the one before, values and texts.
        for (const QString &key : keys) {
            // Each key gets both a value and a ready-made JSON text, so anything clear() misses
            // would show up as "before" in the result.
            writer.set(writer.indexOf(key), QStringLiteral("before"));
            writer.setJSON(writer.indexOf(key), "[\"before\"]");
        }
        writer.clear();
        for (qsizetype i = 0; i < keys.size(); ++i) {
            // Lists and objects come as the text written before, as a tree's entries do.
            const int type = values[i].typeId();
            // setJSON() takes bytes that are already JSON and puts them in without quoting; passed
            // through set() as a string, they would come out as a quoted text.
            if (type == QMetaType::QVariantList || type == QMetaType::QVariantMap)
                writer.setJSON(writer.indexOf(keys[i]), JSONData(values[i]));
            else
                writer.set(writer.indexOf(keys[i]), values[i]);
            // The map holds no entry for an absent value; an invalid variant inserted there would
            // be written as null.
            if (values[i].isValid())
                map.insert(keys[i], values[i]);
        }
        // append() adds to what is already in the array and keeps the values, so two calls give
        // the same object twice. Brackets and commas are left to the caller.
        QByteArray written = "[";
        QVERIFY(writer.append(written));
        written += ',';
        QVERIFY(writer.append(written));
        written += ']';
        QCOMPARE(written, JSONData(QVariantList{map, map}));
        // An unknown key gives -1, so a caller must check the index when a key may not be in the
        // list.
        QCOMPARE(writer.indexOf(QStringLiteral("not a key")), -1);
    }

    // Writing after bytes another array shares, or bytes the array does not own, leaves those
    // as they were: the writer writes in place only into room of its own.
    void objectWriterLeavesSharedBytesAlone()
    {
        JSONObjectWriter writer({QStringLiteral("a"), QStringLiteral("b")});
        writer.set(0, QStringLiteral("x"));
        writer.set(1, qlonglong(-12));
        QByteArray original = "[";
        // The reserve matters: it leaves spare room behind the "[" that the copy then shares. A
        // writer that looked at the capacity alone would write into the buffer of the original.
        original.reserve(256);
        QByteArray copy = original;
        QVERIFY(writer.append(copy));
        static const char raw[] = "[!";
        // Covers only the first byte of a constant array. Writing in place would run over the "!"
        // behind it, which the last check looks for.
        QByteArray onRaw = QByteArray::fromRawData(raw, 1);
        QVERIFY(writer.append(onRaw));
        QCOMPARE(original, QByteArray("["));
        QCOMPARE(copy, QByteArray("[{\"a\":\"x\",\"b\":-12}"));
        QCOMPARE(onRaw, copy);
        QCOMPARE(QByteArray(raw), QByteArray("[!"));
    }

    // A text handed over as its UTF-8 bytes is written as the same text as a string, and as
    // QJsonDocument writes it.
    void objectWriterWritesUTF8TextsAsStrings_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QStringLiteral("");
        QTest::newRow("plain") << QStringLiteral("the house");
        QTest::newRow("escapes") << QStringLiteral("\"q\" \\ / \b\f\n\r\t \x01\x1f\x7f end");
        QTest::newRow("Latin, Cyrillic, Greek, CJK") << QStringLiteral("ñandú дом σπίτι 家");
        QTest::newRow("outside the basic plane") << QStringLiteral("🐟\U0001F600x");
        // A long stretch with nothing to escape, right after a character that needs it, so both
        // kinds of copying meet in one text.
        QTest::newRow("a long plain run after a quote") << QStringLiteral("\"") + QString(300, u'a');
    }

    void objectWriterWritesUTF8TextsAsStrings()
    {
        QFETCH(QString, text);
        // The index is the position in this list: 0 is "b", though "a" is written first.
        const QStringList keys{QStringLiteral("b"), QStringLiteral("a")};
        JSONObjectWriter fromString(keys);
        fromString.set(0, text);
        fromString.set(1, 1);
        JSONObjectWriter fromBytes(keys);
        // Sets an earlier value, so that setUTF8() is shown to replace it.
        fromBytes.set(0, QStringLiteral("before"));
        // A named array keeps the bytes alive until append() has run; the view itself owns
        // nothing.
        const QByteArray bytes = text.toUtf8();
        fromBytes.setUTF8(0, QUtf8StringView(bytes.constData(), bytes.size()));
        fromBytes.set(1, 1);
        QByteArray stringWritten;
        QByteArray bytesWritten;
        QVERIFY(fromString.append(stringWritten));
        QVERIFY(fromBytes.append(bytesWritten));
        QCOMPARE(bytesWritten, stringWritten);
        QCOMPARE(bytesWritten,
                 QJsonDocument(QJsonObject{{QStringLiteral("a"), 1}, {QStringLiteral("b"), text}})
                     .toJson(QJsonDocument::Compact));
        // A null view leaves the key out.
        fromBytes.setUTF8(0, QUtf8StringView());
        // Emptied first because append() would add the new object behind the old one.
        bytesWritten.clear();
        QVERIFY(fromBytes.append(bytesWritten));
        QCOMPARE(bytesWritten, QByteArray("{\"a\":1}"));
    }

    // Whole numbers, yes and no and texts set without a QVariant are written as set() writes
    // them in one; each kind of setting replaces the one before.
    void objectWriterWritesTypedValuesAsVariants()
    {
        const QStringList keys{QStringLiteral("n"), QStringLiteral("yes"), QStringLiteral("text"),
                               QStringLiteral("left out")};
        JSONObjectWriter typed(keys);
        JSONObjectWriter variants(keys);
        // Includes both ends of the 64-bit range, where a detour through double would lose digits.
        // With 2 booleans and 3 texts, 5 * 2 * 3 = 30 combinations are run.
        const QList<qint64> numbers{0, -1, 42, std::numeric_limits<qint64>::min(),
                                    std::numeric_limits<qint64>::max()};
        // A null string and an empty one are both written as an empty text; setting a null string
        // does not leave the key out.
        const QStringList texts{QString(), QStringLiteral(""), QStringLiteral("\"a\" \\ \n ñ 🐟")};
        for (const qint64 number : numbers)
            for (const bool yes : {false, true})
                for (const QString &text : texts) {
                    // Every slot first gets a value of another kind than the one that follows, so
                    // a setter that left the earlier value in place would change the output.
                    typed.setString(0, QStringLiteral("before"));
                    typed.setInteger(1, 7);
                    typed.setBool(2, true);
                    typed.setInteger(3, 1);
                    typed.setInteger(0, number);
                    typed.setBool(1, yes);
                    typed.setString(2, text);
                    // An invalid variant takes back the integer set just before, and the key is
                    // left out. The other writer never sets this slot and must give the same
                    // bytes.
                    typed.set(3, QVariant());
                    variants.set(0, qlonglong(number));
                    variants.set(1, yes);
                    variants.set(2, text);
                    QByteArray fromTyped;
                    QByteArray fromVariants;
                    QVERIFY(typed.append(fromTyped));
                    QVERIFY(variants.append(fromVariants));
                    QCOMPARE(fromTyped, fromVariants);
                    QCOMPARE(fromTyped, JSONData(QVariantMap{
                                            {keys[0], qlonglong(number)}, {keys[1], yes}, {keys[2], text}}));
                }
        // After clear() no key has a value, whichever setter filled it.
        typed.clear();
        QByteArray cleared;
        QVERIFY(typed.append(cleared));
        QCOMPARE(cleared, QByteArray("{}"));
    }

    void isoDateTextIsTheStringsBytes_data()
    {
        QTest::addColumn<QDateTime>("date");
        // The 999 milliseconds must be dropped by both functions alike.
        QTest::newRow("winter") << QDateTime(QDate(2026, 1, 5), QTime(23, 59, 59, 999), Qt::UTC);
        QTest::newRow("summer") << QDateTime(QDate(2026, 7, 1), QTime(0, 0), Qt::UTC);
        // The clocks change at 01:00 UTC, so 01:30 UTC is already 03:30 at +0200.
        QTest::newRow("the hour the clocks go on") << QDateTime(QDate(2026, 3, 29), QTime(1, 30), Qt::UTC);
        // Long before standard time the offset includes seconds, which +hhmm cannot express.
        QTest::newRow("local mean time") << QDateTime(QDate(1850, 6, 1), QTime(12, 0), Qt::UTC);
        QTest::newRow("year 12000") << QDateTime(QDate(12000, 2, 29), QTime(8, 5, 3), Qt::UTC);
        QTest::newRow("invalid") << QDateTime();
    }

    void isoDateTextIsTheStringsBytes()
    {
        QFETCH(QDateTime, date);
        char text[kGMISODateTextSize];
        // An invalid date has no offset to ask for, so it is given length 0 and compared with the
        // empty string. For the others the returned length, not a terminator, marks the end of the
        // text.
        const qsizetype length = date.isValid() ? isoDateText(date, GMLocalOffsetFromUtc(date), text) : 0;
        QCOMPARE(QString::fromLatin1(text, length), isoStringRepresentation(date));
        if (date.isValid()) {
            // The same at the offset of the instant's span.
            const GMLocalOffsetSpan span = GMLocalOffsetSpanAt(date);
            // The span has to include the instant it was asked for; its offset may then be reused
            // for other instants that contains() accepts.
            QVERIFY(span.contains(date.toMSecsSinceEpoch()));
            QCOMPARE(isoDateText(date, span.offset, text), length);
        }
    }

    void objectWriterRefusesWhatJSONCannotCarry()
    {
        JSONObjectWriter writer({QStringLiteral("bytes")});
        // Raw bytes have no JSON form. set() accepts them without a sign of trouble; the refusal
        // comes from append(), so its result has to be checked.
        writer.set(0, QByteArray("\x01", 1));
        QByteArray written;
        QVERIFY(!writer.append(written));
    }

    void jsonFailuresAreLoggedAndGiveNothing()
    {
        QStringList lines;
        // Replaces any earlier sink with one that writes into a local list.
        GMLog::setSink([&](int, const QString &line) { lines.append(line); });
        QVERIFY(!JSONValue(QStringLiteral("{\"a\":")).isValid());
        QVERIFY(!JSONValue(QStringLiteral("42")).isValid()); // only an object or array at the top
        // On its own a text is no valid top level for the writer either. Failure gives a null
        // string.
        QVERIFY(JSONRepresentation(QStringLiteral("text")).isNull());
        QVERIFY(JSONRepresentation(QVariantMap{{QStringLiteral("bytes"), QByteArray("\x01", 1)}}).isNull());
        // The sink refers to the local list, so it has to go before the function returns.
        GMLog::setSink({});
        // Four failed calls, one line each and in the order of the calls: the first two come from
        // reading, the last two from writing.
        QCOMPARE(lines.size(), 4);
        QVERIFY(lines[0].startsWith(QStringLiteral("!! JSON parsing faled: ")));
        QVERIFY(lines[3].startsWith(QStringLiteral("!! JSON writing faled: ")));
        // An empty list is a proper value and gives "[]", which callers can tell from the null
        // string of a failure.
        QCOMPARE(JSONRepresentation(QVariantList{}), QStringLiteral("[]"));
    }
};

GM_TEST_MAIN(TestJSONFunctions)
#include "TestJSONFunctions.moc"
