/*
 * Holds an object's property values in slots numbered by the entity's property index, keeps both
 * ends of a relationship in step, and tracks what differs from the saved state. A set by key takes
 * the context's lock, announces the key, loads the object if it is a fault and goes to the setter
 * for an attribute, a to-one or a to-many. That setter checks the value, changes the inverse end
 * on the other objects, then writes its own slot. Each of these writes ends in recordChange(),
 * which keeps the change flags and saved values, registers undo and tells the context. The mode
 * passed down decides how much of that happens: Notify does everything, Primitive leaves out undo,
 * Restore stops after counting.
 */
#include "store/KZManagedObject.h"

#include "foundation/log/GMLog.h"
#include "store/GMEntityDescription.h"
#include "store/GMKeyValueObserving.h"
#include "store/GMManagedObjectContext.h"
#include "store/GMObjectVariant.h"
#include "store/GMPersistentStore.h"

#include <QRandomGenerator>
#include <QSet>
#include <algorithm>
#include <mutex>

namespace {

// The mutex is recursive because locked methods call one another: changedValues() locks, then
// changedKeys() and value() lock again on the same thread. An object without a context gets an
// empty lock that holds nothing.
std::unique_lock<std::recursive_mutex> lockOf(const GMManagedObjectContext *context)
{
    return context ? std::unique_lock<std::recursive_mutex>(context->mutex())
                   : std::unique_lock<std::recursive_mutex>();
}

// Announces a modelled key's change for the span of one set.
class ChangeAnnouncement
{
public:
    ChangeAnnouncement(KZManagedObject *object, const QString &key) : m_object(object), m_key(key)
    {
        m_object->willChangeValueForKey(m_key);
    }
    // Being a destructor, this also runs on the early returns, so a refused value still closes the
    // announcement that the constructor opened.
    ~ChangeAnnouncement() { m_object->didChangeValueForKey(m_key); }
    ChangeAnnouncement(const ChangeAnnouncement &) = delete;
    ChangeAnnouncement &operator=(const ChangeAnnouncement &) = delete;

private:
    KZManagedObject *m_object;
    // A reference, not a copy: the caller's key must outlive the announcement. The setters pass
    // their own key parameter, which does.
    const QString &m_key;
};

} // namespace

KZManagedObject::KZManagedObject() = default;
KZManagedObject::~KZManagedObject()
{
    if (m_observed)
        GMKeyValueRegistry::forgetObject(this);
}

void KZManagedObject::willChangeValueForKey(const QString &key)
{
    if (m_observed)
        GMKeyValueRegistry::announce(this, key, true);
}

void KZManagedObject::didChangeValueForKey(const QString &key)
{
    if (m_observed)
        GMKeyValueRegistry::announce(this, key, false);
}

QString KZManagedObject::entityName() const
{
    return m_entity ? m_entity->name() : QString();
}

bool KZManagedObject::isUpdated() const
{
    // m_changedCount leaves out keys that contextShouldIgnoreChangesForKey() names, so an object
    // with nothing but such changes lists them in changedKeys() and still isn't updated.
    return !m_inserted && !m_deleted && m_changedCount > 0;
}

QStringList KZManagedObject::changedKeys() const
{
    auto lock = lockOf(m_context);
    QStringList keys;
    if (!m_entity)
        return keys;
    // m_changed stays empty until the first change and then has one flag per property, in the
    // entity's order. Both flag values, 1 (counted) and 2 (ignored by the context), make a key
    // appear here.
    for (size_t i = 0; i < m_changed.size(); ++i) {
        if (m_changed[i])
            keys.append(m_entity->properties()[i].name());
    }
    return keys;
}

QVariantMap KZManagedObject::changedValues() const
{
    auto lock = lockOf(m_context);
    QVariantMap result;
    for (const QString &key : changedKeys())
        result.insert(key, value(key));
    return result;
}

