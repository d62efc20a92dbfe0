/*
 * Writes managed objects as JSON-ready maps and sets such maps back on them, led by the entity's
 * property descriptions. Writing turns attributes into plain values and related objects into short
 * identifiers. Setting first checks the relationship values against the ownership rules and
 * refuses the whole map if one breaks them; then it goes through the entity's properties, resolves
 * identifiers in the object's context and passes outline and language keys to their typed setters.
 * The functions at the end copy values through key mappings, without that check and without the
 * typed setters.
 */
#include "model/EntityJSONFunctions.h"

#include "archive/GMIndexSet.h"
#include "foundation/log/GMLog.h"
#include "foundation/text/JSONFunctions.h"
#include "foundation/values/GlobalFunctions.h"
#include "model/GMChapter.h"
#include "model/GMData.h"
#include "model/ManagedObjectFunctions.h"
#include "store/GMEntityDescription.h"
#include "store/GMManagedObjectContext.h"
#include "store/GMPersistentStoreCoordinator.h"
#include "store/KZManagedObject.h"

#include <QUrl>
#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

const QString kIndexTransformerName = QStringLiteral("NSIndexTransformer");

bool isNull(const QVariant &value)
{
    // In Qt 6 a variant that holds a null QString is not null by this test, so such a text counts
    // as a value.
    return !value.isValid() || value.isNull() || value.typeId() == QMetaType::Nullptr;
}

void logUnsupported(const GMAttributeDescription *attribute)
{
    GMLog::plain(QStringLiteral("ii unsupported attribute %1, type: %2 (%3)")
                     .arg(attribute->name(), attribute->attributeTypeName())
                     .arg(int(attribute->attributeType())));
}

// The types with a plain JSON form. writtenValue has a case for the same types, so a type added
// here needs one there too, or it is still logged as unsupported when written.
bool isTableType(GMAttributeType type)
{
    switch (type) {
    case GMAttributeType::Integer16:
    case GMAttributeType::Integer32:
    case GMAttributeType::Integer64:
    case GMAttributeType::Decimal:
    case GMAttributeType::Double:
    case GMAttributeType::Float:
    case GMAttributeType::String:
    case GMAttributeType::Boolean:
    case GMAttributeType::Date:
        return true;
    default:
        return false;
    }
}

// The attribute's type picks the form, not the value's: a 1 held by a Boolean attribute is written
// as true. Decimals go through double, so digits beyond a double's precision are rounded away. The
// caller has already ruled out null values and invalid dates.
QVariant writtenValue(const GMAttributeDescription *attribute, const QVariant &value)
{
    switch (attribute->attributeType()) {
    case GMAttributeType::Integer16:
    case GMAttributeType::Integer32:
    case GMAttributeType::Integer64:
        return qlonglong(value.toLongLong());
    case GMAttributeType::Decimal:
    case GMAttributeType::Double:
    case GMAttributeType::Float:
        return value.toDouble();
    case GMAttributeType::String:
        return value.toString();
    case GMAttributeType::Boolean:
        return value.toBool();
    case GMAttributeType::Date:
        return isoStringRepresentation(value.toDateTime());
    default:
        logUnsupported(attribute);
        // The JSON writer takes an index set through its array form; bytes stay bytes and are
        // never unarchived here.
        if (value.typeId() == qMetaTypeId<GMIndexSet>())
            return value.value<GMIndexSet>().toJsonArray();
        return value;
    }
}

