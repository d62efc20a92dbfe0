/*
 * Copies the answer-comparison settings out of a document, then answers lookups by key from that
 * copy. Filling the copy needs the main thread; the lookups read only its fields. A key added to
 * the copying must also be mapped in the lookups.
 */
#include "training/LernixTesterSettings.h"

#include "foundation/threads/GMMainThread.h"
#include "model/GMData.h"
#include "model/GMSettings.h"

namespace {

// A stored text, else the default. The settings' own string getter would store the default
// in the document, which a comparison must not change.
QString storedString(GMSettings &settings, const QString &key, const QString &defaultValue)
{
    // Checks the stored type itself, so a number under the key gives the default, while a stored
    // empty text is kept.
    const QVariant value = settings.objectForKey(key);
    return value.metaType().id() == QMetaType::QString ? value.toString() : defaultValue;
}

} // namespace

LernixTesterSettings LernixTesterSettings::fromDocument(GMData *document)
{
    Q_ASSERT(GMIsMainThread());
    LernixTesterSettings snapshot;
    GMSettings *settings = document ? document->settings() : nullptr;
    if (!settings)
        return snapshot;
    snapshot.useSynonymSeparator = settings->boolForKey(kLXPrefsUseSynonymSeparator);
    snapshot.synonymSeparator = storedString(*settings, kLXPrefSynonymSeparator, kGMDefaultSynonymSeparator);
    snapshot.useCommentsSeparator = settings->boolForKey(kLXPrefsUseCommentsSeparator);
    // The null default marks "nothing stored", which stringForKey() later replaces with its
    // caller's default.
    snapshot.commentsSeparator = storedString(*settings, kLXPrefCommentsSeparator, QString());
    snapshot.fullBackTranslation = settings->boolForKey(kFullBackTranslation);
    return snapshot;
}

bool LernixTesterSettings::boolForKey(const QString &key) const
{
    if (key == kLXPrefsUseSynonymSeparator)
        return useSynonymSeparator;
    if (key == kLXPrefsUseCommentsSeparator)
        return useCommentsSeparator;
    if (key == kFullBackTranslation)
        return fullBackTranslation;
    return false;
}

QString LernixTesterSettings::stringForKey(const QString &key, const QString &defaultValue) const
{
    // The caller's default is not used here, because the copy already holds the stored text or
    // kGMDefaultSynonymSeparator.
    if (key == kLXPrefSynonymSeparator)
        return synonymSeparator;
    if (key == kLXPrefCommentsSeparator)
        return commentsSeparator.isNull() ? defaultValue : commentsSeparator;
    return defaultValue;
}