// Gives the values as last saved: a changed key is read from m_original, an unchanged one from its
// slot. With a name saved as "a" and now set to "b", this returns "a". An empty key list asks for
// every property except the to-many ones, which are left out even when named. On an inserted
// object a changed key gives an invalid value, since no original is kept for it.
QVariantMap KZManagedObject::committedValuesForKeys(const QStringList &keys) const
{
    auto lock = lockOf(m_context);
    ensureLoaded();
    QVariantMap result;
    for (const auto &property : m_entity->properties()) {
        if (property.relationship && property.relationship->isToMany())
            continue;
        if (!keys.isEmpty() && !keys.contains(property.name()))
            continue;
        const int i = property.index;
        result.insert(property.name(), changedAt(size_t(i)) ? originalValue(i) : slotValue(property));
    }
    return result;
}

// Const because plain reads come through here too; firing the fault fills in the object behind the
// cast. Code that touches m_values directly relies on this having run first.
void KZManagedObject::ensureLoaded() const
{
    if (m_fault && m_context)
        m_context->fireFault(const_cast<KZManagedObject *>(this));
    ensureStorage();
}

void KZManagedObject::allocateStorage() const
{
    if (!m_entity)
        return;
    // Made empty in place; assigning copies of one empty value costs a call per slot.
    allocateStorage(GMValueSlots(size_t(m_entity->propertyCount())));
}

// Takes over a ready set of slots, which must be in property-index order with one slot per
// property, since the rest of the class indexes them without a further check.
void KZManagedObject::allocateStorage(GMValueSlots &&values) const
{
    m_values = std::move(values);
    // Lists only where the entity has any: a word has none.
    m_toMany.resize(m_entity->hasToMany() ? m_values.size() : 0);
    // Left empty here; recordChange() sizes it again at the first change, so an object that is
    // just read carries no flags.
    m_changed.clear();
    m_changedMask = 0;
    m_hasStorage = true;
}

// A null slot means the list hasn't been asked for yet, and the first call loads it. An inserted
// object skips the load and starts with an empty list, as does one without a context. The
// reference is to the live list, so a caller that adds or removes while walking must walk a copy,
// as setToMany() does.
QList<KZManagedObject *> &KZManagedObject::toManyList(int index) const
{
    ensureStorage();
    // Only a to-many has a list: an entity without any keeps none.
    Q_ASSERT(size_t(index) < m_toMany.size());
    auto &slot = m_toMany[size_t(index)];
    if (!slot) {
        if (m_context && !m_inserted)
            m_context->loadToMany(const_cast<KZManagedObject *>(this), index);
        if (!slot)
            slot = std::make_unique<QList<KZManagedObject *>>();
    }
    return *slot;
}

QVariant KZManagedObject::slotValue(const GMPropertyDescription &property) const
{
    ensureStorage();
    const int i = property.index;
    if (property.relationship && property.relationship->isToMany())
        return QVariant::fromValue(toManyList(i));
    // A bytes value is fetched at its first read. If there is no context, or the slot is still
    // marked unloaded afterwards, the caller gets an invalid value and not the internal mark.
    if (GMStoreRow::isUnloaded(m_values[size_t(i)]) && m_context)
        m_context->loadBytes(const_cast<KZManagedObject *>(this), i);
    if (GMStoreRow::isUnloaded(m_values[size_t(i)]))
        return {};
    return m_values[size_t(i)];
}

QVariant KZManagedObject::value(const QString &key) const
{
    auto lock = lockOf(m_context);
    const GMPropertyDescription *property = m_entity ? m_entity->propertyNamed(key) : nullptr;
    if (!property)
        return m_unmodelled.value(key);
    ensureLoaded();
    return slotValue(*property);
}

// The same read as value() without the lookup by name. The property must belong to this object's
// entity, because its index picks the slot.
QVariant KZManagedObject::modelledValue(const GMPropertyDescription &property) const
{
    auto lock = lockOf(m_context);
    ensureLoaded();
    return slotValue(property);
}

