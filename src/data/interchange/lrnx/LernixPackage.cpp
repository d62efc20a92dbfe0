/*
 * Encodes a document into the package's three archives, gathers its media bytes, and writes the
 * result as a folder or a zip. LernixArchiveDocument() and LernixMediaFiles() supply the parts of
 * a LernixPackageContents, which either writer then takes without going back to the objects. Both
 * writers build a temporary item beside the destination and replace the destination as the last
 * step that can fail. LernixReadPackageFile() is the reading side, with checks on links and size.
 * Failures come back as false with a GMError filled in.
 */
#include "interchange/lrnx/LernixPackage.h"

#include "archive/GMKeyedArchiver.h"
#include "interchange/GMZipArchive.h"
#include "interchange/InterchangePaths.h"
#include "interchange/lrnx/LernixAtomicStore.h"
#include "interchange/lrnx/LernixRecords.h"
#include "model/GMSetting.h"
#include "model/media/GMFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>

const QString LernixAtomicStoreDomain = QStringLiteral("LernixAtomicStoreDomain");

namespace {

// Returns false so that a caller can report and leave in one statement. Codes used here: 1 for the
// destination or its temporary item, 2 for writing, 4 for something that is no plain file, 5 for
// too large, 6 for reading, 7 for stopped, 8 for a bad media name.
bool failPackage(GMError *error, int code, const QString &description)
{
    GMError::set(error, LernixAtomicStoreDomain, code, description);
    return false;
}

// Callers take an empty result as failure, with the reason in error.
QByteArray archive(const QVariant &root, GMError *error)
{
    return GMKeyedArchiver::archivedData(root, error);
}

// Wraps a record in a variant so that it can stand inside the maps and lists given to archive().
QVariant record(const std::shared_ptr<const GMCoding> &coding)
{
    return QVariant::fromValue(GMCodingPointer(coding));
}

// A missing attribute converts to a null QString; this gives an empty, non-null one instead, so
// the submission entries hold a string either way.
QString textOrEmpty(const LernixObject &object, const QString &key)
{
    const QString text = object.value(key).toString();
    return text.isNull() ? QString(QLatin1String("")) : text;
}

bool writeFile(const QString &path, const QByteArray &bytes, GMError *error)
{
    QFile file(path);
    // A short write counts as a failure, and flush() brings out errors that buffering would hide
    // until later, such as a full disk.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush()) {
        // Taken before close(), which can reset the error text.
        const QString reason = file.errorString();
        file.close();
        return failPackage(error, 2,
                           QStringLiteral("The file “%1” could not be written: %2").arg(path, reason));
    }
    file.close();
    // Closing can fail on its own, so success is reported after it and not before.
    if (file.error() != QFileDevice::NoError)
        return failPackage(
            error, 2, QStringLiteral("The file “%1” could not be written: %2").arg(path, file.errorString()));
    return true;
}

// Checks that the destination has a name and that its parent is a folder. “/a/b/” fails because
// its file name is empty. Write permission is not tested here; a lack of it shows when the
// temporary item is made in that parent.
bool isWritableDestination(const QString &destination, GMError *error)
{
    const QFileInfo info(destination);
    if (info.fileName().isEmpty() || !QFileInfo(info.absolutePath()).isDir())
        return failPackage(error, 1, QStringLiteral("The folder of “%1” does not exist.").arg(destination));
    return true;
}

// An existing package keeps its permissions, with full owner access added so that it stays usable;
// a new one gets 0755. Without this the result would keep the owner-only mode of a QTemporaryDir.
QFile::Permissions packagePermissions(const QString &destination)
{
    if (QFileInfo::exists(destination))
        return QFileInfo(destination).permissions() | QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    return QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
           QFile::ReadOther | QFile::ExeOther;
}

} // namespace

// Pairs of archive key and model attribute. The first of each pair is part of the stored format,
// so changing its spelling changes what other readers of the package find.
const QList<std::pair<QString, QString>> &LernixLanguageKeys()
{
    static const QList<std::pair<QString, QString>> keys = {
        {QStringLiteral("Name"), QStringLiteral("name")},
        {QStringLiteral("CaseSensitive"), QStringLiteral("caseSensitive")},
        {QStringLiteral("PunctuationSensitive"), QStringLiteral("punctuationSensitive")},
        {QStringLiteral("SpaceSensitive"), QStringLiteral("spaceSensitive")},
        {QStringLiteral("AccentSensitive"), QStringLiteral("accentSensitive")},
        {QStringLiteral("FacultativeDeterminents"), QStringLiteral("facultativeDeterminents")},
        {QStringLiteral("LanguageCode"), QStringLiteral("languageCode")},
    };
    return keys;
}

