#include "sync/GMSyncDataSet.h"
#include "sync/GMSyncChangeFile.h"

#include "foundation/events/GMNotificationCenter.h"
#include "foundation/log/GMLog.h"
#include "foundation/threads/GMClock.h"
#include "foundation/threads/GMMainThread.h"
#include "foundation/values/GlobalFunctions.h"
#include "model/media/GMFile.h"
#include "store/GMAttributeDescription.h"
#include "store/GMEntityDescription.h"
#include "store/GMFetchRequest.h"
#include "store/GMManagedObjectContext.h"
#include "store/GMManagedObjectModel.h"
#include "store/GMPersistentStoreCoordinator.h"
#include "store/GMPredicate.h"
#include "store/GMRelationshipDescription.h"
#include "store/KZManagedObject.h"
#include "sync/GMCloudFileSystem.h"
#include "sync/GMSyncEngine.h"
#include "sync/GMSyncErrors.h"
#include "sync/GMSyncFileSystems.h"
#include "sync/GMSyncState.h"

#include <QCborValue>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <QUuid>
#include <algorithm>
#include <cmath>
#include <condition_variable>

namespace {

const QString kSyncGlobalID = QStringLiteral("syncGlobalID");
constexpr int kFormat = 1;
// Changes per change file; a long log goes out in several.
constexpr qint64 kChangesPerFile = 2000;

QString devicesFolder(const QString &set)
{
    return set + QStringLiteral("/devices");
}
QString eventsFolder(const QString &set)
{
    return set + QStringLiteral("/events");
}
QString dataFolder(const QString &set)
{
    return set + QStringLiteral("/data");
}
QString baselinesFolder(const QString &set)
{
    return set + QStringLiteral("/baselines");
}

// Letters, digits and hyphens, 1 to 64 of them; asked once per value of a baseline.
template <typename Text> bool isDeviceNameIn(const Text &name)
{
    if (name.isEmpty() || name.size() > 64)
        return false;
    return std::all_of(name.begin(), name.end(), [](auto c) {
        const auto u = char16_t(QChar(c).unicode());
        return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-';
    });
}
bool isDeviceName(const QString &name)
{
    return isDeviceNameIn(name);
}
// As a change file holds it.
bool isDeviceName(QByteArrayView name)
{
    return isDeviceNameIn(name);
}

bool isChangeFileName(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9]{1,19}-[0-9]{1,19}\\.json$"));
    return pattern.match(name).hasMatch();
}

bool isHash(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{64}$"));
    return pattern.match(text).hasMatch();
}

// The names of the other devices' change files and baselines: they only ever come, go or are
// replaced together with a change of names, so a new name means something to merge.
bool remoteFingerprint(GMCloudFileSystem *fs, const QString &set, const QString &device, QByteArray *out,
                       GMError *error)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QStringList baselines;
    GMError listError;
    if (fs->contentsOfDirectory(baselinesFolder(set), &baselines, &listError)) {
        baselines.sort();
        for (const QString &name : std::as_const(baselines))
            if (name != device + QStringLiteral(".json"))
                hash.addData(QStringLiteral("b/%1\n").arg(name).toUtf8());
    }
    QStringList devices;
    if (!fs->contentsOfDirectory(eventsFolder(set), &devices, error))
        return false;
    devices.sort();
    for (const QString &other : std::as_const(devices)) {
        if (other == device || !isDeviceName(other))
            continue;
        QStringList names;
        if (!fs->contentsOfDirectory(eventsFolder(set) + QLatin1Char('/') + other, &names, error))
            return false;
        names.sort();
        for (const QString &name : std::as_const(names))
            hash.addData(QStringLiteral("e/%1/%2\n").arg(other, name).toUtf8());
    }
    *out = hash.result();
    return true;
}

// Texts of printable ASCII other than quote and backslash are written as they are; anything
// else is left to the JSON writer, so that the bytes are always the writer's own.
bool appendPlainString(QByteArray &out, const QString &text)
{
    out += '"';
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u > 0x7e || u == '"' || u == '\\')
            return false;
        out += char(u);
    }
    out += '"';
    return true;
}

// A number as the JSON writer writes it: integers read from a file as they were, other
// numbers in their shortest form, what is not finite as null.
void appendNumber(QByteArray &out, const QJsonValue &value)
{
    const QCborValue number = QCborValue::fromJsonValue(value);
    if (number.isInteger()) {
        out += QByteArray::number(number.toInteger());
        return;
    }
    const double d = number.toDouble();
    out += std::isfinite(d) ? QByteArray::number(d, 'g', QLocale::FloatingPointShortest) : QByteArray("null");
}

bool appendPlain(QByteArray &out, const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Double:
        appendNumber(out, value);
        return true;
    case QJsonValue::Null:
        out += "null";
        return true;
    case QJsonValue::Bool:
        out += value.toBool() ? "true" : "false";
        return true;
    case QJsonValue::String:
        return appendPlainString(out, value.toString());
    case QJsonValue::Array: {
        const QJsonArray array = value.toArray();
        out += '[';
        for (qsizetype i = 0; i < array.size(); ++i) {
            if (i)
                out += ',';
            if (!array.at(i).isString() || !appendPlainString(out, array.at(i).toString()))
                return false;
        }
        out += ']';
        return true;
    }
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        if (object.size() != 1)
            return false;
        const QJsonValue member = object.begin().value();
        if (!member.isString() && !member.isDouble())
            return false;
        out += '{';
        if (!appendPlainString(out, object.begin().key()))
            return false;
        out += ':';
        if (member.isDouble())
            appendNumber(out, member);
        else if (!appendPlainString(out, member.toString()))
            return false;
        out += '}';
        return true;
    }
    default:
        return false;
    }
}

// A value as the change log keeps it: compact JSON in an array of one, added to out. Written
// by hand for the common values, as the JSON writer writes them; a merge or a large save
// makes millions.
void appendCompact(QByteArray &out, const QJsonValue &value)
{
    if (value.isNull()) {
        out += "[null]";
        return;
    }
    if (value.isBool()) {
        out += value.toBool() ? "[true]" : "[false]";
        return;
    }
    const qsizetype start = out.size();
    out += '[';
    if (appendPlain(out, value)) {
        out += ']';
        return;
    }
    out.truncate(start);
    out += QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
}

QByteArray compact(const QJsonValue &value)
{
    // The commonest values of all, shared rather than made each time: bytes of the program's
    // own, never freed, even while the program ends.
    if (value.isNull())
        return QByteArrayLiteral("[null]");
    if (value.isBool())
        return value.toBool() ? QByteArrayLiteral("[true]") : QByteArrayLiteral("[false]");
    QByteArray out;
    out.reserve(48);
    appendCompact(out, value);
    return out;
}

QJsonValue fromCompact(const QByteArray &text)
{
    const QJsonDocument document = QJsonDocument::fromJson(text);
    return document.isArray() && document.array().size() == 1 ? document.array().at(0) : QJsonValue();
}

// Which relationships travel: to-ones, and to-manys that no to-one on the other side carries.
bool travels(const GMRelationshipDescription *relationship)
{
    if (!relationship->isToMany())
        return true;
    const GMRelationshipDescription *inverse = relationship->inverseRelationship();
    return !inverse || inverse->isToMany();
}

// A media file's outside name is a file of this computer only: its bytes travel instead.
const QString kOutsideName = QStringLiteral("ghostData");

bool travels(const GMAttributeDescription *attribute)
{
    return !attribute->isTransient() && attribute->name() != kSyncGlobalID &&
           attribute->name() != kOutsideName;
}

QVariant travellingValue(KZManagedObject *object, const GMPropertyDescription &property)
{
    const QVariant value = object->modelledValue(property);
    if (property.name() != QStringLiteral("data") || !value.toByteArray().isEmpty())
        return value;
    const auto *file = dynamic_cast<const GMFile *>(object);
    if (!file || !file->isStoredExternal())
        return value;
    GMError error;
    const QByteArray outside = file->dataFromExternalFile(&error);
    return outside.isNull() ? value : QVariant(outside);
}

QString gidOf(const KZManagedObject *object)
{
    return object ? object->primitiveValue(kSyncGlobalID).toString() : QString();
}

// Bytes of media wait here until they have gone out.
struct ByteSink
{
    QString folder;
    bool put(const QString &hash, const QByteArray &bytes) const
    {
        const QString path = QDir(folder).filePath(hash);
        if (QFileInfo::exists(path))
            return true;
        QSaveFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
    }
};

QJsonValue encodeAttribute(const GMAttributeDescription *attribute, const QVariant &value,
                           const ByteSink &sink, bool *ok)
{
    *ok = true;
    if (!value.isValid() || value.isNull())
        return QJsonValue::Null;
    switch (attribute->attributeType()) {
    case GMAttributeType::Integer16:
    case GMAttributeType::Integer32:
    case GMAttributeType::Integer64:
        // As text: a double would lose the low digits of large numbers.
        return QJsonObject{{QStringLiteral("i"), QString::number(value.toLongLong())}};
    case GMAttributeType::Decimal:
    case GMAttributeType::Double:
    case GMAttributeType::Float:
        return QJsonObject{{QStringLiteral("f"), value.toDouble()}};
    case GMAttributeType::String: {
        // A text never set is no value, as the store keeps it (NULL), not an empty text ('').
        const QString text = value.toString();
        return text.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
    }
    case GMAttributeType::Boolean:
        return value.toBool();
    case GMAttributeType::Date:
        return QJsonObject{{QStringLiteral("t"), QString::number(value.toDateTime().toMSecsSinceEpoch())}};
    case GMAttributeType::Binary: {
        const QByteArray bytes = value.toByteArray();
        const QString hash =
            QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
        *ok = sink.put(hash, bytes);
        return QJsonObject{{QStringLiteral("h"), hash}};
    }
    default:
        return QJsonObject{
            {QStringLiteral("b"), QString::fromLatin1(attribute->transformedValue(value).toBase64())}};
    }
}