QVariant KZManagedObject::primitiveValue(const QString &key) const
{
    // The qualified call runs this class's own value(), whatever a subclass does under that name.
    return KZManagedObject::value(key);
}

// Reads a to-many value in either accepted form. An invalid or null value is a valid empty list,
// so setting null clears the relationship. One element that holds no object rejects the whole
// variant list: an object followed by the number 5 gives ok = false and no members.
static QList<KZManagedObject *> objectListFrom(const QVariant &value, bool *ok)
{
    *ok = true;
    if (value.metaType() == QMetaType::fromType<QList<KZManagedObject *>>())
        return value.value<QList<KZManagedObject *>>();
    QList<KZManagedObject *> result;
    if (!value.isValid() || value.isNull())
        return result;
    if (value.metaType().id() == QMetaType::QVariantList) {
        for (const QVariant &element : value.toList()) {
            KZManagedObject *object = objectIn(element);
            if (!object) {
                *ok = false;
                return {};
            }
            result.append(object);
        }
        return result;
    }
    *ok = false;
    return {};
}

bool KZManagedObject::setValue(const QVariant &value, const QString &key)
{
    auto lock = lockOf(m_context);
    const GMPropertyDescription *property = m_entity ? m_entity->propertyNamed(key) : nullptr;
    if (!property) {
        // A key outside the model is just stored: no change flag, no undo step, no announcement.
        m_unmodelled.insert(key, value);
        return true;
    }
    // Declared after the lock and so destroyed before it: the closing announcement goes out while
    // the context is still locked.
    ChangeAnnouncement announcement(this, key);
    ensureLoaded();
    if (property->attribute)
        return setAttribute(*property, value, Notify);
    if (!property->relationship->isToMany()) {
        KZManagedObject *target = objectIn(value);
        // An invalid, null or nullptr value clears the to-one. Anything else that holds no object
        // is an error, so that a wrong type can't pass for clearing.
        if (!target && !(!value.isValid() || value.isNull() || value.metaType().id() == QMetaType::Nullptr)) {
            GMDataLogError(QStringLiteral("!! %1.%2 takes an object, not %3")
                               .arg(entityName(), key, QString::fromLatin1(value.typeName())));
            return false;
        }
        return setToOne(*property, target, Notify);
    }
    bool ok = false;
    const QList<KZManagedObject *> targets = objectListFrom(value, &ok);
    if (!ok) {
        GMDataLogError(QStringLiteral("!! %1.%2 takes a list of objects, not %3")
                           .arg(entityName(), key, QString::fromLatin1(value.typeName())));
        return false;
    }
    return setToMany(*property, targets, Notify);
}

// Writes this end alone: the inverse isn't touched, the key isn't announced and no undo step is
// registered. The change is still recorded against the saved state, so the object can become
// updated.
bool KZManagedObject::setPrimitiveValue(const QVariant &value, const QString &key)
{
    auto lock = lockOf(m_context);
    const GMPropertyDescription *property = m_entity ? m_entity->propertyNamed(key) : nullptr;
    if (!property) {
        m_unmodelled.insert(key, value);
        return true;
    }
    ensureLoaded();
    if (property->attribute)
        return setAttribute(*property, value, Primitive);
    if (!property->relationship->isToMany()) {
        KZManagedObject *target = objectIn(value);
        if (!checkRelationshipTarget(*property, target))
            return false;
        rawSetToOne(property->index, target, Primitive);
        return true;
    }
    bool ok = false;
    const QList<KZManagedObject *> targets = objectListFrom(value, &ok);
    if (!ok)
        return false;
    // The targets are checked before the first write, so a refusal leaves the list as it was.
    for (KZManagedObject *target : targets) {
        if (!checkRelationshipTarget(*property, target))
            return false;
    }
    // A copy, because rawRemoveFromToMany() changes the live list during the walk.
    const QList<KZManagedObject *> current = toManyList(property->index);
    for (KZManagedObject *old : current) {
        if (!targets.contains(old))
            rawRemoveFromToMany(property->index, old, Primitive);
    }
    for (KZManagedObject *target : targets)
        rawAddToMany(property->index, target, Primitive);
    return true;
}

