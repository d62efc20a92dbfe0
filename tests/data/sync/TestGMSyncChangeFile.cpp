/*
 * Feeds byte strings to GMSyncChangeFile::read() and checks three things: what a readable file
 * turns into, which damaged input is refused, and which raw values count as already written in the
 * writer's form. Records keep their values as raw JSON bytes, and the static helpers toJson(),
 * toText() and isWritersForm() work on those bytes afterwards, so the tests compare the helpers
 * with Qt's own JSON reader and writer. The last two tests take their rows from the matching _data
 * slots.
 */
#include "GMTestMain.h"
#include "sync/GMSyncChangeFile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

// Another device's change file as a merge reads it: every record and value as the JSON reader
// would see it, and anything that is not JSON refused whole.

namespace {

// Flattens the records into one line each, so that a single string comparison covers fields, order
// and number of records. An empty field still takes its place between two spaces: W2 has no device
// and becomes "W2 Word  101 x".
QString describe(const GMSyncChangeFile &file)
{
    QStringList lines;
    for (const GMSyncChangeFile::Record &record : file.records()) {
        QStringList parts{QString::fromUtf8(record.gid), QString::fromUtf8(record.entity),
                          QString::fromUtf8(record.device), QString::fromUtf8(record.clock),
                          record.deleted ? QStringLiteral("x") : QStringLiteral("-")};
        // Plain values print as key=raw, versioned ones as key=raw@clock/device. The raw bytes go
        // in undecoded, so an escape in the input shows up as that escape.
        for (const auto &value : record.values)
            parts << QStringLiteral("%1=%2").arg(QString::fromUtf8(value.key), QString::fromUtf8(value.raw));
        for (const auto &value : record.versioned)
            parts << QStringLiteral("%1=%2@%3/%4")
                         .arg(QString::fromUtf8(value.key), QString::fromUtf8(value.raw),
                              QString::fromUtf8(value.clock), QString::fromUtf8(value.device));
        lines << parts.join(QLatin1Char(' '));
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace

class TestGMSyncChangeFile : public QObject
{
    Q_OBJECT

private slots:
    // The document mixes good records with members of the wrong type, which are passed over
    // without refusing the file. The 5 in "covers" and the 7 in "records" disappear, and "mark" is
    // dropped because its list has two entries where the kept ones have three. The last record
    // stays, but with an empty gid, not deleted and without values, since its "g", "x" and "v"
    // have the wrong types.
    void recordsReadAsWritten()
    {
        const QByteArray bytes =
            "{\"format\":1, \"device\":\"dev-a\", \"generation\":\"7\", \"covers\":[\"1-2.json\", 5],\n"
            " \"records\":[\n"
            "  "
            "{\"g\":\"W1\",\"e\":\"Word\",\"t\":\"100\",\"v\":{\"sourceWord\":\"Haus\",\"right\":{\"i\":"
            "\"3\"},\"page\":\"P1\",\"comment\":null}},\n"
            "  {\"g\":\"W2\",\"e\":\"Word\",\"t\":\"101\",\"x\":true},\n"
            "  "
            "{\"g\":\"W\\u00e9\",\"e\":\"Word\",\"d\":\"dev-b\",\"t\":\"102\",\"p\":{\"label\":[{\"i\":\"2\"}"
            ",\"90\",\"dev-c\"],\"mark\":[null,\"91\"],\n"
            "   \"targetWord\":[\"Stra\\u00dfe \\ud83d\\ude00 \\\"x\\\" \\/ \\n\",\"92\",\"dev-b\"]}},\n"
            "  7, "
            "{\"g\":5,\"e\":\"Word\",\"x\":\"yes\",\"v\":[1],\"unknown\":{\"deep\":[1,2,{\"a\":null}]}}\n"
            " ],\n"
            " \"later\":[true,false,-1.5e3,0,\"\\t\"]}";
        GMSyncChangeFile file;
        QString problem;
        QVERIFY2(file.read(bytes, &problem), qPrintable(problem));
        QCOMPARE(file.format(), 1);
        QCOMPARE(file.device(), QStringLiteral("dev-a"));
        QCOMPARE(file.generation(), QStringLiteral("7"));
        QCOMPARE(file.covers(), QStringList{QStringLiteral("1-2.json")});
        QCOMPARE(
            describe(file),
            QStringLiteral("W1 Word  100 - sourceWord=\"Haus\" right={\"i\":\"3\"} page=\"P1\" comment=null\n"
                           "W2 Word  101 x\n"
                           "W\u00e9 Word dev-b 102 - label={\"i\":\"2\"}@90/dev-c "
                           "targetWord=\"Stra\\u00dfe \\ud83d\\ude00 \\\"x\\\" \\/ \\n\"@92/dev-b\n"
                           " Word   -"));
        // Values turn into what the JSON reader makes of the same bytes.
        const QJsonObject document = QJsonDocument::fromJson(bytes).object();
        const QJsonArray records = document.value(QStringLiteral("records")).toArray();
        // Index 2 names the same record in both readings, because the stray 7 comes after it. Its
        // targetWord is versioned value 1, not 2, as "mark" was dropped.
        const auto &third = file.records().at(2);
        QCOMPARE(GMSyncChangeFile::toJson(third.versioned.at(1).raw),
                 records.at(2).toObject()[QStringLiteral("p")][QStringLiteral("targetWord")][0]);
        QCOMPARE(GMSyncChangeFile::toText(third.versioned.at(1).raw),
                 QStringLiteral("Stra\u00dfe \U0001F600 \"x\" / \n"));
        QCOMPARE(GMSyncChangeFile::toJson(file.records().at(0).values.at(1).raw),
                 QJsonValue(QJsonObject{{QStringLiteral("i"), QStringLiteral("3")}}));
        // A value that is no text, here {"i":"3"}, gives a null string, which a caller can tell
        // from an empty text.
        QVERIFY(GMSyncChangeFile::toText(file.records().at(0).values.at(1).raw).isNull());
    }

    void damagedFilesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("an array") << QByteArray("[1]");
        QTest::newRow("cut off") << QByteArray("{\"format\":1,\"records\":[{\"g\":\"W1\"");
        QTest::newRow("cut in a text") << QByteArray("{\"device\":\"dev");
        QTest::newRow("bytes after it") << QByteArray("{\"format\":1} x");
        QTest::newRow("two objects") << QByteArray("{}{}");
        QTest::newRow("no colon") << QByteArray("{\"format\" 1}");
        QTest::newRow("trailing comma") << QByteArray("{\"format\":1,}");
        QTest::newRow("leading zero") << QByteArray("{\"format\":01}");
        QTest::newRow("bare minus") << QByteArray("{\"format\":-}");
        QTest::newRow("point without digits") << QByteArray("{\"format\":1.}");
        // Well-formed as JSON, but beyond the range of a double, which ends near 1.8e308.
        QTest::newRow("number out of range") << QByteArray("{\"x\":-2e400}");
        QTest::newRow("unknown word") << QByteArray("{\"x\":nul}");
        QTest::newRow("unknown escape") << QByteArray("{\"x\":\"\\q\"}");
        QTest::newRow("short escape") << QByteArray("{\"x\":\"\\u12\"}");
        // The C++ escape puts a real tab byte into the text. JSON allows it only as the two
        // characters \t, which the readable document above uses.
        QTest::newRow("control character") << QByteArray("{\"x\":\"a\tb\"}");
        // 0xc3 opens a two-byte sequence, but 0x28 is a plain "(" and no continuation byte.
        QTest::newRow("not UTF-8") << QByteArray("{\"x\":\"\xc3\x28\"}");
        // Two bytes that would spell "/", which UTF-8 allows only as the single byte 0x2f.
        QTest::newRow("overlong UTF-8") << QByteArray("{\"x\":\"\xc0\xaf\"}");
        QTest::newRow("single quotes") << QByteArray("{'x':1}");
        // The brackets balance, so depth is the only ground for refusing this one.
        QTest::newRow("nested too deeply") << "{\"x\":" + QByteArray(5000, '[') + QByteArray(5000, ']') + "}";
    }
    void damagedFilesAreRefused()
    {
        QFETCH(QByteArray, bytes);
        GMSyncChangeFile file;
        QString problem;
        QVERIFY(!file.read(bytes, &problem));
        QVERIFY(!problem.isEmpty());
        // Nothing read before the damage may remain, as in the row "cut off", which ends inside
        // its first record.
        QVERIFY(file.records().empty());
    }

    // Bytes kept as they are must be exactly the writer's; others are written again.
    void theWritersFormIsKnown_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<bool>("kept");
        QTest::newRow("null") << QByteArray("null") << true;
        QTest::newRow("true") << QByteArray("true") << true;
        QTest::newRow("text") << QByteArray("\"source 12\"") << true;
        QTest::newRow("empty text") << QByteArray("\"\"") << true;
        QTest::newRow("integer") << QByteArray("{\"i\":\"-42\"}") << true;
        QTest::newRow("date") << QByteArray("{\"t\":\"1798000000000\"}") << true;
        QTest::newRow("identifiers") << QByteArray("[\"A-1\",\"B-2\"]") << true;
        QTest::newRow("no identifiers") << QByteArray("[]") << true;
        QTest::newRow("escaped text") << QByteArray("\"a\\/b\"") << false;
        // Not kept means only that the value is written again. It does not claim that the new
        // bytes would differ.
        QTest::newRow("non-ASCII text") << QByteArray("\"\xc3\xa9\"") << false;
        QTest::newRow("spaced object") << QByteArray("{ \"i\":\"1\"}") << false;
        // Reading and writing a number may change its spelling: 1.50 comes back as 1.5, and the
        // 1e2 below as 100.
        QTest::newRow("number") << QByteArray("{\"f\":1.50}") << false;
        QTest::newRow("bare number") << QByteArray("1e2") << false;
        QTest::newRow("two members") << QByteArray("{\"i\":\"1\",\"j\":\"2\"}") << false;
        QTest::newRow("spaced array") << QByteArray("[\"a\", \"b\"]") << false;
    }
    void theWritersFormIsKnown()
    {
        QFETCH(QByteArray, raw);
        QFETCH(bool, kept);
        QCOMPARE(GMSyncChangeFile::isWritersForm(raw), kept);
        // The value is wrapped in an array because a QJsonDocument holds an array or an object at
        // its top, not a bare value. The comparison therefore puts brackets around raw.
        const QByteArray written =
            QJsonDocument(QJsonArray{GMSyncChangeFile::toJson(raw)}).toJson(QJsonDocument::Compact);
        // Checked in this direction only: bytes that are kept must equal what Qt's compact writer
        // makes of the same value, while refused ones may or may not.
        if (kept)
            QCOMPARE(written, "[" + raw + "]");
    }
};

GM_TEST_MAIN(TestGMSyncChangeFile)
#include "TestGMSyncChangeFile.moc"
