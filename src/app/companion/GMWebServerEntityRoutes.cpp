/*
 * Answers the companion's REST requests on the library: listing, reading, creating, changing and
 * deleting objects, plus a document's outline and a page's words. Reading handlers derive a key
 * from the request and hand keptAnswer a builder that runs inside performReadingBlock; the route
 * table looks kept answers up by the same key. Changing handlers hold changeMutex, check the body
 * through checkValues, work on the context in performCoreDataBlock and call beginSaving before
 * they save. A refusal returns ahead of that save, so a request is stored whole or not at all. The
 * outline list, the structure and the words can also be written from stored values, with the
 * object path as fallback.
 */
#include "companion/GMHTTPRestResponse.h"
#include "companion/GMRouteTable.h"
#include "companion/GMWebServerManager.h"
#include "companion/StoredOutlineJSONFunctions.h"

#include "database/GMDatabaseAndSyncManager.h"
#include "foundation/log/GMLog.h"
#include "foundation/text/JSONFunctions.h"
#include "foundation/threads/GMClock.h"
#include "foundation/values/DateFunctions.h"
#include "model/EntityJSONFunctions.h"
#include "model/GMChapter.h"
#include "model/GMData.h"
#include "model/GMPage.h"
#include "model/GMWord.h"
#include "model/ManagedObjectFunctions.h"
#include "model/WordDifficultyFunctions.h"
#include "model/WordScheduleValues.h"
#include "store/GMEntityDescription.h"
#include "store/GMFetchRequest.h"
#include "store/GMFetchedRow.h"
#include "store/GMManagedObjectContext.h"
#include "store/PredicateFunctions.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QStringDecoder>
#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <limits>

namespace {

const QString kEntityNameKey = QStringLiteral("entityName");
const QString kEntityIDKey = QStringLiteral("entityID");

// The keys of the reading routes' kept answers, from what decides each answer.
bool sortsAscending(const GMHTTPRequest &request)
{
    // Only the exact text "true" turns the order round; "True", "1" or a missing parameter all
    // sort ascending.
    return request.queryParameters.value(QStringLiteral("descending")) != QLatin1String("true");
}

QString listKey(const GMHTTPRequest &request)
{
    // The sort direction ends the key as 1 or 0: /rest/Page with sortBy=title and descending=true
    // gives "list Page title 0". Whatever else comes to shape a list's answer has to join this
    // key, or two different requests would share one kept answer.
    return QStringLiteral("list %1 %2 %3")
        .arg(request.pathParameters.value(kEntityNameKey),
             request.queryParameters.value(QStringLiteral("sortBy")))
        .arg(sortsAscending(request));
}

QString readKey(const GMHTTPRequest &request)
{
    // The identifier goes in as the path spells it, so "42" and "p42" have separate kept answers
    // although lookUp finds the same object for both.
    return QStringLiteral("read %1 %2")
        .arg(request.pathParameters.value(kEntityNameKey), request.pathParameters.value(kEntityIDKey));
}

QString structureKey(const GMHTTPRequest &request)
{
    return QStringLiteral("structure %1").arg(request.pathParameters.value(QStringLiteral("documentID")));
}

// None without a page identifier: that answer reads nothing.
std::optional<QString> wordsKey(const GMHTTPRequest &request)
{
    // This test has to match the one at the top of pageWords, which dereferences the key without
    // looking once it has passed its own.
    const QString identifier = request.pathParameters.value(kEntityIDKey);
    if (identifier.isEmpty() || identifier == QLatin1String("null"))
        return std::nullopt;
    return QStringLiteral("words %1 %2 %3")
        .arg(identifier, request.queryParameters.value(QStringLiteral("sortBy")))
        .arg(sortsAscending(request));
}

// A word's last answer and next review are told relative to now: a second at most.
constexpr std::chrono::seconds kWordsMaximumAge{1};
// The first four keys of this group say where a new object belongs rather than set a property of
// it, so createEntities hands them to checkValues as its own keys. The last one names the object
// that an element of changeEntities is about.
const QString kPageIdKey = QStringLiteral("pageId");
const QString kParentIdKey = QStringLiteral("parentId");
const QString kDocumentIdKey = QStringLiteral("documentId");
const QString kPageKey = QStringLiteral("page");
const QString kArrayObjectIdKey = QStringLiteral("objectId");
// The code of a body or value the routes cannot take.
constexpr int kBadRequestCode = 400;

// A body that is not UTF-8 JSON is refused whole, never half read.
std::optional<QVariant> parseJSONBody(const QByteArray &body, QString *problem)
{
    // A stateless decoder counts a sequence cut off at the end of the body as an error; with state
    // it would be held back for a next call that never comes.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() gives back a lazy proxy, and the conversion that sets hasError() runs when the
    // proxy becomes a QString. The variable therefore has to stay although its text is not used:
    // without it the test below would look at a decoder that has done nothing.
    const QString text = utf8.decode(body);
    if (utf8.hasError()) {
        *problem = QStringLiteral("The body is not UTF-8 text.");
        return std::nullopt;
    }
    Q_UNUSED(text)
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError) {
        *problem = QStringLiteral("The body is not JSON: %1").arg(error.errorString());
        return std::nullopt;
    }
    // A JSON document holds an array or an object, so a bare number or text has failed above.
    // Callers tell the two apart by typeId, QVariantList against QVariantMap.
    return document.isArray() ? QVariant(document.array().toVariantList())
                              : QVariant(document.object().toVariantMap());
}

bool isNullValue(const QVariant &value)
{
    // A key that is absent from a map gives an invalid variant and a JSON null arrives as the
    // Nullptr type; both count as null here. An empty text does not: it is a value like another.
    return !value.isValid() || value.isNull() || value.typeId() == QMetaType::Nullptr;
}

bool isJSONNumber(const QVariant &value)
{
    // Qt hands a whole JSON number over as LongLong and a fraction as Double. Bool is a type of
    // its own and is left out, so true does not pass for 1.
    const int type = value.typeId();
    return type == QMetaType::Double || type == QMetaType::LongLong || type == QMetaType::Int ||
           type == QMetaType::ULongLong || type == QMetaType::UInt;
}

// A short object identifier as the companion sends it: "42" or "p42", as text or number.
// Anything else names no object (and never reaches an object URI).
std::optional<QString> objectIdentifier(const QVariant &value)
{
    if (isNullValue(value))
        return std::nullopt;
    QString text;
    if (value.typeId() == QMetaType::QString)
        text = value.toString();
    else if (isJSONNumber(value)) {
        const double number = value.toDouble();
        // The limit of 1e15 lies below 2^53, about 9.007e15, so each whole number let through is
        // exact as a double and fits the cast to qint64. 42 becomes "42"; 4.5 and -1 name no
        // object.
        if (!std::isfinite(number) || number < 0 || number > 1e15 || std::floor(number) != number)
            return std::nullopt;
        text = QString::number(qint64(number));
    } else
        return std::nullopt;
    // Eighteen digits stay below 2^63, about 9.22e18, so the number after the p fits a qint64. The
    // result has one form whatever was sent: "42" and 42 both come out as "p42", and "p42" stays
    // as it is.
    static const QRegularExpression pattern(QStringLiteral("^p?[0-9]{1,18}$"));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    return text.startsWith(u'p') ? text : u'p' + text;
}

const GMEntityDescription *modelEntity(const QString &name, const GMManagedObjectContext *context)
{
    return name.isEmpty() ? nullptr : entityDescriptionInContext(name, context);
}