KZManagedObject *KZManagedObject::object(const QString &key) const
{
    return objectIn(value(key));
}

static QList<KZManagedObject *> objectListIn(const QVariant &v)
{
    return v.metaType() == QMetaType::fromType<QList<KZManagedObject *>>()
               ? v.value<QList<KZManagedObject *>>()
               : QList<KZManagedObject *>();
}

QList<KZManagedObject *> KZManagedObject::objects(const QString &key) const
{
    return objectListIn(value(key));
}

KZManagedObject *KZManagedObject::modelledObject(const GMPropertyDescription &property) const
{
    return objectIn(modelledValue(property));
}

QList<KZManagedObject *> KZManagedObject::modelledObjects(const GMPropertyDescription &property) const
{
    return objectListIn(modelledValue(property));
}

bool KZManagedObject::setObject(KZManagedObject *object, const QString &key)
{
    return setValue(variantOf(object), key);
}

bool KZManagedObject::setObjects(const QList<KZManagedObject *> &objects, const QString &key)
{
    return setValue(QVariant::fromValue(objects), key);
}

bool KZManagedObject::addObject(KZManagedObject *object, const QString &key)
{
    auto lock = lockOf(m_context);
    const GMPropertyDescription *property = m_entity ? m_entity->propertyNamed(key) : nullptr;
    if (!property || !property->relationship || !property->relationship->isToMany() || !object)
        return false;
    ChangeAnnouncement announcement(this, key);
    ensureLoaded();
    // One member in or out, without copying the list: adding words one by one to a page of
    // thousands stays linear per word.
    if (!checkRelationshipTarget(*property, object))
        return false;
    const GMRelationshipDescription *inverse = property->relationship->inverseRelationship();
    // The inverse's slot number in the other object's entity. The -1 for a missing inverse is not
    // used as an index: the uses below first test that there is an inverse.
    const int inv = inverse ? inverse->entity()->propertyNamed(inverse->name())->index : -1;
    // A new object is in this list exactly when its own to-one names this object: asked there,
    // words added one by one to a page of thousands need no look through its list.
    if (object->m_inserted && inverse && !inverse->isToMany()) {
        object->ensureLoaded();
        if (objectIn(object->m_values[size_t(inv)]) == this)
            return true;
        // If the object was in another page's list, this takes it out there and points its to-one
        // here; the append then completes this end. Moving W from page A to page B changes A's
        // list, W's to-one and B's list.
        joinInverse(object, *property, inverse, inv, Notify);
        rawAppendToMany(property->index, object, Notify);
        return true;
    }
    if (toManyList(property->index).contains(object))
        return true;
    if (inverse)
        joinInverse(object, *property, inverse, inv, Notify);
    rawAddToMany(property->index, object, Notify);
    return true;
}

bool KZManagedObject::removeObject(KZManagedObject *object, const QString &key)
{
    auto lock = lockOf(m_context);
    const GMPropertyDescription *property = m_entity ? m_entity->propertyNamed(key) : nullptr;
    if (!property || !property->relationship || !property->relationship->isToMany() || !object)
        return false;
    ChangeAnnouncement announcement(this, key);
    ensureLoaded();
    // Removing an object that isn't a member succeeds without recording a change.
    if (!toManyList(property->index).contains(object))
        return true;
    if (const GMRelationshipDescription *inverse = property->relationship->inverseRelationship())
        leaveInverse(object, inverse, inverse->entity()->propertyNamed(inverse->name())->index, Notify);
    rawRemoveFromToMany(property->index, object, Notify);
    return true;
}

