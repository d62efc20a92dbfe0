#pragma once

#include "store/GMManagedObjectID.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <optional>

class GMError;
class GMManagedObjectContext;
class GMAttributeDescription;
struct GMPropertyDescription;
class KZManagedObject;

// The entity JSON of managed objects: one map per object, keyed by the model's property names
// plus "objectID", and the short identifiers that name objects in it.

inline const QString kGMEntityJSONObjectIDKey = QStringLiteral("objectID");

// "p42" for a saved object, "t<key>" for one not yet saved.
QString kzJSONStringRepresentation(const GMManagedObjectID &objectID);
// "42", "p42" or "t<key>" back to the ID of an object of the entity in the context's first
// store; an invalid ID when the text names none.
GMManagedObjectID kzJSONManagedObjectIDForEntity(const QString &identifier, const QString &entityName,
                                                 const GMManagedObjectContext *context);

// The properties entity JSON never carries (the sync identifier).
const QStringList &filteredProperties();

// The entity map of the named properties (all when nullopt); "objectID" is always written.
QVariantMap proxyForJson(const KZManagedObject *object,
                         const std::optional<QStringList> &properties = std::nullopt);
// The value proxyForJson writes for one property of the object; an invalid QVariant when it
// leaves the property out (no value, a filtered or transient property).
QVariant entityJSONValue(const KZManagedObject *object, const GMPropertyDescription &property);
// The same for an attribute's value as the store holds it (read without making the object).
QVariant entityJSONAttributeValue(const GMAttributeDescription &attribute, const QVariant &value);
// The code of a map the reader refuses whole (in KZManagedObjectDomain).
constexpr int kGMEntityJSONRefusedCode = 1550;

// Applies an entity map onto the object (not saved). A value of the wrong kind for its
// attribute, or an identifier that names no object, is refused and leaves the property as it
// was. Derived keys are never taken. A relationship value that would orphan what the object
// owns (a child list leaving out a child) or move a chapter below itself refuses the whole map:
// nothing is set, the error says why and the result is empty. Otherwise gives the map back.
QVariantMap setProxyForJson(KZManagedObject *object, const QVariantMap &dictionary,
                            const std::optional<QStringList> &properties = std::nullopt,
                            GMError *error = nullptr);
// Keys that follow from others and that entity JSON carries out but never takes in: an outline
// node's path and level (from its number and parent) and, below a parent, its document.
bool isDerivedEntityJSONKey(const KZManagedObject *object, const QString &key);
// Sets an attribute by key as its typed setter does (an outline node's number moves its path, a
// document's language names give their codes); false when the value is refused.
bool setValueAsTyped(KZManagedObject *object, const QVariant &value, const QString &key);

// The JSON form of a value: entity maps for objects, short identifiers for IDs, date text,
// index sets as arrays of their indexes; other values as the JSON text writer takes them.
QVariant entityJSONProxy(const QVariant &value);

// Output key -> JSON form of the value at the mapped key path (nil values left out).
QVariantMap dictionaryWithValuesMappedBy(const KZManagedObject *object, const QVariantMap &mapping);
// The same for (key path, output key) pairs.
QVariantMap dictionaryWithValuesAndKeys(const KZManagedObject *object,
                                        const QList<QPair<QString, QString>> &keyPathsAndKeys);
// Input key -> attribute name; values converted by the attribute's kind, a null giving 0, 0.0,
// "", no or no date. Relationships are not set this way.
void setValuesFromDictionary(KZManagedObject *object, const QVariantMap &dictionary,
                             const QVariantMap &mapping);