// Encoded values of everything about the object that travels.
// What travels of an object as it is now, read cheaply on the object's own thread: values and
// the identifiers of related objects. Encoding them can wait for another thread.
struct RawValue
{
    const GMPropertyDescription *property = nullptr;
    QVariant value; // an attribute's value, a related object's identifier or a sorted list of them
};

QList<RawValue> snapshotObject(KZManagedObject *object)
{
    QList<RawValue> raw;
    raw.reserve(qsizetype(object->entity()->properties().size()));
    for (const GMPropertyDescription &property : object->entity()->properties()) {
        if (property.attribute) {
            if (travels(property.attribute))
                raw.append({&property, travellingValue(object, property)});
        } else if (travels(property.relationship)) {
            if (property.relationship->isToMany()) {
                QStringList gids;
                for (KZManagedObject *target : object->modelledObjects(property))
                    gids.append(gidOf(target));
                gids.sort();
                raw.append({&property, gids});
            } else {
                raw.append({&property, gidOf(object->modelledObject(property))});
            }
        }
    }
    return raw;
}

QHash<QString, QByteArray> encodeSnapshot(const QList<RawValue> &raw, const ByteSink &sink, bool *ok)
{
    QHash<QString, QByteArray> values;
    values.reserve(raw.size());
    *ok = true;
    for (const RawValue &entry : raw) {
        const GMPropertyDescription &property = *entry.property;
        if (property.attribute) {
            bool stored = true;
            values.insert(property.name(),
                          compact(encodeAttribute(property.attribute, entry.value, sink, &stored)));
            *ok = *ok && stored;
        } else if (property.relationship->isToMany()) {
            values.insert(property.name(), compact(QJsonArray::fromStringList(entry.value.toStringList())));
        } else {
            const QString gid = entry.value.toString();
            values.insert(property.name(),
                          compact(gid.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(gid)));
        }
    }
    return values;
}

// One error for the files a merge had to leave out: the one, or several gathered under
// "MultipleErrors" so that each can be told.
GMError unreadableFilesError(const QList<GMError> &unreadable)
{
    if (unreadable.size() <= 1)
        return unreadable.value(0);
    QVariantList detailed;
    for (const GMError &error : unreadable)
        detailed.append(QVariant::fromValue(error));
    return GMError(
        GMSyncEngineErrorDomain, int(GMSyncErrorCode::MultipleErrors), QString(),
        {{GMError::DetailedErrorsKey, detailed},
         {GMError::FailureReasonKey, QStringLiteral("%1 files could not be read").arg(unreadable.size())}});
}

// What a save changed, to be written down later.
struct CapturedObject
{
    QString gid;
    QString entity;
    QHash<QString, QByteArray> values;
    bool inserted = false;
    // Not encoded yet: values are made from this where the change is written down.
    QList<RawValue> raw;
    // What the save changed, where it told: of an object the log knows, only these are
    // compared, since its other values may be older than what a merge just wrote.
    bool toldChanged = false;
    QStringList changed;
};

} // namespace

struct GMSyncDataSet::Work
{
    GMSyncDataSet *dataSet;
    GMCloudFileSystem *fs;
    GMSyncState *state;
    QString set;
    QString device;
    GMSyncActivity activity;
    // Files of other devices that could not be read: left out of this merge, told about once
    // everything else is done.
    QList<GMError> unreadable;

    void phase(int number) const
    {
        GMSyncDataSet *owner = dataSet;
        const int activityNumber = int(activity);
        QPointer<GMSyncDataSet> guard(owner);
        GMPerformOnMainThread([guard, number, activityNumber] {
            if (!guard || guard->m_dismantled)
                return;
            GMNotificationCenter::defaultCenter().post(
                GMSyncDataSetDidMakeProgressNotification, guard.data(),
                {{GMSyncPhaseKey, number}, {GMSyncActivityKey, activityNumber}});
        });
        GMSyncEngine::log(4, QStringLiteral("phase %1 of activity %2").arg(number).arg(activityNumber));
    }
    void progress(float value) const
    {
        QPointer<GMSyncDataSet> guard(dataSet);
        GMPerformOnMainThread([guard, value] {
            if (guard && !guard->m_dismantled)
                guard->setActivityProgress(value);
        });
    }
    bool cancelled() const { return dataSet->m_cancelled.load(); }
};

struct GMSyncDataSet::PendingSave
{
    QList<CapturedObject> objects;
    QStringList deletedGids;
    QStringList deletedEntities;
    // When the save was made: the clock of its changes, however late they are written down.
    qint64 savedAt = 0;
};

struct GMSyncDataSet::SaveQueue
{
    std::mutex mutex;
    std::condition_variable changed;
    QList<PendingSave> saves;
    bool stop = false;
    // Objects saved here that the log calls deleted, settled by the next merge; touched only
    // under the log's lock, not this mutex.
    QList<CapturedObject> undead;
};

GMSyncDataSet::GMSyncDataSet(const QString &identifier, const QUrl &storeURL,
                             std::shared_ptr<GMCloudFileSystem> fileSystem,
                             GMPersistentStoreCoordinator *coordinator, QObject *parent)
    : GMSyncDataSetInterface(parent), m_identifier(identifier), m_storeURL(storeURL),
      m_fileSystem(std::move(fileSystem)), m_coordinator(coordinator)
{
    m_localFolder = storeURL.toLocalFile() + QStringLiteral(".sync/") + identifier;
    const QString statePath = QDir(m_localFolder).filePath(QStringLiteral("state.sqlite"));
    m_queue = std::make_unique<SaveQueue>();
    if (QFileInfo::exists(statePath)) {
        auto state = std::make_shared<GMSyncState>();
        GMError error;
        if (state->open(statePath, &error)) {
            m_state = state;
            if (state->meta(QStringLiteral("attached")) == QStringLiteral("1")) {
                m_attached = true;
                m_recording = true;
            }
        }
    }
    m_recorder = QThread::create([this] { runRecorder(); });
    m_recorder->start();
    m_saveObserver = GMNotificationCenter::defaultCenter().addObserver(
        this, GMManagedObjectContextDidSaveNotification, nullptr,
        [this](const GMNotification &notification) { storeDidSave(notification); });
}

GMSyncDataSet::~GMSyncDataSet()
{
    dismantle();
}

QString GMSyncDataSet::deviceIdentifier() const
{
    return m_state ? m_state->deviceIdentifier() : QString();
}

void GMSyncDataSet::joinWorker()
{
    if (!m_worker)
        return;
    m_worker->wait();
    delete m_worker;
    m_worker = nullptr;
}

void GMSyncDataSet::dismantle()
{
    if (m_dismantled.exchange(true))
        return;
    GMNotificationCenter::defaultCenter().removeObserver(m_saveObserver);
    stopWatchingRemote();
    m_cancelled = true;
    m_recording = false;
    if (m_fileSystem)
        m_fileSystem->setCancelRequested(true);
    joinWorker();
    if (m_checker) {
        m_checker->wait();
        delete m_checker;
        m_checker = nullptr;
    }
    {
        std::lock_guard lock(m_queue->mutex);
        m_queue->stop = true;
    }
    m_queue->changed.notify_all();
    // What is still queued is written down before the log closes.
    m_recorder->wait();
    delete m_recorder;
    m_recorder = nullptr;
    if (m_state)
        m_state->close();
}

// Recording the store's saves

bool GMSyncDataSet::isMonitored(const QObject *sender) const
{
    const auto *context = qobject_cast<const GMManagedObjectContext *>(sender);
    if (!context || context->parentContext())
        return false;
    GMPersistentStoreCoordinator *coordinator = context->persistentStoreCoordinator();
    if (!coordinator)
        return false;
    if (m_coordinator)
        return coordinator == m_coordinator;
    for (GMPersistentStore *store : coordinator->persistentStores()) {
        if (store->URL() == m_storeURL)
            return true;
    }
    return false;
}

