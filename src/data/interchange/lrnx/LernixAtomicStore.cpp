/*
 * Reads a package document, a folder or its zipped form, into cache nodes and writes the nodes
 * back in the form they came from. Loading unpacks a zip into a temporary folder, decodes "Data"
 * into nodes, then hangs languages, settings, presets, histories and submission info on the
 * document node, and hands the nodes to the store last. m_unpacked and m_zipTopFolder record the
 * zipped form and steer both later reading and saving. Inside loadNodes a damaged archive travels
 * as a LoadProblem, while the preset and history setters leave their message in m_loadProblem for
 * loadNodes to throw.
 */
#include "interchange/lrnx/LernixAtomicStore.h"

#include "archive/GMKeyedArchiver.h"
#include "foundation/color/ColorExtensions.h"
#include "foundation/color/TypedStreamColorDecoder.h"
#include "foundation/log/GMLog.h"
#include "foundation/values/GlobalFunctions.h"
#include "interchange/GMZipArchive.h"
#include "interchange/InterchangePaths.h"
#include "interchange/csv/StringEncodings.h"
#include "interchange/lrnx/LernixPackage.h"
#include "interchange/lrnx/LernixRecords.h"
#include "interchange/lrnx/NSStoreKeyedUnarchiver.h"
#include "model/GMSetting.h"
#include "model/media/GMFile.h"
#include "model/preset/GMPreset.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

const QString GlossmereDataDomain = QStringLiteral("GlossmereDataDomain");

namespace {

const QString kDocument = QStringLiteral("Document");

// The settings archives hold presets and histories besides the standard value classes.
void acceptSettingsRecords(GMKeyedUnarchiver &coder)
{
    // The classes must be registered before the root is decoded, as the presets and histories lie
    // inside it.
    coder.setClass(QStringLiteral("LernixPreset"), &LernixPreset::decode);
    coder.setClass(QStringLiteral("LernixHistory"), &LernixHistory::decode);
}

// A settings archive's root dictionary; none for empty bytes.
std::optional<QVariantMap> unarchiveSettings(const QByteArray &bytes, QString *problem)
{
    // Empty bytes are no failure: the result is none and problem stays untouched. Callers that
    // must tell this from damage look at problem, not at the result.
    if (bytes.isEmpty())
        return std::nullopt;
    GMKeyedUnarchiver coder(bytes);
    acceptSettingsRecords(coder);
    const QVariant root = coder.decodeObject(QStringLiteral("root"));
    coder.finishDecoding();
    if (coder.hasFailed()) {
        if (problem)
            *problem = coder.error().localizedDescription();
        return std::nullopt;
    }
    // An archive without a root passes this test and gives an empty dictionary; only a root of
    // another kind is refused.
    if (root.isValid() && root.metaType() != QMetaType::fromType<QVariantMap>()) {
        if (problem)
            *problem = QStringLiteral("the settings archive holds no dictionary");
        return std::nullopt;
    }
    return root.toMap();
}

std::optional<QVariantMap> submissionInfoIn(const std::optional<QVariantMap> &settings)
{
    // A missing archive, a missing entry and an entry that is no dictionary all give none, so
    // callers can fall back to another archive with one test.
    if (!settings)
        return std::nullopt;
    const QVariant info = settings->value(QStringLiteral("SubmissionInfo"));
    if (info.metaType() != QMetaType::fromType<QVariantMap>())
        return std::nullopt;
    return info.toMap();
}

GMError readError(const QString &path)
{
    // A path that exists is reported as a permission problem, so this is to be called only once
    // reading has been ruled out.
    const QFileInfo info(path);
    if (!info.exists())
        return GMError(GMCocoaErrorDomain, GMFileReadNoSuchFileError,
                       QStringLiteral("The file “%1” couldn’t be opened because there is no such file.")
                           .arg(info.fileName()));
    return GMError(
        GMCocoaErrorDomain, GMFileReadNoPermissionError,
        QStringLiteral("The file “%1” couldn’t be opened because you don’t have permission to view it.")
            .arg(info.fileName()));
}

GMAtomicStoreCacheNode *asNode(const QVariant &value)
{
    // The kind is compared first, so a value that holds anything else comes back as null and
    // callers need to test only the pointer.
    return value.metaType() == QMetaType::fromType<GMAtomicStoreCacheNode *>()
               ? value.value<GMAtomicStoreCacheNode *>()
               : nullptr;
}

// Thrown inside loading for what the platform raised as an exception: a damaged archive,
// an unknown class, a value of an unexpected kind.
struct LoadProblem
{
    // Shown to the user as the failure reason and written to the log, so it should read as a
    // sentence.
    QString reason;
};

} // namespace