// An index set from its JSON array; nothing when an element is not a whole number >= 0.
std::optional<GMIndexSet> indexSetFromJson(const QVariant &value)
{
    if (value.typeId() == qMetaTypeId<GMIndexSet>())
        return value.value<GMIndexSet>();
    if (value.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    GMIndexSet set;
    for (const QVariant &element : value.toList()) {
        bool ok = false;
        const double number = element.toDouble(&ok);
        const int id = element.typeId();
        if (!ok || id == QMetaType::QString || id == QMetaType::Bool || number < 0 ||
            number != qint64(number) || number > double(GMIndexSet::kMaximumIndex))
            return std::nullopt;
        set.addIndex(qint64(number));
    }
    return set;
}

KZManagedObject *objectForIdentifier(const QVariant &identifier, const QString &entityName,
                                     GMManagedObjectContext *context)
{
    // Null stands alike for a value that is not a text, an identifier that gives no valid ID, and
    // an object the context does not return; callers need not tell them apart.
    if (identifier.typeId() != QMetaType::QString)
        return nullptr;
    const GMManagedObjectID objectID =
        kzJSONManagedObjectIDForEntity(identifier.toString(), entityName, context);
    return objectID.isValid() ? context->existingObjectWithID(objectID) : nullptr;
}

// A number the attribute holds as it is: a float past the float range would become infinity
// and an integer past its width would wrap. Other kinds are the store's to judge.
bool numberFitsAttribute(const GMAttributeDescription *attribute, const QVariant &value)
{
    const int id = value.typeId();
    if (!GMIsNumberType(id))
        return true;
    // Whether the value is floating matters only for integer attributes: 1e19 is refused there
    // because it lies past 2^63, about 9.22e18, and NaN or infinity fails the finite test.
    const bool floating = id == QMetaType::Double || id == QMetaType::Float;
    const double number = value.toDouble();
    switch (attribute->attributeType()) {
    case GMAttributeType::Integer16:
    case GMAttributeType::Integer32:
    case GMAttributeType::Integer64:
        // 2^63 itself is the first double past the 64-bit range.
        return !floating ||
               (std::isfinite(number) && number >= -9223372036854775808.0 && number < 9223372036854775808.0);
    case GMAttributeType::Float:
        // 1e39 is finite as a double but past FLT_MAX, about 3.4e38, so a Float attribute refuses
        // it while a Double one takes it.
        return std::isfinite(number) && std::fabs(number) <= double(FLT_MAX);
    case GMAttributeType::Decimal:
    case GMAttributeType::Double:
        return std::isfinite(number);
    default:
        return true;
    }
}

// Keys whose typed setter does more than store the value: an outline node's number and parent
// derive its path, level and document (and a parent at or below a chapter is refused), a
// document's language names derive their codes. "By key" means the same here.
bool setAttributeAsTyped(KZManagedObject *object, const QString &name, const QVariant &value)
{
    // False means that no typed setter was used, and setValueAsTyped then hands the value to the
    // store. A number key with a text therefore still meets the store's own type check instead of
    // being converted by toLongLong.
    if (auto *node = dynamic_cast<GMSource *>(object); node && name == QLatin1String("number")) {
        if (!GMIsNumberType(value.typeId()))
            return false; // the store refuses it
        node->setNumber(value.toLongLong());
        return true;
    }
    if (auto *document = dynamic_cast<GMData *>(object)) {
        // Only a real text goes to the language setters; toString would turn the number 5 into a
        // language named "5".
        const bool isText = value.typeId() == QMetaType::QString;
        if (name == QLatin1String("sourceLanguage") && isText) {
            document->setSourceLanguage(value.toString());
            return true;
        }
        if (name == QLatin1String("targetLanguage") && isText) {
            document->setTargetLanguage(value.toString());
            return true;
        }
    }
    return false;
}

// A node that arrives from another parent keeps its number unless a new sibling has it: two
// children of one number would share a path and have no reading order.
void placeArrivals(GMChapter *chapter, const QList<GMSource *> &arrivals)
{
    // The nodes must already be in the chapter, so that arrivals are compared with each other too.
    // If two arrive with number 3, the first finds the second holding it and goes through
    // addChild; the siblings are read again for the second, which keeps 3 if the first has been
    // given another number.
    for (GMSource *node : arrivals) {
        const QList<GMSource *> siblings = chapter->children();
        const bool taken = std::any_of(siblings.cbegin(), siblings.cend(), [node](const GMSource *sibling) {
            return sibling != node && sibling->number() == node->number();
        });
        if (taken)
            chapter->addChild(node);
    }
}

bool setToOneAsTyped(KZManagedObject *object, const QString &name, KZManagedObject *related)
{
    auto *node = dynamic_cast<GMSource *>(object);
    if (!node || name != QLatin1String("parent"))
        return false;
    // A related object that is not a chapter leaves the parent as it was, yet the key still counts
    // as handled, so the caller does not set it through the untyped setter.
    if (auto *chapter = dynamic_cast<GMChapter *>(related)) {
        // This has to be asked before setParent, after which the old parent can no longer be
        // compared.
        const bool arrives = node->parent() != chapter;
        node->setParent(chapter);
        if (arrives)
            placeArrivals(chapter, {node});
    }
    return true;
}

bool setToManyAsTyped(KZManagedObject *object, const QString &name, const QList<KZManagedObject *> &related)
{
    auto *chapter = dynamic_cast<GMChapter *>(object);
    if (!chapter || name != QLatin1String("children"))
        return false;
    QList<GMSource *> nodes;
    QList<GMSource *> arrivals;
    // Objects that are not outline nodes are passed over. Arrivals are noted in the same pass
    // because the calls below change the parents.
    for (KZManagedObject *item : related)
        if (auto *node = dynamic_cast<GMSource *>(item)) {
            nodes.append(node);
            if (node->parent() != chapter)
                arrivals.append(node);
        }
    chapter->setChildren(nodes);
    // Each node also gets its own setParent call, since that setter derives the path, level and
    // document. Numbers are settled last, once all the nodes are in place.
    for (GMSource *node : std::as_const(nodes))
        node->setParent(chapter);
    placeArrivals(chapter, arrivals);
    return true;
}

// The objects a relationship value names; nothing when it names none or one that is not there,
// and the relationship is then left as it was.
std::optional<QList<KZManagedObject *>> relatedObjects(const GMRelationshipDescription *relationship,
                                                       const QVariant &value, GMManagedObjectContext *context)
{
    const QString &destination = relationship->destinationEntityName();
    if (!relationship->isToMany()) {
        // A null value is not a text and so names nothing: a to-one relationship cannot be cleared
        // this way, only pointed at another object.
        if (KZManagedObject *related = objectForIdentifier(value, destination, context))
            return QList<KZManagedObject *>{related};
        return std::nullopt;
    }
    if (value.typeId() != QMetaType::QVariantList && value.typeId() != QMetaType::QStringList)
        return std::nullopt;
    QList<KZManagedObject *> related;
    // One identifier that is not found voids the whole list, so a relationship is not set to a
    // shortened one. An empty list is a value in its own right and asks for no related objects.
    for (const QVariant &identifier : value.toList()) {
        KZManagedObject *found = objectForIdentifier(identifier, destination, context);
        if (!found)
            return std::nullopt;
        related.append(found);
    }
    return related;
}

// Reports a refusal to the log and to the caller's error; the result is always false, so a check
// can end with it in its return statement.
bool refuse(GMError *error, const KZManagedObject *object, const QString &name, const QString &why)
{
    const QString description =
        QStringLiteral("%1 %2: \"%3\" %4")
            .arg(object->entityName(), kzJSONStringRepresentation(object->objectID()), name, why);
    GMLog::plain(QStringLiteral("[error] ") + description);
    GMError::set(error, KZManagedObjectDomain, kGMEntityJSONRefusedCode, description);
    return false;
}

// What an owner holds (a chapter its children, a page its words, a document its root chapter)
// has no other place: a value that lets go of one leaves it orphaned, out of the outline and
// of every count, and a chapter moved at or below itself would close a circle. Checked for
// every key before any is set, so a refused map changes nothing.
bool checkRelationships(KZManagedObject *object, const QVariantMap &dictionary,
                        const std::optional<QStringList> &properties, GMError *error)
{
    GMManagedObjectContext *context = object->managedObjectContext();
    // Without a context no identifier can be resolved, and applyRelationship then sets nothing
    // either, so there is nothing to check.
    if (!context)
        return true;
    for (const GMPropertyDescription &property : object->entity()->properties()) {
        const GMRelationshipDescription *relationship = property.relationship;
        const QString &name = property.name();
        if (!relationship || (properties && !properties->contains(name)) || !dictionary.contains(name))
            continue;
        const std::optional<QList<KZManagedObject *>> related =
            relatedObjects(relationship, dictionary.value(name), context);
        // A value that cannot be resolved is no reason to refuse the map: applyRelationship
        // resolves it again and skips it in the same way.
        if (!related)
            continue;
        // If A holds B and B holds C, giving C the child A is caught by the "children" test,
        // because A is an ancestor of C; giving A the parent C is caught by the "parent" test for
        // the same reason.
        const auto *self = dynamic_cast<const GMChapter *>(object);
        for (const KZManagedObject *item : *related) {
            const auto *chapter = dynamic_cast<const GMChapter *>(item);
            const bool below = name == QLatin1String("children") && self && chapter &&
                               (chapter == self || self->hasAncestor(chapter));
            const bool above = name == QLatin1String("parent") && self && chapter &&
                               (chapter == self || chapter->hasAncestor(self));
            if (below || above)
                return refuse(error, object, name, QStringLiteral("would move the chapter below itself"));
        }
        // A one-to-one owner (a document's settings) set on another owner's object takes it
        // from there.
        const GMRelationshipDescription *inverse = relationship->inverseRelationship();
        // A Cascade rule on the inverse marks the related object as the owner, so here the object
        // being set is the owned side.
        if (!relationship->isToMany() && inverse && !inverse->isToMany() &&
            inverse->deleteRule() == GMDeleteRule::Cascade) {
            // first() is valid because a resolved to-one value holds exactly one object. If
            // settings S1 are pointed at a document that holds S2, the inverse on that document
            // yields S2, which would be pushed out.
            const KZManagedObject *displaced = related->first()->object(inverse->name());
            if (displaced && displaced != object && !displaced->isDeleted())
                return refuse(
                    error, object, name,
                    QStringLiteral("would take the place of %1 %2, which would belong to nothing")
                        .arg(displaced->entityName(), kzJSONStringRepresentation(displaced->objectID())));
        }
        // From here on the object itself is the owner; relationships without Cascade may let go of
        // what they hold.
        if (relationship->deleteRule() != GMDeleteRule::Cascade)
            continue;
        // A to-one relationship without an object gives a list with one null pointer, hence the
        // null test in the loop.
        const QList<KZManagedObject *> held =
            relationship->isToMany() ? object->objects(name) : QList<KZManagedObject *>{object->object(name)};
        // A chapter with the children 1, 2 and 3 may be given 3, 1, 2 and 4, since adding and
        // reordering lose nothing, but 1 and 3 alone are refused because of 2. An object already
        // deleted may be left out.
        for (const KZManagedObject *owned : held)
            if (owned && !owned->isDeleted() && !related->contains(owned))
                return refuse(error, object, name,
                              QStringLiteral("leaves out %1 %2, which would belong to nothing")
                                  .arg(owned->entityName(), kzJSONStringRepresentation(owned->objectID())));
    }
    return true;
}

void applyRelationship(KZManagedObject *object, const GMRelationshipDescription *relationship,
                       const QVariant &value)
{
    GMManagedObjectContext *context = object->managedObjectContext();
    if (!context)
        return;
    // The identifiers are resolved afresh, and a value that names nothing usable ends here with
    // the relationship unchanged.
    const std::optional<QList<KZManagedObject *>> related = relatedObjects(relationship, value, context);
    if (!related)
        return;
    if (!relationship->isToMany()) {
        // The typed setters come first and claim only an outline node's parent and a chapter's
        // children; other relationships are set by name.
        if (!setToOneAsTyped(object, relationship->name(), related->first()))
            object->setObject(related->first(), relationship->name());
        return;
    }
    if (!setToManyAsTyped(object, relationship->name(), *related))
        object->setObjects(*related, relationship->name());
}

} // namespace