// Finds an object by entity name and raw identifier, and returns null for an unknown entity, an
// identifier of the wrong form or an object that does not exist. description is filled in each of
// these cases but one: an identifier that is null or absent leaves it as it was, so a caller that
// reports it then reports whatever it held before, an empty text in the handlers below.
KZManagedObject *lookUp(const QString &entityName, const QVariant &identifier,
                        GMManagedObjectContext *context, QString *description)
{
    if (!modelEntity(entityName, context)) {
        *description = QStringLiteral("Entity not found!");
        return nullptr;
    }
    const std::optional<QString> reference = objectIdentifier(identifier);
    if (!reference) {
        if (!isNullValue(identifier))
            *description = QStringLiteral("No object of entity %1 has the identifier %2.")
                               .arg(entityName, identifier.toString().left(40));
        return nullptr;
    }
    GMError error;
    KZManagedObject *object = findObjectOfType(entityName, *reference, context, &error);
    // An object already marked for deletion in this context counts as not found. No error is set
    // in that case, so the description falls back to the general sentence about the identifier.
    if (object && object->isDeleted())
        object = nullptr;
    if (!object)
        *description =
            error.isValid()
                ? error.description()
                : QStringLiteral("No object of entity %1 has the identifier %2.").arg(entityName, *reference);
    return object;
}

// The value as the attribute stores it; a value of another JSON kind, or one out of the
// attribute's range, is refused with the reason.
std::optional<QVariant> typedValue(const GMAttributeDescription *attribute, const QVariant &value,
                                   QString *problem)
{
    // Sets the reason and returns nothing in one step, so an empty result from typedValue comes
    // with a problem to report. checkValues relies on this: it returns on the empty result without
    // writing a text of its own.
    const auto refuse = [&](const QString &why) -> std::optional<QVariant> {
        *problem = QStringLiteral("%1 (%2) %3").arg(attribute->name(), attribute->attributeTypeName(), why);
        return std::nullopt;
    };
    // Null is accepted for each kind, but with two meanings: numbers become 0 and booleans false,
    // while a text, a date or an archived value gets an invalid variant, which stands for no
    // value.
    const bool null = isNullValue(value);
    switch (attribute->attributeType()) {
    case GMAttributeType::Integer16:
    case GMAttributeType::Integer32:
    case GMAttributeType::Integer64: {
        if (null)
            return QVariant(qlonglong(0));
        if (value.typeId() == QMetaType::Bool || !isJSONNumber(value))
            return refuse(QStringLiteral("takes a whole number"));
        const double number = value.toDouble();
        double low = double(std::numeric_limits<qint64>::min());
        double high = double(std::numeric_limits<qint64>::max());
        if (attribute->attributeType() == GMAttributeType::Integer16) {
            low = std::numeric_limits<qint16>::min();
            high = std::numeric_limits<qint16>::max();
        } else if (attribute->attributeType() == GMAttributeType::Integer32) {
            low = std::numeric_limits<qint32>::min();
            high = std::numeric_limits<qint32>::max();
        }
        // A whole number is passed on as the integer it came as, since a trip through double would
        // lose its last digits beyond 2^53; the double serves the range test alone. 40000 is
        // refused for Integer16, whose top is 32767, and accepted for Integer32.
        if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int) {
            const qlonglong whole = value.toLongLong();
            if (double(whole) < low || double(whole) > high)
                return refuse(QStringLiteral("does not take %1").arg(whole));
            return QVariant(whole);
        }
        // A fraction is cut toward zero, as a number's whole value is read; beyond the range
        // there is no whole value to read.
        const double whole = std::trunc(number);
        // The largest qint64 has no exact double and rounds up to 2^63, one past the range, so for
        // 64 bits even equality is too much. The 16 and 32 bit limits are exact and may be
        // reached: 32767.9 for Integer16 is cut to 32767 and accepted, 32768 is not. The test has
        // to precede the cast below, because casting a double outside the target's range is
        // undefined.
        const bool past =
            attribute->attributeType() == GMAttributeType::Integer64 ? whole >= high : whole > high;
        if (!std::isfinite(number) || whole < low || past)
            return refuse(QStringLiteral("does not take %1").arg(number, 0, 'g', 17));
        return QVariant(qlonglong(whole));
    }
    case GMAttributeType::Decimal:
    case GMAttributeType::Double:
    case GMAttributeType::Float: {
        if (null)
            return QVariant(0.0);
        double number = 0;
        bool ok = false;
        if (isJSONNumber(value) && value.typeId() != QMetaType::Bool) {
            number = value.toDouble();
            ok = true;
        } else if (value.typeId() == QMetaType::QString)
            number = value.toString().trimmed().toDouble(&ok);
        if (!ok)
            return refuse(QStringLiteral("takes a number"));
        // 1e39 is an ordinary double but beyond the float maximum of about 3.4e38, so a Float
        // attribute refuses it while a Double one takes it.
        if (!std::isfinite(number) || (attribute->attributeType() == GMAttributeType::Float &&
                                       std::fabs(number) > double(std::numeric_limits<float>::max())))
            return refuse(QStringLiteral("does not take %1").arg(number, 0, 'g', 17));
        return QVariant(number);
    }
    case GMAttributeType::Boolean:
        if (null)
            return QVariant(false);
        if (value.typeId() == QMetaType::Bool)
            return value;
        if (isJSONNumber(value))
            return QVariant(value.toDouble() != 0);
        if (value.typeId() == QMetaType::QString)
            return QVariant(GMQueryBoolValue(value.toString()));
        return refuse(QStringLiteral("takes a boolean"));
    case GMAttributeType::String:
        if (null)
            return QVariant();
        // Nothing is converted to text: the number 42 sent for a String attribute is refused, not
        // stored as "42".
        if (value.typeId() != QMetaType::QString)
            return refuse(QStringLiteral("takes a text"));
        return value;
    case GMAttributeType::Date: {
        if (null)
            return QVariant();
        // A value that is not text becomes an invalid date on purpose, so a numeric timestamp and
        // an unreadable text are refused by the same test below.
        const QDateTime date =
            value.typeId() == QMetaType::QString ? isoDateValue(value.toString()) : QDateTime();
        if (!date.isValid())
            return refuse(QStringLiteral("takes an ISO 8601 date"));
        return QVariant(date);
    }
    default:
        // Bytes and archived values cannot travel as JSON values.
        if (null)
            return QVariant();
        return refuse(QStringLiteral("cannot be set over this interface"));
    }
}

// Every key of a body names a property of the entity (or one of the route's own keys); every
// attribute value is of the attribute's kind. Nothing is set before all of them are checked.
struct CheckedValues
{
    QList<std::pair<QString, QVariant>> attributes;
    QString problem;
};

// Checks a body against the entity and collects the typed attribute values without touching an
// object. A non-empty problem means refusal, and attributes may then be half filled. The walk ends
// at the first problem in key order, as QVariantMap sorts its keys, which need not be the order of
// the body. entityJSONReader is set by changeEntities, whose values go to setProxyForJson and not
// through applyValues.
CheckedValues checkValues(const GMEntityDescription *entity, const QVariantMap &values,
                          const QStringList &ownKeys, bool entityJSONReader = false)
{
    CheckedValues checked;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        if (ownKeys.contains(it.key()))
            continue;
        const GMPropertyDescription *property = entity->propertyNamed(it.key());
        // A filtered property exists in the model but is answered in the same words as an unknown
        // one. The key comes from the body, so the log and the answer carry at most 80 characters
        // of it.
        if (!property || filteredProperties().contains(it.key())) {
            GMLog::plain(QStringLiteral("Property %1 not found").arg(it.key().left(80)));
            checked.problem = QStringLiteral("%1 has no property %2").arg(entity->name(), it.key().left(80));
            return checked;
        }
        // Relationships and transient attributes are known keys, so they raise no problem, but
        // they are not collected either. A companion can send back an object as it read it, and
        // createEntities and changeEntity leave those keys without effect.
        if (property->relationship || property->attribute->isTransient())
            continue;
        // The entity JSON reader takes an index set as its array and refuses other archives.
        if (entityJSONReader && property->attribute->attributeType() == GMAttributeType::Transformable)
            continue;
        const std::optional<QVariant> typed = typedValue(property->attribute, it.value(), &checked.problem);
        if (!typed)
            return checked;
        checked.attributes.append({it.key(), *typed});
    }
    return checked;
}