// An unreadable document does not stop construction: the error is kept in m_initError and load
// reports it. That lets a store be made for a document that is yet to be written, after which
// writeCacheNodes clears the error.
LernixAtomicStore::LernixAtomicStore(GMPersistentStoreCoordinator *coordinator, const QUrl &url,
                                     const QVariantMap &options)
    : GMAtomicStore(coordinator, url, options), m_cancel(GMCancellationFlag::fromOptions(options))
{
    const QString path = url.isLocalFile() ? url.toLocalFile() : QString();
    const QFileInfo info(path);
    if (!path.isEmpty() && info.exists() && info.isReadable())
        m_hasDocument = true;
    else
        m_initError = readError(path);
    loadMetadata();
}

const QStringList &LernixAtomicStore::parameterKeys()
{
    // The older format has a list of its own because its readers know only the keys it had
    // then: the preset's list without the keys added since, in the preset's order.
    static const QStringList keys = [] {
        static const QStringList newerKeys = {
            QStringLiteral("presetName"),
            QStringLiteral("testLearningCards"),
            QStringLiteral("useSpeechSynthesizerTarget"),
            QStringLiteral("voiceIdentifierTarget"),
            QStringLiteral("trainingType"),
            QStringLiteral("multChoiceVerifyWithFirstTap"),
        };
        QStringList older;
        // Built once, on first use. A key added to the preset's list shows up here too unless it
        // is also put among the newer keys above.
        for (const QString &key : GMPreset::parameterKeys()) {
            if (!newerKeys.contains(key))
                older.append(key);
        }
        return older;
    }();
    return keys;
}

// Relies on m_mediaURL, which loadNodes sets and leaves empty when "Media" is a link. An empty URL
// means that there is no usable folder or that the name was refused.
QUrl LernixAtomicStore::mediaFileURLForFile(const QString &fileName) const
{
    if (m_mediaURL.isEmpty() || !GMFile::isPlainFileName(fileName))
        return {};
    const QString folder = m_mediaURL.toLocalFile();
    // When the folder is not there yet, the plain name is simply joined to it, so the caller still
    // learns where the file would be. An existing folder goes through safeJoin, whose empty result
    // becomes an empty URL.
    if (!QFileInfo(folder).isDir())
        return QUrl::fromLocalFile(QDir(folder).filePath(fileName));
    const QString path = safeJoin(folder, fileName);
    return path.isEmpty() ? QUrl() : QUrl::fromLocalFile(path);
}

// Runs in a fixed order: the check made at construction, unpacking, decoding, handing over the
// nodes. Cancellation is asked between the steps, and the caller gets the cancel error rather than
// one about the document.
bool LernixAtomicStore::load(GMError *error)
{
    if (!m_hasDocument) {
        if (m_initError.isValid())
            GMError::set(error, m_initError);
        return false;
    }
    if (m_cancel.isCancelled())
        return cancelled(error);
    // Whatever is not a folder is taken to be a zip. Unpacking has to come before loadNodes, which
    // asks packageFolder where to read.
    if (!QFileInfo(URL().toLocalFile()).isDir() && !unpackZipForm(error))
        return false;
    QList<GMAtomicStoreCacheNode *> nodes;
    try {
        if (!loadNodes(&nodes, error))
            return false;
    } catch (const LoadProblem &problem) {
        // A cancelled decoding ends as a damaged one does; the archive is not damaged.
        if (m_cancel.isCancelled())
            return cancelled(error);
        GMDataLogError(QStringLiteral("!! exception: %1").arg(problem.reason));
        GMError::set(
            error, GlossmereDataDomain, 401,
            QStringLiteral("The document “%1” could not be read.").arg(URL().fileName()),
            {{GMError::FailureReasonKey, problem.reason}, {QStringLiteral("Exception"), problem.reason}});
        return false;
    }
    // Asked once more because decoding may have finished just as the user cancelled; the nodes are
    // handed over only after this last test.
    if (m_cancel.isCancelled())
        return cancelled(error);
    addCacheNodes(nodes);
    return true;
}

// Returns false in every case, so that a caller can log, set the error and leave in one statement.
bool LernixAtomicStore::cancelled(GMError *error) const
{
    GMLog::plain(QStringLiteral("[info] reading “%1” stopped: cancelled").arg(URL().fileName()));
    GMError::set(error, GMUserCancelledError());
    return false;
}

QString LernixAtomicStore::packageFolder() const
{
    // For a zip this is the folder inside the temporary one: with the top folder "Animals.lrnx" it
    // is that folder below the unpacked path, and with an empty top folder it is the unpacked path
    // itself.
    if (!m_unpacked)
        return URL().toLocalFile();
    return m_zipTopFolder.isEmpty() ? m_unpacked->path() : QDir(m_unpacked->path()).filePath(m_zipTopFolder);
}