QString kzJSONStringRepresentation(const GMManagedObjectID &objectID)
{
    return objectID.referenceString();
}

GMManagedObjectID kzJSONManagedObjectIDForEntity(const QString &identifier, const QString &entityName,
                                                 const GMManagedObjectContext *context)
{
    GMPersistentStoreCoordinator *coordinator = context ? context->persistentStoreCoordinator() : nullptr;
    if (!coordinator || identifier.isEmpty())
        return {};
    // The identifier carries neither store nor entity, so both are filled in here. The store is
    // the coordinator's first, which means that an object in a further store cannot be named this
    // way.
    const QList<GMPersistentStore *> stores = coordinator->persistentStores();
    if (stores.isEmpty())
        return {};
    QString reference = identifier;
    // A bare "12" becomes "p12", while "p12" and "t5" stay as written. Only the first letter is
    // looked at; the coordinator has to make sense of the rest.
    if (!reference.startsWith(QLatin1Char('p')) && !reference.startsWith(QLatin1Char('t')))
        reference.prepend(QLatin1Char('p'));
    const QUrl uri(
        QStringLiteral("x-coredata://%1/%2/%3").arg(stores.first()->identifier(), entityName, reference));
    if (!uri.isValid())
        return {};
    return coordinator->managedObjectIDForURIRepresentation(uri);
}

