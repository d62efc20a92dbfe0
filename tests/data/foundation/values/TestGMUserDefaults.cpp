/*
 * Checks the settings store: how values are written as lines of an INI file and read back with
 * their types, how registered defaults lie beneath stored values, and how an older binary file is
 * taken over. Tests work on a file in a temporary folder of their own. To see what really reaches
 * the disk, they let one GMUserDefaults go out of scope and then read the file as text or open it
 * with a second object. The remaining tests cover conversions between types, change notifications
 * and string lists.
 */
#include "GMTestMain.h"
#include "foundation/events/GMNotificationCenter.h"
#include "foundation/events/GMNotificationSignal.h"
#include "foundation/values/GMUserDefaults.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <limits>

namespace {

// A file that cannot be opened gives a null string, so the caller's comparison fails on the
// missing text.
QString fileText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The check macros return from this helper alone. After a failure the test is marked as failed,
// but its body carries on behind the call.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The binary file of the versions before the INI file.
void writeLegacyFile(const QString &path, const QMap<QString, QVariant> &values)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QDataStream stream(&file);
    // The stream version fixes the binary layout, so the fixture stays the same when the tests are
    // built with a newer Qt.
    stream.setVersion(QDataStream::Qt_6_4);
    // The stream puts a four-byte length before the marker's 15 bytes; the map follows directly.
    stream << QByteArray("GMUserDefaults1") << values;
}

} // namespace

class TestGMUserDefaults : public QObject
{
    Q_OBJECT

private slots:
    // Each value is one line of text in the file, and reads back as what was written.
    void valuesAreLinesOfText_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("line");