// Unpacks into a local temporary folder and moves it into the members only at the end. Any earlier
// return removes the folder with its files and leaves the store as it was.
bool LernixAtomicStore::unpackZipForm(GMError *error)
{
    const QString path = URL().toLocalFile();
    const QString fileName = QFileInfo(path).fileName();
    const auto fail = [&](const QString &reason) {
        GMError::set(error, GlossmereDataDomain, 401,
                     QStringLiteral("The document “%1” could not be read.").arg(fileName),
                     {{GMError::FailureReasonKey, reason}});
        return false;
    };
    GMError zipError;
    const std::optional<QList<GMZipEntry>> entries = GMReadZipArchive(path, &zipError, {}, m_cancel);
    if (!entries && GMIsUserCancelledError(zipError))
        return cancelled(error);
    if (!entries)
        return fail(zipError.description());
    // The package's folder is the one that holds "Data": the archive's top, or one folder in it.
    std::optional<QString> top;
    for (const GMZipEntry &entry : *entries) {
        // "Data" has one part and gives an empty folder, "Animals.lrnx/Data" has two and gives
        // "Animals.lrnx", and "a/b/Data" has three and is passed over.
        const QStringList parts = entry.name.split(u'/');
        if (parts.last() != kLernixDataFileName || parts.size() > 2)
            continue;
        const QString folder = parts.size() == 2 ? parts.first() : QString();
        // A folder named as a package wins over any other.
        if (!top || folder.endsWith(QStringLiteral(".lrnx"), Qt::CaseInsensitive))
            top = folder;
    }
    if (!top)
        return fail(QStringLiteral("The zip archive holds no Glossmere package."));
    auto unpacked =
        std::make_unique<QTemporaryDir>(QDir(GMTemporaryDirectory()).filePath(QStringLiteral("lrnx-XXXXXX")));
    if (!unpacked->isValid())
        return fail(unpacked->errorString());
    // The slash belongs to the prefix: without it, "Animals" would also match entries of a folder
    // "Animals 2".
    const QString prefix = top->isEmpty() ? QString() : *top + u'/';
    const QString root = top->isEmpty() ? unpacked->path() : QDir(unpacked->path()).filePath(*top);
    // Made before any file is written, since opening a file does not create its folder. It creates
    // the package folder on the way, and an archive without media still gets an empty "Media".
    if (!QDir().mkpath(QDir(root).filePath(kLernixMediaFolderName)))
        return fail(QStringLiteral("No folder could be made to read the archive in."));
    // Only the package's own files: its three archives and the plain files of "Media".
    for (const GMZipEntry &entry : *entries) {
        // The unpacked files go with the temporary folder.
        if (m_cancel.isCancelled())
            return cancelled(error);
        if (!entry.name.startsWith(prefix))
            continue;
        // From here on names are relative to the package, so the same tests serve both a package
        // at the archive's top and one in a folder.
        const QString name = entry.name.mid(prefix.size());
        const bool archive = name == kLernixDataFileName || name == kLernixSettingsFileName ||
                             name == kLernixPublicSettingsFileName;
        const bool medium = name.startsWith(kLernixMediaFolderName + u'/') &&
                            GMFile::isPlainFileName(name.mid(kLernixMediaFolderName.size() + 1));
        // Accepted names still go through safeJoin. An entry that is not wanted or gets no path is
        // passed over without failing the document.
        const QString target = archive || medium ? safeJoin(root, name) : QString();
        if (target.isEmpty())
            continue;
        QFile file(target);
        // A short write, for instance on a full disk, counts as a failure, so that no cut-off
        // archive is decoded later.
        if (!file.open(QIODevice::WriteOnly) || file.write(entry.bytes) != entry.bytes.size())
            return fail(file.errorString());
    }
    // Set together and only on success: packageFolder, the default title and the saving form all
    // depend on the two agreeing.
    m_unpacked = std::move(unpacked);
    m_zipTopFolder = *top;
    return true;
}

