/*
 * Finds the installed background styles on disk and keeps the user's choice among them in the user
 * defaults. Paths are gathered from the search folders, turned into style objects, sorted by name
 * and cached in one process-wide list. The current style is looked up in that list by its stored
 * identifier, with fallbacks. Because the cache hands out the same shared pointers each time,
 * styles can be compared and indexed by pointer until setSearchFolders drops the list.
 */
#include "training/windows/LernixBackgroundStyle.h"

#include "archive/PropertyListFunctions.h"
#include "foundation/values/GMUserDefaults.h"
#include "interchange/InterchangePaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>
#include <optional>

namespace {

// Size limit of 1,048,576 bytes passed to the property list reader for a bundle's information
// file.
constexpr qint64 kMaximumInfoSize = 1 << 20;

struct StyleList
{
    // Unset means the standard folders apply, and builtIn is then ignored.
    std::optional<QStringList> folders;
    QString builtIn;
    // Unset until first asked for; an empty list is a valid cached result and is not searched for
    // again.
    std::optional<QList<std::shared_ptr<LernixBackgroundStyle>>> styles;
};

StyleList &styleList()
{
    static StyleList list;
    return list;
}

QStringList dataFolders()
{
    QStringList folders;
    const QStringList locations = QStandardPaths::standardLocations(QStandardPaths::AppDataLocation);
    for (const QString &location : locations)
        folders.append(location);
    return folders;
}

// Searches all levels below the folder and compares the suffix without regard to case. A missing
// folder gives an empty list.
QStringList filesBelow(const QString &folder, const QString &suffix, bool directories)
{
    QStringList paths;
    if (!QFileInfo(folder).isDir())
        return paths;
    QDirIterator it(folder, (directories ? QDir::Dirs : QDir::Files) | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (QFileInfo(path).suffix().compare(suffix, Qt::CaseInsensitive) == 0)
            paths.append(path);
    }
    // QDirIterator promises no order, so sorting keeps the result the same from run to run.
    std::sort(paths.begin(), paths.end());
    return paths;
}

} // namespace

// Accepts both bundle layouts, trying Contents/Info.plist before an Info.plist at the top. Keys
// absent from the dictionary leave empty strings and a false default flag.
std::shared_ptr<LernixBackgroundStyle>
LernixBackgroundStyle::backgroundStyleWithPath(const QString &bundlePath)
{
    QString infoPath = QDir(bundlePath).filePath(QStringLiteral("Contents/Info.plist"));
    if (!QFileInfo::exists(infoPath))
        infoPath = QDir(bundlePath).filePath(QStringLiteral("Info.plist"));
    const QVariantMap info = GMPropertyListWithContentsOfFile(infoPath, kMaximumInfoSize).toMap();
    if (info.isEmpty())
        return nullptr;
    std::shared_ptr<LernixBackgroundStyle> style(new LernixBackgroundStyle);
    style->m_bundlePath = bundlePath;
    style->m_identifier = info.value(QStringLiteral("CFBundleIdentifier")).toString();
    style->m_name = info.value(QStringLiteral("CFBundleName")).toString();
    // A name read from the bundle stays inside it.
    style->m_compositionPath =
        safeJoin(bundlePath, info.value(QStringLiteral("QuartzComposition")).toString());
    style->m_default = info.value(QStringLiteral("Default")).toBool();
    return style;
}

// A loose file has no dictionary, so its file name serves as identifier: "Blue.Waves.qtz" gets
// that whole name as identifier and "Blue.Waves" as name. Such a style is never the default.
std::shared_ptr<LernixBackgroundStyle>
LernixBackgroundStyle::backgroundStyleWithCompositionAtPath(const QString &path)
{
    std::shared_ptr<LernixBackgroundStyle> style(new LernixBackgroundStyle);
    const QFileInfo file(path);
    style->m_compositionPath = path;
    style->m_identifier = file.fileName();
    style->m_name = file.completeBaseName();
    return style;
}

QStringList LernixBackgroundStyle::searchFolders()
{
    StyleList &list = styleList();
    return list.folders ? *list.folders : dataFolders();
}

QString LernixBackgroundStyle::builtInPlugInsFolder()
{
    StyleList &list = styleList();
    // With replaced search folders this may be empty, which allBackgroundPaths takes as no
    // built-in folder at all.
    if (list.folders)
        return list.builtIn;
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("PlugIns"));
}

void LernixBackgroundStyle::setSearchFolders(const QStringList &folders, const QString &builtInPlugInsFolder)
{
    StyleList &list = styleList();
    // An empty list goes back to the standard folders, and the built-in folder passed with it then
    // has no effect.
    list.folders = folders.isEmpty() ? std::nullopt : std::optional<QStringList>(folders);
    list.builtIn = builtInPlugInsFolder;
    // Styles handed out earlier stay alive through their shared pointers but no longer match by
    // pointer those of the list made next.
    list.styles.reset();
}

