/*
 * Carries chapters, pages and words through copying, dragging and dropping. On the way out,
 * sources are written to the mime data as object URIs in a keyed archive; on the way in, the URIs
 * are read back and looked up in the given contexts, so the objects themselves never travel in the
 * data. From there a drop either moves sources under a chapter or copies them into a context. The
 * functions keep no state between calls.
 */
#include "document/sidebar/SidebarFunctions.h"

#include "archive/GMKeyedArchiver.h"
#include "archive/GMKeyedUnarchiver.h"
#include "model/GMChapter.h"
#include "model/GMSource.h"
#include "model/GMWord.h"
#include "model/ManagedObjectFunctions.h"
#include "store/GMEntityDescription.h"
#include "store/GMManagedObjectContext.h"
#include "store/GMPersistentStoreCoordinator.h"
#include "store/GMRelationshipDescription.h"

#include <QMimeData>
#include <QSet>
#include <QUrl>
#include <QUuid>
#include <limits>

namespace {

// Address 4096 with "LernixSelfSourcesType" gives "LernixSelfSourcesType4096". The pointer serves
// only as a number and is not dereferenced.
QString typeWithNumber(const char *name, const void *document)
{
    return QString::fromLatin1(name) + QString::number(qint64(reinterpret_cast<quintptr>(document)));
}

// A chapter takes its children along, a page its words, a word its media and tags.
bool sourceCopyRelationshipFilter(const KZManagedObject *object,
                                  const GMRelationshipDescription *relationship)
{
    // For chapters and pages only the relationship leading downwards passes, so copying a page
    // does not follow its link to the chapter above it. Any other entity is left to the word
    // filter.
    const QString &entity = object->entityName();
    if (entity == QLatin1String("Chapter"))
        return relationship->name() == QLatin1String("children");
    if (entity == QLatin1String("Page"))
        return relationship->name() == QLatin1String("words");
    return wordCopyRelationshipFilter(object, relationship);
}

} // namespace

QString selfSourcesType(const void *document)
{
    return typeWithNumber("LernixSelfSourcesType", document);
}

QString selfWordsType(const void *document)
{
    return typeWithNumber("LernixSelfWordsType", document);
}

QString titleForNewPageAfter(const QString &modelTitle, const std::function<bool(const QString &)> &isTaken)
{
    // "Page 9" becomes "Page 10", or "Page 11" if that is taken. "Lesson" becomes "Lesson 2",
    // "Unit007" becomes "Unit8" because leading zeros are not kept, and an empty title becomes
    // "2".
    QString text = modelTitle;
    QString digits;
    while (!text.isEmpty() && text.back().isDigit()) {
        digits.prepend(text.back());
        text.chop(1);
    }
    // Shortens a run of trailing spaces to one, so that "Page" and "9" with three spaces between
    // them still give "Page 10".
    while (text.size() >= 2 && text.at(text.size() - 1).isSpace() && text.at(text.size() - 2).isSpace())
        text.chop(1);
    qint64 number = 2;
    if (!digits.isEmpty()) {
        // Digits of any script count by their value; a run too long for a number stays at the
        // largest one rather than wrapping round.
        qint64 value = 0;
        // Capping at each step keeps value * 10 within 64 bits however many digits there are. The
        // addition and the counting below are 64-bit too, so they can go past the 32-bit cap.
        for (const QChar digit : digits)
            value = std::min<qint64>(value * 10 + digit.digitValue(), std::numeric_limits<qint32>::max());
        number = value + 1;
    } else {
        while (!text.isEmpty() && text.back().isSpace())
            text.chop(1);
        if (!text.isEmpty())
            text.append(QLatin1Char(' '));
    }
    QString candidate = text + QString::number(number);
    // An empty isTaken function means no title is taken, and the first candidate is returned.
    while (isTaken && isTaken(candidate))
        candidate = text + QString::number(++number);
    return candidate;
}

QList<GMSource *> childrenAfterDrop(GMChapter *target, const QList<GMSource *> &sources, int childIndex)
{
    // A local copy: moves within the target change only this list, and the new order takes effect
    // when the caller numbers the children by it. Sources from elsewhere, however, are reparented
    // right here.
    QList<GMSource *> list = target->orderedChildren();
    for (qsizetype k = 0; k < sources.size(); ++k) {
        GMSource *source = sources.at(k);
        // Each source aims one place further than the one before: X and Y from another chapter,
        // dropped at 1 into [A, B], give [A, X, Y, B].
        const qsizetype wanted = childIndex + k;
        if (source->parent() == target) {
            const qsizetype old = list.indexOf(source);
            // Taking the source out moves everything behind it up by one, so a target place after
            // the old one is reduced by one. A dropped at 2 in [A, B, C, D] goes in at 1, giving
            // [B, A, C, D]; D dropped at 1 needs no correction and gives [A, D, B, C].
            list.removeAt(old);
            if (childIndex < 0)
                list.append(source);
            else if (old >= wanted)
                list.insert(wanted, source);
            else if (wanted - 1 <= list.size())
                list.insert(wanted - 1, source);
            else
                list.append(source);
            continue;
        }
        source->removeFromParent();
        target->addChildrenObject(source);
        // A source from another document takes its whole subtree over to the target's document.
        if (source->document() != target->document())
            source->setDocumentRecursive(target->document());
        // childIndex is tested rather than wanted, because in a drop on the target itself (-1)
        // wanted is already 0 for the second source. A place past the end appends.
        if (childIndex >= 0 && wanted <= list.size())
            list.insert(wanted, source);
        else
            list.append(source);
    }
    return list;
}