// The order matters. "Data" comes first because all else is attached to its document node, and the
// parameters come before the preferences because they make the settings node the preferences need.
// Problems are thrown for load to turn into an error.
bool LernixAtomicStore::loadNodes(QList<GMAtomicStoreCacheNode *> *nodes, GMError *)
{
    const QString package = packageFolder();
    // Media are read only from a real folder of the package: through a link named "Media"
    // plain names would reach any folder.
    const QFileInfo media(QDir(package).filePath(kLernixMediaFolderName));
    m_mediaURL = media.isSymLink() ? QUrl() : QUrl::fromLocalFile(media.filePath());
    QByteArray data, settingsBytes, publicBytes;
    GMError fileError;
    if (!LernixReadPackageFile(package, kLernixDataFileName, &data, &fileError) ||
        !LernixReadPackageFile(package, kLernixSettingsFileName, &settingsBytes, &fileError) ||
        !LernixReadPackageFile(package, kLernixPublicSettingsFileName, &publicBytes, &fileError))
        throw LoadProblem{fileError.localizedDescription()};
    // Only "Data" is required to have content; empty settings archives simply yield no settings.
    if (data.isEmpty())
        throw LoadProblem{QStringLiteral("The package holds no “Data” archive.")};

    GMError decodeError;
    QList<GMAtomicStoreCacheNode *> items;
    // The unarchiver collects every node it reports in items, while its result is the root alone,
    // which must be the document.
    GMAtomicStoreCacheNode *document =
        asNode(NSStoreKeyedUnarchiver::unarchiveObject(data, this, &items, &decodeError, m_cancel));
    // Tested before the root, so that a decoding failure is reported with its own reason and not
    // as a missing document.
    if (decodeError.isValid())
        throw LoadProblem{QStringLiteral("“Data”: %1").arg(decodeError.localizedDescription())};
    if (!document || document->entityName() != kDocument)
        throw LoadProblem{QStringLiteral("“Data” holds no document.")};
    *nodes = items;

    QString problem;
    const std::optional<QVariantMap> settings = unarchiveSettings(settingsBytes, &problem);
    // The message decides, not the missing dictionary: an empty "Settings" archive gives none
    // without a message and is read as an empty dictionary.
    if (!problem.isEmpty())
        throw LoadProblem{QStringLiteral("“Settings”: %1").arg(problem)};
    const QVariantMap values = settings.value_or(QVariantMap());

    nodes->append(setUsedLanguageSettings(values.value(QStringLiteral("UsedLanguageSettings")), document));
    const QVariant parameters = values.value(QStringLiteral("Parameters"));
    // An absent entry is fine and leaves the defaults, whereas an entry of the wrong kind means
    // damage and stops the load. The same rule holds for presets and preferences below.
    if (parameters.isValid() && parameters.metaType() != QMetaType::fromType<QVariantMap>())
        throw LoadProblem{QStringLiteral("“Parameters” holds no dictionary.")};
    nodes->append(setParameters(parameters.toMap(), document));
    const QVariant presets = values.value(QStringLiteral("PresetSettings"));
    if (presets.isValid() && presets.metaType() != QMetaType::fromType<QVariantMap>())
        throw LoadProblem{QStringLiteral("“PresetSettings” holds no dictionary.")};
    // Cleared here because the preset and history setters report through this member and have no
    // result. It is looked at after both, so if both fail the message about the histories is the
    // one thrown.
    m_loadProblem.clear();
    setPresetSettings(presets.toMap(), document, nodes);
    const QVariant preferences = values.value(QStringLiteral("Preferences"));
    if (preferences.isValid() && preferences.metaType() != QMetaType::fromType<QVariantMap>())
        throw LoadProblem{QStringLiteral("“Preferences” holds no dictionary.")};
    // The list returned also holds the settings made from the parameters, which are in nodes
    // already; without the test they would be added twice.
    for (GMAtomicStoreCacheNode *node : setGlobalPreferences(preferences.toMap(), document)) {
        if (!nodes->contains(node))
            nodes->append(node);
    }
    setHistories(values.value(QStringLiteral("Histories")), document, nodes);
    if (!m_loadProblem.isEmpty())
        throw LoadProblem{m_loadProblem};

    const std::optional<QVariantMap> publicSettings = unarchiveSettings(publicBytes, &problem);
    if (!problem.isEmpty())
        throw LoadProblem{QStringLiteral("“PublicSettings”: %1").arg(problem)};
    std::optional<QVariantMap> info = submissionInfoIn(publicSettings);
    // Public info without a title is set aside as a whole, author and comments included, in favour
    // of the info in "Settings". If that has none either, setSubmissionInfo falls back to its
    // defaults.
    if (!info || !info->contains(QStringLiteral("Title")))
        info = submissionInfoIn(settings);
    setSubmissionInfo(info, document);
    return true;
}

QList<GMAtomicStoreCacheNode *> LernixAtomicStore::setUsedLanguageSettings(const QVariant &settings,
                                                                           GMAtomicStoreCacheNode *)
{
    // Expects exactly two dictionaries. Anything else gives no languages and, unlike a malformed
    // "Parameters", does not fail the load.
    const QVariantList list = settings.toList();
    if (settings.metaType() != QMetaType::fromType<QVariantList>() || list.size() != 2 ||
        list.at(0).metaType() != QMetaType::fromType<QVariantMap>() ||
        list.at(1).metaType() != QMetaType::fromType<QVariantMap>())
        return {};
    QList<GMAtomicStoreCacheNode *> languages;
    for (const QVariant &dictionary : list) {
        if (GMAtomicStoreCacheNode *node = languageNodeFromDictionary(dictionary.toMap()))
            languages.append(node);
    }
    return languages;
}