// entityJSONValue gives nothing for these names and setProxyForJson skips them. The functions that
// work with a mapping do not consult the list.
const QStringList &filteredProperties()
{
    static const QStringList names = {QStringLiteral("syncGlobalID")};
    return names;
}

QVariant entityJSONValue(const KZManagedObject *object, const GMPropertyDescription &property)
{
    const QString &name = property.name();
    // An invalid variant tells proxyForJson to leave the key out of the map altogether, instead of
    // writing a null.
    if (filteredProperties().contains(name))
        return {};
    if (const GMAttributeDescription *attribute = property.attribute) {
        if (attribute->isTransient())
            return {};
        return entityJSONAttributeValue(*attribute, object->value(name));
    }
    // A property without an attribute must have a relationship, because the pointer is used
    // without a test.
    const GMRelationshipDescription *relationship = property.relationship;
    if (!relationship->isToMany()) {
        if (const KZManagedObject *related = object->object(name))
            return kzJSONStringRepresentation(related->objectID());
        return {};
    }
    // An empty to-many relationship gives an empty list, which is written, whereas an empty to-one
    // relationship gives nothing and its key is left out.
    QVariantList identifiers;
    for (const KZManagedObject *related : object->objects(name))
        identifiers.append(kzJSONStringRepresentation(related->objectID()));
    return identifiers;
}