bool KZManagedObject::contextShouldIgnoreChangesForKey(const QString &) const
{
    // For a key where this returns true, recordChange() still keeps the flag, the saved value and
    // the undo step, but neither counts the change nor reports it through objectDidChange().
    return false;
}

// Resolves the part before the first dot here and hands the rest on. An object continues with its
// own lookup, and a to-many gives one result per member, so a path through two to-many
// relationships gives lists within a list. A map is searched key by key. Anything else, a null
// link included, ends the path with an invalid value.
QVariant KZManagedObject::valueForKeyPath(const QString &keyPath) const
{
    const qsizetype dot = keyPath.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return value(keyPath);
    const QVariant first = value(keyPath.left(dot));
    const QString rest = keyPath.mid(dot + 1);
    if (KZManagedObject *next = objectIn(first))
        return next->valueForKeyPath(rest);
    if (first.metaType() == QMetaType::fromType<QList<KZManagedObject *>>()) {
        QVariantList values;
        for (KZManagedObject *element : first.value<QList<KZManagedObject *>>())
            values.append(element->valueForKeyPath(rest));
        return values;
    }
    if (first.metaType().id() == QMetaType::QVariantMap) {
        QVariant current = first;
        // A missing key needs no test: an invalid value turns into an empty map, so the remaining
        // lookups also come out invalid.
        for (const QString &key : rest.split(QLatin1Char('.')))
            current = current.toMap().value(key);
        return current;
    }
    return {};
}

QVariantMap KZManagedObject::dictionaryWithValuesForKeys(const QStringList &keys) const
{
    QVariantMap result;
    for (const QString &key : keys)
        result.insert(key, value(key));
    return result;
}

// A random (version 4) UUID in upper-case hex, "8-4-4-4-12", from the process's generator,
// which the system seeds once: asking the system for every new object costs more than the rest
// of the insert.
static QString newSyncGlobalID()
{
    quint32 words[4];
    QRandomGenerator::global()->fillRange(words);
    uchar bytes[16];
    // Takes each 32-bit word from its lowest byte up: byte 5 is words[1] shifted right by 8.
    for (int i = 0; i < 16; ++i)
        bytes[i] = uchar(words[i / 4] >> (8 * (i % 4)));
    // The upper half of byte 6 is the version and the top two bits of byte 8 the variant; the
    // other bits stay random. 0xAB in byte 6 becomes 0x4B, and 0xFF in byte 8 becomes 0xBF.
    bytes[6] = uchar((bytes[6] & 0x0f) | 0x40);
    bytes[8] = uchar((bytes[8] & 0x3f) | 0x80);
    static const char digits[] = "0123456789ABCDEF";
    // 32 hex digits and 4 dashes. The text starts uninitialized, so the loop must write exactly 36
    // characters.
    QString text(36, Qt::Uninitialized);
    QChar *out = text.data();
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            *out++ = QLatin1Char('-');
        *out++ = QLatin1Char(digits[bytes[i] >> 4]);
        *out++ = QLatin1Char(digits[bytes[i] & 0x0f]);
    }
    return text;
}

void KZManagedObject::awakeFromInsert()
{
    static const QString key = QStringLiteral("syncGlobalID");
    const GMPropertyDescription *property = m_entity ? m_entity->propertyNamed(key) : nullptr;
    if (!property || !property->attribute)
        return;
    auto lock = lockOf(m_context);
    ensureLoaded();
    // Primitive mode, so that the generated ID is no undo step; it still counts as a change.
    setAttribute(*property, newSyncGlobalID(), Primitive);
}

void KZManagedObject::awakeFromFetch() {}
void KZManagedObject::willTurnIntoFault() {}
void KZManagedObject::didTurnIntoFault() {}
void KZManagedObject::prepareForDeletion() {}
void KZManagedObject::willSave() {}
void KZManagedObject::didSave() {}