GMAtomicStoreCacheNode *LernixAtomicStore::languageNodeFromDictionary(const QVariantMap &dictionary)
{
    const QVariant name = dictionary.value(QStringLiteral("Name"));
    GMAtomicStoreCacheNode *node = nullptr;
    // A registered language of the same name is updated in place; a new node is made only when
    // there is none.
    for (GMAtomicStoreCacheNode *candidate : cacheNodes()) {
        if (candidate->entityName() == QLatin1String("Language") &&
            candidate->valueForKey(QStringLiteral("name")) == name) {
            node = candidate;
            break;
        }
    }
    if (!node)
        node = generateItemForEntityName(QStringLiteral("Language"));
    if (!node)
        return nullptr;
    // Every known attribute is written. A key the dictionary lacks gives an invalid value, which
    // replaces what a reused node held before.
    for (const auto &[key, attribute] : LernixLanguageKeys())
        node->setValue(dictionary.value(key), attribute);
    return node;
}

std::optional<QVariantMap> LernixAtomicStore::dictionaryForLanguage(const QString &name) const
{
    // The first language with the name wins. None tells writeCacheNodes to leave the language out
    // of the archive.
    for (GMAtomicStoreCacheNode *node : cacheNodes()) {
        if (node->entityName() == QLatin1String("Language") &&
            node->valueForKey(QStringLiteral("name")).toString() == name)
            return LernixLanguageDictionary(LernixObject(node));
    }
    return std::nullopt;
}

GMAtomicStoreCacheNode *LernixAtomicStore::settingNodeNamed(const QString &name) const
{
    for (GMAtomicStoreCacheNode *node : cacheNodes()) {
        if (node->entityName() == QLatin1String("Setting") &&
            node->valueForKey(QStringLiteral("name")) == name)
            return node;
    }
    return nullptr;
}

// Writes each entry into a setting node. valueNodes goes in as the settings already known and
// comes out with the new ones added, and the whole of it becomes the settings node's "values". The
// result holds just the nodes written by this call, reused ones included.
QList<GMAtomicStoreCacheNode *>
LernixAtomicStore::storeSettingValues(const QVariantMap &values, GMAtomicStoreCacheNode *settings,
                                      QList<GMAtomicStoreCacheNode *> *valueNodes)
{
    QList<GMAtomicStoreCacheNode *> made;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const QVariant value = cleanupPreset(it.value(), it.key());
        // A key in both "Parameters" and "Preferences" is one setting, not two rows whose
        // reads would depend on their order.
        GMAtomicStoreCacheNode *setting = nullptr;
        // The list is searched before the store's registered nodes. If "Parameters" gives a key
        // the value 1 and "Preferences" gives it 2, the second call finds the first call's node
        // here and one setting with the value 2 remains.
        for (GMAtomicStoreCacheNode *known : std::as_const(*valueNodes)) {
            if (known->valueForKey(QStringLiteral("name")).toString() == it.key())
                setting = known;
        }
        if (!setting)
            setting = settingNodeNamed(it.key());
        if (!setting)
            setting = generateItemForEntityName(QStringLiteral("Setting"));
        if (!setting)
            continue;
        setting->setValue(it.key(), QStringLiteral("name"));
        // The value is kept as text with its type name beside it; the two must be written from the
        // same cleaned value, or the text would be read as the wrong kind.
        setting->setValue(GMSetting::stringForValue(value), QStringLiteral("persistedValue"));
        setting->setValue(GMSetting::typeNameForValue(value), QStringLiteral("type"));
        setting->setValue(QVariant::fromValue(settings), QStringLiteral("settings"));
        made.append(setting);
        if (!valueNodes->contains(setting))
            valueNodes->append(setting);
    }
    // Set after the loop from the full list, so this replaces the relation: a caller that wants to
    // keep existing settings has to pass them in.
    settings->setValue(QVariant::fromValue(*valueNodes), QStringLiteral("values"));
    return made;
}