namespace {

// Encodes what travels of each object; objects without an identifier do not travel. With
// reread, each object is read again from the store first, and one deleted meanwhile is left
// to the save that deleted it.
QList<CapturedObject> capture(const QList<KZManagedObject *> &objects, const ByteSink &sink, bool *ok,
                              bool reread = false, bool inserted = false, bool encodeNow = true,
                              const QHash<KZManagedObject *, QStringList> *changed = nullptr)
{
    QList<CapturedObject> captured;
    captured.reserve(objects.size());
    *ok = true;
    for (KZManagedObject *object : objects) {
        const QString gid = gidOf(object);
        if (gid.isEmpty() || !object->entity()->attributeNamed(kSyncGlobalID))
            continue;
        if (reread) {
            object->managedObjectContext()->refreshObject(object, false);
            if (object->value(kSyncGlobalID).toString() != gid)
                continue;
        }
        CapturedObject entry{gid, object->entity()->name(), {}, inserted, snapshotObject(object), false, {}};
        if (changed) {
            const auto found = changed->constFind(object);
            entry.toldChanged = found != changed->constEnd();
            if (entry.toldChanged)
                entry.changed = *found;
        }
        if (encodeNow) {
            bool stored = true;
            entry.values = encodeSnapshot(std::exchange(entry.raw, {}), sink, &stored);
            *ok = *ok && stored;
        }
        captured.append(std::move(entry));
    }
    return captured;
}

// Writes down what differs from what the change log knows; false only when the log could
// not be written. The caller holds the log's lock or takes it here.
bool recordCaptured(GMSyncState *state, const QString &device, const QList<CapturedObject> &changed,
                    const QStringList &deletedGids, const QStringList &deletedEntities, GMError *error,
                    qint64 savedAt = 0, QList<CapturedObject> *undead = nullptr)
{
    std::lock_guard lock(state->mutex());
    if (!state->begin()) {
        GMError::set(error, state->lastError());
        return false;
    }
    bool ok = true;
    for (const CapturedObject &object : changed) {
        bool known = false;
        bool deleted = false;
        QHash<QString, GMSyncState::Property> recorded = state->properties(object.gid, &known, &deleted);
        if (deleted) {
            // The store holds an object that the log, and so every other device, calls
            // deleted: the next merge settles it.
            if (undead)
                undead->append(object);
            continue;
        }
        QJsonObject changes;
        for (auto it = object.values.constBegin(); it != object.values.constEnd(); ++it) {
            if (known && object.toldChanged && !object.changed.contains(it.key()))
                continue;
            const auto old = recorded.constFind(it.key());
            if (old == recorded.constEnd() || old->value != it.value())
                changes.insert(it.key(), fromCompact(it.value()));
        }
        if (changes.isEmpty() && known)
            continue;
        const GMSyncState::Version version{state->nextClock(savedAt), device};
        for (auto it = changes.constBegin(); it != changes.constEnd(); ++it)
            recorded.insert(it.key(), {object.values.value(it.key()), version});
        ok = ok && state->setObject(object.gid, object.entity, false, version, recorded);
        const QJsonObject record{{QStringLiteral("g"), object.gid},
                                 {QStringLiteral("e"), object.entity},
                                 {QStringLiteral("t"), QString::number(version.clock)},
                                 {QStringLiteral("v"), changes}};
        ok = ok && state->addOutgoing(QJsonDocument(record).toJson(QJsonDocument::Compact));
    }
    // Deleted and made again in one save (a deletion undone, a word cut and pasted back): the
    // store holds the object under that name after the save, so it is changed, not deleted.
    QSet<QString> madeAgain;
    if (!deletedGids.isEmpty())
        for (const CapturedObject &object : changed)
            madeAgain.insert(object.gid);
    for (qsizetype i = 0; i < deletedGids.size(); ++i) {
        const QString &gid = deletedGids.at(i);
        if (gid.isEmpty() || madeAgain.contains(gid) || state->isDeleted(gid))
            continue;
        const GMSyncState::Version version{state->nextClock(savedAt), device};
        ok = ok && state->removeProperties(gid) &&
             state->setObject(gid, deletedEntities.value(i), true, version);
        const QJsonObject record{{QStringLiteral("g"), gid},
                                 {QStringLiteral("e"), deletedEntities.value(i)},
                                 {QStringLiteral("t"), QString::number(version.clock)},
                                 {QStringLiteral("x"), true}};
        ok = ok && state->addOutgoing(QJsonDocument(record).toJson(QJsonDocument::Compact));
    }
    if (!ok) {
        GMError::set(error, state->lastError());
        state->rollback();
        return false;
    }
    if (!state->commit()) {
        GMError::set(error, state->lastError());
        return false;
    }
    return true;
}

// Reads and writes down under one hold of the log's lock, so that a save of the library in
// between is written down after what was read before it.
bool recordChanges(GMSyncState *state, const QString &device, const QString &outgoingFolder,
                   const QList<KZManagedObject *> &changed, const QStringList &deletedGids,
                   const QStringList &deletedEntities, GMError *error, bool reread = false,
                   QList<CapturedObject> *undead = nullptr)
{
    std::lock_guard lock(state->mutex());
    bool stored = true;
    const QList<CapturedObject> captured = capture(changed, ByteSink{outgoingFolder}, &stored, reread);
    const bool recorded =
        recordCaptured(state, device, captured, deletedGids, deletedEntities, error, 0, undead);
    if (recorded && !stored)
        GMError::set(error, state->lastError());
    return recorded && stored;
}

} // namespace

void GMSyncDataSet::storeDidSave(const GMNotification &notification)
{
    if (!m_recording || m_dismantled || !m_state || !isMonitored(notification.object))
        return;
    const QList<KZManagedObject *> inserted =
        notification.userInfo.value(GMInsertedObjectsKey).value<QList<KZManagedObject *>>();
    const QList<KZManagedObject *> updated =
        notification.userInfo.value(GMUpdatedObjectsKey).value<QList<KZManagedObject *>>();
    const QList<KZManagedObject *> deleted =
        notification.userInfo.value(GMDeletedObjectsKey).value<QList<KZManagedObject *>>();
    QStringList deletedGids = notification.userInfo.value(GMDeletedSyncGlobalIDsKey).toStringList();
    QStringList deletedEntities;
    for (KZManagedObject *object : deleted)
        deletedEntities.append(object->entity()->name());
    const QString outgoing = QDir(m_localFolder).filePath(QStringLiteral("outgoing"));
    if (notification.object == m_mergeContext.load()) {
        // The engine's own merge, on its worker, which holds the log's lock already.
        QList<KZManagedObject *> changed;
        changed.reserve(inserted.size() + updated.size());
        for (const QList<KZManagedObject *> *list : {&inserted, &updated})
            for (KZManagedObject *object : *list)
                if (!m_mergeSettled || !m_mergeSettled(object))
                    changed.append(object);
        GMError error;
        if (!recordChanges(m_state.get(), m_state->deviceIdentifier(), outgoing, changed, deletedGids,
                           deletedEntities, &error))
            GMDataLogError(QStringLiteral("!! could not write down a save for synchronisation: %1")
                               .arg(error.description()));
        return;
    }
    // The log may be held by a merge for a long time: the saving thread only encodes and
    // queues, the recorder writes it down in the order of the saves.
    bool stored = true;
    QList<CapturedObject> objects = capture(inserted, ByteSink{outgoing}, &stored, false, true, false);
    const auto changedProperties =
        notification.userInfo.value(GMUpdatedPropertiesKey).value<QHash<KZManagedObject *, QStringList>>();
    objects += capture(updated, ByteSink{outgoing}, &stored, false, false, false,
                       notification.userInfo.contains(GMUpdatedPropertiesKey) ? &changedProperties : nullptr);
    PendingSave pending{objects, deletedGids, deletedEntities, GMClock::now().toMSecsSinceEpoch()};
    {
        std::lock_guard lock(m_queue->mutex);
        m_queue->saves.append(std::move(pending));
    }
    m_queue->changed.notify_all();
    QPointer<GMSyncDataSet> guard(this);
    GMPerformOnMainThread([guard] {
        if (guard && !guard->m_dismantled)
            GMNotificationCenter::defaultCenter().post(GMSyncDataSetDidSaveMonitoredContextNotification,
                                                       guard.data());
    });
}

void GMSyncDataSet::drainPending(GMSyncState *state)
{
    std::lock_guard stateLock(state->mutex());
    QList<PendingSave> saves;
    {
        std::lock_guard lock(m_queue->mutex);
        saves = std::exchange(m_queue->saves, {});
    }
    const ByteSink sink{QDir(m_localFolder).filePath(QStringLiteral("outgoing"))};
    for (PendingSave &save : saves) {
        for (CapturedObject &object : save.objects) {
            bool stored = true;
            if (!object.raw.isEmpty())
                object.values = encodeSnapshot(std::exchange(object.raw, {}), sink, &stored);
            if (!stored)
                GMDataLogError(QStringLiteral("!! could not keep the bytes of a save for synchronisation"));
        }
        GMError error;
        if (!recordCaptured(state, state->deviceIdentifier(), save.objects, save.deletedGids,
                            save.deletedEntities, &error, save.savedAt, &m_queue->undead))
            GMDataLogError(QStringLiteral("!! could not write down a save for synchronisation: %1")
                               .arg(error.description()));
    }
}

void GMSyncDataSet::runRecorder()
{
    std::unique_lock lock(m_queue->mutex);
    for (;;) {
        m_queue->changed.wait(lock, [this] { return m_queue->stop || !m_queue->saves.isEmpty(); });
        if (m_queue->saves.isEmpty())
            return;
        const std::shared_ptr<GMSyncState> state = m_state;
        lock.unlock();
        // The log's lock before the queue, as the worker takes them: saves keep their order.
        if (state)
            drainPending(state.get());
        lock.lock();
        if (!state)
            m_queue->saves.clear();
    }
}

// Looking for other devices' files

void GMSyncDataSet::watchRemote()
{
    if (m_dismantled || !m_fileSystem)
        return;
    if (!m_remoteTimer) {
        m_remoteTimer = new QTimer(this);
        connect(m_remoteTimer, &QTimer::timeout, this, &GMSyncDataSet::checkForRemoteChanges);
        m_watchDelay = new QTimer(this);
        m_watchDelay->setSingleShot(true);
        // A device writes several files in a row: one look after they settle.
        m_watchDelay->setInterval(500);
        connect(m_watchDelay, &QTimer::timeout, this, &GMSyncDataSet::checkForRemoteChanges);
    }
    const int interval =
        m_remoteCheckInterval > 0 ? m_remoteCheckInterval : m_fileSystem->remoteCheckInterval();
    if (!m_remoteTimer->isActive() || m_remoteTimer->interval() != interval)
        m_remoteTimer->start(interval);
    const QString events = m_fileSystem->localPath(eventsFolder(m_identifier));
    if (events.isEmpty())
        return;
    if (!m_watcher) {
        m_watcher = new QFileSystemWatcher(this);
        connect(m_watcher, &QFileSystemWatcher::directoryChanged, m_watchDelay, qOverload<>(&QTimer::start));
    }
    // New devices bring new folders; the list is made again after every activity.
    QStringList paths{events};
    const QString baselines = m_fileSystem->localPath(baselinesFolder(m_identifier));
    if (!baselines.isEmpty() && QFileInfo(baselines).isDir())
        paths << baselines;
    const QString own = deviceIdentifier();
    for (const QString &device : QDir(events).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (device != own && isDeviceName(device) && !QFileInfo(QDir(events).filePath(device)).isSymLink())
            paths << QDir(events).filePath(device);
    }
    const QStringList watched = m_watcher->directories();
    QStringList added;
    for (const QString &path : std::as_const(paths))
        if (!watched.contains(path))
            added << path;
    if (!added.isEmpty())
        m_watcher->addPaths(added);
}

