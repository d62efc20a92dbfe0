/*
 * Checks free functions: the address of a document's store, names for temporary files, printf-like
 * formatting, null handling in maps, and the system log as text. Results that would vary from run
 * to run are pinned first, the time by a GMScopedClock and the log messages by GMSetSyslogSource.
 * The formatting tests take their rows from a matching _data slot, while the others hold their
 * inputs themselves.
 */
#include "GMTestMain.h"
#include "foundation/log/SyslogFunctions.h"
#include "foundation/threads/GMClock.h"
#include "foundation/values/DictionaryFunctions.h"
#include "foundation/values/GMConstants.h"
#include "foundation/values/GlobalFunctions.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

class TestGlobalFunctions : public QObject
{
    Q_OBJECT

private slots:
    void storeURL()
    {
        const QUrl url = StoreURLFromPath(QStringLiteral("/home/u/Words.glosm"));
        QVERIFY(url.isLocalFile());
        QCOMPARE(url.toLocalFile(),
                 QStringLiteral("/home/u/Words.glosm/StoreContent.nosync/persistentStore"));
        // Ties the literal path above to the shared constants, so that a change to either of them
        // shows up here.
        QVERIFY(url.toLocalFile().endsWith(kGMDocumentStoreFolderName + QLatin1Char('/') +
                                           kGMDocumentStoreFileName));
        // No path gives an empty URL, not one that points to the store's relative path.
        QVERIFY(StoreURLFromPath(QString()).isEmpty());
    }

    void tempNames()
    {
        // 2026-12-19 00:00:00.123 UTC is 819,331,200.123 s after the reference date.
        GMScopedClock clock(QDateTime(QDate(2026, 12, 19), QTime(0, 0, 0, 123), Qt::UTC));
        // The name is the time since the start of 2001 in whole milliseconds: 9,483 days of 86,400
        // seconds make 819,331,200 seconds, followed by the 123 milliseconds.
        QCOMPARE(GMTempFileNameWithExtension(QStringLiteral("zip")), QStringLiteral("819331200123.zip"));
        // The name depends on the clock and the extension alone, so two calls in the same
        // millisecond give the same name.
        QCOMPARE(GMTempFileNameWithExtension(QStringLiteral("zip")),
                 GMTempFileNameWithExtension(QStringLiteral("zip")));

        const QUrl url = GMTempFileURLWithExtension(QStringLiteral("csv"));
        const QFileInfo folder(QFileInfo(url.toLocalFile()).absolutePath());
        QCOMPARE(QFileInfo(url.toLocalFile()).fileName(), QStringLiteral("819331200123.csv"));
        QVERIFY(folder.isDir());
        // The mask leaves the rights of group and others, and none of them may be set: the folder
        // belongs to the user alone.
        QCOMPARE(folder.permissions() &
                     (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
                 QFile::Permissions());
    }

    void zeroOneMany_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0 << "No words";
        QTest::newRow("one") << 1 << "One word";
        QTest::newRow("many") << 2 << "2 words";
        // A negative count takes the format for many, with its sign.
        QTest::newRow("negative") << -3 << "-3 words";
    }

    void zeroOneMany()
    {
        QFETCH(int, value);
        QFETCH(QString, text);
        QCOMPARE(GMStringWithValueAndZeroOneManyFormats(value, QStringLiteral("No words"),
                                                        QStringLiteral("One word"),
                                                        QStringLiteral("%d words")),
                 text);
    }

    void integerFormats()
    {
        // The one integer fills every placeholder it fits, %ld and %@ alike, and %% becomes a
        // single percent sign.
        QCOMPARE(GMFormatWithInteger(QStringLiteral("%ld of %@ (100%%)"), 7),
                 QStringLiteral("7 of 7 (100%)"));
        // A conversion the function does not handle stays in the text as it is, and the integer is
        // not read as a pointer to a string.
        QCOMPARE(GMFormatWithInteger(QStringLiteral("%s stays"), 7), QStringLiteral("%s stays"));
    }