QList<GMAtomicStoreCacheNode *> LernixAtomicStore::setParameters(const QVariantMap &parameters,
                                                                 GMAtomicStoreCacheNode *data)
{
    QList<GMAtomicStoreCacheNode *> made;
    // Made even without parameters: the preferences go into the same node, and the store's
    // own saving never writes "Parameters".
    GMAtomicStoreCacheNode *settings = data->nodeForKey(QStringLiteral("settings"));
    // A settings node already linked to the document is reused and left out of the result. A new
    // one is linked in both directions, which is how setGlobalPreferences finds it.
    if (!settings) {
        settings = generateItemForEntityName(QStringLiteral("Settings"));
        if (!settings)
            return made;
        made.append(settings);
        data->setValue(QVariant::fromValue(settings), QStringLiteral("settings"));
        settings->setValue(QVariant::fromValue(data), QStringLiteral("document"));
    }
    // Starts empty, so "values" afterwards holds the parameters alone. This has to run before the
    // preferences are merged in, or it would drop them from the relation.
    QList<GMAtomicStoreCacheNode *> values;
    made.append(storeSettingValues(parameters, settings, &values));
    return made;
}

QList<GMAtomicStoreCacheNode *> LernixAtomicStore::setGlobalPreferences(const QVariantMap &preferences,
                                                                        GMAtomicStoreCacheNode *data)
{
    GMAtomicStoreCacheNode *settings = data->nodeForKey(QStringLiteral("settings"));
    // Without a settings node there is nothing to merge into; setParameters must have run first.
    if (!settings)
        return {};
    // Begins with the settings already there, so that the preferences are added to the parameters
    // and do not replace them. The full list is returned, not only the preferences.
    QList<GMAtomicStoreCacheNode *> values = settings->nodesForKey(QStringLiteral("values"));
    storeSettingValues(preferences, settings, &values);
    return values;
}

// Makes one node for each archived preset, in list order, and links them with the document. A
// malformed list is reported through m_loadProblem, and the nodes added up to then do not matter
// because loadNodes throws.
void LernixAtomicStore::setPresetSettings(const QVariantMap &presetSettings, GMAtomicStoreCacheNode *data,
                                          QList<GMAtomicStoreCacheNode *> *cacheNodes)
{
    const QVariant list = presetSettings.value(QStringLiteral("Presets"));
    if (list.isValid() && list.metaType() != QMetaType::fromType<QVariantList>()) {
        m_loadProblem = QStringLiteral("“Presets” holds no list.");
        return;
    }
    // Read as a 32-bit signed integer, the not-found index is -1 and selects none.
    const auto index = qint32(presetSettings.value(QStringLiteral("IndexOfCurrentPresets")).toLongLong());
    QList<GMAtomicStoreCacheNode *> presets;
    GMAtomicStoreCacheNode *selected = nullptr;
    const QVariantList records = list.toList();
    for (qsizetype i = 0; i < records.size(); ++i) {
        if (records.at(i).metaType() != QMetaType::fromType<LernixPresetRecordValues>()) {
            m_loadProblem = QStringLiteral("“Presets” holds a value that is no preset.");
            return;
        }
        GMAtomicStoreCacheNode *node = LernixPreset::cacheNodeRepresentationInAtomicStore(
            records.at(i).value<LernixPresetRecordValues>(), this);
        if (!node)
            continue;
        // Numbered by the place in the archive, not by the nodes made. If the second of three
        // records gives no node, the others keep the numbers 0 and 2.
        node->setValue(qint32(i), QStringLiteral("number"));
        node->setValue(QVariant::fromValue(data), QStringLiteral("document"));
        presets.append(node);
        cacheNodes->append(node);
        // Compared with the archive's place for the same reason: a skipped record does not shift
        // the selection. A missing index reads as 0 and selects the first preset.
        if (i == index)
            selected = node;
    }
    data->setValue(QVariant::fromValue(presets), QStringLiteral("presets"));
    // With no match the attribute is set to an invalid value, which clears any earlier selection.
    data->setValue(selected ? QVariant::fromValue(selected) : QVariant(), QStringLiteral("selectedPreset"));
}

void LernixAtomicStore::setHistories(const QVariant &histories, GMAtomicStoreCacheNode *data,
                                     QList<GMAtomicStoreCacheNode *> *cacheNodes)
{
    // Absent histories are fine and give an empty list; a value of another kind is reported
    // through m_loadProblem, as for the presets.
    if (histories.isValid() && histories.metaType() != QMetaType::fromType<QVariantList>()) {
        m_loadProblem = QStringLiteral("“Histories” holds no list.");
        return;
    }
    QList<GMAtomicStoreCacheNode *> nodes;
    for (const QVariant &record : histories.toList()) {
        if (record.metaType() != QMetaType::fromType<LernixHistoryValues>()) {
            m_loadProblem = QStringLiteral("“Histories” holds a value that is no history.");
            return;
        }
        GMAtomicStoreCacheNode *node =
            LernixHistory::cacheNodeRepresentationInAtomicStore(record.value<LernixHistoryValues>(), this);
        if (!node)
            continue;
        // The link to the document is set on each node here, and the document's own list once
        // after the loop.
        node->setValue(QVariant::fromValue(data), QStringLiteral("document"));
        nodes.append(node);
        cacheNodes->append(node);
    }
    data->setValue(QVariant::fromValue(nodes), QStringLiteral("histories"));
}