// A null target passes, since it clears a to-one; setToMany() rejects nulls itself before asking
// here.
bool KZManagedObject::checkRelationshipTarget(const GMPropertyDescription &property,
                                              KZManagedObject *target) const
{
    if (!target)
        return true;
    if (target->m_context != m_context) {
        GMDataLogError(QStringLiteral("!! %1.%2: the object belongs to another context")
                           .arg(entityName(), property.name()));
        return false;
    }
    if (!target->entity()->isKindOfEntity(property.relationship->destinationEntity())) {
        GMDataLogError(QStringLiteral("!! %1.%2 takes a %3, not a %4")
                           .arg(entityName(), property.name(), property.relationship->destinationEntityName(),
                                target->entityName()));
        return false;
    }
    return true;
}

bool KZManagedObject::setAttribute(const GMPropertyDescription &property, const QVariant &value, SetMode mode)
{
    QVariant coerced;
    if (!property.attribute->coerce(value, &coerced)) {
        GMDataLogError(QStringLiteral("!! %1.%2 (%3) does not take %4")
                           .arg(entityName(), property.name(), property.attribute->attributeTypeName(),
                                QString::fromLatin1(value.typeName())));
        return false;
    }
    ensureStorage();
    const size_t i = size_t(property.index);
    // The bytes about to be replaced are loaded first, because the old value is needed for the
    // comparison, the saved state and the undo step.
    if (GMStoreRow::isUnloaded(m_values[i]) && m_context)
        m_context->loadBytes(this, property.index);
    const QVariant old = GMStoreRow::isUnloaded(m_values[i]) ? QVariant() : m_values[i].toVariant();
    // Validity is compared too, so that no value and a value such as 0 or an empty text stay
    // different whatever == makes of them. The comparison uses the coerced value: setting the same
    // number in another accepted type changes nothing.
    if (old.isValid() == coerced.isValid() && old == coerced)
        return true;
    m_values[i] = coerced;
    recordChange(property.index, old, mode);
    return true;
}

bool KZManagedObject::setToOne(const GMPropertyDescription &property, KZManagedObject *target, SetMode mode)
{
    if (!checkRelationshipTarget(property, target))
        return false;
    const int i = property.index;
    KZManagedObject *old = objectIn(m_values[size_t(i)]);
    // Besides saving work, this return is what lets joinInverse() append a new object without
    // searching the target's list: past here the to-one didn't name the target.
    if (old == target)
        return true;
    const GMRelationshipDescription *inverse = property.relationship->inverseRelationship();
    // With a one-to-one where A names X and B names Y, setting A to Y changes four slots: X lets
    // go of A, B lets go of Y, Y names A, and finally A names Y.
    if (inverse) {
        const int inv = inverse->entity()->propertyNamed(inverse->name())->index;
        if (old)
            leaveInverse(old, inverse, inv, mode);
        if (target)
            joinInverse(target, property, inverse, inv, mode);
    }
    rawSetToOne(i, target, mode);
    return true;
}

// Applies the difference between the lists, not a replacement. From [a, b, c] to [b, d], a and c
// leave and d is appended, while b keeps its place and records nothing. The order of the targets
// is not taken over: [b, a] on top of [a, b] changes nothing. A target given twice is added once,
// as rawAddToMany() looks again.
bool KZManagedObject::setToMany(const GMPropertyDescription &property,
                                const QList<KZManagedObject *> &targets, SetMode mode)
{
    for (KZManagedObject *target : targets) {
        if (!target || !checkRelationshipTarget(property, target))
            return false;
    }
    const int i = property.index;
    const QList<KZManagedObject *> current = toManyList(i);
    const QSet<KZManagedObject *> wanted(targets.cbegin(), targets.cend());
    const QSet<KZManagedObject *> present(current.cbegin(), current.cend());
    const GMRelationshipDescription *inverse = property.relationship->inverseRelationship();
    const int inv = inverse ? inverse->entity()->propertyNamed(inverse->name())->index : -1;
    for (KZManagedObject *old : current) {
        if (wanted.contains(old))
            continue;
        if (inverse)
            leaveInverse(old, inverse, inv, mode);
        rawRemoveFromToMany(i, old, mode);
    }
    for (KZManagedObject *target : targets) {
        if (present.contains(target))
            continue;
        if (inverse)
            joinInverse(target, property, inverse, inv, mode);
        rawAddToMany(i, target, mode);
    }
    return true;
}

