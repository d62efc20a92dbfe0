#include "document/wordlist/GMWordSearchIndex.h"

#include "model/GMWord.h"
#include "store/GMFetchRequest.h"
#include "store/GMManagedObjectContext.h"
#include "store/GMManagedObjectID.h"
#include "store/GMPredicate.h"
#include "store/PredicateFunctions.h"

#include <QElapsedTimer>
#include <QHash>

namespace {

constexpr int kFoldOptions = GMCaseInsensitive | GMDiacriticInsensitive;
// Words read by one fetch: small enough for a slice, large enough that the fetch's own cost
// does not count.
constexpr qsizetype kBatch = 2000;

const QString kObjectID = QStringLiteral("objectID");
const QString kSourceWord = QStringLiteral("sourceWord");
const QString kTargetWord = QStringLiteral("targetWord");
const QString kComment = QStringLiteral("comment");

} // namespace

void GMWordSearchIndex::start(GMManagedObjectContext *context, const QList<GMWord *> &words)
{
    clear();
    m_context = context;
    m_words = words;
    m_bounds.reserve(size_t(words.size()) * 3 + 1);
    m_bounds.push_back(0);
    m_started = context != nullptr;
}

void GMWordSearchIndex::clear()
{
    m_context.clear();
    m_words.clear();
    m_texts.clear();
    m_bounds.clear();
    m_filled = 0;
    m_started = false;
}

bool GMWordSearchIndex::fill(qint64 milliseconds)
{
    if (!m_started)
        return false;
    QElapsedTimer clock;
    clock.start();
    while (!isComplete()) {
        if (!fillBatch(kBatch)) {
            clear();
            return false;
        }
        if (milliseconds >= 0 && clock.elapsed() >= milliseconds)
            break;
    }
    return true;
}

bool GMWordSearchIndex::fillBatch(qsizetype count)
{
    if (!m_context)
        return false;
    const qsizetype end = std::min(m_words.size(), m_filled + count);
    QVariantList members;
    members.reserve(end - m_filled);
    QHash<GMManagedObjectID, qsizetype> positions;
    positions.reserve(end - m_filled);
    for (qsizetype i = m_filled; i < end; ++i) {
        members.append(QVariant::fromValue<KZManagedObject *>(m_words.at(i)));
        positions.insert(m_words.at(i)->objectID(), i - m_filled);
    }
    GMFetchRequest request(GMWord::entityName());
    request.setPredicate(GMPredicate::format(QStringLiteral("self IN %@"), {members}));
    request.setResultType(GMFetchRequestResultType::Dictionary);
    request.setPropertiesToFetch({kObjectID, kSourceWord, kTargetWord, kComment});
    GMError error;
    const QList<QVariantMap> rows = m_context->executeFetchRequestForDictionaries(request, &error);
    if (error.isValid())
        return false;
    // The rows come in the store's order; a word the store no longer has keeps no text and
    // is never found, as a fetch would not find it.
    std::vector<const QVariantMap *> inOrder(size_t(end - m_filled), nullptr);
    for (const QVariantMap &row : rows) {
        const auto found = positions.constFind(row.value(kObjectID).value<GMManagedObjectID>());
        if (found != positions.constEnd())
            inOrder[size_t(found.value())] = &row;
    }
    for (const QVariantMap *row : inOrder) {
        for (const QString &key : {kSourceWord, kTargetWord, kComment}) {
            if (row)
                appendFolded(row->value(key).toString());
            m_bounds.push_back(m_texts.size());
        }
    }
    m_filled = end;
    return true;
}

const GMWordSearchIndex::CharacterFold &GMWordSearchIndex::foldOf(char16_t c)
{
    auto found = m_characterFolds.constFind(c);
    if (found != m_characterFolds.constEnd())
        return found.value();
    CharacterFold fold;
    fold.text = GMFoldString(QString(QChar(c)), kFoldOptions);
    // Conjoining jamo compose with their neighbours: a text with them folds as a whole.
    // Every other character that composes with the one before is a mark, which folding drops.
    fold.alone = !QChar::isSurrogate(c);
    for (const QChar folded : std::as_const(fold.text)) {
        const char16_t u = folded.unicode();
        if ((u >= 0x1100 && u <= 0x11FF) || (u >= 0xA960 && u <= 0xA97F) || (u >= 0xD7B0 && u <= 0xD7FF))
            fold.alone = false;
    }
    return m_characterFolds.insert(c, fold).value();
}

void GMWordSearchIndex::appendFolded(const QString &text)
{
    const QChar *characters = text.constData();
    const qsizetype length = text.size();
    const qsizetype at = m_texts.size();
    // Plain ASCII lowers its letters; any other character folds as it folds alone, from a
    // table kept for the whole list, which for these texts is what folding the text gives.
    m_texts.reserve(at + length);
    for (qsizetype i = 0; i < length; ++i) {
        const char16_t c = characters[i].unicode();
        if (c < 0x80) {
            m_texts.append(QChar(c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c));
            continue;
        }
        const CharacterFold &fold = foldOf(c);
        if (!fold.alone) {
            m_texts.truncate(at);
            m_texts.append(GMFoldString(text, kFoldOptions));
            return;
        }
        m_texts.append(fold.text);
    }
}

QList<GMWord *> GMWordSearchIndex::wordsContaining(const QString &text) const
{
    QList<GMWord *> found;
    if (!isComplete())
        return found;
    const QString folded = GMFoldString(text, kFoldOptions);
    const QStringView texts(m_texts);
    for (qsizetype i = 0; i < m_words.size(); ++i) {
        const size_t first = size_t(i) * 3;
        for (size_t part = 0; part < 3; ++part) {
            const qsizetype from = m_bounds[first + part];
            const qsizetype to = m_bounds[first + part + 1];
            if (texts.sliced(from, to - from).contains(folded)) {
                found.append(m_words.at(i));
                break;
            }
        }
    }
    return found;
}