void GMSyncDataSet::stopWatchingRemote()
{
    if (m_remoteTimer)
        m_remoteTimer->stop();
    if (m_watchDelay)
        m_watchDelay->stop();
    if (m_watcher && !m_watcher->directories().isEmpty())
        m_watcher->removePaths(m_watcher->directories());
}

void GMSyncDataSet::checkForRemoteChanges()
{
    if (m_dismantled || !m_attached || m_activity.load() != 0 || !m_fileSystem || !m_state)
        return;
    if (m_checker) {
        if (!m_checker->isFinished())
            return;
        m_checker->wait();
        delete m_checker;
    }
    QPointer<GMSyncDataSet> guard(this);
    m_checker = QThread::create(
        [this, guard, fs = m_fileSystem, set = m_identifier, device = m_state->deviceIdentifier()] {
            QByteArray fingerprint;
            GMError error;
            if (!remoteFingerprint(fs.get(), set, device, &fingerprint, &error))
                return;
            bool changed = false;
            {
                std::lock_guard lock(m_fingerprintMutex);
                changed = fingerprint != m_remoteFingerprint;
            }
            if (!changed)
                return;
            GMPerformOnMainThread([guard] {
                if (!guard || guard->m_dismantled || !guard->m_attached || guard->m_activity.load() != 0)
                    return;
                GMSyncEngine::log(3, QStringLiteral("other devices wrote new files"));
                GMNotificationCenter::defaultCenter().post(GMSyncCloudFileSystemDidDownloadFilesNotification,
                                                           guard.data());
            });
        });
    m_checker->start();
}

// Running the activities

void GMSyncDataSet::run(GMSyncActivity activity, Job job, const Completion &completion)
{
    if (m_dismantled) {
        completion(
            GMSyncError(GMSyncErrorCode::StoreUnregistered, QStringLiteral("The data set is dismantled")));
        return;
    }
    if (m_activity.load() != 0) {
        completion(
            GMSyncError(GMSyncErrorCode::DisallowedStateChange, QStringLiteral("The data set is busy")));
        return;
    }
    joinWorker();
    m_cancelled = false;
    if (m_fileSystem)
        m_fileSystem->setCancelRequested(false);
    m_activity = int(activity);
    GMNotificationCenter::defaultCenter().post(GMSyncDataSetDidBeginActivityNotification, this,
                                               {{GMSyncActivityKey, quint64(activity)}});
    setCurrentActivity(quint64(activity));
    setActivityProgress(0.0f);
    if (!m_state) {
        QDir().mkpath(m_localFolder);
        auto state = std::make_shared<GMSyncState>();
        GMError error;
        if (!state->open(QDir(m_localFolder).filePath(QStringLiteral("state.sqlite")), &error)) {
            finishJob(activity, error, completion);
            return;
        }
        std::lock_guard lock(m_queue->mutex);
        m_state = state;
    }
    QDir().mkpath(QDir(m_localFolder).filePath(QStringLiteral("outgoing")));
    QPointer<GMSyncDataSet> guard(this);
    m_worker = QThread::create([this, guard, activity, job, completion] {
        Work work{
            this, m_fileSystem.get(), m_state.get(), m_identifier, m_state->deviceIdentifier(), activity, {}};
        const GMError error = m_fileSystem ? job(work)
                                           : GMSyncError(GMSyncErrorCode::FileAccessFailed,
                                                         QStringLiteral("No cloud file system is set up"));
        GMPerformOnMainThread([guard, activity, error, completion] {
            if (guard)
                guard->finishJob(activity, error, completion);
        });
    });
    m_worker->start();
}

void GMSyncDataSet::finishJob(GMSyncActivity activity, const GMError &error, const Completion &completion)
{
    Q_UNUSED(activity)
    if (m_dismantled)
        return;
    GMNotificationCenter::defaultCenter().post(GMSyncDataSetWillEndActivityNotification, this);
    m_activity = 0;
    setActivityProgress(0.0f);
    setCurrentActivity(0);
    const QList<Completion> cancels = std::exchange(m_cancelCompletions, {});
    if (m_attached)
        watchRemote();
    else
        stopWatchingRemote();
    completion(error);
    for (const Completion &cancel : cancels)
        cancel(GMError());
    if (!m_dismantled && error.code() == int(GMSyncErrorCode::SyncDataWasReset) && !m_attached) {
        if (GMSyncDataSetDelegate *owner = delegate())
            owner->dataSetDidDetachWithError(this, error);
    }
}

void GMSyncDataSet::attach(const Completion &completion)
{
    if (m_attached) {
        completion(GMError());
        return;
    }
    // Whether the change log of an earlier attaching still holds is for the worker to find out.
    m_recording = true;
    run(
        GMSyncActivity::Attaching, [this](Work &work) { return attachWork(work); },
        [this, completion](const GMError &error) {
            if (error.isValid())
                m_recording = false;
            completion(error);
        });
}

void GMSyncDataSet::detach(const Completion &completion)
{
    run(
        GMSyncActivity::Detaching, [this](Work &work) { return detachWork(work); },
        [completion](const GMError &error) { completion(error); });
}

void GMSyncDataSet::merge(const Completion &completion)
{
    mergeWithOption(0, completion);
}

void GMSyncDataSet::mergeWithOption(int option, const Completion &completion)
{
    Q_UNUSED(option)
    if (!m_attached) {
        completion(
            GMSyncError(GMSyncErrorCode::StoreUnregistered, QStringLiteral("The store is not attached")));
        return;
    }
    run(
        GMSyncActivity::Merging, [this](Work &work) { return mergeWork(work); }, completion);
}

void GMSyncDataSet::cancelMerge(const Completion &completion)
{
    if (!isMerging()) {
        completion(GMError());
        return;
    }
    m_cancelled = true;
    m_cancelCompletions.append(completion);
}

// The work, on the worker thread

QString GMSyncDataSet::storeIdentifier() const
{
    if (!m_coordinator)
        return {};
    const QList<GMPersistentStore *> stores = m_coordinator->persistentStores();
    GMPersistentStore *store = m_coordinator->persistentStoreForURL(m_storeURL);
    if (!store && stores.size() == 1)
        store = stores.first();
    return store ? store->identifier() : QString();
}

GMError GMSyncDataSet::attachWork(Work &work)
{
    GMError error;
    work.phase(1);
    // The change log of an earlier attaching of this store goes on where the data set still
    // holds this device's files: what was deleted while synchronisation was off is then found
    // missing and goes out as deleted, instead of coming back. Any other log (a failed
    // attaching, the data set reset elsewhere, another store) starts afresh.
    const QString storeID = storeIdentifier();
    bool goesOn = !storeID.isEmpty() && work.state->meta(QStringLiteral("store")) == storeID;
    if (goesOn) {
        bool isDirectory = false;
        if (!work.fs->fileExists(eventsFolder(work.set) + QLatin1Char('/') + work.device, &isDirectory,
                                 &error)) {
            if (error.isValid())
                return error;
            goesOn = false;
        }
    }
    if (!goesOn) {
        std::lock_guard lock(work.state->mutex());
        if (!work.state->clear())
            return work.state->lastError();
        work.device = work.state->deviceIdentifier();
    }
    work.phase(2);
    for (const QString &folder :
         {work.set, devicesFolder(work.set), eventsFolder(work.set), dataFolder(work.set),
          baselinesFolder(work.set), eventsFolder(work.set) + QLatin1Char('/') + work.device}) {
        if (!work.fs->createDirectory(folder, &error))
            return error;
    }
    work.phase(3);
    work.phase(4);
    if ((error = importStore(work)).isValid())
        return error;
    work.phase(5);
    const QJsonObject device{{QStringLiteral("device"), work.device},
                             {QStringLiteral("name"), GMMachineName()}};
    if (!work.fs->uploadData(QJsonDocument(device).toJson(QJsonDocument::Compact),
                             devicesFolder(work.set) + QLatin1Char('/') + work.device, &error))
        return error;
    if (!work.state->setMeta(QStringLiteral("attached"), QStringLiteral("1")) ||
        !work.state->setMeta(QStringLiteral("store"), storeID))
        return work.state->lastError();
    m_attached = true;
    m_scannedSinceOpen = true;
    return {};
}

