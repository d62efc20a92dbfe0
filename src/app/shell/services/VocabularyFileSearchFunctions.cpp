/*
 * Finds vocabulary packages in three passes: folders are gathered from the roots and the
 * candidates, reduced to one canonical path each, then filtered by text and sorted. One entry
 * counter runs through all the roots, so a large first root leaves less for the next. The
 * gathering pass merely stops on cancellation; the caller then turns that into an empty optional.
 */
#include "shell/services/VocabularyFileSearchFunctions.h"

#include "interchange/lrnx/LernixPackage.h"
#include "interchange/lrnx/LernixPackageWords.h"
#include "store/PredicateFunctions.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>
#include <algorithm>

namespace {

bool isVocabularyPackageName(const QString &name)
{
    return name.endsWith(QStringLiteral(".lrnx"), Qt::CaseInsensitive);
}

// Breadth first, so that the entry cap cuts the deepest folders, not a whole root.
void collectVocabularyPackages(const QString &root, const GMCancellationFlag &cancel, qsizetype *visited,
                               QStringList *found)
{
    QList<std::pair<QString, int>> folders{{root, 0}};
    for (qsizetype next = 0; next < folders.size(); ++next) {
        // The pair is copied, not referenced, because the appends below can reallocate the list
        // while it is being walked.
        const auto [folder, depth] = folders.at(next);
        const QFileInfoList entries =
            QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
        for (const QFileInfo &entry : entries) {
            // Only folders are listed, so plain files do not count towards the cap. Reaching it
            // keeps what was found so far.
            if (cancel.isCancelled() || ++*visited > kGMVocabularyFileSearchMaximumEntries)
                return;
            // A package is taken whole and never entered. The root has depth 0 and folders up to
            // depth 7 are listed, so a package can lie at most eight levels below the root.
            if (isVocabularyPackageName(entry.fileName()))
                found->append(entry.absoluteFilePath());
            else if (depth + 1 < kGMVocabularyFileSearchDepth)
                folders.append({entry.absoluteFilePath(), depth + 1});
        }
    }
}

bool packageHoldsText(const QString &path, const QString &foldedText, const GMCancellationFlag &cancel)
{
    const std::optional<LernixPackageWords> package = LernixReadPackageWords(path, nullptr, cancel);
    if (!package)
        return false;
    // These must be the flags the caller folded the search text with, or equal words would not
    // match.
    constexpr int fold = GMCaseInsensitive | GMDiacriticInsensitive;
    for (const LernixPackageWord &word : package->words) {
        if (GMFoldString(word.sourceText, fold).contains(foldedText) ||
            GMFoldString(word.targetText, fold).contains(foldedText))
            return true;
    }
    return false;
}

QDateTime wordsWritten(const QString &package)
{
    // The data file's time is used because a folder's own time does not change when a file in it
    // is rewritten in place. A missing file gives an invalid time, which sorts last.
    return QFileInfo(QDir(package).filePath(kLernixDataFileName)).lastModified();
}

} // namespace

QStringList GMVocabularyFileSearchRoots()
{
    QStringList roots;
    for (const auto location : {QStandardPaths::DocumentsLocation, QStandardPaths::DesktopLocation,
                                QStandardPaths::DownloadLocation}) {
        const QString path = QStandardPaths::writableLocation(location);
        // Without the folder Qt may answer the home itself, which is not what was meant.
        if (path.isEmpty() || path == QDir::homePath() || !QFileInfo(path).isDir())
            continue;
        // Canonical paths make two locations that lead to one folder count once.
        const QString canonical = QFileInfo(path).canonicalFilePath();
        if (!roots.contains(canonical))
            roots.append(canonical);
    }
    return roots;
}

std::optional<QStringList> GMFindVocabularyFiles(const QStringList &roots, const QStringList &candidates,
                                                 const QString &text, const GMCancellationFlag &cancel)
{
    QStringList packages;
    qsizetype visited = 0;
    for (const QString &root : roots)
        collectVocabularyPackages(root, cancel, &visited, &packages);
    for (const QString &candidate : candidates) {
        const QFileInfo info(candidate);
        if (isVocabularyPackageName(info.fileName()) && info.isDir() && !info.isSymLink())
            packages.append(info.absoluteFilePath());
    }
    QStringList distinct;
    QSet<QString> seen;
    for (const QString &package : std::as_const(packages)) {
        // A package found below a root and also listed as a candidate has one canonical path; the
        // path is empty if the folder has vanished since.
        const QString canonical = QFileInfo(package).canonicalFilePath();
        if (!canonical.isEmpty() && !seen.contains(canonical)) {
            seen.insert(canonical);
            distinct.append(canonical);
        }
    }
    const QString folded = GMFoldString(text, GMCaseInsensitive | GMDiacriticInsensitive);
    QList<std::pair<QDateTime, QString>> matches;
    for (const QString &package : std::as_const(distinct)) {
        if (cancel.isCancelled())
            return std::nullopt;
        if (folded.isEmpty() || packageHoldsText(package, folded, cancel))
            matches.append({wordsWritten(package), package});
    }
    // Cancelling during the last package would otherwise pass for a finished search.
    if (cancel.isCancelled())
        return std::nullopt;
    std::stable_sort(matches.begin(), matches.end(), [](const auto &a, const auto &b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    QStringList result;
    for (const auto &match : std::as_const(matches))
        result.append(match.second);
    return result;
}
