/*
 * Holds the program's default settings to a written table and checks how they reach a user's
 * store. Values and colours are first turned into short texts, so that one string comparison
 * covers both the stored type and the value. Tests that need a store take an empty one on a
 * temporary folder, put the user's values in it, and then register the defaults. Where old
 * settings are upgraded, that step runs before registration. Reads then show whether the user's
 * value or the default wins, and the persistent domain shows what was really written.
 */
#include "GMTestMain.h"
#include "foundation/color/TypedStreamColorDecoder.h"
#include "foundation/color/TypedStreamColorEncoder.h"
#include "foundation/values/GMUserDefaults.h"
#include "shell/DefaultSettingsFunctions.h"

#include <QFontDatabase>
#include <QTemporaryDir>
#include <memory>

namespace {

// The family differs from machine to machine, so the expected rows ask Qt for it instead of naming
// one.
QString systemFamily()
{
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}

float systemSize()
{
    const QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // A font set in pixels reports a point size of -1, so the pixel size stands in for it. The
    // result is a float because the expected sizes are compared with float settings.
    return float(font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize());
}

// Gives the colour space and then the components, as in "calibrated white 0.2 1". Two colours with
// equal components in different spaces therefore give different texts.
QString colorText(const GMColor &color)
{
    QString space;
    switch (color.space()) {
    case GMColor::CalibratedWhite:
        space = QStringLiteral("calibrated white");
        break;
    case GMColor::DeviceWhite:
        space = QStringLiteral("device white");
        break;
    case GMColor::CalibratedRGB:
        space = QStringLiteral("calibrated rgb");
        break;
    case GMColor::DeviceRGB:
        space = QStringLiteral("device rgb");
        break;
    case GMColor::Invalid:
        // An invalid colour returns here, before any component is read.
        return QStringLiteral("invalid");
    }
    QStringList components;
    // Rounding to four significant digits hides the noise of float storage: one third reads as
    // "0.3333" and 0.2 as "0.2".
    for (int i = 0; i < color.numberOfComponents(); ++i)
        components.append(QString::number(float(color.component(i)), 'g', 4));
    return space + QLatin1Char(' ') + components.join(QLatin1Char(' '));
}

// A default as this table writes it: YES/NO, numbers, quoted texts, decoded colours.
QString valueText(GMDefaultSetting::Type type, const QVariant &value)
{
    // The stored meta type is checked before the value is converted. QVariant would gladly turn an
    // int 2 into a float 2, so without the check a setting of the wrong type would still give the
    // expected text.
    switch (type) {
    case GMDefaultSetting::Bool:
        return value.metaType().id() == QMetaType::Bool ? (value.toBool() ? "YES" : "NO") : "not a bool";
    case GMDefaultSetting::Integer:
        return value.metaType().id() == QMetaType::Int ? QString::number(value.toInt()) : "not an integer";
    // The expected font sizes in table_data() are written with the same format and precision; the
    // two must change together.
    case GMDefaultSetting::Float:
        return value.metaType().id() == QMetaType::Float ? QString::number(value.toFloat(), 'g', 6)
                                                         : "not a float";
    case GMDefaultSetting::Text:
        return value.metaType().id() == QMetaType::QString ? QLatin1Char('"') + value.toString() + '"'
                                                           : "not a text";
    // A colour setting is kept as encoded bytes, so it is decoded before it can be described.
    case GMDefaultSetting::Color:
        return value.metaType().id() == QMetaType::QByteArray
                   ? colorText(GMColorFromTypedStreamData(value.toByteArray()))
                   : "not colour data";
    // Only the number of labels is given here; defaultLabels() compares their titles and colours.
    // A value that is no list converts to an empty one and reads as "0 labels".
    case GMDefaultSetting::LabelList:
        return QStringLiteral("%1 labels").arg(value.toList().size());
    }
    // Reached only by a type that has no case above. The empty text then fails against the rows of
    // the table, none of which expects one: even an empty text setting is written with its quotes.
    return {};
}

// Writes a label as its title and colour components: the title "Red" with 1, 0, 0, 1 gives "Red: 1
// 0 0 1". A label without these map entries gives just ": ".
QString labelText(const QVariant &label)
{
    const QVariantMap map = label.toMap();
    QStringList components;
    for (const QVariant &component : map.value(QStringLiteral("ColorData")).toList())
        components.append(QString::number(component.toFloat(), 'g', 3));
    return map.value(QStringLiteral("Title")).toString() + QStringLiteral(": ") + components.join(' ');
}

} // namespace