GMError GMSyncDataSet::importStore(Work &work)
{
    if (!m_coordinator)
        return GMSyncError(GMSyncErrorCode::MissingStore, QStringLiteral("The store is not open"));
    GMManagedObjectContext context(GMManagedObjectContext::PrivateQueueConcurrencyType);
    context.setPersistentStoreCoordinator(m_coordinator);
    GMError error;
    // Taken before the store is read: what the log knows then and the store lacks after was
    // deleted without being written down (sync off, or the program ended first).
    const QHash<QString, QString> known = work.state->presentObjects();
    context.performAndWait([&] {
        QList<KZManagedObject *> objects;
        for (GMEntityDescription *entity : m_coordinator->managedObjectModel()->entities()) {
            if (entity->superentity() || !entity->attributeNamed(kSyncGlobalID))
                continue;
            GMFetchRequest request(entity->name());
            request.setIncludesSubentities(true);
            objects += context.executeFetchRequest(request, &error);
            if (error.isValid())
                return;
        }
        // In portions, so that the library's own saves are written down in between.
        constexpr qsizetype kPortion = 500;
        for (qsizetype start = 0; start < objects.size() && !error.isValid(); start += kPortion) {
            if (work.cancelled()) {
                error = GMSyncError(GMSyncErrorCode::Cancelled, QStringLiteral("Cancelled"));
                return;
            }
            recordChanges(work.state, work.device, QDir(m_localFolder).filePath(QStringLiteral("outgoing")),
                          objects.mid(start, kPortion), {}, {}, &error, true, &m_queue->undead);
        }
        if (error.isValid() || known.isEmpty())
            return;
        QSet<QString> present;
        present.reserve(objects.size());
        for (KZManagedObject *object : std::as_const(objects))
            present.insert(gidOf(object));
        QStringList gone;
        QStringList goneEntities;
        for (auto it = known.constBegin(); it != known.constEnd(); ++it) {
            if (!present.contains(it.key())) {
                gone.append(it.key());
                goneEntities.append(it.value());
            }
        }
        if (!gone.isEmpty())
            recordChanges(work.state, work.device, QDir(m_localFolder).filePath(QStringLiteral("outgoing")),
                          {}, gone, goneEntities, &error);
    });
    return error;
}

GMError GMSyncDataSet::detachWork(Work &work)
{
    // What was not sent yet goes out first, as far as the file system lets it.
    if (m_attached)
        deposit(work);
    GMError error;
    work.fs->removeItem(devicesFolder(work.set) + QLatin1Char('/') + work.device, &error);
    m_attached = false;
    m_recording = false;
    // The log stays: switched on again, it tells which objects this store has deleted since.
    work.state->setMeta(QStringLiteral("attached"), QStringLiteral("0"));
    return error.code() == int(GMSyncErrorCode::FileAccessFailed) ? GMError() : error;
}

GMError GMSyncDataSet::mergeWork(Work &work)
{
    GMError error;
    work.phase(1);
    drainPending(work.state);
    bool isDirectory = false;
    const QString registration = devicesFolder(work.set) + QLatin1Char('/') + work.device;
    if (!work.fs->fileExists(registration, &isDirectory, &error)) {
        if (error.isValid())
            return error;
        // The data set was removed from the cloud (reset on some device).
        m_attached = false;
        m_recording = false;
        work.state->setMeta(QStringLiteral("attached"), QStringLiteral("0"));
        return GMSyncError(GMSyncErrorCode::SyncDataWasReset,
                           QStringLiteral("The synchronised data was reset"));
    }
    // Taken before reading: files that arrive during this merge make the next look differ.
    QByteArray fingerprint;
    if (remoteFingerprint(work.fs, work.set, work.device, &fingerprint, nullptr)) {
        std::lock_guard lock(m_fingerprintMutex);
        m_remoteFingerprint = fingerprint;
    }
    if (!m_scannedSinceOpen) {
        // Saves of an earlier run that ended before they were written down are found here,
        // before the other devices' changes are decided against what this one knows.
        work.phase(6);
        if ((error = importStore(work)).isValid())
            return error;
        m_scannedSinceOpen = true;
    }
    if ((error = retrieveAndIntegrate(work)).isValid())
        return error;
    if (work.cancelled())
        return GMSyncError(GMSyncErrorCode::Cancelled, QStringLiteral("Merging was cancelled"));
    if ((error = deposit(work)).isValid())
        return error;
    work.phase(11);
    // Uploads cut off earlier leave their passing files; only this device writes in its folder,
    // so whatever there is no change file is such a leftover.
    const QString ownFolder = eventsFolder(work.set) + QLatin1Char('/') + work.device;
    QStringList names;
    if (work.fs->contentsOfDirectory(ownFolder, &names, &error)) {
        for (const QString &name : std::as_const(names))
            if (!isChangeFileName(name))
                work.fs->removeItem(ownFolder + QLatin1Char('/') + name, nullptr);
    }
    work.progress(1.0f);
    return unreadableFilesError(work.unreadable);
}

GMError GMSyncDataSet::deposit(Work &work)
{
    GMError error;
    work.phase(8);
    // Queued saves first: their media bytes go out with them.
    drainPending(work.state);
    const QDir outgoing(QDir(m_localFolder).filePath(QStringLiteral("outgoing")));
    for (const QString &hash : outgoing.entryList(QDir::Files)) {
        if (!isHash(hash))
            continue;
        const QString remote = dataFolder(work.set) + QLatin1Char('/') + hash;
        bool isDirectory = false;
        if (!work.fs->fileExists(remote, &isDirectory, &error)) {
            if (error.isValid())
                return error;
            QFile file(outgoing.filePath(hash));
            if (!file.open(QIODevice::ReadOnly))
                continue;
            if (!work.fs->uploadData(file.readAll(), remote, &error))
                return error;
        }
        QFile::remove(outgoing.filePath(hash));
        if (work.cancelled())
            return GMSyncError(GMSyncErrorCode::Cancelled, QStringLiteral("Merging was cancelled"));
    }
    work.phase(9);
    if ((error = depositBaseline(work)).isValid())
        return error;
    work.phase(10);
    while (true) {
        const QList<GMSyncState::OutgoingChange> changes = work.state->outgoing(kChangesPerFile);
        if (changes.isEmpty())
            break;
        QByteArray body = QByteArrayLiteral("{\"format\":") + QByteArray::number(kFormat) +
                          QByteArrayLiteral(",\"device\":\"") + work.device.toLatin1() +
                          QByteArrayLiteral("\",\"records\":[");
        for (qsizetype i = 0; i < changes.size(); ++i) {
            if (i)
                body += ',';
            body += changes.at(i).record;
        }
        body += "]}";
        // Named by the rows it holds: sent again after an interruption, it is the same file.
        const QString name = QStringLiteral("%1-%2.json").arg(changes.first().id).arg(changes.last().id);
        if (!work.fs->uploadData(
                body, eventsFolder(work.set) + QLatin1Char('/') + work.device + QLatin1Char('/') + name,
                &error))
            return error;
        if (!work.state->removeOutgoing(changes.last().id))
            return work.state->lastError();
        if (work.cancelled())
            return GMSyncError(GMSyncErrorCode::Cancelled, QStringLiteral("Merging was cancelled"));
    }
    return {};
}

GMError GMSyncDataSet::depositBaseline(Work &work)
{
    GMError error;
    const QString ownFolder = eventsFolder(work.set) + QLatin1Char('/') + work.device;
    QStringList names;
    if (!work.fs->contentsOfDirectory(ownFolder, &names, &error))
        return error;
    names.erase(
        std::remove_if(names.begin(), names.end(), [](const QString &n) { return !isChangeFileName(n); }),
        names.end());
    if (names.size() <= m_baselineThreshold)
        return {};
    // What this device knows, with the clock and device of every value, stands for its change
    // files so far: a device that comes later reads one file instead of all of them.
    const qint64 generation = work.state->meta(QStringLiteral("baselineGeneration")).toLongLong() + 1;
    QByteArray body = QByteArrayLiteral("{\"format\":") + QByteArray::number(kFormat) +
                      QByteArrayLiteral(",\"device\":\"") + work.device.toLatin1() +
                      QByteArrayLiteral("\",\"generation\":\"") + QByteArray::number(generation) +
                      QByteArrayLiteral("\",\"covers\":") +
                      QJsonDocument(QJsonArray::fromStringList(names)).toJson(QJsonDocument::Compact) +
                      QByteArrayLiteral(",\"records\":[");
    bool first = true;
    const bool read = work.state->forEachObject([&](const GMSyncState::ObjectRecord &object) {
        QJsonObject record{{QStringLiteral("g"), object.gid},
                           {QStringLiteral("e"), object.entity},
                           {QStringLiteral("t"), QString::number(object.version.clock)},
                           {QStringLiteral("d"), object.version.device}};
        if (object.deleted) {
            record.insert(QStringLiteral("x"), true);
        } else {
            QJsonObject properties;
            for (auto it = object.properties.constBegin(); it != object.properties.constEnd(); ++it)
                properties.insert(it.key(),
                                  QJsonArray{fromCompact(it->value), QString::number(it->version.clock),
                                             it->version.device});
            record.insert(QStringLiteral("p"), properties);
        }
        if (!first)
            body += ',';
        first = false;
        body += QJsonDocument(record).toJson(QJsonDocument::Compact);
        return !work.cancelled();
    });
    if (!read)
        return work.cancelled()
                   ? GMSyncError(GMSyncErrorCode::Cancelled, QStringLiteral("Merging was cancelled"))
                   : work.state->lastError();
    body += "]}";
    if (!work.fs->createDirectory(baselinesFolder(work.set), &error))
        return error;
    if (!work.fs->uploadData(
            body, baselinesFolder(work.set) + QLatin1Char('/') + work.device + QStringLiteral(".json"),
            &error))
        return error;
    if (!work.state->setMeta(QStringLiteral("baselineGeneration"), QString::number(generation)))
        return work.state->lastError();
    work.phase(11);
    for (const QString &name : std::as_const(names)) {
        if (!work.fs->removeItem(ownFolder + QLatin1Char('/') + name, &error))
            return error;
    }
    return {};
}