// Derived keys the companion sends back as it read them follow from the others instead.
bool applyValues(KZManagedObject *object, const CheckedValues &values, QString *problem)
{
    // A derived key is skipped without a word. When a value is refused, those set before it stay
    // on the object; both callers then answer without saving, and a new caller has to do the same.
    for (const auto &[key, value] : values.attributes)
        if (!isDerivedEntityJSONKey(object, key) && !setValueAsTyped(object, value, key)) {
            *problem = QStringLiteral("%1 does not take this value").arg(key);
            return false;
        }
    return true;
}

// The main context saved on its own lock, the request waiting for the outcome.
bool saveMainContext(GMError *error)
{
    bool saved = true;
    // The block writes saved and error through references into this frame and its caller's, which
    // works because the call waits for it. With performBlock the frame could be gone before the
    // block runs.
    GMDatabaseAndSyncManager::sharedInstance()->performBlockAndWait(
        [&](GMManagedObjectContext *main) { saved = main->save(error); });
    return saved;
}

// The form in which createEntities reports failure, with the code repeated inside the body. A code
// of zero or less goes out as HTTP status 400 while the body keeps the original number, and an
// empty description leaves the error key out.
GMHTTPResponsePtr creationFailure(int code, const QString &description)
{
    QVariantMap body{{QStringLiteral("status"), QStringLiteral("ERROR")},
                     {QStringLiteral("statusCode"), code}};
    if (!description.isEmpty())
        body.insert(QStringLiteral("error"), description);
    return GMHTTPRestResponse::resultWithStatus(code > 0 ? code : 400, body);
}

QString localized(const char *text)
{
    // A free function has no tr() of its own, so the translation context is named here. The texts
    // passed in have to be listed under this same context to be found.
    return QCoreApplication::translate("GMWebServerManager", text);
}

// The first page of the library whose title matches (case, diacritics and wildcards as the
// companion types them), or a new one under the document's root chapter.
GMPage *pageForTitle(const QString &title, GMData *document, GMManagedObjectContext *context)
{
    // This reads the pages of the whole library, not just those of the document, so a word can
    // land on a page of another document whose title matches. With both insensitive flags, "lecon
    // 1" finds "Leçon 1". If several pages match, the first one fetched wins.
    const auto pages = GMPage::allObjectsInContext(context).value_or(QList<GMPage *>());
    for (GMPage *page : pages)
        if (!page->isDeleted() &&
            GMLikeMatch(page->title(), title, GMCaseInsensitive | GMDiacriticInsensitive))
            return page;
    GMPage *page = GMPage::insertNewObjectInContext(context);
    page->setTitle(title);
    // Without a document, or when the document has no root chapter yet, the new page is returned
    // without a parent.
    if (document && document->rootChapter())
        document->rootChapter()->addChild(page);
    return page;
}

// Lists that keep every member can still take an outline apart: a root chapter placed below a
// chapter, or handed to another document, leaves its document's tree empty or another's with
// two tops. Every node the request changed must hang below its own document's root chapter.
QString outlineProblem(GMManagedObjectContext *context)
{
    // Maps each root chapter to the document it tops, so one lookup answers both whether a node is
    // a root and whose root it is. Documents without a root chapter are absent, which keeps a null
    // key out of the table.
    QHash<const GMChapter *, const GMData *> roots;
    for (const GMData *document : GMData::allObjectsInContext(context).value_or(QList<GMData *>()))
        if (!document->isDeleted() && document->rootChapter())
            roots.insert(document->rootChapter(), document);
    // The check looks at the context's pending updates. changeEntities therefore calls it once its
    // elements are applied and before it saves.
    for (const KZManagedObject *object : context->updatedObjects()) {
        const auto *node = dynamic_cast<const GMSource *>(object);
        if (!node || node->isDeleted())
            continue;
        const GMData *document = node->document();
        const auto describe = [node](const char *why) {
            return QStringLiteral("%1 %2: %3")
                .arg(node->entityName(), kzJSONStringRepresentation(node->objectID()), QLatin1String(why));
        };
        // For a page the cast gives null, and null is not a key of roots, so a page goes on to the
        // general test below. A root chapter passes when it has no parent and still belongs to the
        // document it tops.
        if (const auto root = roots.constFind(dynamic_cast<const GMChapter *>(node));
            root != roots.constEnd()) {
            if (node->parent() || document != *root)
                return describe("would take a document's root chapter from the top of its outline");
            continue;
        }
        const QList<GMChapter *> above = node->ancestors();
        // The last of the ancestors is taken as the top of the chain. It must have no parent and
        // be the root of the node's own document, and the chapters between must belong to that
        // document as well. A page of document A moved below a chapter of B ends at B's root;
        // roots gives B for it, not A, and the page is reported.
        const bool inside = document && !above.isEmpty() && !above.last()->parent() &&
                            roots.value(above.last()) == document &&
                            std::all_of(above.cbegin(), above.cend(), [document](const GMChapter *chapter) {
                                return chapter->document() == document;
                            });
        if (!inside)
            return describe("would be left outside its document's outline");
    }
    return {};
}

// The keys of a page's words as the companion reads them: stored ones, then derived ones.
const QStringList &wordKeys()
{
    // A key's position here is also its slot in the JSONObjectWriter. Both word writers fill slots
    // 0 to 9 by index from this list, so a key put in or moved is followed by them without further
    // change.
    static const QStringList keys{"sourceWord", "targetWord",   "comment", "number", "indexInFile",
                                  "label",      "lastAnswered", "mark",    "wrong",  "right"};
    return keys;
}

const QStringList &wordEntryKeys()
{
    // The six keys added here take slots 10 to 15. Both writers fill them by counting up from
    // wordKeys().size(), without naming the keys, so a change of order has to be made here and in
    // appendWordObjects and appendStoredWords together; otherwise values would appear under the
    // wrong keys.
    static const QStringList keys =
        wordKeys() + QStringList{kGMEntityJSONObjectIDKey, "lastAnsweredDate", "hasSourceAudio",
                                 "hasTargetAudio",         "hasImage",         "nextReviewDate"};
    return keys;
}

// Each entry is written straight into the answer: a map per word, and a lookup of each of its
// keys, were most of the route's time. The count written, or -1 when a value has no JSON form.
qlonglong appendWordObjects(QByteArray &body, const QList<KZManagedObject *> &words,
                            const GMEntityDescription *wordEntity)
{
    const qsizetype objectIDIndex = wordKeys().size();
    std::vector<const GMPropertyDescription *> properties;
    // Descriptions are looked up once for the page instead of once per word. A key the entity does
    // not have gives null, and its slot is left unset below.
    for (const QString &key : wordKeys())
        properties.push_back(wordEntity->propertyNamed(key));
    JSONObjectWriter entry(wordEntryKeys());
    body.reserve(256 + words.size() * 320);
    qlonglong count = 0;
    for (KZManagedObject *object : words) {
        auto *word = dynamic_cast<GMWord *>(object);
        if (!word)
            continue;
        entry.clear();
        for (size_t i = 0; i < properties.size(); ++i)
            if (properties[i])
                entry.set(qsizetype(i), entityJSONValue(word, *properties[i]));
        qsizetype next = objectIDIndex;
        entry.set(next++, kzJSONStringRepresentation(word->objectID()));
        entry.set(next++, word->lastAnsweredDate());
        entry.set(next++, word->sourceAudioFile() != nullptr);
        entry.set(next++, word->targetAudioFile() != nullptr);
        entry.set(next++, word->imageFile() != nullptr);
        entry.set(next++, word->nextReviewDate());
        // The comma goes by the entries written, not by the position in words: an object that is
        // not a GMWord is skipped and must leave neither a gap nor a comma.
        if (count > 0)
            body += ',';
        // On -1 the body may already hold earlier entries, so it can't be used any more; pageWords
        // answers with an empty body instead.
        if (!entry.append(body))
            return -1;
        ++count;
    }
    return count;
}