        // The line column is the exact text expected in the file, after C++ has resolved its own
        // escapes: a quote within a value stands there with a backslash before it.
        QTest::newRow("bool") << "StartingPoint" << QVariant(false) << "StartingPoint=false";
        QTest::newRow("integer") << "learnedDistractInterval" << QVariant(qint64(3))
                                 << "learnedDistractInterval=3";
        QTest::newRow("float") << "sourceFontSize" << QVariant(13.5f) << "sourceFontSize=13.5";
        // The decimal is kept for a whole number, because 2 alone would read back as an integer.
        QTest::newRow("whole float") << "cardTextSize" << QVariant(2.0) << "cardTextSize=2.0";
        QTest::newRow("text") << "LXPrefSynonymSeparator" << QVariant(QStringLiteral("/"))
                              << "LXPrefSynonymSeparator=/";
        // Text that looks like a number or a bool is stored inside quotes. Without them 007 would
        // come back as the number 7 and lose its zeros.
        QTest::newRow("text of a number")
            << "SyncWebDAVUser" << QVariant(QStringLiteral("007")) << "SyncWebDAVUser=\\\"007\\\"";
        QTest::newRow("text of true")
            << "caption" << QVariant(QStringLiteral("true")) << "caption=\\\"true\\\"";
        QTest::newRow("text beyond Latin")
            << "translationCaption" << QVariant(QStringLiteral("Ответ · 答え · Απάντηση"))
            << "translationCaption=Ответ · 答え · Απάντηση";
        QTest::newRow("key with spaces")
            << "Upgraded to v4.0" << QVariant(true) << "Upgraded%20to%20v4.0=true";
        QTest::newRow("date") << "GMDatabaseAndSyncManagerLastUpdateDate"
                              << QVariant(QDateTime(QDate(2026, 12, 27), QTime(16, 5, 1, 250), Qt::UTC))
                              << "GMDatabaseAndSyncManagerLastUpdateDate=2026-12-27T16:05:01.250Z";
        // Lists and maps are stored as JSON. The map's keys come out sorted, so ColorData stands
        // before Title, and the value is wrapped in quotes because it contains commas.
        QTest::newRow("list of maps")
            << "Labels"
            << QVariant(QVariantList{QVariantMap{{"Title", "Red"}, {"ColorData", QVariantList{1, 0, 0, 1}}}})
            << "Labels=\"[{\\\"ColorData\\\":[1,0,0,1],\\\"Title\\\":\\\"Red\\\"}]\"";
        // Bytes become an object with the single key $data holding Base64: the three bytes 00 01
        // ff give AAH/. There is no comma in the result, so the line needs no outer quotes.
        QTest::newRow("data") << "testBackgroundColor" << QVariant(QByteArray("\x00\x01\xff", 3))
                              << "testBackgroundColor={\\\"$data\\\":\\\"AAH/\\\"}";
        // Data keeps its type inside a map too, even when it is empty. The slash in the key
        // appears as %252F, which is %2F with its percent sign escaped once more.
        QTest::newRow("map with data")
            << "NSWindow frame Travel/Words"
            << QVariant(QVariantMap{{"geometry", QByteArray("ab")}, {"split", QByteArray()}})
            << "NSWindow%20frame%20Travel%252FWords=\"{\\\"geometry\\\":{\\\"$data\\\":\\\"YWI=\\\"},"
               "\\\"split\\\":{\\\"$data\\\":\\\"\\\"}}\"";
    }

    void valuesAreLinesOfText()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QFETCH(QString, line);

        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("Glossmere.conf"));
        {
            // The object is destroyed before the file is read, so the text checked below is what
            // outlives it.
            GMUserDefaults defaults(path);
            defaults.setObject(value, key);
        }
        const QStringList lines = fileText(path).split(QLatin1Char('\n'));
        QCOMPARE(lines.value(0), QStringLiteral("[General]"));
        QVERIFY2(lines.contains(line), qPrintable(lines.join(QLatin1Char('\n'))));
        GMUserDefaults reopened(path);
        QCOMPARE(reopened.objectForKey(key), value);
        // The key also has to come back unescaped, and as the one entry of the file.
        QCOMPARE(reopened.persistentDomain().keys(), QStringList{key});
    }

    // Text written by a person reads as the type of the key's default.
    void handWrittenTextTakesTheDefaultsType_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QVariant>("registered");
        QTest::addColumn<QVariant>("read");

        // Each row gives the line in the file, the default registered for the key v, and the value
        // with the type it should read as.
        QTest::newRow("float as integer text") << "v=14" << QVariant(13.0f) << QVariant(14.0);
        QTest::newRow("bool no") << "v=no" << QVariant(true) << QVariant(false);
        QTest::newRow("bool 1") << "v=1" << QVariant(false) << QVariant(true);
        QTest::newRow("integer") << "v= 5" << QVariant(qint64(2)) << QVariant(qint64(5));
        // The default is text, so the digits stay text here, where a number as default would make
        // them a number.
        QTest::newRow("text of digits")
            << "v=12" << QVariant(QStringLiteral("")) << QVariant(QStringLiteral("12"));
        QTest::newRow("comma") << "v=\",\"" << QVariant(QStringLiteral("/")) << QVariant(QStringLiteral(","));
        // An unquoted comma does not split the value into a list.
        QTest::newRow("unquoted commas")
            << "v=a, b" << QVariant(QStringLiteral("/")) << QVariant(QStringLiteral("a, b"));
        // Text that cannot be turned into the default's type is handed over as text instead of
        // being replaced by the default.
        QTest::newRow("not a number") << "v=big" << QVariant(13.0f) << QVariant(QStringLiteral("big"));
        // Without a default the form of the text decides, and 2.5 reads as a double.
        QTest::newRow("no default") << "v=2.5" << QVariant() << QVariant(2.5);
    }

    void handWrittenTextTakesTheDefaultsType()
    {
        QFETCH(QString, line);
        QFETCH(QVariant, registered);
        QFETCH(QVariant, read);

        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("Glossmere.conf"));
        writeFile(path, "[General]\n" + line.toUtf8() + "\n");
        GMUserDefaults defaults(path);
        // The default is registered after the file has been opened and still decides the type, so
        // a value must not be fixed to a type for good on loading.
        if (registered.isValid())
            defaults.registerDefaults({{QStringLiteral("v"), registered}});
        const QVariant value = defaults.objectForKey(QStringLiteral("v"));
        // Types are compared on their own because variants of different number types can be equal:
        // an integer 14 would pass for 14.0.
        QCOMPARE(value.typeId(), read.typeId());
        QCOMPARE(value, read);
    }

    // The older binary file: every value comes over with its type, once; what the new file
    // already holds stays; the old file is kept aside.
    void theOlderFileIsMovedOverOnce()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("Glossmere.conf"));
        const QString legacy = folder.filePath(QStringLiteral("Glossmere/Glossmere.defaults"));
        QVERIFY(QDir().mkpath(QFileInfo(legacy).path()));
        // One entry for each kind of value the older file could hold here, with a comma in a text
        // and bytes that are not text. The length 14 takes in the literal's closing zero byte.
        const QMap<QString, QVariant> old{
            {QStringLiteral("Upgraded to v4.0"), true},
            {QStringLiteral("sourceFontSize"), 15.5f},
            {QStringLiteral("SyncBackendType"), qint64(1)},
            {QStringLiteral("SyncFolderPath"), QStringLiteral("/home/ana/Shared, Words")},
            {QStringLiteral("testBackgroundColor"), QByteArray("\x04\x0bstreamtyped", 14)},
            {QStringLiteral("GMDatabaseAndSyncManagerLastUpdateDate"),
             QDateTime(QDate(2026, 11, 2), QTime(8, 0), Qt::UTC)},
            {QStringLiteral("Labels"),
             QVariantList{QVariantMap{{QStringLiteral("Title"), QStringLiteral("Rot")},
                                      {QStringLiteral("ColorData"), QVariantList{1.0, 0.5, 0.0, 1.0}}}}},
            {QStringLiteral("StartingPoint"), false},
        };
        writeLegacyFile(legacy, old);
        {
            GMUserDefaults defaults(path);
            // Set before the move, against false in the older file, to show that the newer value
            // wins.
            defaults.setBool(true, QStringLiteral("StartingPoint"));
            QVERIFY(defaults.moveValuesFromLegacyFile(legacy));
            QVERIFY(!QFileInfo::exists(legacy));
            QVERIFY(QFileInfo::exists(legacy + QStringLiteral(".moved")));
            // Nothing further to move at the next start.
            QVERIFY(defaults.moveValuesFromLegacyFile(legacy));
        }
        GMUserDefaults reopened(path);
        // Seven values are moved and StartingPoint was there already, which makes the eight of the
        // older map.
        QCOMPARE(reopened.persistentDomain().size(), old.size());
        for (auto it = old.cbegin(); it != old.cend(); ++it) {
            if (it.key() == QLatin1String("StartingPoint"))
                continue;
            QCOMPARE(reopened.objectForKey(it.key()), it.value());
        }
        // The older file held a float, but text has no separate form for it, so it returns as a
        // double. The comparison in the loop passes because 15.5 is exact in both types.
        QCOMPARE(reopened.objectForKey(QStringLiteral("sourceFontSize")).typeId(), int(QMetaType::Double));
        QCOMPARE(reopened.dataForKey(QStringLiteral("testBackgroundColor")),
                 old.value("testBackgroundColor"));
        QVERIFY(reopened.boolForKey(QStringLiteral("StartingPoint")));
        QVERIFY(fileText(path).contains(QStringLiteral("SyncBackendType=1\n")));
    }

    void aDamagedOlderFileStaysWhereItIs()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("Glossmere.conf"));
        const QString legacy = folder.filePath(QStringLiteral("Glossmere.defaults"));
        // The marker is intact, with its length 15 in the first four bytes, but only two bytes
        // follow where the map's four-byte count belongs: 4 + 15 + 2 = 21. The file is thus
        // recognised and then fails while its values are read.
        writeFile(legacy, QByteArray("\x00\x00\x00\x0fGMUserDefaults1\xff\xff", 21));
        GMUserDefaults defaults(path);
        QVERIFY(!defaults.moveValuesFromLegacyFile(legacy));
        QVERIFY(QFileInfo::exists(legacy));
        // A move that fails must leave no partial values behind.
        QVERIFY(defaults.persistentDomain().isEmpty());
    }

    void coercions_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("asBool");
        QTest::addColumn<qint64>("asInteger");
        QTest::addColumn<double>("asDouble");
        QTest::addColumn<QString>("asString");

        // A bool reads as the text 1 or 0, not as true or false.
        QTest::newRow("true") << QVariant(true) << true << qint64(1) << 1.0 << "1";
        QTest::newRow("false") << QVariant(false) << false << qint64(0) << 0.0 << "0";
        QTest::newRow("integer") << QVariant(42) << true << qint64(42) << 42.0 << "42";
        QTest::newRow("zero") << QVariant(0) << false << qint64(0) << 0.0 << "0";
        // Reading as an integer drops the fraction: 2.5 gives 2.
        QTest::newRow("double") << QVariant(2.5) << true << qint64(2) << 2.5 << "2.5";
        QTest::newRow("text YES") << QVariant("YES") << true << qint64(0) << 0.0 << "YES";
        QTest::newRow("text true") << QVariant("True") << true << qint64(0) << 0.0 << "True";
        // Text is read as a number as far as its leading digits go, so 12abc counts as 12.
        QTest::newRow("text number") << QVariant("12abc") << true << qint64(12) << 12.0 << "12abc";
        // Leading space is skipped. The integer reading stops at the point and gives 0, while the
        // double reading gives 0.75; as a bool the text is false although its number is not zero.
        QTest::newRow("text decimal") << QVariant(" 0.75") << false << qint64(0) << 0.75 << " 0.75";
        QTest::newRow("text no") << QVariant("no") << false << qint64(0) << 0.0 << "no";
        // A list has no scalar reading and gives the same results as an absent value.
        QTest::newRow("list") << QVariant(QVariantList{1}) << false << qint64(0) << 0.0 << "";
        QTest::newRow("absent") << QVariant() << false << qint64(0) << 0.0 << "";
    }

    // Numbers no integer can hold read as the end of the range they lie beyond; NaN as 0.
    void integersOfNumbersOutOfRange()
    {
        // Converting a double outside the range of qint64 is undefined in C++, so the limits have
        // to be applied before the cast. 9.2e18 lies just below the upper limit of about 9.223e18
        // and must pass unchanged, and -2.75 is cut towards zero.
        constexpr qint64 most = std::numeric_limits<qint64>::max();
        constexpr qint64 least = std::numeric_limits<qint64>::min();
        const QList<std::pair<QVariant, qint64>> cases{
            {QVariant(1e300), most},
            {QVariant(-1e300), least},
            {QVariant(std::numeric_limits<double>::quiet_NaN()), 0},
            {QVariant(std::numeric_limits<double>::infinity()), most},
            {QVariant(9.2e18), qint64(9.2e18)},
            {QVariant(-2.75), -2},
            {QVariant(QStringLiteral("99999999999999999999999")), most},
            {QVariant(QStringLiteral("-99999999999999999999999")), least},
        };
        QTemporaryDir folder;
        GMUserDefaults defaults(folder.filePath(QStringLiteral("defaults")));
        for (const auto &[value, expected] : cases) {
            defaults.setObject(value, QStringLiteral("key"));
            QCOMPARE(defaults.integerForKey(QStringLiteral("key")), expected);
        }
    }

    void coercions()
    {
        QFETCH(QVariant, value);
        QFETCH(bool, asBool);
        QFETCH(qint64, asInteger);
        QFETCH(double, asDouble);
        QFETCH(QString, asString);

        QTemporaryDir folder;
        GMUserDefaults defaults(folder.filePath(QStringLiteral("defaults")));
        // For the absent row this stores an invalid variant, which leaves the key without a value.
        defaults.setObject(value, QStringLiteral("key"));
        QCOMPARE(defaults.boolForKey(QStringLiteral("key")), asBool);
        QCOMPARE(defaults.integerForKey(QStringLiteral("key")), asInteger);
        QCOMPARE(defaults.doubleForKey(QStringLiteral("key")), asDouble);
        QCOMPARE(defaults.stringForKey(QStringLiteral("key")), asString);
    }

    void persistentOverRegisteredAndKeptAcrossInstances()
    {
        QTemporaryDir folder;
        // The folder sub does not exist yet, so the store has to create it when it writes.
        const QString path = folder.filePath(QStringLiteral("sub/defaults"));
        {
            GMUserDefaults defaults(path);
            defaults.registerDefaults(
                {{QStringLiteral("size"), 16}, {QStringLiteral("name"), QStringLiteral("x")}});
            QCOMPARE(defaults.integerForKey(QStringLiteral("size")), 16);
            // A stored value hides the registered 16 without changing it; the 16 shows again below
            // once the stored values are removed.
            defaults.setInteger(22, QStringLiteral("size"));
            defaults.setObject(QByteArray("\x00\x01", 2), QStringLiteral("data"));
            defaults.setObject(QVariantMap{{QStringLiteral("a"), QVariantList{1, true}}},
                               QStringLiteral("map"));
            QCOMPARE(defaults.integerForKey(QStringLiteral("size")), 22);
        }
        GMUserDefaults reopened(path);
        // Values keep their types across a reopen; registered defaults do not persist.
        QCOMPARE(reopened.objectForKey(QStringLiteral("size")).typeId(), int(QMetaType::LongLong));
        QCOMPARE(reopened.integerForKey(QStringLiteral("size")), 22);
        QCOMPARE(reopened.dataForKey(QStringLiteral("data")), QByteArray("\x00\x01", 2));
        QCOMPARE(reopened.dictionaryForKey(QStringLiteral("map")),
                 (QVariantMap{{QStringLiteral("a"), QVariantList{1, true}}}));
        QVERIFY(!reopened.objectForKey(QStringLiteral("name")).isValid());

        reopened.registerDefaults({{QStringLiteral("size"), 16}});
        reopened.removePersistentDomain();
        QCOMPARE(reopened.integerForKey(QStringLiteral("size")), 16);
        QVERIFY(reopened.persistentDomain().isEmpty());
        // The object reopened is still alive here, so the removal has to be visible to a new
        // object without waiting for the first one to be destroyed.
        GMUserDefaults third(path);
        QVERIFY(third.persistentDomain().isEmpty());
    }

    void removingAndChangeSignal()
    {
        QTemporaryDir folder;
        GMUserDefaults defaults(folder.filePath(QStringLiteral("defaults")));
        // Both observers are bound to this one sender. The spy counts the changes, while the
        // lambda notes which key each of them names.
        GMNotificationSignal changed(GMUserDefaults::DidChangeNotification, &defaults);
        QSignalSpy spy(&changed, &GMNotificationSignal::posted);
        QStringList notified;
        QObject owner;
        GMNotificationCenter::defaultCenter().addObserver(
            &owner, GMUserDefaults::DidChangeNotification, &defaults, [&](const GMNotification &note) {
                notified.append(note.userInfo.value(QStringLiteral("key")).toString());
            });

        defaults.setBool(true, QStringLiteral("flag"));
        defaults.setObject(QVariant(), QStringLiteral("flag")); // an absent value removes
        defaults.removeObjectForKey(QStringLiteral("flag"));    // nothing left to remove: no change
        QVERIFY(!defaults.hasPersistentValueForKey(QStringLiteral("flag")));
        // Two changes for three calls: setting the flag and removing it by an absent value. Both
        // name the same key.
        QCOMPARE(spy.count(), 2);
        QCOMPARE(notified, QStringList({"flag", "flag"}));
    }

    void stringArrays()
    {
        QTemporaryDir folder;
        GMUserDefaults defaults(folder.filePath(QStringLiteral("defaults")));
        defaults.setObject(QVariantList{QStringLiteral("a"), QStringLiteral("b")}, QStringLiteral("list"));
        defaults.setObject(QVariantList{QStringLiteral("a"), 1}, QStringLiteral("mixed"));
        QCOMPARE(defaults.stringArrayForKey(QStringLiteral("list")), QStringList({"a", "b"}));
        // One element that is no string makes the whole list unfit, so the result is empty instead
        // of holding just the a. The plain array still has both elements.
        QVERIFY(defaults.stringArrayForKey(QStringLiteral("mixed")).isEmpty());
        QCOMPARE(defaults.arrayForKey(QStringLiteral("mixed")).size(), 2);
    }
};

GM_TEST_MAIN(TestGMUserDefaults)
#include "TestGMUserDefaults.moc"
