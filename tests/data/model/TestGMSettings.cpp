#include "../database/DatabaseTestSupport.h"
#include "ColorExtensions.h"
#include "GMIndexSet.h"
#include "GMLog.h"
#include "GMTestMain.h"
#include "GMUserDefaults.h"
#include "JSONFunctions.h"
#include "ModelTestSupport.h"

#include <QFontDatabase>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

// The user's library database where the application keeps it, in the test's own home.
struct LibraryStack
{
    TestDatabaseManager manager;

    GMManagedObjectContext *ctx() { return manager.managedObjectContext(); }
    static QString folder()
    {
        return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
            .filePath(QStringLiteral("Glossmere"));
    }
};

} // namespace

// Document settings written, saved to the library database and read back from a fresh stack.
class TestGMSettings : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    static GMSettings *onlySettings(LibraryStack &stack)
    {
        const auto all = GMSettings::allObjectsInContext(stack.ctx(), GMPredicate(), {});
        if (!all || all->size() != 1)
            return nullptr;
        return all->first();
    }

private slots:
    void init()
    {
        QVERIFY(QStandardPaths::isTestModeEnabled());
        QDir(LibraryStack::folder()).removeRecursively();
    }

    void valuesSurviveSaveAndReopen_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("typeName");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QVariant>("readBack");

        const QDateTime date(QDate(2021, 6, 30), QTime(12, 15, 30), Qt::UTC);
        const QVariantList colour = {1.0, 0.5, 0.0, 1.0};
        QTest::newRow("bool yes") << QVariant(true) << "__NSCFBoolean_c"
                                  << "1" << QVariant(true);
        QTest::newRow("bool no") << QVariant(false) << "__NSCFBoolean_c"
                                 << "0" << QVariant(false);
        QTest::newRow("int") << QVariant(qint32(24)) << "__NSCFNumber_i"
                             << "24" << QVariant(24);
        QTest::newRow("integer 64") << QVariant(qlonglong(7)) << "__NSCFNumber_q"
                                    << "7" << QVariant(7);
        QTest::newRow("float") << QVariant(2.5f) << "__NSCFNumber_f"
                               << "2.5" << QVariant(2.5);
        QTest::newRow("double") << QVariant(0.5) << "__NSCFNumber_d"
                                << "0.5" << QVariant(0.5);
        QTest::newRow("string") << QVariant(QStringLiteral("/ ; ÿ")) << "NSString"
                                << "/ ; ÿ" << QVariant(QStringLiteral("/ ; ÿ"));
        QTest::newRow("empty string") << QVariant(QString(u""_qs)) << "NSString"
                                      << "" << QVariant(QString(u""_qs));
        QTest::newRow("index set") << QVariant::fromValue(GMIndexSet::withIndexes({2, 5, 7})) << "NSIndexSet"
                                   << "2,5,7" << QVariant::fromValue(GMIndexSet::withIndexes({2, 5, 7}));
        QTest::newRow("empty index set") << QVariant::fromValue(GMIndexSet()) << "NSIndexSet"
                                         << "" << QVariant::fromValue(GMIndexSet());
        QTest::newRow("colour array") << QVariant(colour) << "NSArray"
                                      << "[1,0.5,0,1]" << QVariant(colour);
        const QVariantMap label = {{QStringLiteral("Title"), QStringLiteral("Red")},
                                   {QStringLiteral("ColorData"), colour}};
        QTest::newRow("dictionary") << QVariant(label) << "NSDictionary"
                                    << R"({"ColorData":[1,0.5,0,1],"Title":"Red"})" << QVariant(label);
        QTest::newRow("date") << QVariant(date) << "NSDate" << isoStringRepresentation(date)
                              << QVariant(date);
        QTest::newRow("nothing") << QVariant() << "NSNull"
                                 << "<null>" << QVariant();
    }
    void valuesSurviveSaveAndReopen()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, typeName);
        QFETCH(QString, text);
        QFETCH(QVariant, readBack);
        {
            LibraryStack stack;
            GMSettings *settings = GMSettings::insertNewObjectInContext(stack.ctx());
            settings->setObjectForKey(value, QStringLiteral("key"));
            QCOMPARE(settings->objectForKey(QStringLiteral("key")), readBack);
            QVERIFY(stack.ctx()->save());
        }
        LibraryStack stack;
        GMSettings *settings = onlySettings(stack);
        QVERIFY(settings);
        GMSetting *row = settings->settingWithKey(QStringLiteral("key"));
        QVERIFY(row);
        QCOMPARE(row->type(), typeName);
        QCOMPARE(row->persistedValue(), text);
        const QVariant read = settings->objectForKey(QStringLiteral("key"));
        QCOMPARE(read.metaType(), readBack.metaType());
        QCOMPARE(read, readBack);
    }

    void missingKeysReadAsEmptyOrTheDefault()
    {
        LibraryStack stack;
        GMSettings *settings = GMSettings::insertNewObjectInContext(stack.ctx());
        const QString key = QStringLiteral("absent");
        QVERIFY(!settings->objectForKey(key).isValid());
        QCOMPARE(settings->boolForKey(key), false);
        QCOMPARE(settings->boolForKey(key, true), true);
        QCOMPARE(settings->intForKey(key), 0);
        QCOMPARE(settings->floatForKey(key), 0.0f);
        QVERIFY(settings->stringForKey(key).isNull());
        QVERIFY(settings->values().isEmpty()); // reading never writes without a default
        QCOMPARE(settings->stringForKey(key, QStringLiteral("-system")), QStringLiteral("-system"));
        QCOMPARE(settings->values().size(), 1);
        QCOMPARE(settings->objectForKey(key), QVariant(QStringLiteral("-system")));
    }

    void valuesOfAnotherKindAreConverted()
    {
        LibraryStack stack;
        GMSettings *settings = GMSettings::insertNewObjectInContext(stack.ctx());
        settings->setStringForKey(QStringLiteral(" 12abc"), QStringLiteral("text"));
        QCOMPARE(settings->intForKey(QStringLiteral("text")), 12);
        QCOMPARE(settings->floatForKey(QStringLiteral("text")), 12.0f);
        QCOMPARE(settings->boolForKey(QStringLiteral("text")), true);
        settings->setStringForKey(QStringLiteral("no"), QStringLiteral("word"));
        QCOMPARE(settings->intForKey(QStringLiteral("word")), 0);
        QCOMPARE(settings->boolForKey(QStringLiteral("word"), true), false);

        // A number is not text: the plain read gives nothing, a default replaces it.
        settings->setIntForKey(3, QStringLiteral("number"));
        QVERIFY(settings->stringForKey(QStringLiteral("number")).isNull());
        QCOMPARE(settings->objectForKey(QStringLiteral("number")), QVariant(3));
        QCOMPARE(settings->stringForKey(QStringLiteral("number"), QStringLiteral("d")), QStringLiteral("d"));
        QCOMPARE(settings->settingWithKey(QStringLiteral("number"))->type(), QStringLiteral("NSString"));
    }

    void storedTextsDecodeAsTheirTypeSays_data()
    {
        QTest::addColumn<QString>("typeName");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("mac boolean") << "__NSCFBoolean"
                                     << " yes" << QVariant(true);
        QTest::newRow("boolean zero") << "__NSCFBoolean"
                                      << "0" << QVariant(false);
        QTest::newRow("integer code") << "NSNumber_i"
                                      << "  -42x" << QVariant(-42);
        QTest::newRow("double code") << "__NSCFNumber_d"
                                     << "1.25e1" << QVariant(12.5);
        QTest::newRow("not a number") << "__NSCFNumber_d"
                                      << "abc" << QVariant(0.0);
        QTest::newRow("number without code") << "Number"
                                             << "5" << QVariant(5);
        QTest::newRow("constant string") << "__NSCFConstantString"
                                         << "x" << QVariant(QStringLiteral("x"));
        QTest::newRow("bad JSON") << "NSArray"
                                  << "[1," << QVariant();
        QTest::newRow("bad date") << "NSDate"
                                  << "yesterday" << QVariant();
        QTest::newRow("unknown type") << "NSData"
                                      << "abc" << QVariant();
        QTest::newRow("null") << "NSNull"
                              << "<null>" << QVariant();
    }
    void storedTextsDecodeAsTheirTypeSays()
    {
        QFETCH(QString, typeName);
        QFETCH(QString, text);
        QFETCH(QVariant, expected);
        const QVariant value = GMSetting::valueForType(typeName, text);
        QCOMPARE(value.metaType(), expected.metaType());
        QCOMPARE(value, expected);
    }

    void unsupportedValueIsLoggedAndReadsAsNothing()
    {
        QStringList logged;
        GMDataSetLogLevel(GMLogLevelInfo);
        GMLog::setSink([&logged](int, const QString &line) { logged.append(line); });
        LibraryStack stack;
        GMSettings *settings = GMSettings::insertNewObjectInContext(stack.ctx());
        settings->setObjectForKey(QVariant(QByteArray("raw")), QStringLiteral("data"));
        GMLog::flush();
        GMLog::setSink({});
        GMDataSetLogLevel(GMLogLevelOff);
        QVERIFY(logged.join(u'\n').contains(QStringLiteral("Unknown setting type: QByteArray")));
        GMSetting *row = settings->settingWithKey(QStringLiteral("data"));
        QVERIFY(row);
        QCOMPARE(row->type(), QStringLiteral("QByteArray"));
        QVERIFY(row->persistedValue().isEmpty());
        settings->purgeSettingFromCacheWithName(QStringLiteral("data"));
        QVERIFY(!settings->objectForKey(QStringLiteral("data")).isValid());
    }

    void repeatedWritesKeepOneRowAndRemoveDeletesIt()
    {
        {
            LibraryStack stack;
            GMSettings *settings = GMSettings::insertNewObjectInContext(stack.ctx());
            settings->setFloatForKey(2.0f, QStringLiteral("LXPrefsRightRatio"));
            QVERIFY(stack.ctx()->save());
            settings->setFloatForKey(2.0f, QStringLiteral("LXPrefsRightRatio"));
            QVERIFY(!stack.ctx()->hasChanges());
            settings->setIntegerForKey(5, QStringLiteral("LXPrefsRightRatio"));
            settings->setBoolForKey(true, QStringLiteral("gone"));
            settings->removeSettingWithKey(QStringLiteral("gone"));
            QVERIFY(!settings->objectForKey(QStringLiteral("gone")).isValid());
            QVERIFY(stack.ctx()->save());
        }
        LibraryStack stack;
        GMSettings *settings = onlySettings(stack);
        QVERIFY(settings);
        QCOMPARE(settings->values().size(), 1);
        QCOMPARE(settings->intForKey(QStringLiteral("LXPrefsRightRatio")), 5);
        QCOMPARE(GMSetting::allObjectsInContext(stack.ctx(), GMPredicate(), {})->size(), 1);
    }

    void newDocumentCopiesOnlyGlobalKeysThatHaveAUserDefault()
    {
        GMUserDefaults defaults(m_dir.filePath(QStringLiteral("defaults.plist")));
        defaults.registerDefaults({{QStringLiteral("LXPrefSynonymSeparator"), QStringLiteral("/")},
                                   {QStringLiteral("LXPrefsRightRatio"), 2.0},
                                   {QStringLiteral("sourceWritingDirection"), 0},
                                   {QStringLiteral("unrelated"), true}});
        defaults.setObject(1, QStringLiteral("targetWritingDirection"));
        {
            LibraryStack stack;
            GMSettings *settings = GMSettings::insertNewObjectInContext(stack.ctx());
            settings->setSettingsFromUserDefaults(&defaults);
            QVERIFY(stack.ctx()->save());
        }
        LibraryStack stack;
        GMSettings *settings = onlySettings(stack);
        QVERIFY(settings);
        QStringList names;
        for (GMSetting *row : settings->values())
            names.append(row->name());
        names.sort();
        QCOMPARE(names,
                 QStringList({QStringLiteral("LXPrefSynonymSeparator"), QStringLiteral("LXPrefsRightRatio"),
                              QStringLiteral("sourceWritingDirection"),
                              QStringLiteral("targetWritingDirection")}));
        QCOMPARE(settings->stringForKey(QStringLiteral("LXPrefSynonymSeparator")), QStringLiteral("/"));
        QCOMPARE(settings->floatForKey(QStringLiteral("LXPrefsRightRatio")), 2.0f);
        QCOMPARE(settings->intForKey(QStringLiteral("targetWritingDirection")), 1);

        // The default-only import leaves the writing directions alone.
        defaults.setObject(0, QStringLiteral("targetWritingDirection"));
        defaults.setObject(QStringLiteral("|"), QStringLiteral("LXPrefSynonymSeparator"));
        settings->getDefaultGlobalPreferencesFromDefaults(&defaults);
        QCOMPARE(settings->intForKey(QStringLiteral("targetWritingDirection")), 1);
        QCOMPARE(settings->stringForKey(QStringLiteral("LXPrefSynonymSeparator")), QStringLiteral("|"));
        QCOMPARE(GMSettings::globalPreferenceKeys().size(), 41);
    }

    void labelAndKeyColours()
    {
        LibraryStack stack;
        GMSettings *settings = GMSettings::insertNewObjectInContext(stack.ctx());
        QCOMPARE(settings->colorForLabel(3), GMColor::calibratedRGB(1, 1, 0, 1));
        QVariantList labels;
        for (int i = 1; i <= 9; ++i)
            labels.append(QVariantMap{{QStringLiteral("ColorData"), QVariantList{i / 10.0, 0.0, 0.5, 1.0}}});
        settings->setObjectForKey(labels, QStringLiteral("Labels"));
        QCOMPARE(settings->colorForLabel(0), GMColor::calibratedWhite(1, 1));
        QCOMPARE(settings->colorForLabel(2), GMColor::calibratedRGB(double(0.2f), 0, 0.5, 1));
        QCOMPARE(settings->colorForLabel(12), GMColor::calibratedRGB(double(0.9f), 0, 0.5, 1));
        settings->setObjectForKey(QVariantList{0.0, 1.0, 0.0, 0.5}, QStringLiteral("commentTextColor"));
        QCOMPARE(settings->colorForKey(QStringLiteral("commentTextColor")), GMColor::deviceRGB(0, 1, 0, 0.5));
        settings->setStringForKey(QStringLiteral("red"), QStringLiteral("textColour"));
        QVERIFY(!settings->colorForKey(QStringLiteral("textColour")).isValid());
        QVERIFY(!settings->colorForKey(QStringLiteral("absent")).isValid());
    }
};

GM_TEST_MAIN(TestGMSettings)
#include "TestGMSettings.moc"
