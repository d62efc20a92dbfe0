/*
 * Holds the starting values of the user settings and brings a user's stored ones up to date.
 * GMDefaultSettingsTable builds typed entries, GMDefaultSettingsDictionary reduces them to key and
 * value, and GMRegisterDefaultSettings hands that dictionary to the defaults object. Two functions
 * also write to what the user has stored: registration replaces missing or damaged labels, and
 * GMUpgradeUserDefaults carries over older font keys. Both look at persistent values, because a
 * registered default says nothing about what the user chose.
 */
#include "shell/DefaultSettingsFunctions.h"

#include "foundation/color/ColorExtensions.h"
#include "foundation/color/TypedStreamColorEncoder.h"
#include "foundation/values/GMUserDefaults.h"
#include "kit/containers/LernixBackground.h"

#include "foundation/text/GMLocalizedString.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontDatabase>
#include <algorithm>

namespace {

const QString kLabelsKey = QStringLiteral("Labels");
// Stored as true once GMUpgradeUserDefaults has run for this user. The text is the key itself, so
// changing it would make the upgrade run again.
const QString kUpgradedKey = QStringLiteral("Upgraded to v4.0");

QFont systemFont()
{
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont);
}

float defaultSystemFontSize()
{
    // Qt reports a point size of -1 for a font that was set in pixels; the pixel size then stands
    // in, so a 13 pixel font gives 13.
    const QFont font = systemFont();
    return float(font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize());
}

// The colour components run from 0 to 1; the alpha is added as 1 when the label is built.
struct DefaultLabel
{
    const char *titleKey;
    const char *englishTitle;
    double red, green, blue;
};

// The titles are ours to choose; a translation under the key replaces them.
constexpr DefaultLabel kDefaultLabels[] = {
    {GMLocalizedKey("Label 1 Default Title"), "Red", 1, 0, 0},
    {GMLocalizedKey("Label 2 Default Title"), "Orange", 1, 0.5, 0},
    {GMLocalizedKey("Label 3 Default Title"), "Yellow", 1, 1, 0},
    {GMLocalizedKey("Label 4 Default Title"), "Green", 0, 1, 0},
    {GMLocalizedKey("Label 5 Default Title"), "Dark Green", 0, 0.5, 0},
    {GMLocalizedKey("Label 6 Default Title"), "Light Blue", 0.5, 0.75, 1},
    {GMLocalizedKey("Label 7 Default Title"), "Blue", 0, 0, 1},
    {GMLocalizedKey("Label 8 Default Title"), "Purple", 0.5, 0, 0.5},
    {GMLocalizedKey("Label 9 Default Title"), "Grey", 0.5, 0.5, 0.5},
};

QString labelTitle(const DefaultLabel &label)
{
    const QString title = GMLocalizedString(label.titleKey);
    // A lookup that gives back the key itself counts as untranslated, so label 1 is then called
    // "Red".
    return title == QLatin1String(label.titleKey) ? QString::fromLatin1(label.englishTitle) : title;
}

QVariant colorData(const GMColor &color)
{
    // Colour settings are kept as typed stream data, unlike the label colours, which are arrays of
    // components.
    return GMTypedStreamDataFromColor(color);
}

} // namespace

QString GMDefaultSettingTypeName(GMDefaultSetting::Type type)
{
    // With no default branch, a compiler can warn when a new enumerator lacks a name. The empty
    // string after the switch serves values outside the enumeration.
    switch (type) {
    case GMDefaultSetting::Bool:
        return QStringLiteral("bool");
    case GMDefaultSetting::Integer:
        return QStringLiteral("integer");
    case GMDefaultSetting::Float:
        return QStringLiteral("float");
    case GMDefaultSetting::Text:
        return QStringLiteral("text");
    case GMDefaultSetting::Color:
        return QStringLiteral("colour");
    case GMDefaultSetting::LabelList:
        return QStringLiteral("label list");
    }
    return {};
}

QVariantList GMDefaultLabels()
{
    QVariantList labels;
    // The order of kDefaultLabels is the order of the labels, so a moved row changes which number
    // a label has. Orange, for example, is stored with the components 1, 0.5, 0 and 1.
    for (const DefaultLabel &label : kDefaultLabels) {
        labels.append(QVariantMap{
            {QStringLiteral("Title"), labelTitle(label)},
            {QStringLiteral("ColorData"),
             arrayFromRGBAComponents(GMColor::deviceRGB(label.red, label.green, label.blue, 1.0))}});
    }
    return labels;
}