// The same entries from one fetch of the words' stored values, in the order the store keeps
// them (an unsorted fetch of objects gives them so), with the derived values computed by the
// same functions from those values. None when the context is not the store's own (a parent's
// or unsaved changes would not be in the store) or the store cannot be read.
std::optional<qlonglong> appendStoredWords(QByteArray &body, GMPage *page, GMManagedObjectContext *context,
                                           const QString &sortBy, bool ascending)
{
    // None and -1 ask different things of the caller. None sends pageWords to the object path with
    // the same body, so nothing may be appended to body ahead of the last return of none. -1 means
    // that the values were read but one of them has no JSON form, and the request ends there.
    if (context->parentContext() || context->hasChanges())
        return std::nullopt;
    const GMEntityDescription *wordEntity = modelEntity(GMWord::classEntityName(), context);
    if (!wordEntity)
        return std::nullopt;
    static const QString kRight = QStringLiteral("right");
    static const QString kWrong = QStringLiteral("wrong");
    static const QString kPersistent = QStringLiteral("persistentDifficulty");
    static const QString kLastAnswered = QStringLiteral("lastAnswered");
    static const QStringList media{QStringLiteral("sourceAudioFile"), QStringLiteral("targetAudioFile"),
                                   QStringLiteral("imageFile")};
    // Only what the object path writes of a key: stored, not transient, not filtered.
    std::vector<const GMAttributeDescription *> attributes;
    QStringList fetched{kGMEntityJSONObjectIDKey};
    for (const QString &key : wordKeys()) {
        const GMPropertyDescription *property = wordEntity->propertyNamed(key);
        const bool written = property && property->attribute && !property->attribute->isTransient() &&
                             !filteredProperties().contains(key);
        // An attribute that is not written still takes a place, as null, so that index i means the
        // same key here, in wordKeys() and in the writer's slots.
        attributes.push_back(written ? property->attribute : nullptr);
        if (written)
            fetched << key;
    }
    // The derived texts and the three media flags need these properties. A model without one of
    // them is left to the object path.
    if (!wordEntity->relationshipNamed(media[0]) || !wordEntity->relationshipNamed(media[1]) ||
        !wordEntity->relationshipNamed(media[2]) || !wordEntity->attributeNamed(kPersistent))
        return std::nullopt;
    const GMAttributeDescription *sortAttribute =
        sortBy.isEmpty() ? nullptr : wordEntity->attributeNamed(sortBy);
    const int sortRank = sortAttribute ? GMStoredSortRank(*sortAttribute) : 0;
    // Rank 0 means that the attribute's order cannot be reproduced from stored values, as it does
    // for a sort key the entity lacks. The object path then sorts through its fetch request.
    if (!sortBy.isEmpty() && sortRank == 0)
        return std::nullopt;
    fetched << kPersistent << media;
    if (sortAttribute)
        fetched << sortBy;
    // A sort key is often in the list already: with sortBy=number it was added as a word key.
    // Duplicates must go before place() is used below, because the places are indexes into this
    // list and have to agree with the columns the request asks for.
    fetched.removeDuplicates();
    const auto place = [&fetched](const QString &key) { return fetched.indexOf(key); };
    std::vector<qsizetype> attributePlaces;
    for (size_t i = 0; i < attributes.size(); ++i)
        attributePlaces.push_back(attributes[i] ? place(wordKeys()[qsizetype(i)]) : -1);
    const qsizetype objectIDPlace = place(kGMEntityJSONObjectIDKey);
    const qsizetype rightPlace = place(kRight);
    const qsizetype wrongPlace = place(kWrong);
    const qsizetype persistentPlace = place(kPersistent);
    const qsizetype lastAnsweredPlace = place(kLastAnswered);
    const qsizetype sortPlace = sortAttribute ? place(sortBy) : -1;
    const qsizetype mediaPlaces[3] = {place(media[0]), place(media[1]), place(media[2])};
    // These three are in the list if the loop above found them writable; otherwise indexOf gave
    // -1. Without them the derived texts cannot be computed, so the object path takes over.
    if (rightPlace < 0 || wrongPlace < 0 || lastAnsweredPlace < 0)
        return std::nullopt;

    // Constant across the page's words: its document's factors, and the texts of a word never
    // answered (every new word's).
    const GMData *document = GMWordDocumentOfPage(page);
    const GMWordScheduleFactors factors = GMWordScheduleFactorsOf(document ? document->settings() : nullptr);
    // Filled at the first word without an answer date and then reused, so a page of new words
    // works these two texts out once.
    std::optional<std::pair<QString, QString>> neverAnswered;
    // One now for all of them: the texts of the words are those of one instant.
    const GMWordTextMoment moment(GMClock::now());
    const qsizetype objectIDIndex = wordKeys().size();
    // This thread's writer and buffer, kept from one answer to the next: making the writer and
    // growing the buffer again were a tenth of the writing.
    thread_local JSONObjectWriter entry(wordEntryKeys());
    // The writer outlives the call, so values of an earlier page, perhaps one that ended halfway,
    // have to be dropped here. Being thread_local, it is not captured by visit below: the rows
    // must be visited on this thread, since another thread would reach a writer of its own.
    entry.clear();
    // Each word's entry is written as its row arrives; the entries are put in order at the end.
    struct Written
    {
        // begin and end are offsets into the shared buffer and not pointers, because the buffer
        // may move as it grows. rank, whole and bytes carry the sort key; they stay at 0, 0 and
        // empty when the page is unsorted or the word has no value for the key.
        qint64 storeOrder;
        int rank;
        qint64 whole;
        QByteArray bytes;
        qsizetype begin;
        qsizetype end;
    };
    std::vector<Written> written;
    thread_local QByteArray kept;
    QByteArray &entries = kept;
    // resize(0) keeps the memory already allocated, which is the point of keeping the buffer;
    // clear() would give it back.
    entries.resize(0);
    // A very large page's buffer is not kept.
    struct Release
    {
        QByteArray &bytes;
        ~Release()
        {
            // This runs on each way out of the function, the fallback ones included. Beyond 1 MiB,
            // 1048576 bytes, the memory is released; by then body holds its own copy of the
            // entries.
            if (bytes.capacity() > 1024 * 1024)
                bytes = QByteArray();
        }
    } release{entries};
    bool writable = true;
    // Each date's text, written where the entry can point at it until appended, and the span of
    // the user's offset from UTC the last date lay in.
    std::vector<std::array<char, kGMISODateTextSize>> dateTexts(attributes.size());
    GMLocalOffsetSpan offsetSpan;
    const auto dateText = [&](size_t i, const QDateTime &date) {
        if (!offsetSpan.contains(date.toMSecsSinceEpoch()))
            offsetSpan = GMLocalOffsetSpanAt(date);
        // One buffer per attribute, because the writer holds a view of the text until append. With
        // a single buffer, a second date in the same row would overwrite the first.
        char *text = dateTexts[i].data();
        return QUtf8StringView(text, isoDateText(date, offsetSpan.offset, text));
    };
    const auto visit = [&](const GMFetchedRow &row) {
        // The visitor has no way to stop the fetch, so after an entry that could not be written
        // the remaining rows are passed over.
        if (!writable)
            return;
        const QDateTime lastAnswered = row.date(lastAnsweredPlace);
        // Every key written is set again for each row: no clearing in between. Texts, whole
        // numbers and dates are written from the row as it was read, never made values.
        for (size_t i = 0; i < attributes.size(); ++i) {
            if (!attributes[i])
                continue;
            const qsizetype at = attributePlaces[i];
            switch (attributes[i]->attributeType()) {
            case GMAttributeType::String:
                entry.setUTF8(qsizetype(i), row.text(at));
                break;
            case GMAttributeType::Integer16:
            case GMAttributeType::Integer32:
            case GMAttributeType::Integer64:
                // A missing number still has to be set, to null. The slots are not cleared between
                // rows, so leaving it out would repeat the previous word's number. Missing dates
                // are handled likewise with a null view.
                if (const std::optional<qint64> number = row.integer(at))
                    entry.setInteger(qsizetype(i), *number);
                else
                    entry.set(qsizetype(i), QVariant());
                break;
            case GMAttributeType::Date: {
                const QDateTime date = at == lastAnsweredPlace ? lastAnswered : row.date(at);
                entry.setUTF8(qsizetype(i), date.isValid() ? dateText(i, date) : QUtf8StringView());
                break;
            }
            default:
                entry.set(qsizetype(i), entityJSONAttributeValue(*attributes[i], row.value(at)));
            }
        }
        std::pair<QString, QString> texts;
        if (lastAnswered.isValid())
            texts = {GMWordLastAnsweredText(lastAnswered, moment),
                     GMWordNextReviewDateForValues(
                         row.integer(rightPlace).value_or(0), row.integer(wrongPlace).value_or(0),
                         row.real(persistentPlace).value_or(0.0), lastAnswered, factors, moment)};
        else {
            // Without an answer date the counts and the difficulty are passed as zero whatever the
            // row holds, so the result depends on factors and moment alone and can be shared by
            // the whole page.
            if (!neverAnswered)
                neverAnswered = {GMWordLastAnsweredText(lastAnswered, moment),
                                 GMWordNextReviewDateForValues(0, 0, 0.0, lastAnswered, factors, moment)};
            texts = *neverAnswered;
        }
        qsizetype next = objectIDIndex;
        // A saved word's identifier is "p" and its row, written here rather than made a text.
        char identifierText[24] = {'p'};
        qint64 storeOrder = 0;
        // Row 42 becomes "p42". The buffer has room for the longest case: the p and the 20
        // characters of the smallest qint64 make 21 of its 24 bytes, so to_chars cannot run out of
        // space. A row that does not give the identifier as an integer goes through the object
        // identifier's own text instead.
        if (const std::optional<qint64> saved = row.integer(objectIDPlace)) {
            storeOrder = *saved;
            const char *end =
                std::to_chars(identifierText + 1, identifierText + sizeof identifierText, *saved).ptr;
            entry.setUTF8(next++, QUtf8StringView(identifierText, end - identifierText));
        } else {
            const GMManagedObjectID objectID = row.value(objectIDPlace).value<GMManagedObjectID>();
            storeOrder = objectID.row();
            entry.setString(next++, kzJSONStringRepresentation(objectID));
        }
        entry.setString(next++, std::move(texts.first));
        // A relationship's column holds a value when a file is attached, so its presence answers
        // the question without loading the file object. The places follow the order of media,
        // which is that of hasSourceAudio, hasTargetAudio and hasImage.
        for (const qsizetype mediaPlace : mediaPlaces)
            entry.setBool(next++, row.integer(mediaPlace).has_value());
        entry.setString(next++, std::move(texts.second));
        // begin has to be read before the entry is appended and end after it, so end starts as 0
        // and is filled in below. A word whose sort key is null keeps rank 0, which sets it apart
        // from the words that have one.
        Written word{storeOrder, 0, 0, {}, entries.size(), 0};
        if (sortPlace >= 0) {
            if (const QVariant key = row.value(sortPlace); !isNullValue(key)) {
                word.rank = sortRank;
                // Rank 2 compares as UTF-8 bytes and the other ranks as whole numbers: sorted by
                // number, a word with number 12 carries whole = 12 and empty bytes.
                if (sortRank == 2)
                    word.bytes = key.toString().toUtf8();
                else
                    word.whole = key.toLongLong();
            }
        }
        // The entry must be appended before visit returns, since the views set above point into
        // this row, into dateTexts and into identifierText.
        writable = entry.append(entries);
        word.end = entries.size();
        written.push_back(std::move(word));
    };
    GMFetchRequest request(GMWord::classEntityName());
    request.setResultType(GMFetchRequestResultType::Dictionary);
    request.setPropertiesToFetch(fetched);
    request.setPredicate(GMPredicate::comparison(QStringLiteral("page"), GMPredicate::Operator::Equal,
                                                 QVariant::fromValue<KZManagedObject *>(page)));
    entries.reserve(4096);
    GMError error;
    // Rows visited before a failure lie in entries alone, so body is still as it was passed in and
    // the object path can write to it.
    if (!context->visitFetchedRows(request, visit, &error) || error.isValid())
        return std::nullopt;
    if (!writable)
        return -1;
    // The result holds indexes into written, so the entries' bytes stay where they are and are
    // copied once. With an order of 1, 2, 0 the second row's span is copied first and the first
    // row's last.
    const std::vector<size_t> order = GMStoredRowOrder(
        written, [](const Written &word) { return word.storeOrder; }, bool(sortAttribute), ascending);
    // Room for the page's header after them too: the answer is not moved again to grow.
    body.reserve(body.size() + entries.size() + qsizetype(written.size()) + 1024);
    for (size_t i = 0; i < order.size(); ++i) {
        if (i > 0)
            body += ',';
        const Written &word = written[order[i]];
        body.append(entries.constData() + word.begin, word.end - word.begin);
    }
    // A page without words returns 0, a full answer with an empty array and not a reason to fall
    // back.
    return qlonglong(written.size());
}

} // namespace

