/*
 * Writes document settings through GMSettings, which keeps each one as a GMSetting row with a
 * name, a type name and a text, and checks both the rows and the typed reads. Cases about storage
 * save in one stack, let it go and read from a second one. Each case runs under C numbers and
 * again under comma-decimal numbers, since stored text must not depend on the locale. The locale,
 * the font cache, the log sink and the library folder are shared by the whole process or by all
 * cases, so they are reset around them. Imports read from GMUserDefaults files in one temporary
 * directory that outlives the single case.
 */
#include "GMCommaDecimalLocale.h"
#include "GMTestMain.h"
#include "ModelTestSupport.h"
#include "archive/GMIndexSet.h"
#include "data/database/DatabaseTestSupport.h"
#include "foundation/color/ColorExtensions.h"
#include "foundation/log/GMLog.h"
#include "foundation/text/JSONFunctions.h"
#include "foundation/values/GMConstants.h"
#include "foundation/values/GMUserDefaults.h"
#include "store/GMKeyValueObserving.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

// A calibrated RGB colour as older preferences archived it under "ColorData" (a
// little-endian typed stream of NSColor with four tagged floats).
QByteArray archivedColor(float red, float green, float blue, float alpha)
{
    QByteArray data = QByteArray::fromHex("040b") + "streamtyped" + QByteArray::fromHex("81e803");
    // The zero bytes are added as separate chars because appending a string literal stops before
    // its terminator.
    data += QByteArray::fromHex("840140848484") + char(7) + "NSColor" + char(0);
    data += QByteArray::fromHex("8484") + char(8) + "NSObject" + char(0) + QByteArray::fromHex("85");
    data += QByteArray::fromHex("84016301") + QByteArray::fromHex("8404") + "ffff";
    for (const float component : {red, green, blue, alpha}) {
        data += char(0x83);
        // The bytes are copied in the host's order, so the stream is little-endian on a
        // little-endian host.
        data.append(reinterpret_cast<const char *>(&component), sizeof component);
    }
    return data + QByteArray::fromHex("86");
}

// The nine labels the application registers, in order.
QVariantList defaultLabels()
{
    // Position decides the label number: the entry at index 0 is label 1, the one at index 8 is
    // label 9. All components are exact in binary, so a trip through float leaves them equal.
    const QList<QVariantList> colours = {{1, 0, 0, 1}, {1, 0.5, 0, 1},   {1, 1, 0, 1},
                                         {0, 1, 0, 1}, {0, 0.5, 0, 1},   {0.5, 0.75, 1, 1},
                                         {0, 0, 1, 1}, {0.5, 0, 0.5, 1}, {0.5, 0.5, 0.5, 1}};
    QVariantList labels;
    for (int i = 0; i < colours.size(); ++i)
        labels.append(
            QVariantMap{{QStringLiteral("Title"), QStringLiteral("Label %1 Default Title").arg(i + 1)},
                        {QStringLiteral("ColorData"), colours.at(i)}});
    return labels;
}

// What the application registers at launch for the keys a new document copies.
QVariantMap registeredPreferences(const QString &family, double size)
{
    // The C++ type of each value matters, because it decides the type name of the stored row: 2.0
    // becomes a __NSCFNumber_d row, 2 a __NSCFNumber_i row and true a __NSCFBoolean_c row, even
    // where the texts look alike. There are 17 keys here and 12 more from the loop below, 29 in
    // all.
    QVariantMap defaults = {{QStringLiteral("LXPrefsUseSynonymSeparator"), true},
                            {QStringLiteral("LXPrefSynonymSeparator"), QStringLiteral("/")},
                            {QStringLiteral("testSynonymsSeparately"), true},
                            {QStringLiteral("LXPrefsUseCommentsSeparator"), false},
                            {QStringLiteral("LXPrefCommentsSeparator"), QStringLiteral(";")},
                            {QStringLiteral("LXPrefsRightRatio"), 2.0},
                            {QStringLiteral("learnedConsecutiveRepetitions"), 2},
                            {QStringLiteral("learnedDistractInterval"), 2},
                            {QStringLiteral("reviewLearningFactor"), 50.0},
                            {QStringLiteral("reviewTrainingFactor"), 50.0},
                            {QStringLiteral("LXSearchSources"), true},
                            {QStringLiteral("LXSearchTargets"), true},
                            {QStringLiteral("LXSearchComments"), false},
                            {QStringLiteral("slideshowAutoAdvance"), true},
                            {QStringLiteral("slideshowSpeed"), 0.5},
                            {QStringLiteral("slideshowRandom"), false},
                            {QStringLiteral("Labels"), defaultLabels()}};
    // Adds four keys for each part, for example sourceFontFamilyName, sourceFontSize,
    // sourceTestFontSize and sourceWritingDirection.
    for (const QString &part :
         {QStringLiteral("source"), QStringLiteral("target"), QStringLiteral("comment")}) {
        defaults.insert(part + QStringLiteral("FontFamilyName"), family);
        defaults.insert(part + QStringLiteral("FontSize"), size);
        defaults.insert(part + QStringLiteral("TestFontSize"), part == QLatin1String("comment") ? 18 : 24);
        defaults.insert(part + QStringLiteral("WritingDirection"), 0);
    }
    return defaults;
}

// One line per stored row, sorted: what a reopened library holds.
QStringList rowDump(GMSettings *settings, const QStringList &skip = {})
{
    // Each line reads "name type text". The sort is case-sensitive, so names with a capital first
    // letter, such as LXPrefsRightRatio, come before commentFontSize, and expected lists have to
    // follow that order.
    QStringList lines;
    for (GMSetting *row : settings->values()) {
        if (!skip.contains(row->name()))
            lines.append(QStringLiteral("%1 %2 %3").arg(row->name(), row->type(), row->persistedValue()));
    }
    lines.sort();
    return lines;
}

} // namespace