// Changes the other object's end; the caller still has to change its own.
void KZManagedObject::leaveInverse(KZManagedObject *other, const GMRelationshipDescription *inverse, int inv,
                                   SetMode mode)
{
    other->ensureLoaded();
    if (inverse->isToMany())
        other->rawRemoveFromToMany(inv, this, mode);
    else
        other->rawSetToOne(inv, nullptr, mode);
}

void KZManagedObject::joinInverse(KZManagedObject *target, const GMPropertyDescription &property,
                                  const GMRelationshipDescription *inverse, int inv, SetMode mode)
{
    target->ensureLoaded();
    if (inverse->isToMany()) {
        // A new object is in the target's list only when its own to-one names the target, which
        // the caller has ruled out: words joining a page of thousands need no look through it.
        if (m_inserted && !property.relationship->isToMany())
            target->rawAppendToMany(inv, this, mode);
        else
            target->rawAddToMany(inv, this, mode);
        return;
    }
    // A to-one inverse has room for one object: the one it named before lets go of the target.
    KZManagedObject *previous = objectIn(target->m_values[size_t(inv)]);
    // When the target already names this object there is nobody to release, and the write below
    // finds nothing to change.
    if (previous && previous != this) {
        previous->ensureLoaded();
        if (property.relationship->isToMany())
            previous->rawRemoveFromToMany(property.index, target, mode);
        else
            previous->rawSetToOne(property.index, nullptr, mode);
    }
    target->rawSetToOne(inv, this, mode);
}

// Writes one end of a relationship. The raw functions leave the other end to the caller, and each
// one's undo step restores its own end, so undoing a set runs one step per end that was written.
void KZManagedObject::rawSetToOne(int index, KZManagedObject *target, SetMode mode)
{
    ensureLoaded();
    const QVariant old = m_values[size_t(index)];
    if (objectIn(old) == target)
        return;
    m_values[size_t(index)] = variantOf(target);
    recordChange(index, old, mode);
}

void KZManagedObject::rawAddToMany(int index, KZManagedObject *target, SetMode mode)
{
    if (toManyList(index).contains(target))
        return;
    rawAppendToMany(index, target, mode);
}

// The caller must know that the target isn't in the list yet; a duplicate would upset the
// comparison of members in recordChange().
void KZManagedObject::rawAppendToMany(int index, KZManagedObject *target, SetMode mode)
{
    QList<KZManagedObject *> &list = toManyList(index);
    // The old list is needed just for the first change since the saved state. Holding a copy at
    // each append would make the shared QList detach and copy its members every time, so later
    // changes pass an empty value, which recordChange() doesn't use for a to-many.
    const QVariant before = changedAt(size_t(index)) || m_inserted ? QVariant() : QVariant::fromValue(list);
    list.append(target);
    recordChange(index, before, mode);
    // The step runs in Notify mode, so while it is being undone it registers its own opposite,
    // which becomes the redo step.
    if (mode == Notify && m_context && m_context->recordsUndo())
        m_context->registerUndo([this, index, target] { rawRemoveFromToMany(index, target, Notify); });
}

void KZManagedObject::rawRemoveFromToMany(int index, KZManagedObject *target, SetMode mode)
{
    QList<KZManagedObject *> &list = toManyList(index);
    if (!list.contains(target))
        return;
    const QVariant before = changedAt(size_t(index)) || m_inserted ? QVariant() : QVariant::fromValue(list);
    list.removeOne(target);
    recordChange(index, before, mode);
    if (mode == Notify && m_context && m_context->recordsUndo())
        m_context->registerUndo([this, index, target] { rawAddToMany(index, target, Notify); });
}