void GMWebServerManager::registerEntityHandlersOnManager(GMRouteTable &table)
{
    // A reading route takes two functions: the handler, and one that looks for a kept answer. Both
    // must form the key with the same function, otherwise the lookup would miss what the handler
    // kept.
    table.addReadingRoute(QStringLiteral("/rest/:entityName"), listEntities,
                          [](const GMHTTPRequest &request) { return keptAnswerIfAny(listKey(request)); });
    table.addRoute("POST", QStringLiteral("/rest/:entityName"), createEntities);
    table.addReadingRoute(QStringLiteral("/rest/:entityName/:entityID"), readEntity,
                          [](const GMHTTPRequest &request) { return keptAnswerIfAny(readKey(request)); });
    table.addRoute("PUT", QStringLiteral("/rest/:entityName/:entityID"), changeEntity);
    table.addRoute("PUT", QStringLiteral("/rest/:entityName"), changeEntities);
    table.addRoute("DELETE", QStringLiteral("/rest/:entityName/:entityID"), deleteEntity);
    table.addReadingRoute(
        QStringLiteral("/rest/Document/:documentID/structure"), documentStructure,
        [](const GMHTTPRequest &request) { return keptAnswerIfAny(structureKey(request)); });
    table.addReadingRoute(QStringLiteral("/rest/Page/:entityID/words"), pageWords,
                          [](const GMHTTPRequest &request) -> GMHTTPResponsePtr {
                              // Without a key no kept answer is looked for; the null sends the
                              // request on to pageWords, which answers a missing identifier
                              // itself. The maximum age has to be given here as well as in the
                              // handler, because the words' texts go stale with time and not just
                              // through changes.
                              const std::optional<QString> key = wordsKey(request);
                              return key ? keptAnswerIfAny(*key, kWordsMaximumAge) : nullptr;
                          });
}

