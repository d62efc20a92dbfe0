#include "GMTestMain.h"
#include "foundation/events/GMNotificationCenter.h"
#include "foundation/events/GMNotificationSignal.h"
#include "foundation/values/GMUserDefaults.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <limits>

class TestGMUserDefaults : public QObject
{
    Q_OBJECT

private slots:
    void coercions_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("asBool");
        QTest::addColumn<qint64>("asInteger");
        QTest::addColumn<double>("asDouble");
        QTest::addColumn<QString>("asString");

        QTest::newRow("true") << QVariant(true) << true << qint64(1) << 1.0 << "1";
        QTest::newRow("false") << QVariant(false) << false << qint64(0) << 0.0 << "0";
        QTest::newRow("integer") << QVariant(42) << true << qint64(42) << 42.0 << "42";
        QTest::newRow("zero") << QVariant(0) << false << qint64(0) << 0.0 << "0";
        QTest::newRow("double") << QVariant(2.5) << true << qint64(2) << 2.5 << "2.5";
        QTest::newRow("text YES") << QVariant("YES") << true << qint64(0) << 0.0 << "YES";
        QTest::newRow("text true") << QVariant("True") << true << qint64(0) << 0.0 << "True";
        QTest::newRow("text number") << QVariant("12abc") << true << qint64(12) << 12.0 << "12abc";
        QTest::newRow("text decimal") << QVariant(" 0.75") << false << qint64(0) << 0.75 << " 0.75";
        QTest::newRow("text no") << QVariant("no") << false << qint64(0) << 0.0 << "no";
        QTest::newRow("list") << QVariant(QVariantList{1}) << false << qint64(0) << 0.0 << "";
        QTest::newRow("absent") << QVariant() << false << qint64(0) << 0.0 << "";
    }

    // Numbers no integer can hold read as the end of the range they lie beyond; NaN as 0.
    void integersOfNumbersOutOfRange()
    {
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
        defaults.setObject(value, QStringLiteral("key"));
        QCOMPARE(defaults.boolForKey(QStringLiteral("key")), asBool);
        QCOMPARE(defaults.integerForKey(QStringLiteral("key")), asInteger);
        QCOMPARE(defaults.doubleForKey(QStringLiteral("key")), asDouble);
        QCOMPARE(defaults.stringForKey(QStringLiteral("key")), asString);
    }

    void persistentOverRegisteredAndKeptAcrossInstances()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("sub/defaults"));
        {
            GMUserDefaults defaults(path);
            defaults.registerDefaults(
                {{QStringLiteral("size"), 16}, {QStringLiteral("name"), QStringLiteral("x")}});
            QCOMPARE(defaults.integerForKey(QStringLiteral("size")), 16);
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
        GMUserDefaults third(path);
        QVERIFY(third.persistentDomain().isEmpty());
    }

    void removingAndChangeSignal()
    {
        QTemporaryDir folder;
        GMUserDefaults defaults(folder.filePath(QStringLiteral("defaults")));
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
        QVERIFY(defaults.stringArrayForKey(QStringLiteral("mixed")).isEmpty());
        QCOMPARE(defaults.arrayForKey(QStringLiteral("mixed")).size(), 2);
    }
};

GM_TEST_MAIN(TestGMUserDefaults)
#include "TestGMUserDefaults.moc"