QVariantMap LernixLanguageDictionary(const LernixObject &language)
{
    QVariantMap dictionary;
    for (const auto &[key, attribute] : LernixLanguageKeys()) {
        const QVariant value = language.value(attribute);
        // An attribute without a value is left out and not stored as false or empty, so a reader
        // can tell “not set” from “off”.
        if (value.isValid())
            dictionary.insert(key, value);
    }
    return dictionary;
}

// Fills data, settings and publicSettings but leaves media alone; that list comes from
// LernixMediaFiles(). After a failure contents may be partly filled and should not be written.
bool LernixArchiveDocument(const LernixObject &document, const LernixSettingsOptions &options,
                           LernixPackageContents *contents, GMError *error)
{
    contents->data = archive(record(std::make_shared<LernixData>(document)), error);
    if (contents->data.isEmpty())
        return false;

    QVariantMap preferences;
    // A document without a settings object gives a null LernixObject here, whose objects() is
    // empty, so preferences simply stay empty.
    for (const LernixObject &setting :
         document.object(QStringLiteral("settings")).objects(QStringLiteral("values"))) {
        const QString name = setting.value(QStringLiteral("name")).toString();
        // Settings are stored as text with a type name; the archive takes the typed value. Entries
        // without a name or a usable value are dropped. If two share a name, the later one wins.
        const QVariant value =
            GMSetting::valueForType(setting.value(QStringLiteral("type")).toString(),
                                    setting.value(QStringLiteral("persistedValue")).toString());
        if (!name.isEmpty() && value.isValid() && !value.isNull())
            preferences.insert(name, value);
    }

    const QList<LernixObject> presets = document.objectsByNumber(QStringLiteral("presets"));
    const LernixObject selected = document.object(QStringLiteral("selectedPreset"));
    QVariantList presetRecords;
    // Stands for “no selection” and stays when the selected preset is missing from the list.
    qint64 selectedIndex = kLernixNotFound;
    for (qsizetype i = 0; i < presets.size(); ++i) {
        // The stored index is the position in the sorted list, not the preset's own number: with
        // presets numbered 2, 5 and 9 and the second selected, it is 1. The match compares the
        // pointers held by the two LernixObjects, not their values. Records must be appended in
        // this same order or the index points at another preset.
        if (selected && presets.at(i) == selected)
            selectedIndex = i;
        presetRecords.append(record(std::make_shared<LernixPreset>(presets.at(i))));
    }
    const QVariantMap presetSettings{{QStringLiteral("IndexOfCurrentPresets"), qlonglong(selectedIndex)},
                                     {QStringLiteral("Presets"), presetRecords}};

    QList<LernixObject> histories = document.objects(QStringLiteral("histories"));
    // Oldest first, with undated histories at the end in their given order. An invalid left date
    // is never less than anything, which keeps the comparison consistent when both dates are
    // invalid, as the sort requires.
    std::stable_sort(histories.begin(), histories.end(), [](const LernixObject &a, const LernixObject &b) {
        const QDateTime left = a.value(QStringLiteral("date")).toDateTime();
        const QDateTime right = b.value(QStringLiteral("date")).toDateTime();
        return left.isValid() && (!right.isValid() || left < right);
    });
    QVariantList historyRecords;
    for (const LernixObject &history : histories)
        historyRecords.append(record(std::make_shared<LernixHistory>(history)));

    QVariantMap submission{{QStringLiteral("Title"), textOrEmpty(document, QStringLiteral("title"))},
                           {QStringLiteral("Author"), textOrEmpty(document, QStringLiteral("author"))},
                           {QStringLiteral("Comments"), textOrEmpty(document, QStringLiteral("comments"))}};
    if (options.withSubmissionLanguages) {
        // A list with one name would be read as the source language: without both, none.
        const QString source = document.value(QStringLiteral("sourceLanguage")).toString();
        const QString target = document.value(QStringLiteral("targetLanguage")).toString();
        if (!source.isEmpty() && !target.isEmpty())
            submission.insert(QStringLiteral("Languages"), QStringList{source, target});
    }

    QVariantMap settings{{QStringLiteral("Preferences"), preferences},
                         {QStringLiteral("PresetSettings"), presetSettings},
                         {QStringLiteral("Histories"), historyRecords},
                         {QStringLiteral("UsedLanguageSettings"), options.languages},
                         {QStringLiteral("SubmissionInfo"), submission}};
    // The public archive repeats preferences, languages and submission information but carries
    // neither presets nor histories. The language list goes under “Languages” here and under
    // “UsedLanguageSettings” in the settings archive.
    QVariantMap publicSettings{{QStringLiteral("Preferences"), preferences},
                               {QStringLiteral("Languages"), options.languages},
                               {QStringLiteral("SubmissionInfo"), submission}};
    if (options.withParameters) {
        QVariantMap parameters;
        for (const QString &key : LernixAtomicStore::parameterKeys()) {
            // Parameters are a copy of those preferences whose names are parameter keys; they stay
            // in “Preferences” too. A key the document does not set is left out.
            if (preferences.contains(key))
                parameters.insert(key, preferences.value(key));
        }
        settings.insert(QStringLiteral("Parameters"), parameters);
        publicSettings.insert(QStringLiteral("Parameters"), parameters);
    }
    contents->settings = archive(settings, error);
    if (contents->settings.isEmpty())
        return false;
    contents->publicSettings = archive(publicSettings, error);
    return !contents->publicSettings.isEmpty();
}