// An invalid result can mean that no original is kept or that the saved value was empty; the
// change flag tells them apart.
QVariant KZManagedObject::originalValue(int index) const
{
    for (const auto &[i, value] : m_original) {
        if (i == index)
            return value;
    }
    return {};
}

void KZManagedObject::setOriginalValue(int index, const QVariant &value)
{
    for (auto &[i, original] : m_original) {
        if (i == index) {
            original = value;
            return;
        }
    }
    m_original.emplace_back(index, value);
}

void KZManagedObject::forgetOriginalValue(int index)
{
    std::erase_if(m_original, [index](const auto &entry) { return entry.first == index; });
}

// To be called after the slot or list was written: the comparison below reads the current value
// from there, and oldValue is what it held before.
void KZManagedObject::recordChange(int index, const QVariant &oldValue, SetMode mode)
{
    if (!m_entity)
        return;
    const auto &property = m_entity->properties()[size_t(index)];
    if (m_context)
        m_context->countChange(property);
    // Restore puts a value in place without making it a change: no flag, no saved value, no undo
    // and no word to the context beyond the count above.
    if (mode == Restore)
        return;
    const bool toMany = property.relationship && property.relationship->isToMany();
    const char flag = contextShouldIgnoreChangesForKey(property.name()) ? 2 : 1;
    if (m_changed.size() <= size_t(index))
        m_changed.resize(m_entity->properties().size(), 0);
    char &changed = m_changed[size_t(index)];
    if (!changed) {
        changed = flag;
        markChanged(size_t(index), true);
        // An inserted object has no saved state to go back to.
        if (!m_inserted)
            setOriginalValue(index, oldValue);
        if (flag == 1)
            ++m_changedCount;
    } else if (!m_inserted) {
        // Back at the saved state (an undo, or setting the old value again): no change.
        const QVariant original = originalValue(index);
        bool same = false;
        if (toMany) {
            const auto before = original.value<QList<KZManagedObject *>>();
            const QList<KZManagedObject *> &now = *m_toMany[size_t(index)];
            // Equal sizes and every current member found among the saved ones mean the same
            // members, as a list holds no duplicates. Order doesn't count.
            if (before.size() == now.size()) {
                const QSet<KZManagedObject *> members(before.cbegin(), before.cend());
                same = std::all_of(now.cbegin(), now.cend(),
                                   [&members](KZManagedObject *o) { return members.contains(o); });
            }
        } else {
            const QVariant &now = m_values[size_t(index)];
            same = original.isValid() == now.isValid() && original == now;
        }
        // With "a" saved, setting "b" keeps "a" as the original and raises the count to 1; setting
        // "a" again clears the flag, drops the original and brings the count back to 0, so
        // isUpdated() turns false.
        if (same) {
            // Tests the stored flag, not the fresh one, so that the count goes down exactly when
            // this key had raised it.
            if (changed == 1)
                --m_changedCount;
            changed = 0;
            markChanged(size_t(index), false);
            forgetOriginalValue(index);
        }
    }
    // To-many changes are left out because rawAppendToMany() and rawRemoveFromToMany() register
    // their own steps, one member at a time.
    if (!toMany && mode == Notify && m_context && m_context->recordsUndo()) {
        // The step writes the slot directly, without coercion or inverse handling. After "a"
        // became "b", undoing writes "a" and passes "b" as the old value, so the nested
        // recordChange() registers the way forward again.
        m_context->registerUndo([this, index, oldValue] {
            ensureStorage();
            const QVariant current = m_values[size_t(index)];
            m_values[size_t(index)] = oldValue;
            recordChange(index, current, Notify);
        });
    }
    // Also reached when the value has just returned to its saved state, so the context hears of
    // that too. The second argument tells it whether the change came in Notify mode.
    if (flag == 1 && m_context)
        m_context->objectDidChange(this, mode == Notify);
}
