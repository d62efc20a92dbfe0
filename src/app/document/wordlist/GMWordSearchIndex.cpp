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

void GMWordSearchIndex::appendFolded(const QString &text)
{
    // Plain ASCII folds by lowering its letters, without a string of its own.
    const QChar *characters = text.constData();
    const qsizetype length = text.size();
    bool ascii = true;
    for (qsizetype i = 0; i < length && ascii; ++i)
        ascii = characters[i].unicode() < 0x80;
    if (!ascii) {
        m_texts.append(GMFoldString(text, kFoldOptions));
        return;
    }
    const qsizetype at = m_texts.size();
    m_texts.resize(at + length);
    QChar *out = m_texts.data() + at;
    for (qsizetype i = 0; i < length; ++i) {
        const char16_t c = characters[i].unicode();
        out[i] = QChar(c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c);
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