    void formatsWithArguments_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QVariantList>("arguments");
        QTest::addColumn<QString>("expected");
        QTest::newRow("in order") << QStringLiteral("%d of %ld words") << QVariantList{3, 10}
                                  << QStringLiteral("3 of 10 words");
        QTest::newRow("objects") << QStringLiteral("pages: %@ and words: %@")
                                 << QVariantList{QStringLiteral("1 page"), QStringLiteral("2 words")}
                                 << QStringLiteral("pages: 1 page and words: 2 words");
        // A number before the dollar sign picks the argument, counted from 1, so translations can
        // change the order of words.
        QTest::newRow("by position") << QStringLiteral("%2$@ before %1$@")
                                     << QVariantList{QStringLiteral("a"), QStringLiteral("b")}
                                     << QStringLiteral("b before a");
        QTest::newRow("precision") << QStringLiteral("%.1f%% right") << QVariantList{66.66}
                                   << QStringLiteral("66.7% right");
        // A placeholder without an argument remains visible in the result.
        QTest::newRow("missing argument")
            << QStringLiteral("%d and %d") << QVariantList{1} << QStringLiteral("1 and %d");
        // The unknown %s uses up no argument, so the 5 goes to the %d behind it.
        QTest::newRow("unknown conversion")
            << QStringLiteral("%s, %d") << QVariantList{5} << QStringLiteral("%s, 5");
        QTest::newRow("non-Latin text")
            << QStringLiteral("%@ — %d") << QVariantList{QStringLiteral("слово"), 2}
            << QStringLiteral("слово — 2");
    }

    void formatsWithArguments()
    {
        QFETCH(QString, format);
        QFETCH(QVariantList, arguments);
        QFETCH(QString, expected);
        QCOMPARE(GMStringWithFormat(format, arguments), expected);
    }

    void nullValues()
    {
        // Both forms of nothing count as null, the invalid variant and the explicit null value;
        // the number 0 is a value.
        QVERIFY(IsNull(QVariant()));
        QVERIFY(IsNull(GMNullValue()));
        QVERIFY(!IsNull(QVariant(0)));

        QVariantMap dictionary{{QStringLiteral("null"), GMNullValue()},
                               {QStringLiteral("text"), QStringLiteral("t")}};
        QCOMPARE(dictionaryWithoutNullValues(dictionary),
                 (QVariantMap{{QStringLiteral("text"), QStringLiteral("t")}}));
        // An explicit null and a missing key look the same to the caller: both give an invalid
        // variant.
        QVERIFY(!objectOrNilForKey(dictionary, QStringLiteral("null")).isValid());
        QVERIFY(!objectOrNilForKey(dictionary, QStringLiteral("absent")).isValid());
        QCOMPARE(objectOrNilForKey(dictionary, QStringLiteral("text")).toString(), QStringLiteral("t"));
        // Storing an invalid variant removes an entry that was there.
        setObjectOrNil(dictionary, QVariant(), QStringLiteral("text"));
        QVERIFY(!dictionary.contains(QStringLiteral("text")));
        setObjectOrNil(dictionary, 5, QStringLiteral("n"));
        QCOMPARE(dictionary.value(QStringLiteral("n")).toInt(), 5);
    }

    void machineName() { QVERIFY(!GMMachineName().isEmpty()); }

    void syslogLines()
    {
        // The fixed source replaces the real log. Levels 3 and 6 appear as ERRO and INFO, and
        // times are written in UTC with their offset.
        GMSetSyslogSource([] {
            return QList<GMSyslogMessage>{
                {QDateTime(QDate(2026, 12, 19), QTime(3, 4, 5), Qt::UTC), 3,
                 QStringLiteral("[error] broken")},
                {QDateTime(QDate(2026, 12, 19), QTime(3, 4, 6), Qt::UTC), 6, QStringLiteral("Ελληνικά")},
            };
        });
        const QString expected = QStringLiteral("2026-12-19 03:04:05 +0000 ERRO [error] broken\n"
                                                "2026-12-19 03:04:06 +0000 INFO Ελληνικά\n");
        QCOMPARE(GMDebugLoadSyslogString(), expected);

        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("log.txt"));
        GMError error;
        QVERIFY(!GMDebugLoadSyslogToFile(QUrl::fromLocalFile(path), &error)); // only an existing file
        QVERIFY(error.isValid());

        QFile existing(path);
        QVERIFY(existing.open(QIODevice::WriteOnly));
        // 500 bytes are far more than the two log lines need, so content that was overwritten but
        // not cut off would leave x characters at the end.
        existing.write(QByteArray(500, 'x'));
        existing.close();
        QVERIFY(GMDebugLoadSyslogToFile(QUrl::fromLocalFile(path), &error));
        QVERIFY(existing.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(existing.readAll()), expected); // no stale tail of the old content
        // Takes the fixed source away again, as it is kept outside this test.
        GMSetSyslogSource({});

        // The ends of the level range, 0 to 7.
        QCOMPARE(GMSyslogLevelName(0), QStringLiteral("EMCY"));
        QCOMPARE(GMSyslogLevelName(7), QStringLiteral("DEBG"));
    }
};

GM_TEST_MAIN(TestGlobalFunctions)
#include "TestGlobalFunctions.moc"
