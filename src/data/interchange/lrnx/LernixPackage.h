#pragma once

#include "foundation/log/GMError.h"
#include "interchange/lrnx/LernixObject.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <utility>

// The files of an older ".lrnx" package and how they are put on disk. The store's saving
// and the export build the same archives from a "Document" node or a document.

inline const QString kLernixDataFileName = QStringLiteral("Data");
inline const QString kLernixSettingsFileName = QStringLiteral("Settings");
inline const QString kLernixPublicSettingsFileName = QStringLiteral("PublicSettings");
inline const QString kLernixMediaFolderName = QStringLiteral("Media");
// The platform's not-found index, which the files hold for "no preset selected".
constexpr qint64 kLernixNotFound = 9223372036854775807LL;
// An archive file larger than this is refused before it is read.
constexpr qint64 kLernixMaximumArchiveFileSize = 128LL * 1024 * 1024;

struct LernixMediaFile
{
    QString name;
    QByteArray bytes;
};

struct LernixPackageContents
{
    QByteArray data;
    QByteArray settings;
    QByteArray publicSettings;
    QList<LernixMediaFile> media;
};

// What the settings archives hold beside the document's own values.
struct LernixSettingsOptions
{
    // The two language dictionaries (source, target), or fewer when a language is unknown.
    QVariantList languages;
    // The export adds "Parameters" to both settings dictionaries.
    bool withParameters = false;
    // The store's saving names both languages in the submission dictionary.
    bool withSubmissionLanguages = false;
};

// The seven keys of a language dictionary, in the order written, each with the language
// attribute it holds: the one table for reading and writing them.
const QList<std::pair<QString, QString>> &LernixLanguageKeys();

// The language's dictionary under those keys; a key whose attribute is empty is left out.
QVariantMap LernixLanguageDictionary(const LernixObject &language);

// "Data", "Settings" and "PublicSettings" of a document; false with the error when a value
// cannot be archived.
bool LernixArchiveDocument(const LernixObject &document, const LernixSettingsOptions &options,
                           LernixPackageContents *contents, GMError *error = nullptr);

// The media files of the words, named by the word record's rule, in word order and then
// sourceAudioFile, targetAudioFile, imageFile, movieFile. A medium without bytes gives none.
QList<LernixMediaFile> LernixMediaFiles(const QList<LernixObject> &words);

// Reads one archive of a package folder; an absent file gives empty bytes and no error.
bool LernixReadPackageFile(const QString &package, const QString &name, QByteArray *bytes,
                           GMError *error = nullptr);

// Writes the package folder beside the destination and then puts it in the destination's
// place, so that a failed write leaves what was there whole. progress(done, total) is
// asked after each file; answering false stops (the destination stays as it was).
bool LernixWritePackageFolder(const QString &destination, const LernixPackageContents &contents,
                              GMError *error = nullptr,
                              const std::function<bool(qint64, qint64)> &progress = {});
// The zip form: the package under the top folder "<topFolderName>/" (at the archive's top
// without one), written beside the destination and renamed over it.
bool LernixWritePackageZip(const QString &destination, const QString &topFolderName,
                           const LernixPackageContents &contents, GMError *error = nullptr,
                           const std::function<bool(qint64, qint64)> &progress = {});

// A title made fit to be one file name: no slashes, no NUL, not "." or "..", never empty.
QString LernixPackageFileName(const QString &title);

extern const QString LernixAtomicStoreDomain; // "LernixAtomicStoreDomain"