QList<GMDefaultSetting> GMDefaultSettingsTable()
{
    using S = GMDefaultSetting;
    // Read once per call, so the three parts and the printed list start from the same font.
    const QString fontFamily = systemFont().family();
    const float fontSize = defaultSystemFontSize();
    // These helpers tie the type tag to the C++ type of the value, so an Integer entry holds an
    // int and a Float entry a float. Colours go through colorData() on the way.
    auto b = [](const char *key, bool value) { return S{QString::fromLatin1(key), S::Bool, value}; };
    auto i = [](const char *key, int value) { return S{QString::fromLatin1(key), S::Integer, value}; };
    auto f = [](const char *key, float value) { return S{QString::fromLatin1(key), S::Float, value}; };
    auto t = [](const char *key, const QString &value) {
        return S{QString::fromLatin1(key), S::Text, value};
    };
    auto c = [](const char *key, const GMColor &value) {
        return S{QString::fromLatin1(key), S::Color, colorData(value)};
    };

    // The keys are the names under which values are stored, odd spellings included; a renamed key
    // would no longer find what a user has saved.
    QList<S> table = {
        // Answer checking and learning.
        t("translationCaption", QString()),
        b("LXPrefsUseSynonymSeparator", true),
        t("LXPrefSynonymSeparator", QStringLiteral("/")),
        b("testSynonymsSeparately", true),
        b("LXPrefsUseCommentsSeparator", false),
        t("LXPrefCommentsSeparator", QStringLiteral(";")),
        f("LXPrefsRightRatio", 2.0f),
        i("learnedConsecutiveRepetitions", 2),
        i("learnedDistractInterval", 2),
        f("reviewLearningFactor", 50.0f),
        f("reviewTrainingFactor", 50.0f),
        b("fullBackTranslation", true),
        b("markWrongWords", false),
        i("labelForWrongWords", 0),
        b("slideShowWithWrongWords", true),
        f("Image MCQ Line Height", 150.0f),
        // Test window.
        b("dimTestBackground", true),
        b("fullScreenWithMenuBar", false),
        c("testBackgroundColor", GMColor::calibratedWhite(0.2, 1.0)),
        b("enableBackground", LernixBackground::isAvailable()),
        c("commentTextColor", GMColor::calibratedWhite(1.0 / 3.0, 1.0)),
    };
    // Fonts and writing direction per part.
    for (const char *part : {"source", "target", "comment"}) {
        // The part name and a suffix make the key: "source" gives "sourceFontSize" and
        // "sourceTestFontSize". GMUpgradeUserDefaults writes to several of these keys by their
        // full names, so both places must agree.
        const QString prefix = QLatin1String(part);
        table.append({prefix + QStringLiteral("FontFamilyName"), S::Text, fontFamily});
        table.append({prefix + QStringLiteral("FontSize"), S::Float, fontSize});
        table.append({prefix + QStringLiteral("TestFontSize"), S::Integer,
                      prefix == QLatin1String("comment") ? 18 : 24});
        table.append({prefix + QStringLiteral("WritingDirection"), S::Integer, 0});
    }
    table += QList<S>{
        // Search and slideshow.
        b("LXSearchSources", true),
        b("LXSearchTargets", true),
        b("LXSearchComments", false),
        b("slideshowAutoAdvance", true),
        f("slideshowSpeed", 0.5f),
        b("slideshowRandom", false),
        // Card and list printing.
        b("cardDisplayFrames", true),
        i("cardPaperSides", 2),
        f("cardTextSize", 1.0f),
        i("cardDisplayComments", 0),
        f("cardCommentSize", 1.0f),
        i("cardDisplayImages", 1),
        f("cardImageFraction", 0.5f),
        f("cardWidth", 241.0f),
        f("cardCustomWidth", 241.0f),
        f("cardHeight", 153.0f),
        f("cardCustomHeight", 153.0f),
        i("cardFlipDirection", 0),
        c("cardTextColor", GMColor::calibratedWhite(0.0, 1.0)),
        c("cardBackgroundColor", GMColor::calibratedWhite(1.0, 1.0)),
        f("cardLeftMargin", 0.0f),
        f("cardTopMargin", 0.0f),
        f("cardRightMargin", 0.0f),
        f("cardBottomMargin", 0.0f),
        i("sizeUnit", 0),
        i("cardFormat", 0),
        i("cardDisplayTag", 0),
        f("cardTagFraction", 0.5f),
        f("printListFontSize", fontSize),
        b("printComments", false),
        b("printPageNumbers", false),
        // Export.
        i("exportFormat", 0),
        b("exportComments", true),
        b("exportPageNames", true),
        // Labels and application switches.
        S{QStringLiteral("Labels"), S::LabelList, GMDefaultLabels()},
        f("AutosavingDelay", 60.0f),
        // The companion server reads and changes the whole library: off until the user turns it on.
        b("startHttpServer", false),
        b("StartingPoint", true),
        b("autoCheckForUpdates", true),
    };
    return table;
}