// Answers the objects of an entity as data and count. An unknown entity or sort key is refused
// before a fetch is built.
GMHTTPResponsePtr GMWebServerManager::listEntities(const GMHTTPRequest &request)
{
    const QString entityName = request.pathParameters.value(kEntityNameKey);
    const QString sortBy = request.queryParameters.value(QStringLiteral("sortBy"));
    const bool ascending = sortsAscending(request);
    return keptAnswer(listKey(request), [&] {
        return performReadingBlock([&](GMManagedObjectContext *context) -> GMHTTPResponsePtr {
            const GMEntityDescription *entity = modelEntity(entityName, context);
            if (!entity)
                return errorResponse(402, QStringLiteral("Entity not found!"));
            // Only a stored attribute sorts; the key never reaches the store otherwise.
            if (!sortBy.isEmpty()) {
                const GMAttributeDescription *attribute = entity->attributeNamed(sortBy);
                if (!attribute || attribute->isTransient() || filteredProperties().contains(sortBy))
                    return errorResponse(
                        403,
                        QStringLiteral("%1 has no attribute %2 to sort by").arg(entityName, sortBy.left(80)));
            }
            // The body is made straight from the store when that is possible. An empty result is
            // no error: the code goes on to fetch the objects and build the same list from them.
            if (readsStoredValues())
                if (std::optional<QByteArray> body =
                        GMStoredOutlineListJSON(context, entityName, sortBy, ascending))
                    return GMHTTPRestResponse::resultWithJSONData(std::move(*body));
            const std::optional<GMFetchRequest> fetch =
                fetchRequestInContext(entityName, context, GMPredicate(), sortBy, ascending);
            if (!fetch)
                return errorResponse(403, QStringLiteral("%1 cannot be fetched").arg(entityName));
            GMError error;
            const QList<KZManagedObject *> objects = context->executeFetchRequest(*fetch, &error);
            // The error decides, not the list: an entity without objects is a valid answer with a
            // count of 0.
            if (error.isValid())
                return errorResponse(403, error.description());
            QVariantList data;
            for (const KZManagedObject *object : objects)
                data.append(proxyForJson(object));
            return GMHTTPRestResponse::resultWithJSON(QVariantMap{
                {QStringLiteral("data"), data}, {QStringLiteral("count"), qlonglong(objects.size())}});
        });
    });
}

GMHTTPResponsePtr GMWebServerManager::createEntities(const GMHTTPRequest &request)
{
    // Held until the handler returns and shared with the other three changing handlers, so
    // changing requests run one after another. It is taken before the context block starts in each
    // of them, and that order should stay the same everywhere.
    QMutexLocker changing(&changeMutex());
    const QString entityName = request.pathParameters.value(kEntityNameKey);
    return performCoreDataBlock([&](GMManagedObjectContext *context) -> GMHTTPResponsePtr {
        // The outline's abstract node is never made over this interface.
        if (entityName == QLatin1String("Source"))
            return GMHTTPRestResponse::resultWithJSON(QVariantMap{
                {QStringLiteral("data"), QVariantList()}, {QStringLiteral("status"), QStringLiteral("OK")}});
        const GMEntityDescription *entity = modelEntity(entityName, context);
        if (!entity || entity->isAbstract())
            return creationFailure(
                501, QStringLiteral("Error Domain=GMWebServerManagerDomain Code=501 \"Entity not found\""));
        // A body that is not JSON makes nothing, rather than an object of defaults.
        QString problem;
        const std::optional<QVariant> json = parseJSONBody(request.body, &problem);
        if (!json)
            return creationFailure(kBadRequestCode, problem);
        // A single object is treated as a list of one. An empty array creates nothing and is still
        // answered OK, with empty data.
        const QVariantList elements =
            json->typeId() == QMetaType::QVariantList ? json->toList() : QVariantList{*json};
        QList<KZManagedObject *> created;
        // A page's next number, once looked up: looking it up for each of thousands of words
        // added to one page would read all the page's words again each time.
        QHash<GMPage *, qint64> nextNumbers;
        const auto addToPage = [&nextNumbers](GMPage *page, GMWord *word) {
            auto next = nextNumbers.find(page);
            if (next == nextNumbers.end())
                next = nextNumbers.insert(page, page->numberForNewWord());
            // The number is set after applyValues has run, so it replaces a number sent in the
            // body for a word that is put on a page. If the page's next number is 8, two words of
            // one request get 8 and 9, and numberForNewWord is asked once.
            word->setNumber(next.value()++);
            page->addWordsObject(word);
        };
        // Objects are inserted as the loop goes, but nothing is saved until it ends. If the third
        // element is refused, the first two are not stored either.
        for (const QVariant &element : elements) {
            if (element.typeId() != QMetaType::QVariantMap)
                return creationFailure(kBadRequestCode, QStringLiteral("Each new object is a JSON object."));
            const QVariantMap values = element.toMap();
            const CheckedValues checked =
                checkValues(entity, values, {kPageIdKey, kParentIdKey, kDocumentIdKey, kPageKey});
            if (!checked.problem.isEmpty())
                return creationFailure(kBadRequestCode, checked.problem);
            // An identifier of the wrong form refuses the request, while a well-formed one that
            // finds nothing is passed over further down. This must come before the insertion, as
            // the lookups below drop their descriptions into ignored.
            for (const QString &key : {kPageIdKey, kParentIdKey, kDocumentIdKey})
                if (values.contains(key) && !isNullValue(values.value(key)) &&
                    !objectIdentifier(values.value(key)))
                    return creationFailure(kBadRequestCode,
                                           QStringLiteral("%1 is no object identifier").arg(key));
            const QVariant pageTitle = values.value(kPageKey);
            if (!isNullValue(pageTitle) && pageTitle.typeId() != QMetaType::QString)
                return creationFailure(kBadRequestCode, QStringLiteral("page takes a page title"));

            KZManagedObject *object = insertNewObjectInContext(entityName, context);
            if (!object)
                return creationFailure(
                    501,
                    QStringLiteral("Error Domain=GMWebServerManagerDomain Code=501 \"Entity not found\""));
            // The default title is set before the body's values, so a title in the body replaces
            // it.
            if (entityName == QLatin1String("Chapter"))
                object->setValue(localized("New Chapter"), QStringLiteral("title"));
            else if (entityName == QLatin1String("Page"))
                object->setValue(localized("New Lesson"), QStringLiteral("title"));
            if (!applyValues(object, checked, &problem))
                return creationFailure(kBadRequestCode, problem);

            QString ignored;
            auto *document = dynamic_cast<GMData *>(
                lookUp(QStringLiteral("Document"), values.value(kDocumentIdKey), context, &ignored));
            // Words and other entities may lack this relationship, so it is asked for first. The
            // document matters even then: it decides where a new page goes in pageForTitle.
            if (document && entity->relationshipNamed(QStringLiteral("document")))
                object->setObject(document, QStringLiteral("document"));
            auto *word = dynamic_cast<GMWord *>(object);
            // A page title wins over pageId when both are sent. The title creates a page if none
            // matches; a pageId that finds nothing leaves the word without a page.
            if (word && !isNullValue(pageTitle))
                addToPage(pageForTitle(pageTitle.toString(), document, context), word);
            else if (word && values.contains(kPageIdKey)) {
                if (auto *page = dynamic_cast<GMPage *>(
                        lookUp(QStringLiteral("Page"), values.value(kPageIdKey), context, &ignored)))
                    addToPage(page, word);
            }
            auto *node = dynamic_cast<GMSource *>(object);
            if (node && values.contains(kParentIdKey)) {
                if (auto *chapter = dynamic_cast<GMChapter *>(
                        lookUp(QStringLiteral("Chapter"), values.value(kParentIdKey), context, &ignored)))
                    if (chapter != node && !chapter->hasAncestor(dynamic_cast<GMChapter *>(node)))
                        chapter->addChild(node);
            }
            // Catches a node whose parentId was absent, null or without a match, and hangs it
            // under the root chapter. The node's own document comes first, the one named in the
            // body second; a node with neither stays without a parent.
            if (node && !node->parent()) {
                GMData *owner = node->document() ? node->document() : document;
                if (owner && owner->rootChapter() && owner->rootChapter() != node)
                    owner->rootChapter()->addChild(node);
            }
            created.append(object);
        }
        // From here on the request may change the library. If it has already been cut off,
        // beginSaving says no and the inserted objects are left unsaved.
        if (!request.beginSaving())
            return cutOffResponse();
        GMError error;
        // Permanent identifiers are needed before the save so that the answer names the objects by
        // identifiers the companion can use again. insertedObjects is wider than created: it also
        // takes in pages made by pageForTitle.
        if (!created.isEmpty() && !context->obtainPermanentIDsForObjects(context->insertedObjects(), &error))
            return creationFailure(407, error.description());
        if (!context->save(&error))
            return creationFailure(405, error.description());
        // Waits for the flush, but its outcome does not enter the answer, unlike saveMainContext
        // in the handlers that change objects.
        GMDatabaseAndSyncManager::sharedInstance()->performBlockAndWait([](GMManagedObjectContext *) {
            GMDatabaseAndSyncManager::sharedInstance()->doFlushUnsavedChanges();
        });
        QVariantList data;
        for (const KZManagedObject *object : created)
            data.append(proxyForJson(object));
        return GMHTTPRestResponse::resultWithJSON(
            QVariantMap{{QStringLiteral("data"), data}, {QStringLiteral("status"), QStringLiteral("OK")}});
    });
}