QList<LernixMediaFile> LernixMediaFiles(const QList<LernixObject> &words)
{
    QList<LernixMediaFile> files;
    for (const LernixObject &word : words) {
        // One word can yield several files, one for each relationship that has a medium. The file
        // name is built from the relationship and the medium's object ID, so it does not depend on
        // the word's text.
        for (const auto &[relationship, key] : LernixWord::mediaRelationships()) {
            const LernixObject medium = word.object(relationship);
            if (!medium)
                continue;
            QByteArray bytes = medium.value(QStringLiteral("data")).toByteArray();
            if (bytes.isEmpty()) {
                // The library keeps large media beside its database.
                if (const auto *file = dynamic_cast<const GMFile *>(medium.managedObject());
                    file && file->isStoredExternal())
                    bytes = file->dataFromExternalFile();
            }
            // A medium whose bytes cannot be found is left out without an error, so the export
            // goes on without it.
            if (!bytes.isEmpty())
                files.append({LernixWord::mediaFileName(relationship, medium.objectID()), bytes});
        }
    }
    return files;
}

// Reads one archive of a package folder into bytes. A missing file is no error: the answer is true
// with bytes empty, and the caller decides whether it can do without it.
bool LernixReadPackageFile(const QString &package, const QString &name, QByteArray *bytes, GMError *error)
{
    bytes->clear();
    const QString path = QDir(package).filePath(name);
    const QFileInfo info(path);
    // exists() follows links and is false for a dangling one, so the link test is needed to keep
    // such a link from passing as a missing file.
    if (!info.exists() && !info.isSymLink())
        return true;
    // A link could make the package read (or, written back, change) a file elsewhere.
    if (!info.isFile() || info.isSymLink())
        return failPackage(error, 4, QStringLiteral("“%1” in the package is no file.").arg(name));
    // Refuses an oversized file before any of it is read into memory.
    if (info.size() > kLernixMaximumArchiveFileSize)
        return failPackage(error, 5,
                           QStringLiteral("The archive “%1” is larger than %2 bytes.")
                               .arg(name)
                               .arg(kLernixMaximumArchiveFileSize));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failPackage(
            error, 6, QStringLiteral("The archive “%1” could not be read: %2").arg(name, file.errorString()));
    *bytes = file.read(kLernixMaximumArchiveFileSize + 1);
    // The file may have grown since its size was taken. The read asks for one byte more than the
    // limit, so a result above the limit shows that there was too much without reading the rest.
    if (bytes->size() > kLernixMaximumArchiveFileSize)
        return failPackage(error, 5,
                           QStringLiteral("The archive “%1” is larger than %2 bytes.")
                               .arg(name)
                               .arg(kLernixMaximumArchiveFileSize));
    return true;
}

// Writes the package folder in full before the destination is touched. For “Foo.lrnx” the work
// happens in a hidden “.Foo.lrnx.saving-” folder with a random ending, in the same parent, so that
// the final replacement need not cross file systems.
bool LernixWritePackageFolder(const QString &destination, const LernixPackageContents &contents,
                              GMError *error, const std::function<bool(qint64, qint64)> &progress)
{
    if (!isWritableDestination(destination, error))
        return false;
    const QFileInfo info(destination);
    QTemporaryDir folder(
        QDir(info.absolutePath()).filePath(u'.' + info.fileName() + QStringLiteral(".saving-XXXXXX")));
    if (!folder.isValid())
        return failPackage(error, 1,
                           QStringLiteral("No package could be made beside “%1”: %2")
                               .arg(destination, folder.errorString()));
    // Three archives plus the media files: with two media files progress sees 1 of 5 up to 5 of 5.
    const qint64 total = 3 + contents.media.size();
    qint64 done = 0;
    // Runs after a file is written. A false answer after the last file still stops the export,
    // because the replacement has not happened yet.
    auto step = [&]() {
        if (progress && !progress(++done, total))
            return failPackage(error, 7, QStringLiteral("The package was not written: stopped."));
        return true;
    };
    const QDir package(folder.path());
    for (const auto &[name, bytes] : {std::pair{kLernixDataFileName, &contents.data},
                                      std::pair{kLernixSettingsFileName, &contents.settings},
                                      std::pair{kLernixPublicSettingsFileName, &contents.publicSettings}}) {
        if (!writeFile(package.filePath(name), *bytes, error) || !step())
            return false;
    }
    // The folder is made even when there are no media, so the package has the same layout either
    // way.
    if (!package.mkdir(kLernixMediaFolderName))
        return failPackage(error, 2,
                           QStringLiteral("The folder “Media” could not be made in “%1”.").arg(destination));
    const QDir media(package.filePath(kLernixMediaFolderName));
    for (const LernixMediaFile &file : contents.media) {
        // The name is joined to a path below; one with a separator could put the file outside
        // “Media”.
        if (!GMFile::isPlainFileName(file.name))
            return failPackage(error, 8, QStringLiteral("“%1” is no plain media file name.").arg(file.name));
        if (!writeFile(media.filePath(file.name), file.bytes, error) || !step())
            return false;
    }
    // Must come before the replacement, since it looks at the permissions of the package still
    // standing at the destination.
    QFile::setPermissions(folder.path(), packagePermissions(destination));
    if (!GMReplaceItemAtPath(destination, folder.path(), error))
        return false;
    // Automatic removal stays on until the replacement has succeeded, so the earlier returns
    // delete the half-built folder.
    folder.setAutoRemove(false);
    return true;
}