void LernixAtomicStore::setSubmissionInfo(const std::optional<QVariantMap> &info,
                                          GMAtomicStoreCacheNode *data)
{
    auto text = [](const QVariant &value) {
        // A value that is not text, or is missing, becomes an invalid value rather than being
        // converted.
        return value.metaType() == QMetaType::fromType<QString>() ? value : QVariant();
    };
    // Given info is taken as it is: a missing title stays unset, and the file name is used only
    // when there is no info at all.
    if (info) {
        data->setValue(text(info->value(QStringLiteral("Author"))), QStringLiteral("author"));
        data->setValue(text(info->value(QStringLiteral("Comments"))), QStringLiteral("comments"));
        data->setValue(text(info->value(QStringLiteral("Title"))), QStringLiteral("title"));
        return;
    }
    data->setValue(QString(QLatin1String("")), QStringLiteral("author"));
    data->setValue(QString(QLatin1String("")), QStringLiteral("comments"));
    // A zipped package is named by its folder inside the archive, not by the ".zip" around it.
    const QString name =
        QFileInfo(m_zipTopFolder.isEmpty() ? URL().toLocalFile() : m_zipTopFolder).completeBaseName();
    // "My.Words.lrnx" gives "My.Words", since only the last suffix goes. A name with nothing
    // before its suffix, such as ".lrnx", ends as "Unnamed".
    data->setValue(name.isEmpty() ? QStringLiteral("Unnamed") : name, QStringLiteral("title"));
}

QVariant LernixAtomicStore::cleanupPreset(const QVariant &value, const QString &key)
{
    // Only a list under "Labels" is rewritten; every other setting passes through unchanged.
    if (key != QLatin1String("Labels") || value.metaType() != QMetaType::fromType<QVariantList>())
        return value;
    QVariantList labels;
    for (const QVariant &label : value.toList()) {
        if (label.metaType() != QMetaType::fromType<QVariantMap>()) {
            // Kept in place, so that the labels keep their number and order.
            labels.append(label);
            continue;
        }
        QVariantMap copy = label.toMap();
        const QVariant color = copy.value(QStringLiteral("ColorData"));
        // Archived bytes are decoded and stored in the form proxyForJson gives. Bytes that yield
        // no valid color are removed, leaving the label without one.
        if (color.metaType() == QMetaType::fromType<QByteArray>()) {
            const GMColor decoded = GMColorFromTypedStreamData(color.toByteArray());
            if (decoded.isValid())
                copy.insert(QStringLiteral("ColorData"), proxyForJson(decoded));
            else
                copy.remove(QStringLiteral("ColorData"));
        } else if (color.metaType() != QMetaType::fromType<QVariantList>()) {
            // A list is left alone as a color already in its converted form; any other kind is
            // dropped, and a missing color is unaffected.
            copy.remove(QStringLiteral("ColorData"));
        }
        labels.append(copy);
    }
    return labels;
}

// Builds the complete contents in memory before anything is written, so a document that cannot be
// archived leaves the file on disk untouched. The three writing steps share one error, set by
// whichever of them fails.
bool LernixAtomicStore::writeCacheNodes(GMError *error)
{
    GMAtomicStoreCacheNode *document = nullptr;
    QList<LernixObject> words;
    for (GMAtomicStoreCacheNode *node : cacheNodes()) {
        if (!document && node->entityName() == kDocument)
            document = node;
        // The words are gathered in the same pass because the media files to write are found from
        // them, not from the document node.
        if (node->entityName() == QLatin1String("Word"))
            words.append(LernixObject(node));
    }
    if (!document) {
        GMError::set(error, LernixAtomicStoreDomain, -1, QStringLiteral("Did not find a data node"));
        return false;
    }
    LernixSettingsOptions options;
    options.withSubmissionLanguages = true;
    // Source first, then target. A language without a node is left out, so the list may hold fewer
    // than two.
    for (const QString &key : {QStringLiteral("sourceLanguage"), QStringLiteral("targetLanguage")}) {
        if (const auto dictionary = dictionaryForLanguage(document->valueForKey(key).toString()))
            options.languages.append(*dictionary);
    }
    LernixPackageContents contents;
    if (!LernixArchiveDocument(LernixObject(document), options, &contents, error))
        return false;
    contents.media = LernixMediaFiles(words);
    // The condition is true on failure. A store that was loaded from a zip is written as a zip
    // with the same top folder, any other as a folder.
    if (m_unpacked ? !LernixWritePackageZip(URL().toLocalFile(), m_zipTopFolder, contents, error)
                   : !LernixWritePackageFolder(URL().toLocalFile(), contents, error))
        return false;
    // The document now exists whatever the constructor found, so a later load must not report the
    // old error.
    m_hasDocument = true;
    m_initError = GMError();
    return true;
}