namespace {

// A value as the change file holds it; its bytes live as long as the merge's files.
struct IncomingValue
{
    const GMPropertyDescription *property = nullptr;
    QByteArrayView raw;
    GMSyncState::Version version;
    QJsonValue json() const { return GMSyncChangeFile::toJson(raw); }
    bool isNull() const { return raw == "null"; }
};

// The value as the change log keeps it: the file's own bytes where they are the writer's.
void appendCompact(QByteArray &out, const IncomingValue &value)
{
    if (GMSyncChangeFile::isWritersForm(value.raw)) {
        out += '[';
        out += value.raw;
        out += ']';
        return;
    }
    appendCompact(out, value.json());
}

QByteArray compact(const IncomingValue &value)
{
    QByteArray out;
    appendCompact(out, value);
    return out;
}

// What a merge decided for one object. A first merge holds one for every object of the
// library: values sit in a short vector in the order of the entity's properties rather than
// in hashes by name.
struct Incoming
{
    QString gid;
    QString entity;
    const GMEntityDescription *description = nullptr;
    std::vector<IncomingValue> values; // the winning values only
    bool deleted = false;
    GMSyncState::Version deletion;
    // What the log held for the object before this merge; a row not there yet is made with
    // the entity and clock of the first record that names it.
    bool known = false;
    QHash<QString, GMSyncState::Property> logged;
    QString firstEntity;
    GMSyncState::Version firstVersion;

    auto slot(const GMPropertyDescription *property)
    {
        return std::lower_bound(values.begin(), values.end(), property->index,
                                [](const IncomingValue &v, int index) { return v.property->index < index; });
    }
    // A later value replaces an earlier one of this merge only when it is newer, and none
    // wins against a newer one in the log.
    void offer(const GMPropertyDescription *property, QByteArrayView raw, const GMSyncState::Version &version)
    {
        if (known) {
            const auto old = logged.constFind(property->name());
            if (old != logged.constEnd() && !version.isNewerThan(old->version))
                return;
        }
        // A record names the properties in their order: most values go at the end.
        if (values.empty() || values.back().property->index < property->index) {
            values.push_back({property, raw, version});
            return;
        }
        const auto at = slot(property);
        if (at != values.end() && at->property == property) {
            if (!version.isNewerThan(at->version))
                return;
            at->raw = raw;
            at->version = version;
            return;
        }
        values.insert(at, {property, raw, version});
    }
    // Named again under another entity: what that one lacks is dropped.
    void rename(const QString &name, const GMEntityDescription *other)
    {
        std::vector<IncomingValue> kept;
        for (IncomingValue &v : values)
            if (const GMPropertyDescription *same = other->propertyNamed(v.property->name()))
                kept.push_back({same, v.raw, std::move(v.version)});
        std::sort(kept.begin(), kept.end(), [](const IncomingValue &a, const IncomingValue &b) {
            return a.property->index < b.property->index;
        });
        values = std::move(kept);
        entity = name;
        description = other;
    }
};

bool decodeAttribute(const GMAttributeDescription *attribute, const QJsonValue &json, GMCloudFileSystem *fs,
                     const QString &set, QVariant *result, GMError *error)
{
    if (json.isNull()) {
        *result = QVariant();
        return true;
    }
    const QJsonObject object = json.toObject();
    QVariant raw;
    switch (attribute->attributeType()) {
    case GMAttributeType::Integer16:
    case GMAttributeType::Integer32:
    case GMAttributeType::Integer64:
        raw = object.value(QStringLiteral("i")).toString().toLongLong();
        break;
    case GMAttributeType::Decimal:
    case GMAttributeType::Double:
    case GMAttributeType::Float:
        raw = object.value(QStringLiteral("f")).toDouble();
        break;
    case GMAttributeType::String:
        if (!json.isString())
            return false;
        raw = json.toString();
        break;
    case GMAttributeType::Boolean:
        raw = json.toBool();
        break;
    case GMAttributeType::Date:
        raw = QDateTime::fromMSecsSinceEpoch(object.value(QStringLiteral("t")).toString().toLongLong(),
                                             Qt::UTC);
        break;
    case GMAttributeType::Binary: {
        const QString hash = object.value(QStringLiteral("h")).toString();
        if (!isHash(hash))
            return false;
        QByteArray bytes;
        if (!fs->downloadData(dataFolder(set) + QLatin1Char('/') + hash, &bytes, error)) {
            // Not there yet: another device is still sending it.
            if (error->code() == int(GMSyncErrorCode::FileAccessFailed))
                *error = GMSyncError(GMSyncErrorCode::IncompleteMultipartFile,
                                     QStringLiteral("A data file has not arrived yet"));
            return false;
        }
        if (QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()) !=
            hash) {
            *error = GMSyncError(GMSyncErrorCode::DataCorruptionDetected,
                                 QStringLiteral("A data file is damaged"));
            return false;
        }
        raw = bytes;
        break;
    }
    default:
        raw = attribute->reverseTransformedValue(
            QByteArray::fromBase64(object.value(QStringLiteral("b")).toString().toLatin1()));
        break;
    }
    return attribute->coerce(raw, result);
}

// The fields of an encoded value of one text member, {"i":"12"}, as the writer gives them.
QByteArrayView memberText(QByteArrayView raw, char name)
{
    if (raw.size() < 8 || raw.at(0) != '{' || raw.at(1) != '"' || raw.at(2) != name || raw.at(3) != '"' ||
        raw.at(4) != ':' || raw.at(5) != '"' || !raw.endsWith("\"}"))
        return {};
    const QByteArrayView text = raw.sliced(6, raw.size() - 8);
    return text.contains('"') || text.contains('\\') ? QByteArrayView() : text;
}

// The commonest values straight from their bytes, the others through their JSON.
bool decodeIncoming(const GMAttributeDescription *attribute, const IncomingValue &incoming,
                    GMCloudFileSystem *fs, const QString &set, QVariant *result, GMError *error)
{
    const QByteArrayView raw = incoming.raw;
    if (raw == "null") {
        *result = QVariant();
        return true;
    }
    switch (attribute->attributeType()) {
    case GMAttributeType::Integer16:
    case GMAttributeType::Integer32:
    case GMAttributeType::Integer64:
        if (const QByteArrayView digits = memberText(raw, 'i'); !digits.isEmpty())
            return attribute->coerce(digits.toLongLong(), result);
        break;
    case GMAttributeType::String:
        if (raw.size() >= 2 && raw.front() == '"' && !raw.contains('\\'))
            return attribute->coerce(QString::fromUtf8(raw.sliced(1, raw.size() - 2)), result);
        break;
    case GMAttributeType::Boolean:
        if (raw == "true" || raw == "false")
            return attribute->coerce(raw == "true", result);
        break;
    default:
        break;
    }
    return decodeAttribute(attribute, incoming.json(), fs, set, result, error);
}

// Whether the object, as the merge's save left it, holds for every value that travels just
// what the merge took from the changes and wrote into the log. Attributes were set from those
// values; relationships are looked at, since setting one side of a link changes the other and
// a deletion empties the links to the deleted object.
bool isSettled(KZManagedObject *object, const std::vector<Incoming> &incoming,
               const QHash<QString, qsizetype> &indexOf, const QSet<QString> &unsettled)
{
    const QString gid = gidOf(object);
    const auto found = indexOf.constFind(gid);
    if (found == indexOf.constEnd())
        return false;
    const Incoming *change = &incoming[size_t(*found)];
    if (change->deleted || unsettled.contains(gid) || object->entity() != change->description)
        return false;
    // Both in the order of the entity's properties.
    auto next = change->values.cbegin();
    for (const GMPropertyDescription &property : object->entity()->properties()) {
        if (property.attribute ? !travels(property.attribute) : !travels(property.relationship))
            continue;
        while (next != change->values.cend() && next->property->index < property.index)
            ++next;
        if (next == change->values.cend() || next->property != &property)
            return false;
        if (property.attribute)
            continue;
        const QJsonValue json = next->json();
        const QJsonValue *merged = &json;
        if (property.relationship->isToMany()) {
            QStringList now;
            for (KZManagedObject *target : object->objects(property.name()))
                now.append(gidOf(target));
            QStringList expected;
            for (const QJsonValue &target : merged->toArray())
                expected.append(target.toString());
            now.sort();
            expected.sort();
            if (now != expected)
                return false;
        } else if (gidOf(object->object(property.name())) !=
                   (merged->isString() ? merged->toString() : QString())) {
            return false;
        }
    }
    return true;
}

} // namespace