// The zip counterpart of LernixWritePackageFolder(), with the same order of steps: temporary file
// beside the destination, archives, media, then replacement. Entries lie under topFolderName, for
// example “Foo.lrnx/Media/” and the file name.
bool LernixWritePackageZip(const QString &destination, const QString &topFolderName,
                           const LernixPackageContents &contents, GMError *error,
                           const std::function<bool(qint64, qint64)> &progress)
{
    if (!isWritableDestination(destination, error))
        return false;
    const QFileInfo info(destination);
    QTemporaryFile file(
        QDir(info.absolutePath()).filePath(u'.' + info.fileName() + QStringLiteral(".saving-XXXXXX")));
    if (!file.open())
        return failPackage(
            error, 1,
            QStringLiteral("No archive could be made beside “%1”: %2").arg(destination, file.errorString()));
    // Opening was needed to create the file and fix its unique name. It is closed so that the zip
    // writer can open it by path; the QTemporaryFile still owns it and removes it on an early
    // return.
    file.close();
    const qint64 total = 3 + contents.media.size();
    qint64 done = 0;
    auto step = [&]() {
        if (progress && !progress(++done, total))
            return failPackage(error, 7, QStringLiteral("The archive was not written: stopped."));
        return true;
    };
    // Declared after the temporary file and so destroyed before it: on an early return the writer
    // is gone by the time the file is removed.
    GMZipArchiveWriter zip;
    if (!zip.open(file.fileName(), error))
        return false;
    // Without a top folder the package's files lie at the archive's top.
    const QString top = topFolderName.isEmpty() ? QString() : topFolderName + u'/';
    for (const auto &[name, bytes] : {std::pair{kLernixDataFileName, &contents.data},
                                      std::pair{kLernixSettingsFileName, &contents.settings},
                                      std::pair{kLernixPublicSettingsFileName, &contents.publicSettings}}) {
        if (!zip.addEntry(top + name, *bytes, error) || !step())
            return false;
    }
    for (const LernixMediaFile &medium : contents.media) {
        // The name becomes part of an entry path, so a separator in it could lead out of the media
        // folder when the archive is unpacked.
        if (!GMFile::isPlainFileName(medium.name))
            return failPackage(error, 8,
                               QStringLiteral("“%1” is no plain media file name.").arg(medium.name));
        if (!zip.addEntry(top + kLernixMediaFolderName + u'/' + medium.name, medium.bytes, error) || !step())
            return false;
    }
    // The archive has to be closed before it is moved. Closing can fail as well, and the
    // destination is still untouched then.
    if (!zip.close(error))
        return false;
    // A QTemporaryFile is created for its owner alone; this lets others read the result. Unlike
    // the folder form, the mode of an existing destination is not carried over.
    QFile::setPermissions(file.fileName(),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    if (!GMReplaceItemAtPath(destination, file.fileName(), error))
        return false;
    file.setAutoRemove(false);
    return true;
}

// Makes a title usable as one path component: “A/B\C” becomes “A-B-C”. The extension is left to
// the caller.
QString LernixPackageFileName(const QString &title)
{
    QString name = title;
    name.replace(u'/', u'-').replace(u'\\', u'-').remove(QChar(0));
    name = name.trimmed();
    // Tested after trimming, so a title of spaces or “ .. ” also ends as “Unnamed”. The names “.”
    // and “..” would otherwise mean a folder that already exists.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("Unnamed");
    return name;
}
