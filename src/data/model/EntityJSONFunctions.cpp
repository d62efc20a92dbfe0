#include "model/EntityJSONFunctions.h"

#include "archive/GMIndexSet.h"
#include "foundation/GMLog.h"
#include "foundation/GlobalFunctions.h"
#include "foundation/JSONFunctions.h"
#include "model/GMChapter.h"
#include "model/GMData.h"
#include "store/GMEntityDescription.h"
#include "store/GMManagedObjectContext.h"
#include "store/GMPersistentStoreCoordinator.h"
#include "store/KZManagedObject.h"

#include <QUrl>
#include <cfloat>
#include <cmath>

namespace {

const QString kIndexTransformerName = QStringLiteral("NSIndexTransformer");

bool isNull(const QVariant &value)
{
    return !value.isValid() || value.isNull() || value.typeId() == QMetaType::Nullptr;
}

void logUnsupported(const GMAttributeDescription *attribute)
{
    GMLog::plain(QStringLiteral("ii unsupported attribute %1, type: %2 (%3)")
                     .arg(attribute->name(), attribute->attributeTypeName())
                     .arg(int(attribute->attributeType())));
}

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
    if (auto *node = dynamic_cast<GMSource *>(object); node && name == QLatin1String("number")) {
        if (!GMIsNumberType(value.typeId()))
            return false; // the store refuses it
        node->setNumber(value.toLongLong());
        return true;
    }
    if (auto *document = dynamic_cast<GMData *>(object)) {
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

bool setToOneAsTyped(KZManagedObject *object, const QString &name, KZManagedObject *related)
{
    auto *node = dynamic_cast<GMSource *>(object);
    if (!node || name != QLatin1String("parent"))
        return false;
    if (auto *chapter = dynamic_cast<GMChapter *>(related))
        node->setParent(chapter);
    return true;
}

bool setToManyAsTyped(KZManagedObject *object, const QString &name, const QList<KZManagedObject *> &related)
{
    auto *chapter = dynamic_cast<GMChapter *>(object);
    if (!chapter || name != QLatin1String("children"))
        return false;
    QList<GMSource *> nodes;
    for (KZManagedObject *item : related) {
        auto *node = dynamic_cast<GMSource *>(item);
        const auto *nodeChapter = dynamic_cast<const GMChapter *>(item);
        if (!node || node == chapter || (nodeChapter && chapter->hasAncestor(nodeChapter))) {
            GMLog::plain(QStringLiteral("[error] refused to move \"%1\" below itself").arg(chapter->title()));
            return true;
        }
        nodes.append(node);
    }
    chapter->setChildren(nodes);
    for (GMSource *node : std::as_const(nodes))
        node->setParent(chapter);
    return true;
}

void applyRelationship(KZManagedObject *object, const GMRelationshipDescription *relationship,
                       const QVariant &value)
{
    GMManagedObjectContext *context = object->managedObjectContext();
    if (!context)
        return;
    const QString &destination = relationship->destinationEntityName();
    if (!relationship->isToMany()) {
        if (KZManagedObject *related = objectForIdentifier(value, destination, context)) {
            if (!setToOneAsTyped(object, relationship->name(), related))
                object->setObject(related, relationship->name());
        }
        return;
    }
    if (value.typeId() != QMetaType::QVariantList && value.typeId() != QMetaType::QStringList)
        return;
    QList<KZManagedObject *> related;
    for (const QVariant &identifier : value.toList()) {
        KZManagedObject *found = objectForIdentifier(identifier, destination, context);
        if (!found)
            return;
        related.append(found);
    }
    if (!setToManyAsTyped(object, relationship->name(), related))
        object->setObjects(related, relationship->name());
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
    const QList<GMPersistentStore *> stores = coordinator->persistentStores();
    if (stores.isEmpty())
        return {};
    QString reference = identifier;
    if (!reference.startsWith(QLatin1Char('p')) && !reference.startsWith(QLatin1Char('t')))
        reference.prepend(QLatin1Char('p'));
    const QUrl uri(
        QStringLiteral("x-coredata://%1/%2/%3").arg(stores.first()->identifier(), entityName, reference));
    if (!uri.isValid())
        return {};
    return coordinator->managedObjectIDForURIRepresentation(uri);
}

const QStringList &filteredProperties()
{
    static const QStringList names = {QStringLiteral("syncGlobalID")};
    return names;
}

QVariantMap proxyForJson(const KZManagedObject *object, const std::optional<QStringList> &properties)
{
    QVariantMap result;
    if (!object || !object->entity())
        return result;
    result.insert(kGMEntityJSONObjectIDKey, kzJSONStringRepresentation(object->objectID()));
    for (const GMPropertyDescription &property : object->entity()->properties()) {
        const QString &name = property.name();
        if ((properties && !properties->contains(name)) || filteredProperties().contains(name))
            continue;
        if (const GMAttributeDescription *attribute = property.attribute) {
            const QVariant value = object->value(name);
            if (attribute->isTransient() || isNull(value))
                continue;
            if (attribute->attributeType() == GMAttributeType::Date && !value.toDateTime().isValid())
                continue;
            result.insert(name, writtenValue(attribute, value));
            continue;
        }
        const GMRelationshipDescription *relationship = property.relationship;
        if (!relationship->isToMany()) {
            if (const KZManagedObject *related = object->object(name))
                result.insert(name, kzJSONStringRepresentation(related->objectID()));
            continue;
        }
        QVariantList identifiers;
        for (const KZManagedObject *related : object->objects(name))
            identifiers.append(kzJSONStringRepresentation(related->objectID()));
        result.insert(name, identifiers);
    }
    return result;
}

QVariantMap setProxyForJson(KZManagedObject *object, const QVariantMap &dictionary,
                            const std::optional<QStringList> &properties)
{
    if (!object || !object->entity())
        return dictionary;
    for (const GMPropertyDescription &property : object->entity()->properties()) {
        const QString &name = property.name();
        if ((properties && !properties->contains(name)) || filteredProperties().contains(name) ||
            name == kGMEntityJSONObjectIDKey || !dictionary.contains(name))
            continue;
        const QVariant value = dictionary.value(name);
        if (property.relationship) {
            applyRelationship(object, property.relationship, value);
            continue;
        }
        const GMAttributeDescription *attribute = property.attribute;
        if (attribute->isTransient())
            continue;
        if (attribute->attributeType() == GMAttributeType::Date) {
            const QDateTime date =
                value.typeId() == QMetaType::QString ? isoDateValue(value.toString()) : QDateTime();
            if (date.isValid())
                object->setValue(date, name);
            continue;
        }
        if (isNull(value))
            continue;
        if (!isTableType(attribute->attributeType())) {
            logUnsupported(attribute);
            // Bytes come only as bytes (a JSON text never holds them), and an index set only as
            // its array; anything else could not be stored.
            if (attribute->attributeType() == GMAttributeType::Transformable) {
                if (attribute->valueTransformerName() != kIndexTransformerName)
                    continue;
                if (const auto set = indexSetFromJson(value))
                    object->setValue(QVariant::fromValue(*set), name);
                continue;
            }
        }
        if (!numberFitsAttribute(attribute, value)) {
            GMDataLogError(QStringLiteral("!! %1.%2 (%3) does not take %4")
                               .arg(object->entityName(), name, attribute->attributeTypeName(),
                                    QString::number(value.toDouble(), 'g', 17)));
            continue;
        }
        if (setAttributeAsTyped(object, name, value))
            continue;
        // The store refuses a value of the wrong kind and keeps the old one.
        object->setValue(value, name);
    }
    return dictionary;
}

QVariant entityJSONProxy(const QVariant &value)
{
    if (value.typeId() == qMetaTypeId<KZManagedObject *>()) {
        const KZManagedObject *object = value.value<KZManagedObject *>();
        return object ? QVariant(proxyForJson(object)) : QVariant();
    }
    if (value.typeId() == qMetaTypeId<GMManagedObjectID>())
        return kzJSONStringRepresentation(value.value<GMManagedObjectID>());
    if (value.typeId() == qMetaTypeId<GMIndexSet>())
        return value.value<GMIndexSet>().toJsonArray();
    if (value.typeId() == qMetaTypeId<QList<KZManagedObject *>>()) {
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
    for (auto it = mapping.cbegin(); it != mapping.cend(); ++it) {
        if (!dictionary.contains(it.key()))
            continue;
        const QString name = it.value().toString();
        const GMAttributeDescription *attribute = object->entity()->attributeNamed(name);
        if (!attribute)
            continue;
        const QVariant value = dictionary.value(it.key());
        const bool null = isNull(value);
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
            const QDateTime date =
                value.typeId() == QMetaType::QString ? isoDateValue(value.toString()) : QDateTime();
            object->setValue(date.isValid() ? QVariant(date) : QVariant(), name);
            break;
        }
        default:
            if (attribute->attributeType() != GMAttributeType::Binary ||
                value.typeId() == QMetaType::QByteArray)
                object->setValue(value, name);
            break;
        }
    }
}
