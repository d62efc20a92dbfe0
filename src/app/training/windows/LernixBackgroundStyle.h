#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

inline const QString kCurrentBackgroundIdentifier = QStringLiteral("currentBackgroundIdentifier");
inline const QString kCurrentBackgroundCompositionPath = QStringLiteral("currentBackgroundCompositionPath");

// One installed look of the test background: a style bundle (extension "lxback", its
// information dictionary naming the composition inside) or a loose composition file ("qtz").
// The backdrop itself is not available here; the preferences still list and choose styles.
// Nothing of a style is ever run: the list reads names and paths only.
class LernixBackgroundStyle
{
public:
    // Null for a folder without a readable information dictionary.
    static std::shared_ptr<LernixBackgroundStyle> backgroundStyleWithPath(const QString &bundlePath);
    static std::shared_ptr<LernixBackgroundStyle> backgroundStyleWithCompositionAtPath(const QString &path);

    // The folders whose "PlugIns" and "Backgrounds" are searched: the user's and the
    // computer's application data folders, never a network folder.
    static QStringList searchFolders();
    // The program's own plug-ins folder, searched itself.
    static QString builtInPlugInsFolder();
    // Tests search other folders (none: the standard ones); the list is made again.
    static void setSearchFolders(const QStringList &folders, const QString &builtInPlugInsFolder = {});
    static QStringList allBackgroundPaths();
    static QStringList allBackgroundCompositionPaths();
    // Bundles, then loose compositions, sorted by name; made once.
    static QList<std::shared_ptr<LernixBackgroundStyle>> availableBackgroundStyles();
    static QStringList availableBackgroundStyleNames();

    static std::shared_ptr<LernixBackgroundStyle> currentBackgroundStyle();
    static void setCurrentBackgroundStyle(const std::shared_ptr<LernixBackgroundStyle> &style);
    static int indexOfCurrentBackgroundStyle();
    // An index outside the list changes nothing.
    static void setIndexOfCurrentBackgroundStyle(int index);
    // The stored path while a file is there.
    static QString customBackgroundCompositionPath();
    // An empty path removes it.
    static void setCustomBackgroundCompositionPath(const QString &path);

    QString identifier() const { return m_identifier; }
    QString name() const { return m_name; }
    QString compositionPath() const { return m_compositionPath; }
    bool isDefault() const { return m_default; }
    bool compareUsingName(const LernixBackgroundStyle &other) const { return m_name < other.m_name; }

private:
    LernixBackgroundStyle() = default;

    QString m_bundlePath;
    QString m_identifier;
    QString m_name;
    QString m_compositionPath;
    bool m_default = false;
};