QVariant entityJSONAttributeValue(const GMAttributeDescription &attribute, const QVariant &value)
{
    if (isNull(value))
        return {};
    // A value that does not convert to a valid date is left out here, before writtenValue would
    // format it.
    if (attribute.attributeType() == GMAttributeType::Date && !value.toDateTime().isValid())
        return {};
    return writtenValue(&attribute, value);
}

QVariantMap proxyForJson(const KZManagedObject *object, const std::optional<QStringList> &properties)
{
    QVariantMap result;
    if (!object || !object->entity())
        return result;
    // The object's own ID is written even when the given properties do not name it.
    result.insert(kGMEntityJSONObjectIDKey, kzJSONStringRepresentation(object->objectID()));
    const auto write = [&](const GMPropertyDescription &property) {
        QVariant value = entityJSONValue(object, property);
        if (value.isValid())
            result.insert(property.name(), std::move(value));
    };
    // A few named properties (a page of words asks for ten of each word's) are looked up by
    // name, rather than each of the entity's held against the list.
    if (properties) {
        // Names that the entity does not know are passed over without an error.
        for (const QString &name : *properties)
            if (const GMPropertyDescription *property = object->entity()->propertyNamed(name))
                write(*property);
    } else {
        for (const GMPropertyDescription &property : object->entity()->properties())
            write(property);
    }
    return result;
}