// The data-driven tests take their rows from the matching _data slot. No test relies on what
// another one stored, because a new store is made wherever one is needed.
class TestDefaultSettings : public QObject
{
    Q_OBJECT

private:
    // Declared before m_defaults so that it is destroyed after it: members go in reverse order,
    // and the store must be gone before its folder is removed.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<GMUserDefaults> m_defaults;

    // Replaces the store and its folder with new, empty ones. The returned reference, and any
    // taken earlier, is valid only until the next call, which destroys the store behind it.
    GMUserDefaults &freshDefaults()
    {
        // The old store goes first, while its folder still exists; assigning m_dir below deletes
        // that folder.
        m_defaults.reset();
        m_dir = std::make_unique<QTemporaryDir>();
        m_defaults = std::make_unique<GMUserDefaults>(m_dir->filePath(QStringLiteral("test.defaults")));
        return *m_defaults;
    }

private slots:
    // Each row is named by the settings key itself, and table() reads the key back from the row's
    // name. A row renamed for readability would no longer find its setting.
    void table_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("value");

        // The quotes are part of the expected text, since valueText() puts them around text
        // settings.
        const QString family = QLatin1Char('"') + systemFamily() + '"';
        const QString size = QString::number(systemSize(), 'g', 6);
        const auto row = [](const char *key, const char *type, const QString &value) {
            QTest::newRow(key) << QString::fromLatin1(type) << value;
        };
        row("translationCaption", "text", "\"\"");
        row("LXPrefsUseSynonymSeparator", "bool", "YES");
        row("LXPrefSynonymSeparator", "text", "\"/\"");
        row("testSynonymsSeparately", "bool", "YES");
        row("LXPrefsUseCommentsSeparator", "bool", "NO");
        row("LXPrefCommentsSeparator", "text", "\";\"");
        // The value 2 is a float here and an integer in the next row. Both print as "2", so the
        // type column and the meta type check in valueText() are what tell them apart.
        row("LXPrefsRightRatio", "float", "2");
        row("learnedConsecutiveRepetitions", "integer", "2");
        row("learnedDistractInterval", "integer", "2");
        row("reviewLearningFactor", "float", "50");
        row("reviewTrainingFactor", "float", "50");
        row("fullBackTranslation", "bool", "YES");
        row("markWrongWords", "bool", "NO");
        row("labelForWrongWords", "integer", "0");
        row("slideShowWithWrongWords", "bool", "YES");
        row("Image MCQ Line Height", "float", "150");
        row("dimTestBackground", "bool", "YES");
        row("fullScreenWithMenuBar", "bool", "NO");
        row("testBackgroundColor", "colour", "calibrated white 0.2 1");
        row("enableBackground", "bool", "NO");
        // This is the component rounded to four digits; a stored one third passes.
        row("commentTextColor", "colour", "calibrated white 0.3333 1");
        row("sourceFontFamilyName", "text", family);
        row("sourceFontSize", "float", size);
        row("sourceTestFontSize", "integer", "24");
        row("sourceWritingDirection", "integer", "0");
        row("targetFontFamilyName", "text", family);
        row("targetFontSize", "float", size);
        row("targetTestFontSize", "integer", "24");
        row("targetWritingDirection", "integer", "0");
        row("commentFontFamilyName", "text", family);
        row("commentFontSize", "float", size);
        row("commentTestFontSize", "integer", "18");
        row("commentWritingDirection", "integer", "0");
        row("LXSearchSources", "bool", "YES");
        row("LXSearchTargets", "bool", "YES");
        row("LXSearchComments", "bool", "NO");
        row("slideshowAutoAdvance", "bool", "YES");
        row("slideshowSpeed", "float", "0.5");
        row("slideshowRandom", "bool", "NO");
        row("cardDisplayFrames", "bool", "YES");
        row("cardPaperSides", "integer", "2");
        row("cardTextSize", "float", "1");
        row("cardDisplayComments", "integer", "0");
        row("cardCommentSize", "float", "1");
        row("cardDisplayImages", "integer", "1");
        row("cardImageFraction", "float", "0.5");
        row("cardWidth", "float", "241");
        row("cardCustomWidth", "float", "241");
        row("cardHeight", "float", "153");
        row("cardCustomHeight", "float", "153");
        row("cardFlipDirection", "integer", "0");
        row("cardTextColor", "colour", "calibrated white 0 1");
        row("cardBackgroundColor", "colour", "calibrated white 1 1");
        row("cardLeftMargin", "float", "0");
        row("cardTopMargin", "float", "0");
        row("cardRightMargin", "float", "0");
        row("cardBottomMargin", "float", "0");
        row("sizeUnit", "integer", "0");
        row("cardFormat", "integer", "0");
        row("cardDisplayTag", "integer", "0");
        row("cardTagFraction", "float", "0.5");
        row("printListFontSize", "float", size);
        row("printComments", "bool", "NO");
        row("printPageNumbers", "bool", "NO");
        row("exportFormat", "integer", "0");
        row("exportComments", "bool", "YES");
        row("exportPageNames", "bool", "YES");
        // The one row whose value is a count and not the setting itself.
        row("Labels", "label list", "9 labels");
        row("AutosavingDelay", "float", "60");
        row("startHttpServer", "bool", "NO");
        row("StartingPoint", "bool", "YES");
        row("autoCheckForUpdates", "bool", "YES");
    }

    // Looks the key up in the table, compares type and value, then reads the key again through a
    // store after registration. Both reads go through valueText(), so a type lost on the way into
    // the store fails as well.
    void table()
    {
        QFETCH(QString, type);
        QFETCH(QString, value);
        const QString key = QString::fromLatin1(QTest::currentDataTag());

        const QList<GMDefaultSetting> settings = GMDefaultSettingsTable();
        const auto it = std::find_if(settings.begin(), settings.end(),
                                     [&key](const GMDefaultSetting &s) { return s.key == key; });
        // QVERIFY2 leaves the test when the key is absent, so the iterator is not dereferenced at
        // the end of the list below.
        QVERIFY2(it != settings.end(), qPrintable(key));
        QCOMPARE(GMDefaultSettingTypeName(it->type), type);
        QCOMPARE(valueText(it->type, it->value), value);

        // A fresh user reads the same through the registered domain.
        GMUserDefaults &defaults = freshDefaults();
        GMRegisterDefaultSettings(defaults);
        QCOMPARE(valueText(it->type, defaults.objectForKey(key)), value);
    }

    // The three counts work together. A key listed twice would make the list longer than the set,
    // and one lost on the way to the dictionary would make that shorter. As table() looks up 72
    // different keys, a new setting needs a row there and a higher count here.
    void tableHasEveryKeyOnce()
    {
        const QList<GMDefaultSetting> settings = GMDefaultSettingsTable();
        QSet<QString> keys;
        for (const GMDefaultSetting &setting : settings)
            keys.insert(setting.key);
        QCOMPARE(settings.size(), 72);
        QCOMPARE(keys.size(), 72);
        QCOMPARE(GMDefaultSettingsDictionary().size(), 72);
    }

    // Compares all labels in order, titles and colours together, so a swapped pair fails too.
    void defaultLabels()
    {
        const QVariantList labels = GMDefaultLabels();
        QStringList texts;
        for (const QVariant &label : labels)
            texts.append(labelText(label));
        QCOMPARE(texts, (QStringList{"Red: 1 0 0 1", "Orange: 1 0.5 0 1", "Yellow: 1 1 0 1", "Green: 0 1 0 1",
                                     "Dark Green: 0 0.5 0 1", "Light Blue: 0.5 0.75 1 1", "Blue: 0 0 1 1",
                                     "Purple: 0.5 0 0.5 1", "Grey: 0.5 0.5 0.5 1"}));
    }

    void freshUserGetsStoredLabels()
    {
        GMUserDefaults &defaults = freshDefaults();
        GMRegisterDefaultSettings(defaults);
        // The labels are written to the user's own domain at registration, unlike the other
        // defaults, which are only registered.
        QVERIFY(defaults.hasPersistentValueForKey(QStringLiteral("Labels")));
        QCOMPARE(defaults.persistentDomain().value(QStringLiteral("Labels")).toList(), GMDefaultLabels());
        // Only the labels are stored; every other key stays a registered default.
        QCOMPARE(defaults.persistentDomain().keys(), QStringList{QStringLiteral("Labels")});
    }

    // Sets one value of each kind that registration might touch: the labels, which it stores
    // itself, a text and a switch. All three differ from their defaults, so a lost value shows.
    void registrationKeepsWhatTheUserSet()
    {
        GMUserDefaults &defaults = freshDefaults();
        QVariantList labels = GMDefaultLabels();
        QVariantMap first = labels.first().toMap();
        first.insert(QStringLiteral("Title"), QStringLiteral("Важно"));
        // The first label was taken out as a copy, so the changed map has to be put back into the
        // list.
        labels[0] = first;
        defaults.setObject(labels, QStringLiteral("Labels"));
        defaults.setObject(QStringLiteral("|"), QStringLiteral("LXPrefSynonymSeparator"));
        defaults.setObject(true, QStringLiteral("startHttpServer"));

        GMRegisterDefaultSettings(defaults);
        // The labels are already stored by now, and the second registration must leave them as
        // they are.
        GMRegisterDefaultSettings(defaults); // the next launch

        QCOMPARE(labelText(defaults.arrayForKey(QStringLiteral("Labels")).first()),
                 QStringLiteral("Важно: 1 0 0 1"));
        QCOMPARE(defaults.stringForKey(QStringLiteral("LXPrefSynonymSeparator")), QStringLiteral("|"));
        QCOMPARE(defaults.boolForKey(QStringLiteral("startHttpServer")), true);
        // The registered default is still false underneath; the user's true only takes precedence
        // over it when the key is read.
        QCOMPARE(defaults.registeredDefaults().value(QStringLiteral("startHttpServer")).toBool(), false);
    }

    // A stored value that is no label list is damaged: the next launch puts the default labels back.
    void damagedStoredLabelsAreReplaced()
    {
        // Four ways to be no label list: a plain text, a list whose item is no map, a label whose
        // title is a number, and a single map without the list around it.
        const QList<QVariant> damaged{
            QVariant(QStringLiteral("junk")), QVariant(QVariantList{QStringLiteral("x")}),
            QVariant(QVariantList{QVariantMap{{QStringLiteral("Title"), 1}}}),
            QVariant(QVariantMap{{QStringLiteral("Title"), QStringLiteral("Red")}})};
        for (const QVariant &value : damaged) {
            GMUserDefaults &defaults = freshDefaults();
            defaults.setObject(value, QStringLiteral("Labels"));
            GMRegisterDefaultSettings(defaults);
            QCOMPARE(defaults.persistentDomain().value(QStringLiteral("Labels")).toList(), GMDefaultLabels());
        }
        // Labels the user set, read back from the file at the next launch, are no damage.
        QTemporaryDir folder;
        // Uses a path of its own instead of freshDefaults(), because the same file has to be
        // opened twice.
        const QString path = folder.filePath(QStringLiteral("user.defaults"));
        QVariantList labels = GMDefaultLabels();
        QVariantMap first = labels.first().toMap();
        first.insert(QStringLiteral("Title"), QStringLiteral("Urgent"));
        labels[0] = first;
        // The temporary store is destroyed at the end of this statement, so the changed labels
        // must have reached the file before the next line opens it.
        GMUserDefaults(path).setObject(labels, QStringLiteral("Labels"));
        GMUserDefaults reopened(path);
        GMRegisterDefaultSettings(reopened);
        QCOMPARE(reopened.persistentDomain().value(QStringLiteral("Labels")).toList(), labels);
    }

    // One colour for each valid space, with some alpha values below 1 so that a dropped alpha
    // would show.
    void colorDataReadsBack_data()
    {
        QTest::addColumn<GMColor>("color");
        QTest::newRow("calibrated white") << GMColor::calibratedWhite(0.2, 1.0);
        QTest::newRow("device white") << GMColor::deviceWhite(0.75, 0.5);
        QTest::newRow("calibrated rgb") << GMColor::calibratedRGB(0.25, 0.5, 1.0, 1.0);
        QTest::newRow("device rgb") << GMColor::deviceRGB(1.0, 0.0, 0.125, 0.75);
    }

    void colorDataReadsBack()
    {
        QFETCH(GMColor, color);
        GMError error;
        const GMColor decoded = GMColorFromTypedStreamData(GMTypedStreamDataFromColor(color), &error);
        QVERIFY2(!error.isValid(), qPrintable(error.description()));
        // Compared as texts, so the space must match exactly and the components to four digits.
        QCOMPARE(colorText(decoded), colorText(color));
        // An invalid colour has no encoding: it gives empty data.
        QVERIFY(GMTypedStreamDataFromColor(GMColor()).isEmpty());
    }

    // Each row gives what an older version left in the store and what the keys must read
    // afterwards. The text "default" is a mark, not a value: upgrade() takes it to mean that
    // nothing is stored under the key and the registered default is read.
    void upgrade_data()
    {
        QTest::addColumn<QVariantMap>("stored");
        QTest::addColumn<QVariantMap>("expected");
        const QString size = QString::number(systemSize());

        // The old single size goes to the source and target texts; the comment size is not derived
        // from it.
        QTest::newRow("font size only")
            << QVariantMap{{"fontSize", 14.0f}}
            << QVariantMap{
                   {"sourceFontSize", 14.0f}, {"targetFontSize", 14.0f}, {"commentFontSize", "default"}};
        // Unlike the size, the family goes to the comments as well, and the old key stays in the
        // store.
        QTest::newRow("family") << QVariantMap{{"fontFamilyName", "Noto Sans CJK"}}
                                << QVariantMap{{"sourceFontFamilyName", "Noto Sans CJK"},
                                               {"targetFontFamilyName", "Noto Sans CJK"},
                                               {"commentFontFamilyName", "Noto Sans CJK"},
                                               {"fontFamilyName", "Noto Sans CJK"}};
        QTest::newRow("question size") << QVariantMap{{"questionFontSize", 30}}
                                       << QVariantMap{{"sourceTestFontSize", 30},
                                                      {"targetTestFontSize", 30},
                                                      {"commentTestFontSize", "default"}};
        // The stored 16 becomes the comment size in tests, and the comment size itself reads as
        // the system size again.
        QTest::newRow("comment size moves to the test size")
            << QVariantMap{{"commentFontSize", 16.0f}}
            << QVariantMap{{"commentTestFontSize", 16.0f}, {"commentFontSize", systemSize()}};
        // A test size that the user already has blocks the move, so neither value changes.
        QTest::newRow("comment size with a test size stays")
            << QVariantMap{{"commentFontSize", 16.0f}, {"commentTestFontSize", 20}}
            << QVariantMap{{"commentTestFontSize", 20}, {"commentFontSize", 16.0f}};
        // The stored flag stops the whole upgrade: the old font size is not copied and the comment
        // size is not moved.
        QTest::newRow("already upgraded")
            << QVariantMap{{"Upgraded to v4.0", true}, {"fontSize", 14.0f}, {"commentFontSize", 16.0f}}
            << QVariantMap{{"sourceFontSize", "default"},
                           {"commentTestFontSize", "default"},
                           {"commentFontSize", 16.0f}};
    }

    void upgrade()
    {
        QFETCH(QVariantMap, stored);
        QFETCH(QVariantMap, expected);

        GMUserDefaults &defaults = freshDefaults();
        for (auto it = stored.cbegin(); it != stored.cend(); ++it)
            defaults.setObject(it.value(), it.key());
        // The upgrade works on the user's stored values before the defaults are registered, and
        // the expected rows are written for that order.
        GMUpgradeUserDefaults(defaults);
        GMRegisterDefaultSettings(defaults);

        QVERIFY(defaults.boolForKey(QStringLiteral("Upgraded to v4.0")));
        // The read above could be answered by a registered default; this makes sure that the flag
        // itself is stored, so that it is still there at the next launch.
        QVERIFY(defaults.hasPersistentValueForKey(QStringLiteral("Upgraded to v4.0")));
        const QVariantMap registered = GMDefaultSettingsDictionary();
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            if (it.value() == QVariant(QStringLiteral("default"))) {
                // Equality with the default is not enough, because a stored copy of the default
                // would also read the same. Hence the check that nothing is stored.
                QVERIFY2(!defaults.hasPersistentValueForKey(it.key()), qPrintable(it.key()));
                QCOMPARE(defaults.objectForKey(it.key()), registered.value(it.key()));
            } else {
                QCOMPARE(defaults.objectForKey(it.key()), it.value());
            }
        }
    }

    // Upgrades, changes the settings as a user would, and upgrades again. The second call must do
    // nothing, although the old key is still there to copy from.
    void upgradeRunsOnce()
    {
        GMUserDefaults &defaults = freshDefaults();
        defaults.setObject(14.0f, QStringLiteral("fontSize"));
        GMUpgradeUserDefaults(defaults);
        QCOMPARE(defaults.floatForKey(QStringLiteral("sourceFontSize")), 14.0f);

        // The user changes the size afterwards; the old key is still stored.
        defaults.setObject(18.0f, QStringLiteral("sourceFontSize"));
        // Without the flag, this value would be moved to the test size, as in the "comment size
        // moves to the test size" row.
        defaults.setObject(16.0f, QStringLiteral("commentFontSize"));
        GMUpgradeUserDefaults(defaults);
        QCOMPARE(defaults.floatForKey(QStringLiteral("sourceFontSize")), 18.0f);
        QCOMPARE(defaults.floatForKey(QStringLiteral("commentFontSize")), 16.0f);
        QVERIFY(!defaults.hasPersistentValueForKey(QStringLiteral("commentTestFontSize")));
    }
};

GM_TEST_MAIN(TestDefaultSettings)
#include "TestDefaultSettings.moc"
