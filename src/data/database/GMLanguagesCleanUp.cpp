#include "database/GMLanguagesCleanUp.h"

#include "database/GMDatabaseAndSyncManager.h"
#include "languages/GMLanguagesManager.h"
#include "model/GMData.h"
#include "model/GMLanguage.h"

#include <QSet>

// The clean-up works on the library's entities, so it lives above them with the database
// manager it runs in; the catalogue itself knows neither.

void GMCleanUnneededLanguages(GMDatabaseAndSyncManager *databaseManager)
{
    if (!databaseManager)
        return;
    databaseManager->performBlockInBackground(
        [](GMManagedObjectContext *context) { return GMLanguagesManager().cleanUnneededLanguages(context); });
}

void GMLanguagesManager::cleanUnneededLanguages() const
{
    GMCleanUnneededLanguages(GMDatabaseAndSyncManager::sharedInstance());
}

bool GMLanguagesManager::cleanUnneededLanguages(GMManagedObjectContext *context) const
{
    const QString source = QStringLiteral("sourceLanguage");
    const QString target = QStringLiteral("targetLanguage");
    const QString both = QStringLiteral("languages");
    const auto documents =
        GMData::allObjectsInContext(context, GMFetchRequestResultType::Dictionary, {source, target, both});
    if (!documents)
        return false;
    // An absent name names no language. The derived "source - target" text is read too: a
    // stale one can only keep a language, never lose one.
    QSet<QString> names;
    for (const QVariant &document : *documents) {
        const QVariantMap values = document.toMap();
        for (const QString &key : {source, target}) {
            const QString name = values.value(key).toString();
            if (!name.isNull())
                names.insert(name);
        }
        const QStringList parts = values.value(both).toString().split(QStringLiteral(" - "));
        for (const QString &name : parts) {
            if (!name.isEmpty() && name != QLatin1String("(null)"))
                names.insert(name);
        }
    }
    // The order only makes the work repeatable.
    QStringList sortedNames(names.cbegin(), names.cend());
    sortedNames.sort();
    QList<GMLanguage *> used;
    for (const QString &name : std::as_const(sortedNames)) {
        if (GMLanguage *language = GMLanguage::findLanguageWithName(name, context))
            used.append(language);
    }
    const auto unneeded = GMLanguage::allObjectsInContext(
        context, GMPredicate::format(QStringLiteral("NOT self IN %@"), {used}), QList<GMSortDescriptor>());
    if (!unneeded)
        return false;
    for (GMLanguage *language : *unneeded)
        context->deleteObject(language);
    return true;
}