bool isDerivedEntityJSONKey(const KZManagedObject *object, const QString &key)
{
    const auto *node = dynamic_cast<const GMSource *>(object);
    if (!node)
        return false;
    // A node without a parent has nothing to derive its document from, so for such a node
    // "document" is an ordinary key that can be set.
    return key == QLatin1String("hierarchyPath") || key == QLatin1String("hierarchyLevel") ||
           (key == QLatin1String("document") && node->parent());
}

bool setValueAsTyped(KZManagedObject *object, const QVariant &value, const QString &key)
{
    if (setAttributeAsTyped(object, key, value))
        return true;
    // The store refuses a value of the wrong kind and keeps the old one.
    return object->setValue(value, key);
}

// Returns the given map, even if single values were skipped, and an empty one when the
// relationships are refused. An empty input also comes back empty, so a caller who needs to know
// of a refusal has to look at the error.
QVariantMap setProxyForJson(KZManagedObject *object, const QVariantMap &dictionary,
                            const std::optional<QStringList> &properties, GMError *error)
{
    if (!object || !object->entity())
        return dictionary;
    if (!checkRelationships(object, dictionary, properties, error))
        return {};
    // The loop follows the entity's properties, not the map, so unknown keys are ignored and
    // values are set in the entity's order. Derived keys are judged anew at each step: a parent
    // set earlier in the loop already counts when "document" comes up.
    for (const GMPropertyDescription &property : object->entity()->properties()) {
        const QString &name = property.name();
        if ((properties && !properties->contains(name)) || filteredProperties().contains(name) ||
            name == kGMEntityJSONObjectIDKey || !dictionary.contains(name) ||
            isDerivedEntityJSONKey(object, name))
            continue;
        const QVariant value = dictionary.value(name);
        if (property.relationship) {
            applyRelationship(object, property.relationship, value);
            continue;
        }
        const GMAttributeDescription *attribute = property.attribute;
        if (attribute->isTransient())
            continue;
        // Only an ISO text is taken as a date. A null or unreadable one leaves the old date in
        // place, whereas setValuesFromDictionary clears it.
        if (attribute->attributeType() == GMAttributeType::Date) {
            const QDateTime date =
                value.typeId() == QMetaType::QString ? isoDateValue(value.toString()) : QDateTime();
            if (date.isValid())
                object->setValue(date, name);
            continue;
        }
        // A null leaves the attribute as it was; it does not reset it.
        if (isNull(value))
            continue;
        // Transformable attributes are finished inside this block. Other types outside the table,
        // bytes among them, are logged and then go on to the setter like any plain value.
        if (!isTableType(attribute->attributeType())) {
            logUnsupported(attribute);
            // Bytes come only as bytes (a JSON text never holds them), and an index set only as
            // its array; anything else could not be stored.
            if (attribute->attributeType() == GMAttributeType::Transformable) {
                // The array form is known only for index sets, so an attribute with another
                // transformer keeps what it holds.
                if (attribute->valueTransformerName() != kIndexTransformerName)
                    continue;
                if (const auto set = indexSetFromJson(value))
                    object->setValue(QVariant::fromValue(*set), name);
                continue;
            }
        }
        if (!numberFitsAttribute(attribute, value)) {
            // Seventeen significant digits are enough to tell a double from its neighbours, so the
            // log shows the very value that was refused.
            GMDataLogError(QStringLiteral("!! %1.%2 (%3) does not take %4")
                               .arg(object->entityName(), name, attribute->attributeTypeName(),
                                    QString::number(value.toDouble(), 'g', 17)));
            continue;
        }
        // The result is not looked at: if the store refuses the value, this key keeps its old one
        // and the loop goes on with the next.
        setValueAsTyped(object, value, name);
    }
    return dictionary;
}