GMHTTPResponsePtr GMWebServerManager::readEntity(const GMHTTPRequest &request)
{
    return keptAnswer(readKey(request), [&] {
        return performReadingBlock([&](GMManagedObjectContext *context) -> GMHTTPResponsePtr {
            QString description;
            KZManagedObject *object =
                lookUp(request.pathParameters.value(kEntityNameKey),
                       request.pathParameters.value(kEntityIDKey), context, &description);
            if (!object)
                return errorResponse(404, description);
            return GMHTTPRestResponse::resultWithJSON(proxyForJson(object));
        });
    });
}

// Changes one object from a body that is a single JSON object, and answers with the object as it
// reads after the save. The body is parsed before the context block, but its problem is reported
// after the lookup: a missing object gives 404 even when the body is broken too.
GMHTTPResponsePtr GMWebServerManager::changeEntity(const GMHTTPRequest &request)
{
    QMutexLocker changing(&changeMutex());
    QString problem;
    const std::optional<QVariant> json = parseJSONBody(request.body, &problem);
    return performCoreDataBlock([&](GMManagedObjectContext *context) -> GMHTTPResponsePtr {
        QString description;
        KZManagedObject *object = lookUp(request.pathParameters.value(kEntityNameKey),
                                         request.pathParameters.value(kEntityIDKey), context, &description);
        if (!object)
            return errorResponse(404, description);
        if (!json)
            return errorResponse(kBadRequestCode, problem);
        if (json->typeId() != QMetaType::QVariantMap)
            return errorResponse(kBadRequestCode, QStringLiteral("The body is one JSON object."));
        // The values are checked against the entity of the object found, which can be more
        // specific than the one named in the path. An objectID in the body is passed over, since
        // the path decides which object is meant.
        const CheckedValues checked =
            checkValues(object->entity(), json->toMap(), {kGMEntityJSONObjectIDKey});
        if (!checked.problem.isEmpty())
            return errorResponse(kBadRequestCode, checked.problem);
        if (!applyValues(object, checked, &problem))
            return errorResponse(kBadRequestCode, problem);
        if (!request.beginSaving())
            return cutOffResponse();
        GMError error;
        if (!context->save(&error))
            return errorResponse(405, error.description());
        // The request's context is saved first and the main context after it. A 405 means that the
        // first save failed; a 406 means that the first went through and the main one did not.
        if (!saveMainContext(&error))
            return errorResponse(406, error.description());
        return GMHTTPRestResponse::resultWithJSON(
            QVariantMap{{QStringLiteral("data"), proxyForJson(object)},
                        {QStringLiteral("status"), QStringLiteral("OK")}});
    });
}

// Changes several objects in one request, each element naming its own object and, if it likes, its
// own entity. Elements are applied one by one to the same context, and one refusal ends the
// request without a save, so none of them is stored.
GMHTTPResponsePtr GMWebServerManager::changeEntities(const GMHTTPRequest &request)
{
    QString problem;
    const std::optional<QVariant> json = parseJSONBody(request.body, &problem);
    if (!json)
        return errorResponse(kBadRequestCode, problem);
    if (json->typeId() != QMetaType::QVariantList)
        return errorResponse(kBadRequestCode, QStringLiteral("The body is a JSON array of objects."));
    const QString pathEntity = request.pathParameters.value(kEntityNameKey);
    QMutexLocker changing(&changeMutex());
    return performCoreDataBlock([&](GMManagedObjectContext *context) -> GMHTTPResponsePtr {
        QVariantList data;
        for (const QVariant &element : json->toList()) {
            if (element.typeId() != QMetaType::QVariantMap)
                return errorResponse(kBadRequestCode, QStringLiteral("Each element is a JSON object."));
            const QVariantMap values = element.toMap();
            // Only an identifier sent as null is passed over; one never sent (the entity JSON's
            // "objectID" in its place) names no object.
            const auto identifier = values.constFind(kArrayObjectIdKey);
            if (identifier != values.constEnd() && isNullValue(*identifier))
                continue;
            const QVariant named = values.value(kEntityNameKey);
            if (!isNullValue(named) && named.typeId() != QMetaType::QString)
                return errorResponse(kBadRequestCode, QStringLiteral("entityName takes an entity name"));
            // An element's entityName takes precedence over the path, so a single request to
            // /rest/Page can also change chapters. Absent or null, it falls back to the path.
            const QString entityName = isNullValue(named) ? pathEntity : named.toString();
            QString description;
            KZManagedObject *object =
                lookUp(entityName, values.value(kArrayObjectIdKey), context, &description);
            if (!object)
                return errorResponse(404, description);
            // The typed values are not used here; the call serves as a check. setProxyForJson gets
            // the element as it was sent, including the relationships that checkValues passes
            // over.
            const CheckedValues checked =
                checkValues(object->entity(), values,
                            {kArrayObjectIdKey, kEntityNameKey, kGMEntityJSONObjectIDKey}, true);
            if (!checked.problem.isEmpty())
                return errorResponse(kBadRequestCode, checked.problem);
            GMError refused;
            // An empty result alone is no refusal; it counts as one when an error came with it.
            if (setProxyForJson(object, values, std::nullopt, &refused).isEmpty() && refused.isValid())
                return errorResponse(kBadRequestCode, refused.description());
            // Taken as soon as this element is applied, so later elements that alter the same
            // object do not show in this entry.
            data.append(proxyForJson(object));
        }
        // Checked once at the end, because a move may be spread over several elements and the
        // outline can be broken between them.
        if (const QString outline = outlineProblem(context); !outline.isEmpty())
            return errorResponse(kBadRequestCode, outline);
        if (!request.beginSaving())
            return cutOffResponse();
        GMError error;
        if (!context->save(&error))
            return errorResponse(405, error.description());
        if (!saveMainContext(&error))
            return errorResponse(406, error.description());
        return GMHTTPRestResponse::resultWithJSON(
            QVariantMap{{QStringLiteral("data"), data}, {QStringLiteral("status"), QStringLiteral("OK")}});
    });
}