// Reads the submission info straight from a package folder without loading the document. It
// prefers the public settings, and when the info names no languages it takes them from "Data" and
// can store them, so that the next call finds them at once.
std::optional<QVariantMap> LernixAtomicStore::submissionInfoForFileAtURL(const QUrl &url, GMError *error,
                                                                         bool writeLanguagesBack)
{
    const QString package = url.isLocalFile() ? url.toLocalFile() : QString();
    const QFileInfo info(package);
    if (package.isEmpty() || !info.exists()) {
        GMError::set(error, readError(package));
        return std::nullopt;
    }
    // A zipped package gives none and sets no error; only a path that does not exist does.
    if (!info.isDir())
        return std::nullopt;
    QByteArray publicBytes, settingsBytes, data;
    // Results are not checked: bytes that could not be read stay empty, and unarchiveSettings
    // turns them into none. Problems in these archives are likewise passed over.
    LernixReadPackageFile(package, kLernixPublicSettingsFileName, &publicBytes);
    LernixReadPackageFile(package, kLernixSettingsFileName, &settingsBytes);
    const std::optional<QVariantMap> publicSettings = unarchiveSettings(publicBytes, nullptr);
    std::optional<QVariantMap> submission = submissionInfoIn(publicSettings);
    // Any public info is enough here, even without a title, unlike in loadNodes.
    if (!submission)
        submission = submissionInfoIn(unarchiveSettings(settingsBytes, nullptr));
    // The common case ends here, before the much larger "Data" is read.
    if (submission && submission->contains(QStringLiteral("Languages")))
        return submission;

    LernixReadPackageFile(package, kLernixDataFileName, &data);
    QString source, target;
    if (!data.isEmpty()) {
        // Only the language names: the outline is never decoded here.
        GMKeyedUnarchiver coder(data);
        // The handler runs when the root object is decoded and passes the names out through the
        // captured variables. Its result is empty because nobody uses the object itself.
        coder.setClass(QStringLiteral("LernixData"), [&source, &target](GMKeyedUnarchiver &c) {
            source = c.decodeString(QStringLiteral("SourceLanguage"));
            target = c.decodeString(QStringLiteral("TargetLanguage"));
            // The second pair of keys is tried when either name is missing, and both names are
            // then replaced, so they never come from different pairs.
            if (source.isNull() || target.isNull()) {
                source = c.decodeString(QStringLiteral("LernixSourceLanguage"));
                target = c.decodeString(QStringLiteral("LernixTargetLanguage"));
            }
            return QVariant();
        });
        coder.decodeObject(QStringLiteral("root"));
        coder.finishDecoding();
    }
    if (source.isNull() || target.isNull()) {
        GMDataLogError(QStringLiteral("Error loading metadata: %1").arg(QStringLiteral("(null)")));
        // The info found so far is still returned, without languages; it may be none.
        return submission;
    }
    // Languages alone make no submission info, so nothing is returned or written for them.
    if (!submission)
        return std::nullopt;
    // The order is source, then target.
    submission->insert(QStringLiteral("Languages"), QStringList{source, target});
    if (!writeLanguagesBack)
        return submission;
    // Starts from the public settings as read, so that their other entries survive the rewrite.
    // Info that came from "Settings" is copied into the public archive by this.
    QVariantMap updated = publicSettings.value_or(QVariantMap());
    updated.insert(QStringLiteral("SubmissionInfo"), *submission);
    const QByteArray bytes = GMKeyedArchiver::archivedData(updated);
    const QString publicPath = QDir(package).filePath(kLernixPublicSettingsFileName);
    if (QFileInfo(publicPath).isSymLink()) {
        GMDataLogWarn(QStringLiteral("not writing the languages through a link in %1").arg(package));
        // The caller gets the languages all the same; only storing them is given up.
        return submission;
    }
    // QSaveFile writes beside the target and puts the new file in place on commit, so a failure at
    // any step leaves the old archive whole. The failure is only logged, since the info to return
    // is already complete.
    QSaveFile file(publicPath);
    if (bytes.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() ||
        !file.commit())
        GMDataLogWarn(QStringLiteral("could not write the languages into %1").arg(package));
    return submission;
}