// Document settings written, saved to the library database and read back from a fresh stack.
class TestGMSettings : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Gives null when the fetch fails or when the library does not hold exactly one settings
    // object, so a stray second one fails the caller's check.
    static GMSettings *onlySettings(LibraryStack &stack)
    {
        const auto all = GMSettings::allObjectsInContext(stack.ctx(), GMPredicate(), {});
        if (!all || all->size() != 1)
            return nullptr;
        return all->first();
    }

private slots:
    // Every case once more with numbers formatted as a German or French user's are.
    void initTestCase_data()
    {
        // Qt Test combines these global rows with the rows of each test function: the eight rows
        // of fontSizes, for instance, run sixteen times.
        QTest::addColumn<bool>("commaDecimal");
        QTest::newRow("C numbers") << false;
        QTest::newRow("comma-decimal numbers") << true;
    }
    void init()
    {
        QFETCH_GLOBAL(bool, commaDecimal);
        // An empty result means that no such locale could be set. The case then fails instead of
        // passing under C numbers without testing anything.
        if (commaDecimal)
            QVERIFY2(!GMUseCommaDecimalLocale().isEmpty(),
                     "no comma-decimal locale: run scripts/install-deps");
        // The font cache is static and shared by all settings objects, so entries of an earlier
        // case could otherwise answer for this one.
        GMSettings::fontCache().clear();
        // This has to come before the delete: a failed check returns from init and leaves the
        // folder alone.
        QVERIFY(QStandardPaths::isTestModeEnabled());
        QDir(LibraryStack::folder()).removeRecursively();
    }

    // Runs after a test function that returned early as well, so the comma-decimal pass of one
    // case does not leak into the C pass of the next.
    void cleanup() { GMUseCLocaleNumbers(); }

    void valuesSurviveSaveAndReopen_data()
    {
        // The value is what gets written, typeName and text are what the row must hold, and
        // readBack is what a read returns. The last can differ in type from the first: a float
        // comes back as a double and a 64-bit integer as an int.
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("typeName");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QVariant>("readBack");

        // The time is given in UTC so that the row does not depend on the machine's time zone.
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
        // 2.5 and -0.125 have exact binary forms, so the float written and the double read back
        // compare equal without a tolerance.
        QTest::newRow("float") << QVariant(2.5f) << "__NSCFNumber_f"
                               << "2.5" << QVariant(2.5);
        QTest::newRow("double") << QVariant(0.5) << "__NSCFNumber_d"
                                << "0.5" << QVariant(0.5);
        QTest::newRow("right ratio") << QVariant(1.5) << "__NSCFNumber_d"
                                     << "1.5" << QVariant(1.5);
        QTest::newRow("negative fraction") << QVariant(-0.125f) << "__NSCFNumber_f"
                                           << "-0.125" << QVariant(-0.125);
        QTest::newRow("string") << QVariant(QStringLiteral("/ ; ÿ")) << "NSString"
                                << "/ ; ÿ" << QVariant(QStringLiteral("/ ; ÿ"));
        // An empty string must come back as a string and not as an invalid value; the type name of
        // the row is what keeps the two apart.
        QTest::newRow("empty string") << QVariant(QString(u""_qs)) << "NSString"
                                      << "" << QVariant(QString(u""_qs));
        QTest::newRow("index set") << QVariant::fromValue(GMIndexSet::withIndexes({2, 5, 7})) << "NSIndexSet"
                                   << "2,5,7" << QVariant::fromValue(GMIndexSet::withIndexes({2, 5, 7}));
        // The text is as empty as that of the empty string above, so only the type name tells that
        // this row holds an index set.
        QTest::newRow("empty index set") << QVariant::fromValue(GMIndexSet()) << "NSIndexSet"
                                         << "" << QVariant::fromValue(GMIndexSet());
        // Whole components lose their fraction in the JSON text, 1.0 becoming 1, and still compare
        // equal after the read.
        QTest::newRow("colour array") << QVariant(colour) << "NSArray"
                                      << "[1,0.5,0,1]" << QVariant(colour);
        const QVariantMap label = {{QStringLiteral("Title"), QStringLiteral("Red")},
                                   {QStringLiteral("ColorData"), colour}};
        QTest::newRow("dictionary") << QVariant(label) << "NSDictionary"
                                    << R"({"ColorData":[1,0.5,0,1],"Title":"Red"})" << QVariant(label);
        QTest::newRow("date") << QVariant(date) << "NSDate" << isoStringRepresentation(date)
                              << QVariant(date);
        // A stored nothing is still a row, with its own type and text. It reads the same as a
        // missing key, but settingWithKey() finds it.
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
            // The read before the save must already give the converted value, so that callers see
            // no difference once the library is reopened.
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
        // The types are compared on their own because QVariant treats numbers of different types
        // as equal: an int 2 would pass for a double 2.0.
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
        // The default of a bool read is only returned and not stored, as the empty row list a few
        // lines down shows.
        QCOMPARE(settings->boolForKey(key, true), true);
        QCOMPARE(settings->intForKey(key), 0);
        QCOMPARE(settings->floatForKey(key), 0.0f);
        // A missing text is a null string, which tells it from a stored empty one.
        QVERIFY(settings->stringForKey(key).isNull());
        QVERIFY(settings->values().isEmpty()); // reading never writes without a default
        // Unlike the bool read above, a string read with a default stores that default when the
        // key is missing. The read therefore creates a row, and later reads without a default find
        // it.
        QCOMPARE(settings->stringForKey(key, QStringLiteral("-system")), QStringLiteral("-system"));
        QCOMPARE(settings->values().size(), 1);
        QCOMPARE(settings->objectForKey(key), QVariant(QStringLiteral("-system")));
    }

    void valuesOfAnotherKindAreConverted()
    {
        LibraryStack stack;
        GMSettings *settings = GMSettings::insertNewObjectInContext(stack.ctx());
        settings->setString(QStringLiteral(" 12abc"), QStringLiteral("text"));
        // Leading blanks are skipped and reading stops at the first character that is not part of
        // a number, so " 12abc" gives 12.
        QCOMPARE(settings->intForKey(QStringLiteral("text")), 12);
        QCOMPARE(settings->floatForKey(QStringLiteral("text")), 12.0f);
        QCOMPARE(settings->boolForKey(QStringLiteral("text")), true);
        settings->setString(QStringLiteral("no"), QStringLiteral("word"));
        QCOMPARE(settings->intForKey(QStringLiteral("word")), 0);
        // The default true does not apply, because the key exists. A default stands in for a
        // missing value and not for a text that means false.
        QCOMPARE(settings->boolForKey(QStringLiteral("word"), true), false);

        // A number is not text: the plain read gives nothing, a default replaces it.
        settings->setInt(3, QStringLiteral("number"));
        QVERIFY(settings->stringForKey(QStringLiteral("number")).isNull());
        // Checked before the next read, because that read replaces the stored 3.
        QCOMPARE(settings->objectForKey(QStringLiteral("number")), QVariant(3));
        // The default is written over the number: the row turns from a number into the NSString
        // "d", which the type check below confirms.
        QCOMPARE(settings->stringForKey(QStringLiteral("number"), QStringLiteral("d")), QStringLiteral("d"));
        QCOMPARE(settings->settingWithKey(QStringLiteral("number"))->type(), QStringLiteral("NSString"));
    }

    void typedWritesStoreTheirNumberKind()
    {
        {
            LibraryStack stack;
            GMSettings *settings = GMSettings::insertNewObjectInContext(stack.ctx());
            settings->setBool(true, QStringLiteral("bool"));
            settings->setInt(-3, QStringLiteral("int"));
            settings->setInteger(7, QStringLiteral("integer"));
            settings->setFloat(2.5f, QStringLiteral("float"));
            // 0.1 has no exact binary form. The row must hold the short text 0.1 and not the
            // digits that appear when the float is widened to a double.
            settings->setFloat(0.1f, QStringLiteral("single"));
            settings->setString(QStringLiteral("Ελληνικά"), QStringLiteral("string"));
            QVERIFY(stack.ctx()->save());
        }
        LibraryStack stack;
        GMSettings *settings = onlySettings(stack);
        QVERIFY(settings);
        QCOMPARE(
            rowDump(settings),
            QStringList({QStringLiteral("bool __NSCFBoolean_c 1"), QStringLiteral("float __NSCFNumber_f 2.5"),
                         QStringLiteral("int __NSCFNumber_i -3"), QStringLiteral("integer __NSCFNumber_q 7"),
                         QStringLiteral("single __NSCFNumber_f 0.1"),
                         QStringLiteral("string NSString Ελληνικά")}));
        QCOMPARE(settings->objectForKey(QStringLiteral("bool")), QVariant(true));
        QCOMPARE(settings->objectForKey(QStringLiteral("float")), QVariant(2.5));
        QCOMPARE(settings->objectForKey(QStringLiteral("integer")), QVariant(7));
        // Compared as a float, since the text 0.1 read as a double is not the same number as 0.1f
        // widened to a double.
        QCOMPARE(settings->floatForKey(QStringLiteral("single")), 0.1f);
        // The fraction is cut off: 2.5 reads as 2.
        QCOMPARE(settings->intForKey(QStringLiteral("float")), 2);
        // Any number other than zero counts as true, negative ones included; here it is -3.
        QCOMPARE(settings->boolForKey(QStringLiteral("int")), true);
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
        // The last letter of the type name picks the number type, and the text is read as far as
        // it is a number: the two blanks are skipped and the x ends it.
        QTest::newRow("integer code") << "NSNumber_i"
                                      << "  -42x" << QVariant(-42);
        QTest::newRow("double code") << "__NSCFNumber_d"
                                     << "1.25e1" << QVariant(12.5);
        QTest::newRow("fraction") << "__NSCFNumber_d"
                                  << " 0.5 " << QVariant(0.5);
        // Reading stops at the comma and gives 0 under both locales. A parser that followed the
        // process locale would give 0.5 in the comma-decimal pass.
        QTest::newRow("comma is no decimal separator") << "__NSCFNumber_d"
                                                       << "0,5" << QVariant(0.0);
        // Unreadable number text gives a zero of the right type, whereas unreadable JSON and dates
        // below give an invalid value.
        QTest::newRow("not a number") << "__NSCFNumber_d"
                                      << "abc" << QVariant(0.0);
        // Without a letter code the text is read as an int.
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
        // The forms older stores and the older package format hold.
        QTest::newRow("number with boolean code") << "NSNumber_c"
                                                  << "1" << QVariant(1);
        // The number is larger than an int can hold and is held at INT_MAX, 2147483647, instead of
        // wrapping round.
        QTest::newRow("64-bit text read as 32 bits") << "__NSCFNumber_q"
                                                     << "9000000000" << QVariant(INT_MAX);
        QTest::newRow("mutable string") << "NSMutableString"
                                        << "ǆ" << QVariant(QStringLiteral("ǆ"));
        QTest::newRow("CF string") << "__NSCFString"
                                   << "" << QVariant(QString(u""_qs));
        // The order of the indexes in the text does not matter: "3,1" gives the same set as 1 and
        // 3.
        QTest::newRow("mutable index set") << "NSMutableIndexSet"
                                           << "3,1" << QVariant::fromValue(GMIndexSet::withIndexes({1, 3}));
        QTest::newRow("mutable array") << "NSMutableArray"
                                       << R"(["a",2])" << QVariant(QVariantList{QStringLiteral("a"), 2});
        QTest::newRow("mutable dictionary")
            << "NSMutableDictionary"
            << R"({"a":true})" << QVariant(QVariantMap{{QStringLiteral("a"), true}});
        // Type names have to match as a whole; beginning with a known name is not enough.
        QTest::newRow("index set of a mutable name only") << "NSIndexSetX"
                                                          << "1" << QVariant();
    }
    void storedTextsDecodeAsTheirTypeSays()
    {
        QFETCH(QString, typeName);
        QFETCH(QString, text);
        QFETCH(QVariant, expected);
        // The decoder is called directly, without a stack or a row, so type names that the current
        // code does not write can be tried too.
        const QVariant value = GMSetting::valueForType(typeName, text);
        QCOMPARE(value.metaType(), expected.metaType());
        QCOMPARE(value, expected);
    }

    void unsupportedValueIsLoggedAndReadsAsNothing()
    {
        QStringList logged;
        GMDataSetLogLevel(GMLogLevelInfo);
        // The sink holds a reference to the local list, so it has to be taken out again before
        // this function ends.
        GMLog::setSink([&logged](int, const QString &line) { logged.append(line); });
        LibraryStack stack;
        GMSettings *settings = GMSettings::insertNewObjectInContext(stack.ctx());
        settings->setObjectForKey(QVariant(QByteArray("raw")), QStringLiteral("data"));
        // Flushing comes before the sink is removed so that lines still waiting are delivered to
        // the list. The checks follow only afterwards, because a failing one returns and would
        // leave the sink pointing at a dead list.
        GMLog::flush();
        GMLog::setSink({});
        GMDataSetLogLevel(GMLogLevelOff);
        QVERIFY(logged.join(u'\n').contains(QStringLiteral("Unknown setting type: QByteArray")));
        GMSetting *row = settings->settingWithKey(QStringLiteral("data"));
        QVERIFY(row);
        // The row is created all the same, with the Qt type name as its type and no text.
        QCOMPARE(row->type(), QStringLiteral("QByteArray"));
        QVERIFY(row->persistedValue().isEmpty());
        // The purge makes the next read decode the row itself instead of answering from the cached
        // value.
        settings->purgeSettingFromCacheWithName(QStringLiteral("data"));
        QVERIFY(!settings->objectForKey(QStringLiteral("data")).isValid());
    }

    void repeatedWritesKeepOneRowAndRemoveDeletesIt()
    {
        {
            LibraryStack stack;
            GMSettings *settings = GMSettings::insertNewObjectInContext(stack.ctx());
            settings->setFloat(2.0f, QStringLiteral("LXPrefsRightRatio"));
            QVERIFY(stack.ctx()->save());
            // Writing an equal value must not touch the row, otherwise the context would have
            // changes to save.
            settings->setFloat(2.0f, QStringLiteral("LXPrefsRightRatio"));
            QVERIFY(!stack.ctx()->hasChanges());
            // Another number type under the same key changes the existing row instead of adding a
            // second one.
            settings->setInteger(5, QStringLiteral("LXPrefsRightRatio"));
            settings->setBool(true, QStringLiteral("gone"));
            settings->removeSettingWithKey(QStringLiteral("gone"));
            QVERIFY(!settings->objectForKey(QStringLiteral("gone")).isValid());
            QVERIFY(stack.ctx()->save());
        }
        LibraryStack stack;
        GMSettings *settings = onlySettings(stack);
        QVERIFY(settings);
        QCOMPARE(settings->values().size(), 1);
        QCOMPARE(settings->intForKey(QStringLiteral("LXPrefsRightRatio")), 5);
        // Counts the rows in the whole library and not just those the settings list, so a removed
        // row that lost its owner but stayed in the store would show up here.
        QCOMPARE(GMSetting::allObjectsInContext(stack.ctx(), GMPredicate(), {})->size(), 1);
    }

    void newDocumentCopiesOnlyGlobalKeysThatHaveAUserDefault()
    {
        // The directory lives as long as the test object, so the file from the other locale pass
        // may still be there with its user values.
        QFile::remove(m_dir.filePath(QStringLiteral("defaults.plist")));
        GMUserDefaults defaults(m_dir.filePath(QStringLiteral("defaults.plist")));
        defaults.registerDefaults({{QStringLiteral("LXPrefSynonymSeparator"), QStringLiteral("/")},
                                   {QStringLiteral("LXPrefsRightRatio"), 2.0},
                                   {QStringLiteral("sourceWritingDirection"), 0},
                                   {QStringLiteral("unrelated"), true}});
        // This key has a user value but no registered one, while the keys above have only
        // registered ones. Both kinds are copied; "unrelated" is not, since it is no global
        // preference key.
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
        // This import overwrites the separator, "/" becoming "|", but passes over the writing
        // direction: the document keeps 1 although the user default is now 0.
        settings->getDefaultGlobalPreferencesFromDefaults(&defaults);
        QCOMPARE(settings->intForKey(QStringLiteral("targetWritingDirection")), 1);
        QCOMPARE(settings->stringForKey(QStringLiteral("LXPrefSynonymSeparator")), QStringLiteral("|"));
        QCOMPARE(GMSettings::globalPreferenceKeys().size(), 41);
    }

    void labelAndKeyColours()
    {
        LibraryStack stack;
        GMSettings *settings = GMSettings::insertNewObjectInContext(stack.ctx());
        // Without a Labels row the built-in colours answer; label 3 is the same yellow as the
        // third registered label.
        QCOMPARE(settings->colorForLabel(3), GMColor::calibratedRGB(1, 1, 0, 1));
        QVariantList labels;
        // Red rises by a tenth with each label, so the red component alone tells which entry a
        // lookup has picked.
        for (int i = 1; i <= 9; ++i)
            labels.append(QVariantMap{{QStringLiteral("ColorData"), QVariantList{i / 10.0, 0.0, 0.5, 1.0}}});
        settings->setObjectForKey(labels, QStringLiteral("Labels"));
        // Label 0 stands outside the list and gives white instead of the first entry.
        QCOMPARE(settings->colorForLabel(0), GMColor::calibratedWhite(1, 1));
        // Components pass through float on the way, so the expected red is 0.2f widened to a
        // double and not 0.2.
        QCOMPARE(settings->colorForLabel(2), GMColor::calibratedRGB(double(0.2f), 0, 0.5, 1));
        // Numbers past the end take the last entry: label 12 gives the 0.9 of label 9.
        QCOMPARE(settings->colorForLabel(12), GMColor::calibratedRGB(double(0.9f), 0, 0.5, 1));
        settings->setObjectForKey(QVariantList{0.0, 1.0, 0.0, 0.5}, QStringLiteral("commentTextColor"));
        // A colour stored under its own key is read as device RGB, while label colours are
        // calibrated RGB.
        QCOMPARE(settings->colorForKey(QStringLiteral("commentTextColor")), GMColor::deviceRGB(0, 1, 0, 0.5));
        settings->setString(QStringLiteral("red"), QStringLiteral("textColour"));
        // A value that is not a list of components gives an invalid colour, the same as a missing
        // key.
        QVERIFY(!settings->colorForKey(QStringLiteral("textColour")).isValid());
        QVERIFY(!settings->colorForKey(QStringLiteral("absent")).isValid());
    }

    void newDocumentHoldsExactlyTheRegisteredKeys()
    {
        // Family and size come from the machine's own system font, so the expected rows are built
        // from them and not written out.
        const QFont system = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        const QString family = system.family();
        const double size = system.pointSizeF();
        GMUserDefaults defaults(m_dir.filePath(QStringLiteral("registered.plist")));
        // Clears user values that the other locale pass may have left in this file, before the
        // registered ones are set.
        defaults.removePersistentDomain();
        const QVariantMap registered = registeredPreferences(family, size);
        defaults.registerDefaults(registered);
        // The user's own labels as an older version kept them: some colours archived.
        QVariantList userLabels = defaultLabels();
        QVariantMap orange = userLabels[1].toMap();
        orange.insert(QStringLiteral("ColorData"), archivedColor(1.0f, 0.5f, 0.0f, 1.0f));
        userLabels[1] = orange;
        QVariantMap sky = userLabels[5].toMap();
        // The alpha of 0.25 differs from the registered 1, so finding it later proves that the
        // colour was read from the archive and not taken from the defaults.
        sky.insert(QStringLiteral("ColorData"), archivedColor(0.5f, 0.75f, 1.0f, 0.25f));
        userLabels[5] = sky;
        // The user's list takes the place of the registered one as a whole, so it carries all nine
        // labels and not only the two changed ones.
        defaults.setObject(userLabels, QStringLiteral("Labels"));
        {
            LibraryStack stack;
            GMData *document = GMData::insertNewObjectInContext(stack.ctx());
            GMSettings *settings = GMSettings::insertNewObjectInContext(stack.ctx());
            settings->setSettingsFromUserDefaults(&defaults);
            document->setSettings(settings);
            QVERIFY(stack.ctx()->save());
        }
        LibraryStack stack;
        GMSettings *settings = onlySettings(stack);
        QVERIFY(settings);
        // The link was set from the document's side; this checks that the settings find their
        // document again after the reopen.
        QVERIFY(settings->document());

        QStringList names;
        for (GMSetting *row : settings->values())
            names.append(row->name());
        names.sort();
        QStringList expectedNames = registered.keys();
        expectedNames.sort();
        QCOMPARE(names, expectedNames);
        // Ties the two key lists together: a global key has a registered default exactly when it
        // does not begin with kGMIOS. A new global key therefore needs an entry in
        // registeredPreferences() as well.
        for (const QString &key : GMSettings::globalPreferenceKeys())
            QCOMPARE(registered.contains(key), !key.startsWith(QLatin1String("kGMIOS")));
        QCOMPARE(
            GMSettings::globalDefaults().keys(),
            QStringList({QStringLiteral("commentWritingDirection"), QStringLiteral("sourceWritingDirection"),
                         QStringLiteral("targetWritingDirection")}));
        for (auto it = GMSettings::globalDefaults().cbegin(); it != GMSettings::globalDefaults().cend(); ++it)
            QCOMPARE(it.value(), registered.value(it.key()));

        // QString::number ignores the locale, so a size such as 10.5 keeps its point in the
        // comma-decimal pass too.
        const QString sizeText = QString::number(size);
        // The order is that of rowDump(), capitals first. A whole number stored as a double has no
        // fraction, so only the letter d tells the ratio 2 from the interval 2 stored as an int.
        const QStringList expected = {
            QStringLiteral("LXPrefCommentsSeparator NSString ;"),
            QStringLiteral("LXPrefSynonymSeparator NSString /"),
            QStringLiteral("LXPrefsRightRatio __NSCFNumber_d 2"),
            QStringLiteral("LXPrefsUseCommentsSeparator __NSCFBoolean_c 0"),
            QStringLiteral("LXPrefsUseSynonymSeparator __NSCFBoolean_c 1"),
            QStringLiteral("LXSearchComments __NSCFBoolean_c 0"),
            QStringLiteral("LXSearchSources __NSCFBoolean_c 1"),
            QStringLiteral("LXSearchTargets __NSCFBoolean_c 1"),
            QStringLiteral("commentFontFamilyName NSString ") + family,
            QStringLiteral("commentFontSize __NSCFNumber_d ") + sizeText,
            QStringLiteral("commentTestFontSize __NSCFNumber_i 18"),
            QStringLiteral("commentWritingDirection __NSCFNumber_i 0"),
            QStringLiteral("learnedConsecutiveRepetitions __NSCFNumber_i 2"),
            QStringLiteral("learnedDistractInterval __NSCFNumber_i 2"),
            QStringLiteral("reviewLearningFactor __NSCFNumber_d 50"),
            QStringLiteral("reviewTrainingFactor __NSCFNumber_d 50"),
            QStringLiteral("slideshowAutoAdvance __NSCFBoolean_c 1"),
            QStringLiteral("slideshowRandom __NSCFBoolean_c 0"),
            QStringLiteral("slideshowSpeed __NSCFNumber_d 0.5"),
            QStringLiteral("sourceFontFamilyName NSString ") + family,
            QStringLiteral("sourceFontSize __NSCFNumber_d ") + sizeText,
            QStringLiteral("sourceTestFontSize __NSCFNumber_i 24"),
            QStringLiteral("sourceWritingDirection __NSCFNumber_i 0"),
            QStringLiteral("targetFontFamilyName NSString ") + family,
            QStringLiteral("targetFontSize __NSCFNumber_d ") + sizeText,
            QStringLiteral("targetTestFontSize __NSCFNumber_i 24"),
            QStringLiteral("targetWritingDirection __NSCFNumber_i 0"),
            QStringLiteral("testSynonymsSeparately __NSCFBoolean_c 1"),
        };
        // Labels is left out because its text is a long JSON array; it is checked piece by piece
        // below.
        QCOMPARE(rowDump(settings, {QStringLiteral("Labels")}), expected);

        // Archived colours became their four components; the others stayed as they were.
        const QVariantList labels = settings->objectForKey(QStringLiteral("Labels")).toList();
        QCOMPARE(labels.size(), 9);
        QCOMPARE(labels[1].toMap().value(QStringLiteral("ColorData")), QVariant(QVariantList{1, 0.5, 0, 1}));
        QCOMPARE(labels[5].toMap().value(QStringLiteral("ColorData")),
                 QVariant(QVariantList{0.5, 0.75, 1, 0.25}));
        QCOMPARE(labels[8].toMap().value(QStringLiteral("Title")),
                 QVariant(QStringLiteral("Label 9 Default Title")));
        // Label numbers start at 1 and list positions at 0, so label 2 is labels[1] and label 6 is
        // labels[5], the two that came from archives.
        QCOMPARE(settings->colorForLabel(2), GMColor::calibratedRGB(1, 0.5, 0, 1));
        QCOMPARE(settings->colorForLabel(6), GMColor::calibratedRGB(0.5, 0.75, 1, 0.25));
        QCOMPARE(settings->colorForLabel(9), GMColor::calibratedRGB(0.5, 0.5, 0.5, 1));
        // Checks the text as well as the value: the archived form must not reach the store, and
        // the keys stand in sorted order, ColorData before Title.
        QVERIFY(
            settings->settingWithKey(QStringLiteral("Labels"))
                ->persistedValue()
                .startsWith(QStringLiteral(R"([{"ColorData":[1,0,0,1],"Title":"Label 1 Default Title"},)")));
    }

    void unreadableArchivedLabelColourIsLeftOut()
    {
        GMUserDefaults defaults(m_dir.filePath(QStringLiteral("broken.plist")));
        defaults.removePersistentDomain();
        defaults.setObject(
            QVariantList{QVariantMap{{QStringLiteral("Title"), QStringLiteral("Broken")},
                                     {QStringLiteral("ColorData"), QByteArray("not a colour")}}},
            QStringLiteral("Labels"));
        LibraryStack stack;
        GMSettings *settings = GMSettings::insertNewObjectInContext(stack.ctx());
        settings->setSettingsFromUserDefaults(&defaults);
        // Only the unreadable colour goes; the entry and its title stay. Since labels are found by
        // position, dropping the entry would give later labels a wrong number.
        QCOMPARE(settings->settingWithKey(QStringLiteral("Labels"))->persistedValue(),
                 QStringLiteral(R"([{"Title":"Broken"}])"));
    }

    void laterImportsFillGapsOrOverwrite()
    {
        GMUserDefaults defaults(m_dir.filePath(QStringLiteral("later.plist")));
        defaults.removePersistentDomain();
        defaults.registerDefaults(registeredPreferences(QStringLiteral("Serif"), 13));
        LibraryStack stack;
        GMSettings *settings = GMSettings::insertNewObjectInContext(stack.ctx());
        // These two values differ from the registered 0 and "/", so the checks can tell a kept
        // value from an imported one.
        settings->setInt(1, QStringLiteral("sourceWritingDirection"));
        settings->setString(QStringLiteral("|"), QStringLiteral("LXPrefSynonymSeparator"));
        // Only fills gaps: the two keys above keep their values and 27 of the 29 registered keys
        // are added.
        settings->updateSettingsFromUserDefaults(&defaults);
        QCOMPARE(settings->values().size(), 29);
        QCOMPARE(settings->intForKey(QStringLiteral("sourceWritingDirection")), 1);
        QCOMPARE(settings->stringForKey(QStringLiteral("LXPrefSynonymSeparator")), QStringLiteral("|"));
        QCOMPARE(settings->intForKey(QStringLiteral("commentTestFontSize")), 18);

        // Overwrites what the document has, the writing directions included, unlike the
        // default-only import tested further up.
        settings->getGlobalPreferencesFromDefaults(&defaults);
        QCOMPARE(settings->intForKey(QStringLiteral("sourceWritingDirection")), 0);
        QCOMPARE(settings->stringForKey(QStringLiteral("LXPrefSynonymSeparator")), QStringLiteral("/"));

        // A mobile font key is copied once the user has one.
        defaults.setObject(20, kGMIOSSourceFontSize);
        settings->setSettingsFromDictionary({{QStringLiteral("LXPrefsRightRatio"), 3.5}});
        // Adds the one key that is new, which makes 30 rows, and leaves the ratio of 3.5 set just
        // before, although the registered value is 2.
        settings->updateSettingsFromUserDefaults(&defaults);
        QCOMPARE(settings->values().size(), 30);
        QCOMPARE(settings->intForKey(kGMIOSSourceFontSize), 20);
        QCOMPARE(settings->floatForKey(QStringLiteral("LXPrefsRightRatio")), 3.5f);
    }

    void valueCacheOutlivesFaultsUntilPurgedOrReindexed()
    {
        LibraryStack stack;
        GMSettings *settings = GMSettings::insertNewObjectInContext(stack.ctx());
        // Both keys start at 1 and are later changed to 2 in their rows, so a 1 means that the
        // cache answered and a 2 that the row was read.
        settings->setInt(1, QStringLiteral("a"));
        settings->setInt(1, QStringLiteral("b"));
        QVERIFY(stack.ctx()->save());
        // Rows changed behind the settings' back are not seen through the cache ...
        settings->settingWithKey(QStringLiteral("a"))->setValue(QVariant(2));
        settings->settingWithKey(QStringLiteral("b"))->setValue(QVariant(2));
        // Saving does not refresh the cache either, so the reads below still see 1.
        QVERIFY(stack.ctx()->save());
        QCOMPARE(settings->intForKey(QStringLiteral("a")), 1);
        // ... nor after a fault, whose read fires the fault and answers from the cache ...
        stack.ctx()->refreshObject(settings, false);
        // Confirms that the object really is a fault; without this the next read would prove
        // nothing.
        QVERIFY(settings->isFault());
        QCOMPARE(settings->intForKey(QStringLiteral("b")), 1);
        QVERIFY(!settings->isFault());
        // ... until a purge, whose read rebuilds the index and with it every cached value.
        settings->purgeSettingFromCacheWithName(QStringLiteral("a"));
        // This read has to come before the one of "b": only "a" was purged, and it is the miss on
        // "a" that rebuilds the index for both.
        QCOMPARE(settings->intForKey(QStringLiteral("a")), 2);
        QCOMPARE(settings->intForKey(QStringLiteral("b")), 2);
        // Rebuilding the index must neither lose rows nor list them twice.
        QCOMPARE(settings->values().size(), 2);
    }

    void keysAreReadAndWrittenByNameAndAnnounced()
    {
        {
            LibraryStack stack;
            GMData *document = GMData::insertNewObjectInContext(stack.ctx());
            GMSettings *settings = GMSettings::insertNewObjectInContext(stack.ctx());
            document->setSettings(settings);
            QStringList seen;
            auto speed = GMObserveKey(settings, QStringLiteral("slideshowSpeed"),
                                      [&seen, settings](KZManagedObject *, const QString &key, bool) {
                                          // Reads the value inside the callback, so the list shows
                                          // whether the new value is already in place when the
                                          // change is announced.
                                          seen.append(settings->value(key).toString());
                                      });
            // Settings announce every write under its key, before and after.
            QStringList announced;
            // An empty key watches all keys, and the last argument asks for a call before each
            // change as well, which arrives with prior set.
            auto every = GMObserveKey(
                settings, QString(),
                [&announced](KZManagedObject *, const QString &key, bool prior) {
                    if (key != QLatin1String("values")) // the row list, a modelled key
                        announced.append(QStringLiteral("%1 %2").arg(prior ? "will" : "did", key));
                },
                true);

            QVERIFY(settings->setValue(0.75, QStringLiteral("slideshowSpeed")));
            QCOMPARE(document->valueForKeyPath(QStringLiteral("settings.slideshowSpeed")), QVariant(0.75));
            // "document" belongs to the model, so it gives the related object and is not looked up
            // as a setting name.
            QCOMPARE(settings->value(QStringLiteral("document")).value<KZManagedObject *>(), document);
            settings->setBool(true, QStringLiteral("GMPrefsSwitchKeyboardLanguage"));
            // This name reads the setting that was stored as GMPrefsSwitchKeyboardLanguage in the
            // line before.
            QCOMPARE(settings->value(QStringLiteral("shouldSwitchKeyboardLanguage")), QVariant(true));

            // A row announces "value" only for a value it stores.
            GMSetting *speedRow = settings->settingWithKey(QStringLiteral("slideshowSpeed"));
            int rowWrites = 0;
            auto rowValue =
                GMObserveKey(speedRow, QStringLiteral("value"),
                             [&rowWrites](KZManagedObject *, const QString &, bool) { ++rowWrites; });
            // The row holds 0.75 from a double and the same number arrives as a float. That counts
            // as unchanged, so the row is not written.
            settings->setFloat(0.75f, QStringLiteral("slideshowSpeed")); // unchanged
            QCOMPARE(rowWrites, 0);
            // Two entries, since the settings announce the unchanged write too; only the row keeps
            // quiet about it.
            QCOMPARE(seen, QStringList({QStringLiteral("0.75"), QStringLiteral("0.75")}));
            // Three writes with two calls each. The reads by name in between announce nothing.
            QCOMPARE(
                announced,
                QStringList({QStringLiteral("will slideshowSpeed"), QStringLiteral("did slideshowSpeed"),
                             QStringLiteral("will GMPrefsSwitchKeyboardLanguage"),
                             QStringLiteral("did GMPrefsSwitchKeyboardLanguage"),
                             QStringLiteral("will slideshowSpeed"), QStringLiteral("did slideshowSpeed")}));
            GMSetting *row = settings->settingWithKey(QStringLiteral("slideshowSpeed"));
            QCOMPARE(row->value(QStringLiteral("value")), QVariant(0.75));
            QCOMPARE(row->value(QStringLiteral("document")).value<KZManagedObject *>(), document);
            // Writes to the row directly and so passes by the settings, whose cached value stays
            // at 0.75 until the purge below.
            QVERIFY(row->setValue(QVariant(0.25), QStringLiteral("value")));
            QCOMPARE(row->persistedValue(), QStringLiteral("0.25"));
            QCOMPARE(rowWrites, 1);
            settings->purgeSettingFromCacheWithName(QStringLiteral("slideshowSpeed"));
            QVERIFY(stack.ctx()->save());
        }
        LibraryStack stack;
        const auto documents = GMData::allObjectsInContext(stack.ctx());
        QVERIFY(documents && documents->size() == 1);
        // 0.25 is the value written through the row, so this shows that such a write is saved like
        // any other.
        QCOMPARE(documents->first()->valueForKeyPath(QStringLiteral("settings.slideshowSpeed")),
                 QVariant(0.25));
        QCOMPARE(onlySettings(stack)->value(QStringLiteral("absent")), QVariant());
    }

    void fontSizes_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("stored");
        // The expected size: the list font is at least 10 and is 16 when no size is stored, the
        // tester font at least 14 and otherwise 22.
        QTest::addColumn<double>("points");
        QTest::newRow("list below minimum") << "sourceFontSize" << QVariant(6) << 10.0;
        // An empty key tells the test to store no size at all.
        QTest::newRow("list absent") << "" << QVariant() << 16.0;
        QTest::newRow("list large") << "sourceFontSize" << QVariant(60.0) << 60.0;
        // The size passes through float, so 12.3 comes back as 12.3f widened to a double.
        QTest::newRow("list fraction") << "sourceFontSize" << QVariant(12.3) << double(12.3f);
        QTest::newRow("list as text") << "sourceFontSize" << QVariant(QStringLiteral("20")) << 20.0;
        QTest::newRow("test below minimum") << "sourceTestFontSize" << QVariant(8) << 14.0;
        QTest::newRow("test absent") << "" << QVariant() << 22.0;
        QTest::newRow("test large") << "sourceTestFontSize" << QVariant(48) << 48.0;
    }
    void fontSizes()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, stored);
        QFETCH(double, points);
        const QString family = QFontDatabase::families().value(0);
        if (family.isEmpty())
            QSKIP("no fonts installed");
        // The row name picks the method: names that begin with "test" use testerFontForPrefix(),
        // the others fontForPrefix(). Renaming a row can therefore change what it tests.
        const bool tester = QByteArray(QTest::currentDataTag()).startsWith("test");
        {
            LibraryStack stack;
            GMSettings *settings = GMSettings::insertNewObjectInContext(stack.ctx());
            // The family has to be an installed one, because a font is given only for those or,
            // without any family, from the system font.
            settings->setString(family, QStringLiteral("sourceFontFamilyName"));
            if (!key.isEmpty())
                settings->setObjectForKey(stored, key);
            QVERIFY(stack.ctx()->save());
        }
        LibraryStack stack;
        GMSettings *settings = onlySettings(stack);
        QVERIFY(settings);
        const auto font = tester ? settings->testerFontForPrefix(QStringLiteral("source"))
                                 : settings->fontForPrefix(QStringLiteral("source"));
        QVERIFY(font);
        QCOMPARE(font->family(), family);
        QCOMPARE(font->pointSizeF(), points);
    }

    void fontsComeFromTheCacheOrNotAtAll()
    {
        const QStringList families = QFontDatabase::families();
        // Two different families are needed to see one cache entry replaced by another.
        if (families.size() < 2)
            QSKIP("needs two installed font families");
        LibraryStack stack;
        GMSettings *settings = GMSettings::insertNewObjectInContext(stack.ctx());

        // No family: the system font at the size, and nothing cached.
        const auto system = settings->fontForPrefix(QStringLiteral("comment"), 13);
        QVERIFY(system);
        QCOMPARE(system->family(), QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
        QCOMPARE(system->pointSizeF(), 13.0);
        // Relies on init() having cleared the shared cache.
        QVERIFY(GMSettings::fontCache().isEmpty());

        settings->setString(families[0], QStringLiteral("targetFontFamilyName"));
        QCOMPARE(settings->fontForPrefix(QStringLiteral("target"), 15)->family(), families[0]);
        // The entry is filed under the part, "target", and not under the document or the family,
        // so all documents share it.
        QCOMPARE(GMSettings::fontCache().value(QStringLiteral("target")).pointSizeF(), 15.0);
        // Another document with another family replaces the part's entry.
        GMSettings *other = GMSettings::insertNewObjectInContext(stack.ctx());
        other->setString(families[1], QStringLiteral("targetFontFamilyName"));
        // The cached font has the right part and size but another family, so it must not be handed
        // to this document.
        QCOMPARE(other->fontForPrefix(QStringLiteral("target"), 15)->family(), families[1]);
        QCOMPARE(GMSettings::fontCache().value(QStringLiteral("target")).family(), families[1]);
        // The new font took the place of the old one, so there is still one entry for the part.
        QCOMPARE(GMSettings::fontCache().size(), 1);

        // A family that is not installed gives nothing and leaves the cache alone.
        settings->setString(QStringLiteral("No Such Family Here"), QStringLiteral("targetFontFamilyName"));
        QVERIFY(!settings->fontForPrefix(QStringLiteral("target")));
        QVERIFY(!settings->testerFontForPrefix(QStringLiteral("target")));
        // The entry of the other document is still there. The failed lookup neither removed it nor
        // used it as a substitute.
        QCOMPARE(GMSettings::fontCache().value(QStringLiteral("target")).family(), families[1]);
    }
};

// QFontDatabase needs a QGuiApplication, so this test takes the GUI form of the main macro.
GM_GUI_TEST_MAIN(TestGMSettings)
#include "TestGMSettings.moc"