QByteArray archivedStrings(const QStringList &strings)
{
    return GMKeyedArchiver::archivedData(QVariant(strings));
}

QStringList unarchivedStrings(const QByteArray &data)
{
    QStringList strings;
    // Elements of another type are skipped, not converted, so a number in the archive does not
    // turn up as text.
    for (const QVariant &value : GMKeyedUnarchiver::unarchiveObject(data).toList())
        if (value.metaType() == QMetaType::fromType<QString>())
            strings.append(value.toString());
    return strings;
}

void setSourcesInMimeData(const QList<GMSource *> &sources, QMimeData *data)
{
    QStringList uris;
    for (const GMSource *source : sources)
        uris.append(source->objectID().URIRepresentation().toString());
    QVariantMap root;
    root.insert(kLernixSourcesKey, uris);
    data->setData(kLernixSourcesType, GMKeyedArchiver::archivedData(root));
}

QStringList sourceURIsFromMimeData(const QMimeData *data)
{
    // No data, a missing format or an archive without the expected key all give an empty list.
    if (!data || !data->hasFormat(kLernixSourcesType))
        return {};
    const QVariantMap root = GMKeyedUnarchiver::unarchiveObject(data->data(kLernixSourcesType)).toMap();
    QStringList uris;
    for (const QVariant &value : root.value(kLernixSourcesKey).toList())
        if (value.metaType() == QMetaType::fromType<QString>())
            uris.append(value.toString());
    return uris;
}

KZManagedObject *objectForURI(const QString &uri, const QList<GMManagedObjectContext *> &contexts)
{
    const QUrl url(uri);
    for (GMManagedObjectContext *context : contexts) {
        GMPersistentStoreCoordinator *coordinator = context ? context->persistentStoreCoordinator() : nullptr;
        if (!coordinator)
            continue;
        // An object ID belongs to a coordinator, so the URI is resolved anew for each context. A
        // context that cannot resolve it, or has no such object, passes the search on to the next.
        const GMManagedObjectID objectID = coordinator->managedObjectIDForURIRepresentation(url);
        if (!objectID.isValid())
            continue;
        if (KZManagedObject *object = context->existingObjectWithID(objectID))
            return object;
    }
    return nullptr;
}

namespace {

// The objects inserted since the known ones get identities of their own for synchronisation.
void giveCopiesNewIdentities(GMManagedObjectContext *context, const QSet<KZManagedObject *> &known)
{
    // Going through the inserted objects also reaches the copied pages, words and media below the
    // top-level copies. Entities without the attribute are passed over.
    for (KZManagedObject *object : context->insertedObjects())
        if (!known.contains(object) && object->entity()->attributeNamed(QStringLiteral("syncGlobalID")))
            object->setValue(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(),
                             QStringLiteral("syncGlobalID"));
}

} // namespace

QList<GMSource *> copiesOfSources(const QList<GMSource *> &sources, GMManagedObjectContext *context)
{
    // Taken before copying: objects already inserted but not yet saved must keep their identities,
    // and only this snapshot tells them from the copies.
    const QList<KZManagedObject *> before = context->insertedObjects();
    const QSet<KZManagedObject *> known(before.cbegin(), before.cend());
    QList<GMSource *> copies;
    for (const GMSource *source : sources)
        if (auto *copy = dynamic_cast<GMSource *>(
                copyToContext(source, context, QString(), sourceCopyRelationshipFilter)))
            copies.append(copy);
    giveCopiesNewIdentities(context, known);
    return copies;
}

QList<GMWord *> copiesOfWords(const QList<GMWord *> &words, GMManagedObjectContext *context)
{
    // The same snapshot as in copiesOfSources(), needed before the first word is copied.
    const QList<KZManagedObject *> before = context->insertedObjects();
    const QSet<KZManagedObject *> known(before.cbegin(), before.cend());
    QList<GMWord *> copies;
    for (const GMWord *word : words)
        if (auto *copy =
                dynamic_cast<GMWord *>(copyToContext(word, context, QString(), wordCopyRelationshipFilter)))
            copies.append(copy);
    giveCopiesNewIdentities(context, known);
    return copies;
}