// Goes through each folder's PlugIns, then its Backgrounds, and the built-in folder last. This
// order survives the later stable sort for bundles of the same name.
QStringList LernixBackgroundStyle::allBackgroundPaths()
{
    QStringList paths;
    for (const QString &folder : searchFolders()) {
        for (const char *name : {"PlugIns", "Backgrounds"})
            paths.append(
                filesBelow(QDir(folder).filePath(QLatin1String(name)), QStringLiteral("lxback"), true));
    }
    if (const QString builtIn = builtInPlugInsFolder(); !builtIn.isEmpty())
        paths.append(filesBelow(builtIn, QStringLiteral("lxback"), true));
    return paths;
}

QStringList LernixBackgroundStyle::allBackgroundCompositionPaths()
{
    QStringList paths;
    for (const QString &folder : searchFolders()) {
        const QString backgrounds = QDir(folder).filePath(QStringLiteral("Backgrounds"));
        // The bundle test uses the path relative to Backgrounds, so only directories below that
        // folder count: "Blue.lxback/Contents/a.qtz" is left out, "More/a.qtz" is kept.
        for (const QString &path : filesBelow(backgrounds, QStringLiteral("qtz"), false)) {
            // A composition inside a style bundle is the bundle's, not a style of its own.
            if (!QDir(backgrounds).relativeFilePath(path).contains(QLatin1String(".lxback/")))
                paths.append(path);
        }
    }
    return paths;
}

QList<std::shared_ptr<LernixBackgroundStyle>> LernixBackgroundStyle::availableBackgroundStyles()
{
    StyleList &list = styleList();
    if (!list.styles) {
        QList<std::shared_ptr<LernixBackgroundStyle>> styles;
        for (const QString &path : allBackgroundPaths()) {
            // Folders with the right extension but no usable dictionary are dropped here, so the
            // list holds no null entries.
            if (auto style = backgroundStyleWithPath(path))
                styles.append(style);
        }
        for (const QString &path : allBackgroundCompositionPaths())
            styles.append(backgroundStyleWithCompositionAtPath(path));
        // A stable sort keeps bundles ahead of loose compositions with an equal name. Names
        // compare by character code, so "Zebra" comes before "apple".
        std::stable_sort(styles.begin(), styles.end(),
                         [](const auto &a, const auto &b) { return a->compareUsingName(*b); });
        list.styles = styles;
    }
    return *list.styles;
}

QStringList LernixBackgroundStyle::availableBackgroundStyleNames()
{
    QStringList names;
    for (const auto &style : availableBackgroundStyles())
        names.append(style->name());
    return names;
}

// Tries the stored identifier, then the first style marked as default, then the first by name; the
// result is null only when no style is installed. A stored style that has been removed therefore
// falls through to the others without changing the preference.
std::shared_ptr<LernixBackgroundStyle> LernixBackgroundStyle::currentBackgroundStyle()
{
    const auto styles = availableBackgroundStyles();
    const QString identifier =
        GMUserDefaults::standardUserDefaults().stringForKey(kCurrentBackgroundIdentifier);
    for (const auto &style : styles) {
        if (style->identifier() == identifier)
            return style;
    }
    for (const auto &style : styles) {
        if (style->isDefault())
            return style;
    }
    return styles.isEmpty() ? nullptr : styles.first();
}

void LernixBackgroundStyle::setCurrentBackgroundStyle(const std::shared_ptr<LernixBackgroundStyle> &style)
{
    // A style that is current only by fallback also counts as current, so choosing it writes
    // nothing.
    if (!style || style == currentBackgroundStyle())
        return;
    // The shared backdrop would load it now; it is not available here.
    GMUserDefaults::standardUserDefaults().setString(style->identifier(), kCurrentBackgroundIdentifier);
}

int LernixBackgroundStyle::indexOfCurrentBackgroundStyle()
{
    const auto current = currentBackgroundStyle();
    // indexOf compares shared pointers, which works because both calls draw on the same cached
    // list.
    return current ? int(availableBackgroundStyles().indexOf(current)) : -1;
}

void LernixBackgroundStyle::setIndexOfCurrentBackgroundStyle(int index)
{
    const auto styles = availableBackgroundStyles();
    if (index >= 0 && index < styles.size())
        setCurrentBackgroundStyle(styles.at(index));
}

QString LernixBackgroundStyle::customBackgroundCompositionPath()
{
    const QString path =
        GMUserDefaults::standardUserDefaults().stringForKey(kCurrentBackgroundCompositionPath);
    // A path whose file is gone reads as empty but stays stored, so it counts again once the file
    // is back.
    return !path.isEmpty() && QFileInfo(path).isFile() ? path : QString();
}

void LernixBackgroundStyle::setCustomBackgroundCompositionPath(const QString &path)
{
    GMUserDefaults &defaults = GMUserDefaults::standardUserDefaults();
    if (path.isEmpty())
        defaults.removeObjectForKey(kCurrentBackgroundCompositionPath);
    else
        defaults.setString(path, kCurrentBackgroundCompositionPath);
}