QVariant entityJSONProxy(const QVariant &value)
{
    // The type must be exactly a KZManagedObject pointer; a variant made from a subclass pointer
    // has another type ID and would fall through to jsonProxy. The object is written as a full
    // map, but its relationships are identifiers again, so objects that refer to each other do not
    // recurse.
    if (value.typeId() == qMetaTypeId<KZManagedObject *>()) {
        const KZManagedObject *object = value.value<KZManagedObject *>();
        return object ? QVariant(proxyForJson(object)) : QVariant();
    }
    if (value.typeId() == qMetaTypeId<GMManagedObjectID>())
        return kzJSONStringRepresentation(value.value<GMManagedObjectID>());
    if (value.typeId() == qMetaTypeId<GMIndexSet>())
        return value.value<GMIndexSet>().toJsonArray();
    if (value.typeId() == qMetaTypeId<QList<KZManagedObject *>>()) {
        // A null pointer in the list becomes an empty map, so the result keeps the list's length
        // and order.
        QVariantList list;
        for (const KZManagedObject *object : value.value<QList<KZManagedObject *>>())
            list.append(proxyForJson(object));
        return list;
    }
    return jsonProxy(value);
}

QVariantMap dictionaryWithValuesMappedBy(const KZManagedObject *object, const QVariantMap &mapping)
{
    QVariantMap result;
    if (!object)
        return result;
    // The mapping leads from the key in the result to the key path on the object: the entry
    // "title" with "parent.name" stores the value found at "parent.name" under "title". A path
    // that yields null leaves its key out.
    for (auto it = mapping.cbegin(); it != mapping.cend(); ++it) {
        const QVariant value = object->valueForKeyPath(it.value().toString());
        if (!isNull(value))
            result.insert(it.key(), entityJSONProxy(value));
    }
    return result;
}

QVariantMap dictionaryWithValuesAndKeys(const KZManagedObject *object,
                                        const QList<QPair<QString, QString>> &keyPathsAndKeys)
{
    // The pairs hold the key path first and the key second, the reverse of the mapping, so they
    // are turned round here. If two pairs share a key, the later one replaces the earlier.
    QVariantMap mapping;
    for (const auto &pair : keyPathsAndKeys)
        mapping.insert(pair.second, pair.first);
    return dictionaryWithValuesMappedBy(object, mapping);
}

void setValuesFromDictionary(KZManagedObject *object, const QVariantMap &dictionary,
                             const QVariantMap &mapping)
{
    if (!object || !object->entity())
        return;
    // The mapping leads from the dictionary's key to the attribute's name. A key missing from the
    // dictionary leaves the attribute alone, and a name that is not an attribute, such as a
    // relationship's, is skipped.
    for (auto it = mapping.cbegin(); it != mapping.cend(); ++it) {
        if (!dictionary.contains(it.key()))
            continue;
        const QString name = it.value().toString();
        const GMAttributeDescription *attribute = object->entity()->attributeNamed(name);
        if (!attribute)
            continue;
        const QVariant value = dictionary.value(it.key());
        const bool null = isNull(value);
        // Unlike in setProxyForJson, a null resets the attribute: an integer becomes 0, a switch
        // false and a text a null string. Values go straight to setValue, so an outline number or
        // a language name set here does not pass through its typed setter.
        switch (attribute->attributeType()) {
        case GMAttributeType::Integer16:
        case GMAttributeType::Integer32:
        case GMAttributeType::Integer64:
            object->setValue(null ? QVariant(0) : value, name);
            break;
        case GMAttributeType::Decimal:
        case GMAttributeType::Double:
        case GMAttributeType::Float:
            object->setValue(null ? QVariant(0.0) : value, name);
            break;
        case GMAttributeType::String:
            object->setValue(null ? QVariant(QString()) : value, name);
            break;
        case GMAttributeType::Boolean:
            object->setValue(null ? QVariant(false) : value, name);
            break;
        case GMAttributeType::Date: {
            // Anything but a readable ISO text, a null included, clears the date.
            const QDateTime date =
                value.typeId() == QMetaType::QString ? isoDateValue(value.toString()) : QDateTime();
            object->setValue(date.isValid() ? QVariant(date) : QVariant(), name);
            break;
        }
        default:
            // Bytes are taken only as bytes, so a null or a text leaves a binary attribute
            // unchanged; the remaining types are handed the value as it came, null included.
            if (attribute->attributeType() != GMAttributeType::Binary ||
                value.typeId() == QMetaType::QByteArray)
                object->setValue(value, name);
            break;
        }
    }
}