GMError GMSyncDataSet::retrieveAndIntegrate(Work &work)
{
    GMError error;
    work.phase(2);
    work.phase(3);
    struct File
    {
        QString name;
        QString device;
        // Its records' texts and values are views into its bytes, kept until the merge ends.
        std::shared_ptr<GMSyncChangeFile> content;
        // Change files of the device that a baseline stands for.
        QStringList covers;
    };
    QList<File> files;
    const auto readDocument = [&](const QString &path, const QString &device, GMSyncChangeFile *document) {
        QByteArray body;
        if (!work.fs->downloadData(path, &body, &error)) {
            // Removed since the listing (folded into a baseline): the baseline brings it.
            if (error.code() == int(GMSyncErrorCode::FileAccessFailed)) {
                error = GMError();
                return false;
            }
            // Damaged, or cut off on its way: tried again next time, and meanwhile one other
            // device's file keeps neither the rest of its files nor this device's changes back.
            if (error.code() == int(GMSyncErrorCode::IncompleteMultipartFile) ||
                error.code() == int(GMSyncErrorCode::DataCorruptionDetected)) {
                work.unreadable.append(GMSyncError(
                    GMSyncErrorCode::DataCorruptionDetected,
                    QStringLiteral("%1 is damaged: %2").arg(path, error.localizedFailureReason())));
                GMSyncEngine::log(1, work.unreadable.constLast().localizedFailureReason());
                error = GMError();
            }
            return false;
        }
        const bool parsed = document->read(body);
        const int format = document->format();
        if (format > kFormat) {
            // Its changes wait for this program to be brought up to date.
            work.unreadable.append(
                GMSyncError(GMSyncErrorCode::UnknownModelVersion,
                            QStringLiteral("%1 was written in a newer format (%2)").arg(path).arg(format)));
            GMSyncEngine::log(1, work.unreadable.constLast().localizedFailureReason());
            return false;
        }
        if (!parsed || format != kFormat || document->device() != device) {
            work.unreadable.append(GMSyncError(GMSyncErrorCode::DataCorruptionDetected,
                                               QStringLiteral("%1 is not a change file").arg(path)));
            GMSyncEngine::log(1, work.unreadable.constLast().localizedFailureReason());
            return false;
        }
        return true;
    };
    QStringList baselines;
    if (!work.fs->contentsOfDirectory(baselinesFolder(work.set), &baselines, &error)) {
        if (error.code() != int(GMSyncErrorCode::FileAccessFailed))
            return error;
        error = GMError();
    }
    for (const QString &name : std::as_const(baselines)) {
        const QString device = name.chopped(qMin<qsizetype>(5, name.size()));
        if (!name.endsWith(QStringLiteral(".json")) || device == work.device || !isDeviceName(device))
            continue;
        auto document = std::make_shared<GMSyncChangeFile>();
        if (!readDocument(baselinesFolder(work.set) + QLatin1Char('/') + name, device, document.get())) {
            if (error.isValid())
                return error;
            continue;
        }
        const QString key = QStringLiteral("baseline:%1:%2").arg(device, document->generation());
        if (work.state->isApplied(key))
            continue;
        QStringList covers;
        for (const QString &covered : document->covers())
            if (isChangeFileName(covered))
                covers << device + QLatin1Char('/') + covered;
        files.append({key, device, std::move(document), covers});
    }
    work.phase(4);
    QStringList devices;
    if (!work.fs->contentsOfDirectory(eventsFolder(work.set), &devices, &error))
        return error;
    for (const QString &device : std::as_const(devices)) {
        if (device == work.device || !isDeviceName(device))
            continue;
        QStringList names;
        if (!work.fs->contentsOfDirectory(eventsFolder(work.set) + QLatin1Char('/') + device, &names, &error))
            return error;
        // In the order the device wrote them.
        std::stable_sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
            return a.section(QLatin1Char('-'), 0, 0).toULongLong() <
                   b.section(QLatin1Char('-'), 0, 0).toULongLong();
        });
        for (const QString &name : std::as_const(names)) {
            const QString key = device + QLatin1Char('/') + name;
            if (!isChangeFileName(name) || work.state->isApplied(key))
                continue;
            if (std::any_of(files.cbegin(), files.cend(),
                            [&](const File &f) { return f.covers.contains(key); }))
                continue;
            auto document = std::make_shared<GMSyncChangeFile>();
            if (!readDocument(eventsFolder(work.set) + QLatin1Char('/') + key, device, document.get())) {
                if (error.isValid())
                    return error;
                continue;
            }
            files.append({key, device, std::move(document), {}});
            if (work.cancelled())
                return GMSyncError(GMSyncErrorCode::Cancelled, QStringLiteral("Merging was cancelled"));
        }
    }
    work.phase(5);
    work.phase(6);
    work.phase(7);
    {
        std::lock_guard lock(work.state->mutex());
        drainPending(work.state);
        if (files.isEmpty() && m_queue->undead.isEmpty())
            return {};
    }
    const GMManagedObjectModel *model = m_coordinator->managedObjectModel();
    std::lock_guard lock(work.state->mutex());
    // Saves queued so far are decided against; later ones are newer than anything merged now.
    drainPending(work.state);
    if (!work.state->begin())
        return work.state->lastError();
    // Decide per property against what this device knows; only winners reach the store.
    std::vector<Incoming> incoming;
    QHash<QString, qsizetype> indexOf;
    {
        qsizetype records = 0;
        for (const File &file : std::as_const(files))
            records += qsizetype(file.content->records().size());
        incoming.reserve(size_t(records));
        indexOf.reserve(records);
    }
    // Objects the log called deleted before this merge: nothing of theirs comes in.
    QSet<QString> goneBefore;
    // A log without objects (the first merge of a library) knows none of those named.
    const bool logKnowsObjects = work.state->hasObjects();
    QHash<const GMEntityDescription *, std::vector<const GMPropertyDescription *>> travelling;
    const auto travellingOf = [&](const GMEntityDescription *entity) -> const auto &
    {
        auto it = travelling.find(entity);
        if (it == travelling.end()) {
            std::vector<const GMPropertyDescription *> list;
            for (const GMPropertyDescription &property : entity->properties())
                if (property.attribute ? travels(property.attribute) : travels(property.relationship))
                    list.push_back(&property);
            it = travelling.insert(entity, std::move(list));
        }
        return *it;
    };
    // Most records of a file name the entity and device of the one before: their texts are
    // made once.
    QByteArrayView lastEntityName;
    const GMEntityDescription *lastEntity = nullptr;
    QString lastEntityText;
    const auto entityOf = [&](QByteArrayView name) {
        if (!lastEntity || name != lastEntityName) {
            lastEntityText = QString::fromUtf8(name);
            lastEntity = model->entityNamed(lastEntityText);
            lastEntityName = name;
        }
        return lastEntity;
    };
    QString lastDevice;
    const auto deviceText = [&](QByteArrayView name) -> const QString & {
        if (lastDevice.size() != name.size() || lastDevice != QLatin1StringView(name.data(), name.size()))
            lastDevice = QString::fromUtf8(name);
        return lastDevice;
    };
    // The travelling property of that name; the keys of a record mostly come in the order of
    // the properties, so the one after the last found is looked at first.
    const auto propertyNamed = [&](const GMEntityDescription *entity, QByteArrayView key, size_t *cursor) {
        const auto &properties = travellingOf(entity);
        const QLatin1StringView name(key.data(), key.size());
        for (size_t i = *cursor; i < properties.size(); ++i)
            if (properties[i]->name() == name) {
                *cursor = i + 1;
                return properties[i];
            }
        for (size_t i = 0; i < *cursor && i < properties.size(); ++i)
            if (properties[i]->name() == name) {
                *cursor = i + 1;
                return properties[i];
            }
        return static_cast<const GMPropertyDescription *>(nullptr);
    };
    for (const File &file : std::as_const(files)) {
        lastEntity = nullptr;
        for (const GMSyncChangeFile::Record &record : file.content->records()) {
            if (record.gid.isEmpty())
                continue;
            const GMEntityDescription *entity = entityOf(record.entity);
            if (!entity || entity->isAbstract())
                continue;
            const QString gid = QString::fromUtf8(record.gid);
            const QString &entityName = lastEntityText;
            // A baseline keeps the device that wrote each value; a change file is one device's.
            const GMSyncState::Version version{record.clock.toLongLong(), isDeviceName(record.device)
                                                                              ? deviceText(record.device)
                                                                              : file.device};
            work.state->seen(version.clock);
            if (goneBefore.contains(gid))
                continue;
            auto found = indexOf.constFind(gid);
            if (found == indexOf.constEnd()) {
                bool known = false;
                bool deleted = false;
                QHash<QString, GMSyncState::Property> logged;
                if (logKnowsObjects)
                    logged = work.state->properties(gid, &known, &deleted);
                if (deleted) {
                    goneBefore.insert(gid);
                    continue;
                }
                found = indexOf.insert(gid, qsizetype(incoming.size()));
                Incoming made;
                made.gid = gid;
                made.entity = entityName;
                made.description = entity;
                made.known = known;
                made.logged = std::move(logged);
                made.firstEntity = entityName;
                made.firstVersion = version;
                incoming.push_back(std::move(made));
            }
            Incoming &change = incoming[size_t(*found)];
            // Deleted by an earlier file of this merge.
            if (change.deleted)
                continue;
            if (change.description != entity)
                change.rename(entityName, entity);
            if (record.deleted) {
                change.deleted = true;
                change.deletion = version;
                change.entity = entityName;
                change.values.clear();
                continue;
            }
            size_t cursor = 0;
            if (!record.values.empty() && change.values.empty())
                change.values.reserve(std::min(travellingOf(entity).size(), record.values.size()));
            for (const GMSyncChangeFile::Value &value : record.values)
                if (const GMPropertyDescription *property = propertyNamed(entity, value.key, &cursor))
                    change.offer(property, value.raw, version);
            if (change.values.empty() && !record.versioned.empty())
                change.values.reserve(std::min(travellingOf(entity).size(), record.versioned.size()));
            cursor = 0;
            for (const GMSyncChangeFile::VersionedValue &entry : record.versioned) {
                if (!isDeviceName(entry.device))
                    continue;
                const GMSyncState::Version own{entry.clock.toLongLong(), deviceText(entry.device)};
                work.state->seen(own.clock);
                if (const GMPropertyDescription *property = propertyNamed(entity, entry.key, &cursor))
                    change.offer(property, entry.raw, own);
            }
        }
    }
    // Into the log, once per object, in the order of the log's index.
    {
        std::vector<const Incoming *> byGid;
        byGid.reserve(incoming.size());
        for (const Incoming &change : incoming)
            byGid.push_back(&change);
        std::sort(byGid.begin(), byGid.end(),
                  [](const Incoming *a, const Incoming *b) { return a->gid < b->gid; });
        bool ok = true;
        GMSyncState::PropertyList properties;
        // Objects new to the log, or deleted, go in several to a statement.
        constexpr qsizetype kRowsAtOnce = 256;
        QList<GMSyncState::ObjectRow> rows;
        rows.reserve(kRowsAtOnce);
        // One buffer for the values as they are written down.
        QByteArray value;
        value.reserve(256);
        const auto flushRows = [&] {
            ok = ok && work.state->setObjectsFromList(rows);
            rows.clear();
        };
        for (const Incoming *change : byGid) {
            if (change->deleted) {
                rows.append({change->gid, change->entity, true, change->deletion, {}, {}});
                if (rows.size() >= kRowsAtOnce)
                    flushRows();
                if (!ok)
                    break;
                continue;
            }
            if (change->known && change->values.empty())
                continue;
            properties.clear();
            if (change->known) {
                QHash<QString, GMSyncState::Property> merged = change->logged;
                for (const IncomingValue &v : change->values)
                    merged.insert(v.property->name(), {compact(v), v.version});
                for (auto it = merged.constBegin(); it != merged.constEnd(); ++it)
                    properties.append({it.key(), it.value()});
                ok = ok && work.state->setPropertiesFromList(change->gid, properties);
            } else {
                GMSyncState::ObjectRow row{change->gid, change->firstEntity, false, change->firstVersion, {},
                                           {}};
                GMSyncState::PropertiesWriter writer;
                for (const IncomingValue &v : change->values) {
                    value.resize(0);
                    appendCompact(value, v);
                    writer.add(v.property->name(), value, v.version);
                }
                row.encodedProperties = writer.take();
                rows.append(std::move(row));
                if (rows.size() >= kRowsAtOnce)
                    flushRows();
            }
            if (!ok)
                break;
        }
        flushRows();
        if (!ok) {
            const GMError failed = work.state->lastError();
            work.state->rollback();
            return failed;
        }
    }
    // Into the store through a context of the engine's own.
    GMManagedObjectContext context(GMManagedObjectContext::PrivateQueueConcurrencyType);
    context.setPersistentStoreCoordinator(m_coordinator);
    // A save of the library made while this merge ran is newer than what it decided.
    context.setMergePolicy(GMMergePolicyType::MergeByPropertyStoreTrump);
    QVariantMap savedChanges;
    // Objects whose merged values could not all be set as the log now has them.
    QSet<QString> unsettled;
    context.performAndWait([&] {
        // Every object the batch names, found in a few fetches through the store's index of
        // identifiers rather than one fetch per object.
        QHash<QString, KZManagedObject *> objects;
        {
            const auto rootOf = [](const GMEntityDescription *entity) {
                while (entity->superentity())
                    entity = entity->superentity();
                return entity;
            };
            // A log that knows no object belongs to a library that held none to synchronise when
            // it was last looked at; asked once per kind of object, the store tells whether that
            // still holds, and the first merge into a new library then gathers and looks up
            // nothing.
            bool anyToFind = logKnowsObjects || !m_queue->undead.isEmpty();
            if (!anyToFind) {
                QSet<const GMEntityDescription *> roots;
                for (const Incoming &change : incoming) {
                    roots.insert(rootOf(change.description));
                    for (const IncomingValue &value : change.values)
                        if (value.property->relationship)
                            roots.insert(rootOf(value.property->relationship->destinationEntity()));
                }
                for (auto it = roots.constBegin(); it != roots.constEnd() && !anyToFind && !error.isValid();
                     ++it) {
                    GMFetchRequest request((*it)->name());
                    request.setIncludesSubentities(true);
                    request.setPredicate(GMPredicate::format(QStringLiteral("syncGlobalID != nil")));
                    request.setFetchLimit(1);
                    anyToFind = context.countForFetchRequest(request, &error) > 0;
                }
            }
            QHash<const GMEntityDescription *, QSet<QString>> wanted;
            for (size_t i = 0; anyToFind && i < incoming.size(); ++i) {
                const Incoming &change = incoming[i];
                wanted[rootOf(change.description)].insert(change.gid);
                for (const IncomingValue &value : change.values) {
                    if (!value.property->relationship)
                        continue;
                    QSet<QString> &targets =
                        wanted[rootOf(value.property->relationship->destinationEntity())];
                    const QJsonValue json = value.json();
                    if (json.isArray()) {
                        for (const QJsonValue &target : json.toArray())
                            targets.insert(target.toString());
                    } else if (json.isString()) {
                        targets.insert(json.toString());
                    }
                }
            }
            for (const CapturedObject &object : std::as_const(m_queue->undead))
                if (const GMEntityDescription *entity = model->entityNamed(object.entity))
                    wanted[rootOf(entity)].insert(object.gid);
            constexpr qsizetype kPortion = 500;
            for (auto it = wanted.constBegin(); it != wanted.constEnd() && !error.isValid(); ++it) {
                const QStringList gids(it->cbegin(), it->cend());
                for (qsizetype start = 0; start < gids.size() && !error.isValid(); start += kPortion) {
                    GMFetchRequest request(it.key()->name());
                    request.setIncludesSubentities(true);
                    request.setPredicate(GMPredicate::format(QStringLiteral("syncGlobalID IN %@"),
                                                             {QVariant(gids.mid(start, kPortion))}));
                    for (KZManagedObject *object : context.executeFetchRequest(request, &error))
                        objects.insert(gidOf(object), object);
                }
            }
            if (error.isValid())
                return;
        }
        const auto find = [&](const QString &gid) { return objects.value(gid); };
        // The object's own property of that name, where the store holds it under another entity.
        const auto propertyOf = [](KZManagedObject *object, const Incoming &change,
                                   const IncomingValue &value) {
            return object->entity() == change.description
                       ? value.property
                       : object->entity()->propertyNamed(value.property->name());
        };
        for (const Incoming &change : incoming) {
            const QString &gid = change.gid;
            KZManagedObject *object = find(gid);
            if (change.deleted) {
                if (object)
                    context.deleteObject(object);
                objects.remove(gid);
                continue;
            }
            if (change.values.empty() && object)
                continue;
            const bool made = !object;
            if (made) {
                object = context.insertNewObjectForEntityForName(change.entity);
                object->setValue(gid, kSyncGlobalID);
                objects.insert(gid, object);
            }
            for (const IncomingValue &incomingValue : change.values) {
                const GMPropertyDescription *property = propertyOf(object, change, incomingValue);
                if (!property || !property->attribute)
                    continue;
                // Most values of a new object are empty, as it is made.
                if (made && incomingValue.isNull() && object->value(property->name()).isNull())
                    continue;
                QVariant value;
                if (!decodeIncoming(property->attribute, incomingValue, work.fs, work.set, &value, &error)) {
                    if (error.isValid())
                        return;
                    unsettled.insert(gid);
                    continue;
                }
                object->setValue(value, property->name());
            }
        }
        // Relationships once every object of the batch exists.
        for (const Incoming &change : incoming) {
            KZManagedObject *object = objects.value(change.gid);
            if (change.deleted || !object || object->isDeleted())
                continue;
            for (const IncomingValue &value : change.values) {
                const GMPropertyDescription *property = propertyOf(object, change, value);
                if (!property || !property->relationship)
                    continue;
                const QString &key = property->name();
                if (property->relationship->isToMany()) {
                    QList<KZManagedObject *> targets;
                    for (const QJsonValue &target : value.json().toArray()) {
                        if (KZManagedObject *found = find(target.toString()); found && !found->isDeleted())
                            targets.append(found);
                    }
                    object->setObjects(targets, key);
                } else {
                    const QString gid = GMSyncChangeFile::toText(value.raw);
                    KZManagedObject *target = gid.isNull() ? nullptr : find(gid);
                    if (target && target->isDeleted())
                        target = nullptr;
                    if (object->object(key) != target)
                        object->setObject(target, key);
                }
            }
        }
        if (error.isValid())
            return;
        for (const CapturedObject &undead : std::as_const(m_queue->undead)) {
            KZManagedObject *object = objects.value(undead.gid);
            if (!object || object->isDeleted())
                continue;
            if (undead.inserted) {
                // Made again here (an undone deletion): a new object under a new name, so
                // that it reaches the others instead of being deleted once more.
                object->setValue(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), kSyncGlobalID);
            } else {
                // Changed here after another device deleted it: the deletion wins here too.
                context.deleteObject(object);
            }
        }
        if (GMSyncDataSetDelegate *owner = delegate();
            owner && !owner->shouldSaveMergedChanges(this, &context, nullptr))
            return;
        m_mergeSettled = [&](KZManagedObject *object) {
            return isSettled(object, incoming, indexOf, unsettled);
        };
        m_mergeContext = &context;
        const quint64 token = GMNotificationCenter::defaultCenter().addObserver(
            nullptr, GMManagedObjectContextDidSaveNotification, &context,
            [&savedChanges](const GMNotification &n) {
                for (const QString &key :
                     {GMInsertedObjectIDsKey, GMUpdatedObjectIDsKey, GMDeletedObjectIDsKey})
                    if (n.userInfo.contains(key))
                        savedChanges.insert(key, n.userInfo.value(key));
            });
        context.save(&error);
        GMNotificationCenter::defaultCenter().removeObserver(token);
        m_mergeContext = nullptr;
        m_mergeSettled = nullptr;
    });
    if (error.isValid()) {
        work.state->rollback();
        return error;
    }
    m_queue->undead.clear();
    for (const File &file : std::as_const(files)) {
        work.state->setApplied(file.name);
        for (const QString &covered : file.covers)
            work.state->setApplied(covered);
    }
    if (!work.state->commit())
        return work.state->lastError();
    if (!savedChanges.isEmpty()) {
        QPointer<GMSyncDataSet> guard(this);
        GMPerformOnMainThread([guard, savedChanges] {
            if (!guard || guard->m_dismantled)
                return;
            if (GMSyncDataSetDelegate *owner = guard->delegate())
                owner->dataSetDidSaveMergedChanges(
                    guard.data(), {GMManagedObjectContextDidSaveNotification, nullptr, savedChanges});
        });
    }
    return {};
}