GMHTTPResponsePtr GMWebServerManager::deleteEntity(const GMHTTPRequest &request)
{
    QMutexLocker changing(&changeMutex());
    return performCoreDataBlock([&](GMManagedObjectContext *context) -> GMHTTPResponsePtr {
        QString description;
        KZManagedObject *object = lookUp(request.pathParameters.value(kEntityNameKey),
                                         request.pathParameters.value(kEntityIDKey), context, &description);
        if (!object)
            return errorResponse(404, description);
        // Asked before deleteObject, so a request that was cut off leaves the object unmarked.
        if (!request.beginSaving())
            return cutOffResponse();
        context->deleteObject(object);
        GMError error;
        if (!context->save(&error))
            return GMHTTPRestResponse::resultWithStatus(
                500, QVariantMap{{QStringLiteral("status"), QStringLiteral("error")},
                                 {QStringLiteral("error"), error.localizedDescription()}});
        // Here the main save is not waited for: the answer does not depend on it, and a failure
        // appears in the log alone. The block may run after this handler has returned, so it
        // captures nothing.
        GMDatabaseAndSyncManager::sharedInstance()->performBlock([](GMManagedObjectContext *main) {
            GMError mainError;
            if (!main->save(&mainError))
                GMLog::plain(
                    QStringLiteral("[error] could not save the library: %1").arg(mainError.description()));
        });
        return GMHTTPRestResponse::resultWithJSON(QVariant());
    });
}

GMHTTPResponsePtr GMWebServerManager::documentStructure(const GMHTTPRequest &request)
{
    return keptAnswer(structureKey(request), [&] {
        return performReadingBlock([&](GMManagedObjectContext *context) -> GMHTTPResponsePtr {
            QString description;
            auto *document = dynamic_cast<GMData *>(
                lookUp(QStringLiteral("Document"), request.pathParameters.value(QStringLiteral("documentID")),
                       context, &description));
            if (!document)
                return errorResponse(404, description);
            if (readsStoredValues())
                if (std::optional<QByteArray> body = GMStoredDocumentStructureJSON(context, document))
                    return GMHTTPRestResponse::resultWithJSONData(std::move(*body));
            // The object path loads the document's nodes sorted by hierarchyPath, and the loops
            // below rest on that order, parents ahead of children.
            const auto nodes =
                GMSource::allObjectsInContext(
                    context,
                    GMPredicate::comparison(QStringLiteral("document"), GMPredicate::Operator::Equal,
                                            QVariant::fromValue<KZManagedObject *>(document)),
                    {GMSortDescriptor(QStringLiteral("hierarchyPath"))})
                    .value_or(QList<GMSource *>());
            // Parents sort before their children; a node's place in its parent is fixed once all
            // are made, so children are gathered by identifier and put together at the end.
            QHash<const GMSource *, QVariantMap> made;
            QHash<const GMSource *, QList<const GMSource *>> children;
            QList<const GMSource *> order;
            const GMSource *root = nullptr;
            for (const GMSource *node : nodes) {
                QVariantMap entry = proxyForJson(node);
                entry.insert(QStringLiteral("type"),
                             node->type() == 1 ? QStringLiteral("chapter") : QStringLiteral("page"));
                // A chapter carries a children list even when it is empty, while a page has no
                // such key at all, whatever proxyForJson wrote.
                if (node->type() == 1)
                    entry.insert(QStringLiteral("children"), QVariantList());
                else
                    entry.remove(QStringLiteral("children"));
                // A node whose parent was not made before it, one of another document for
                // instance, is attached nowhere and does not appear in the answer.
                const GMSource *parent = node->parent();
                if (parent && made.contains(parent))
                    children[parent].append(node);
                made.insert(node, entry);
                order.append(node);
                if (!parent)
                    root = node;
            }
            // Children first, so each chapter carries its finished subtree.
            for (auto it = order.crbegin(); it != order.crend(); ++it) {
                // Maps are copied by value, so a chapter must be complete before its parent copies
                // it. For the order root, A, a1 the backward walk gives A its a1 first and then
                // root the finished A; a forward walk would give root an A without children.
                const auto found = children.constFind(*it);
                if (found == children.constEnd())
                    continue;
                QVariantList list;
                for (const GMSource *child : *found)
                    list.append(made.value(child));
                made[*it].insert(QStringLiteral("children"), list);
            }
            // A document without a parentless node answers with an empty object as data. If there
            // are several such nodes, the last in path order is taken.
            return GMHTTPRestResponse::resultWithJSON(
                QVariantMap{{QStringLiteral("data"), root ? made.value(root) : QVariantMap()}});
        });
    });
}

GMHTTPResponsePtr GMWebServerManager::pageWords(const GMHTTPRequest &request)
{
    const QString identifier = request.pathParameters.value(kEntityIDKey);
    // The statusCode is the text "404" in this answer, where creationFailure sends its code as a
    // number.
    const auto notFound = [] {
        return GMHTTPRestResponse::resultWithJSON(QVariantMap{
            {QStringLiteral("status"), QStringLiteral("ERROR")}, {QStringLiteral("statusCode"), "404"}});
    };
    if (identifier.isEmpty() || identifier == QLatin1String("null")) {
        GMLog::plain(QStringLiteral("[error] No page identifier"));
        return notFound();
    }
    // As the JSON writer answers a value it cannot write: an empty body and a log line.
    const auto unwritable = [] {
        GMLog::plain(
            QStringLiteral("!! JSON writing faled: a word of the page has a value JSON cannot carry"));
        return GMHTTPRestResponse::resultWithJSONData(QByteArray());
    };
    const QString sortBy = request.queryParameters.value(QStringLiteral("sortBy"));
    const bool ascending = sortsAscending(request);
    // The key exists here because the return above has dealt with an empty or "null" identifier,
    // the two cases in which wordsKey gives none.
    return keptAnswer(
        *wordsKey(request),
        [&] {
            return performReadingBlock([&](GMManagedObjectContext *context) -> GMHTTPResponsePtr {
                QString description;
                auto *page =
                    dynamic_cast<GMPage *>(lookUp(QStringLiteral("Page"), identifier, context, &description));
                if (!page) {
                    GMLog::plain(QStringLiteral("[error] couldn't load page: %1").arg(description));
                    return notFound();
                }
                const GMEntityDescription *wordEntity = modelEntity(QStringLiteral("Word"), context);
                if (!sortBy.isEmpty()) {
                    const GMAttributeDescription *attribute = wordEntity->attributeNamed(sortBy);
                    if (!attribute || attribute->isTransient() || filteredProperties().contains(sortBy))
                        return notFound();
                }
                const std::optional<GMFetchRequest> fetch = fetchRequestInContext(
                    QStringLiteral("Word"), context,
                    GMPredicate::comparison(QStringLiteral("page"), GMPredicate::Operator::Equal,
                                            QVariant::fromValue<KZManagedObject *>(page)),
                    sortBy, ascending);
                if (!fetch)
                    return notFound();
                // The object is written by hand because its count comes first but is known last.
                // countAt is 9, the length of {"count":, and the number is inserted there at the
                // end. Nothing may be put in front of that place in the meantime.
                QByteArray body = "{\"count\":";
                const qsizetype countAt = body.size();
                body += ",\"data\":[";
                std::optional<qlonglong> count;
                // count stays empty both when stored values are not read and when
                // appendStoredWords declines. In either case body still ends in the opening
                // bracket, and appendWordObjects carries on from there.
                if (readsStoredValues())
                    count = appendStoredWords(body, page, context, sortBy, ascending);
                if (!count) {
                    GMError error;
                    const QList<KZManagedObject *> words = context->executeFetchRequest(*fetch, &error);
                    if (error.isValid())
                        return notFound();
                    count = appendWordObjects(body, words, wordEntity);
                }
                if (*count < 0)
                    return unwritable();
                body += "],\"page\":";
                // Only these five properties of the page go into the header; without the list,
                // proxyForJson would choose the keys itself.
                const QVariantMap header = proxyForJson(
                    page, QStringList{"number", "title", "hierarchyLevel", "hierarchyPath", "selected"});
                if (!appendJSONData(body, header))
                    return unwritable();
                body += '}';
                // The count goes in last, after the closing brace: with two words,
                // {"count":,"data":[ becomes {"count":2,"data":[. This shifts the rest of the body
                // by the digits inserted.
                body.insert(countAt, QByteArray::number(*count));
                return GMHTTPRestResponse::resultWithJSONData(std::move(body));
            });
        },
        kWordsMaximumAge);
}