QVariantMap GMDefaultSettingsDictionary()
{
    QVariantMap dictionary;
    // Only key and value are kept, without the type. If a key stood in the table twice, the later
    // entry would win.
    for (const GMDefaultSetting &setting : GMDefaultSettingsTable())
        dictionary.insert(setting.key, setting.value);
    return dictionary;
}

// Labels as they are kept: a list of dictionaries, each with a title and colour data.
static bool isLabelList(const QVariant &value)
{
    // The exact type is asked for, because toList() would turn an unsuitable value into an empty
    // list, which passes the test below.
    if (value.typeId() != QMetaType::QVariantList)
        return false;
    const QVariantList labels = value.toList();
    // An empty list passes, so a user who has stored no labels at all keeps that choice. Only the
    // presence of the two keys is checked, not what they hold.
    return std::all_of(labels.begin(), labels.end(), [](const QVariant &label) {
        const QVariantMap map = label.toMap();
        return label.typeId() == QMetaType::QVariantMap && map.contains(QStringLiteral("Title")) &&
               map.contains(QStringLiteral("ColorData"));
    });
}

void GMRegisterDefaultSettings(GMUserDefaults &defaults)
{
    // Built once and used twice, so the labels that are stored are the same ones that are
    // registered.
    const QVariantMap dictionary = GMDefaultSettingsDictionary();
    defaults.registerDefaults(dictionary);
    // Readers of the stored labels find them also for a user who never changed them; labels
    // the user has set are theirs to keep, but a stored value that is no label list (damaged)
    // would reach every new document, so the defaults replace it.
    if (!defaults.hasPersistentValueForKey(kLabelsKey) ||
        !isLabelList(defaults.persistentDomain().value(kLabelsKey)))
        defaults.setObject(dictionary.value(kLabelsKey), kLabelsKey);
}

void GMUpgradeUserDefaults(GMUserDefaults &defaults)
{
    // The flag must be both stored and true; a stored false lets the upgrade run.
    if (defaults.hasPersistentValueForKey(kUpgradedKey) && defaults.boolForKey(kUpgradedKey))
        return;
    // From the next start on, the function returns early, so per-part fonts the user sets later
    // are not overwritten by the old keys.
    defaults.setBool(true, kUpgradedKey);

    // commentFontSize and commentTestFontSize are themselves in the default table, so the
    // conditions below must ask whether the user has a stored value.
    const auto stored = [&defaults](const char *key) {
        return defaults.hasPersistentValueForKey(QString::fromLatin1(key));
    };
    const auto value = [&defaults](const char *key) {
        return defaults.objectForKey(QString::fromLatin1(key));
    };
    // Reads the old value once and writes it to each new key, replacing what is there. The old key
    // itself stays.
    const auto copy = [&defaults, &value](const char *from, std::initializer_list<const char *> to) {
        const QVariant v = value(from);
        for (const char *key : to)
            defaults.setObject(v, QString::fromLatin1(key));
    };
    if (stored("fontFamilyName"))
        copy("fontFamilyName", {"sourceFontFamilyName", "targetFontFamilyName", "commentFontFamilyName"});
    // The comment size is left out, because commentFontSize was already a key of its own and is
    // treated below.
    if (stored("fontSize"))
        copy("fontSize", {"sourceFontSize", "targetFontSize"});
    if (stored("questionFontSize"))
        copy("questionFontSize", {"sourceTestFontSize", "targetTestFontSize"});
    // An old commentFontSize becomes the size used in tests: a stored 20 moves to
    // commentTestFontSize, and commentFontSize restarts at the system size. The copy must come
    // first, or the reset would lose the 20. A user who already has a commentTestFontSize keeps
    // both values.
    if (stored("commentFontSize") && !stored("commentTestFontSize")) {
        copy("commentFontSize", {"commentTestFontSize"});
        defaults.setObject(defaultSystemFontSize(), QStringLiteral("commentFontSize"));
    }
}
