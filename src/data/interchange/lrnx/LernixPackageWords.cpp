/*
 * Collects the word pairs, language names and language dictionaries of a package folder as plain
 * values. The folder's shape is checked first, then the public settings are decoded directly, and
 * last the folder is opened as a store whose cache nodes give the words and the document's
 * languages. A step that fails ends the read with nothing, so a caller gets no partly filled
 * result.
 */
#include "interchange/lrnx/LernixPackageWords.h"

#include "archive/GMKeyedUnarchiver.h"
#include "interchange/lrnx/LernixAtomicStore.h"
#include "interchange/lrnx/LernixPackage.h"
#include "interchange/lrnx/LernixRecords.h"
#include "model/GMDataModel.h"
#include "store/GMAtomicStoreCacheNode.h"
#include "store/GMPersistentStoreCoordinator.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace {

bool isPlainPackageFile(const QString &path)
{
    // isFile() follows a link and answers for its target, so links have to be ruled out
    // separately.
    const QFileInfo info(path);
    return info.isFile() && !info.isSymLink();
}

// "Languages" of the public settings, decoded with the classes the settings archives hold.
std::optional<QVariantList> publicLanguageDictionaries(const QString &package, GMError *error)
{
    QByteArray bytes;
    if (!LernixReadPackageFile(package, kLernixPublicSettingsFileName, &bytes, error))
        return std::nullopt;
    GMKeyedUnarchiver coder(bytes);
    coder.setClass(QStringLiteral("LernixPreset"), &LernixPreset::decode);
    coder.setClass(QStringLiteral("LernixHistory"), &LernixHistory::decode);
    const QVariant root = coder.decodeObject(QStringLiteral("root"));
    coder.finishDecoding();
    // Failure is asked of the coder: an invalid root would otherwise turn into an empty list below
    // and pass for a package without languages.
    if (coder.hasFailed()) {
        GMError::set(error, coder.error());
        return std::nullopt;
    }
    QVariantList dictionaries;
    // A root without "Languages" gives an empty list, which is no error; members that are not
    // dictionaries are dropped.
    for (const QVariant &language : root.toMap().value(QStringLiteral("Languages")).toList()) {
        if (language.metaType() == QMetaType::fromType<QVariantMap>())
            dictionaries.append(language);
    }
    return dictionaries;
}

} // namespace

std::optional<LernixPackageWords> LernixReadPackageWords(const QString &path, GMError *error,
                                                         const GMCancellationFlag &cancel)
{
    const QFileInfo package(path);
    const QDir folder(path);
    if (!package.isDir() || package.isSymLink() ||
        !isPlainPackageFile(folder.filePath(kLernixDataFileName)) ||
        !isPlainPackageFile(folder.filePath(kLernixPublicSettingsFileName))) {
        GMError::set(error, LernixAtomicStoreDomain, 1,
                     QStringLiteral("“%1” is no vocabulary package.").arg(package.fileName()));
        return std::nullopt;
    }
    std::optional<QVariantList> languages = publicLanguageDictionaries(path, error);
    if (!languages)
        return std::nullopt;

    // The store type has to be known before the coordinator is asked to open a store of it.
    LernixAtomicStore::registerStore();
    GMPersistentStoreCoordinator coordinator(GMDataModel::sharedModel());
    QVariantMap options;
    cancel.addToOptions(&options);
    auto *store = dynamic_cast<LernixAtomicStore *>(coordinator.addPersistentStore(
        LernixAtomicStore::storeType(), {}, QUrl::fromLocalFile(package.absoluteFilePath()), options, error));
    if (!store)
        return std::nullopt;

    LernixPackageWords result;
    result.languages = std::move(*languages);
    // The coordinator and its store last for this call, so the result takes texts from the nodes
    // and no node pointers. The languages come from the first "Document" node that has a source
    // language.
    for (GMAtomicStoreCacheNode *node : store->cacheNodes()) {
        if (node->entityName() == QLatin1String("Word")) {
            result.words.append({node->valueForKey(QStringLiteral("sourceWord")).toString(),
                                 node->valueForKey(QStringLiteral("targetWord")).toString()});
        } else if (node->entityName() == QLatin1String("Document") && result.sourceLanguage.isNull()) {
            result.sourceLanguage = node->valueForKey(QStringLiteral("sourceLanguage")).toString();
            result.targetLanguage = node->valueForKey(QStringLiteral("targetLanguage")).toString();
        }
    }
    return result;
}
