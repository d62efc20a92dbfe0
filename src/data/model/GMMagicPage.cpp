/*
 * Turns a page's stored predicate text into a list of words and links the page to its document.
 * The text is parsed and run as a fresh fetch on each call, so nothing found is kept between
 * calls. An empty list means no match, no context or no text, while nullopt means a failure.
 */
#include "model/GMMagicPage.h"

#include "foundation/log/GMError.h"
#include "foundation/log/GMLog.h"
#include "foundation/text/JSONFunctions.h"
#include "model/GMData.h"
#include "model/GMWord.h"
#include "store/GMFetchRequest.h"
#include "store/GMManagedObjectContext.h"

GMData *GMMagicPage::document() const
{
    return static_cast<GMData *>(object(QStringLiteral("document")));
}

void GMMagicPage::setDocument(GMData *value)
{
    setObject(value, QStringLiteral("document"));
}

std::optional<QList<GMWord *>> GMMagicPage::orderedWords() const
{
    return wordsSortedBy({GMSortDescriptor(QStringLiteral("number"), true)});
}

std::optional<QList<GMWord *>>
GMMagicPage::wordsSortedBy(const QList<GMSortDescriptor> &sortDescriptors) const
{
    GMManagedObjectContext *context = managedObjectContext();
    const QString format = predicateFormat();
    if (!context || format.trimmed().isEmpty())
        return QList<GMWord *>();
    // Parsing and fetching share this one error object, so the single check after both steps
    // catches a failure of either.
    GMError error;
    const GMPredicate predicate = GMPredicate::format(format, {}, &error);
    QList<KZManagedObject *> found;
    if (predicate.isValid() && !error.isValid()) {
        GMFetchRequest request(GMWord::classEntityName());
        request.setPredicate(predicate);
        request.setSortDescriptors(sortDescriptors);
        found = context->executeFetchRequest(request, &error);
    }
    if (!predicate.isValid() || error.isValid()) {
        GMDataLogError(QStringLiteral("Error fetching page.words: %1").arg(error.description()));
        return std::nullopt;
    }
    QList<GMWord *> words;
    words.reserve(found.size());
    // The request asked for GMWord's entity, which is what makes this unchecked cast hold.
    for (KZManagedObject *object : found)
        words.append(static_cast<GMWord *>(object));
    return words;
}

void GMMagicPage::setPresets(const std::optional<QVariantMap> &presets)
{
    // Compares with the presets held in memory, not with the stored JSON text.
    if (presets == m_presets)
        return;
    m_presets = presets;
    // Absent presets store a null string; an empty map still goes through JSONRepresentation.
    setPresetsJSON(presets ? JSONRepresentation(*presets) : QString());
}
