#pragma once

#include "foundation/threads/GMCancellationFlag.h"
#include "store/GMAtomicStore.h"

#include <QSet>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>
#include <memory>
#include <optional>

// The store of an older ".lrnx" package folder (store type "LernixFileStore"): loading turns
// its "Data", "Settings" and "PublicSettings" archives and its "Media" folder into cache
// nodes; saving writes the whole package again beside the old one and puts it in its place.
// A package in zip form (as the export and the companion write it) is unpacked into a private
// folder of the store's own and read from there; saving writes the zip form again. Loading
// stops with GMUserCancelledError() once the flag in the store's options is set.
class LernixAtomicStore : public GMAtomicStore
{
public:
    LernixAtomicStore(GMPersistentStoreCoordinator *coordinator, const QUrl &url, const QVariantMap &options);

    static QString storeType() { return QStringLiteral("LernixFileStore"); }
    static void registerStore() { registerStoreClass<LernixAtomicStore>(); }
    QString storeTypeName() const override { return storeType(); }

    bool load(GMError *error) override;
    bool writeCacheNodes(GMError *error) override;
    // The media file of that name in the package's "Media" folder; nothing for a name that
    // would lead out of it.
    QUrl mediaFileURLForFile(const QString &fileName) const override;

    // The 31 parameter keys of the older format, in their order.
    static const QStringList &parameterKeys();

    // "Title", "Author", "Comments" and "Languages" of a package without opening it as a
    // store; nothing when neither settings archive holds submission information. Missing
    // language names are taken from "Data" and, unless only reading, written back into
    // "PublicSettings".
    static std::optional<QVariantMap> submissionInfoForFileAtURL(const QUrl &url, GMError *error = nullptr,
                                                                 bool writeLanguagesBack = true);

    // The language dictionary of the "Language" node of that name, if the store holds one.
    std::optional<QVariantMap> dictionaryForLanguage(const QString &name) const;
    GMAtomicStoreCacheNode *languageNodeFromDictionary(const QVariantMap &dictionary);

    // Loading steps, each on the document node; nodes made go into the load's set.
    QList<GMAtomicStoreCacheNode *> setUsedLanguageSettings(const QVariant &settings,
                                                            GMAtomicStoreCacheNode *data);
    QList<GMAtomicStoreCacheNode *> setParameters(const QVariantMap &parameters,
                                                  GMAtomicStoreCacheNode *data);
    void setPresetSettings(const QVariantMap &presetSettings, GMAtomicStoreCacheNode *data,
                           QList<GMAtomicStoreCacheNode *> *cacheNodes);
    QList<GMAtomicStoreCacheNode *> setGlobalPreferences(const QVariantMap &preferences,
                                                         GMAtomicStoreCacheNode *data);
    void setHistories(const QVariant &histories, GMAtomicStoreCacheNode *data,
                      QList<GMAtomicStoreCacheNode *> *cacheNodes);
    void setSubmissionInfo(const std::optional<QVariantMap> &info, GMAtomicStoreCacheNode *data);
    // "Labels": each label's "ColorData" in the older colour archive becomes its list of
    // four components; a list stays, anything else is dropped.
    static QVariant cleanupPreset(const QVariant &value, const QString &key);

private:
    bool unpackZipForm(GMError *error);
    QString packageFolder() const;
    GMAtomicStoreCacheNode *settingNodeNamed(const QString &name) const;
    bool loadNodes(QList<GMAtomicStoreCacheNode *> *nodes, GMError *error);
    QList<GMAtomicStoreCacheNode *> storeSettingValues(const QVariantMap &values,
                                                       GMAtomicStoreCacheNode *settings,
                                                       QList<GMAtomicStoreCacheNode *> *valueNodes);

    bool cancelled(GMError *error) const;

    bool m_hasDocument = false;
    GMCancellationFlag m_cancel;
    // The zip form: its files unpacked here, and the folder they lay in inside the archive
    // ("" when they lay at its top).
    std::unique_ptr<QTemporaryDir> m_unpacked;
    QString m_zipTopFolder;
    QUrl m_mediaURL;
    GMError m_initError;
    // What a loading step found wrong; loading then fails as a whole.
    QString m_loadProblem;
};

extern const QString GlossmereDataDomain; // "GlossmereDataDomain"
