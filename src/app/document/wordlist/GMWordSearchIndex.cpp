#include "document/wordlist/GMWordSearchIndex.h"

#include "model/GMWord.h"
#include "store/GMManagedObjectContext.h"
#include "store/PredicateFunctions.h"

#include <QElapsedTimer>

namespace {

constexpr int kFoldOptions = GMCaseInsensitive | GMDiacriticInsensitive;
// Words read in one go while idle: small enough for a slice, large enough that the read's own cost
// does not count.
constexpr qsizetype kBatch = 2000;

const QString kSourceWord = QStringLiteral("sourceWord");
const QString kTargetWord = QStringLiteral("targetWord");
const QString kIndexedComment = QStringLiteral("comment");

} // namespace

void GMWordSearchIndex::start(GMManagedObjectContext *context, const QList<GMWord *> &words)
{
    clear();
    m_context = context;
    m_words = words;
    m_spans.assign(size_t(words.size()), Span());
    m_readOrder.reserve(size_t(words.size()));
    m_started = context != nullptr;
}

void GMWordSearchIndex::clear()
{
    m_context.clear();
    m_words.clear();
    m_texts.clear();
    m_used = 0;
    m_spans.clear();
    m_readOrder.clear();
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
        // Everything at once reads the file in one pass.
        if (!fillBatch(milliseconds < 0 ? m_words.size() - m_filled : kBatch)) {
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
    const qsizetype first = m_filled;
    const qsizetype end = std::min(m_words.size(), first + count);
    const QList<KZManagedObject *> objects(m_words.cbegin() + first, m_words.cbegin() + end);
    // A word the store no longer has keeps no text and is never found, as a fetch would not
    // find it.
    const bool ok = m_context->readTexts(objects, {kSourceWord, kTargetWord, kIndexedComment},
                                         [&](qsizetype index, const QAnyStringView *texts) {
                                             Span &span = m_spans[size_t(first + index)];
                                             span.start = m_used;
                                             for (int part = 0; part < 3; ++part) {
                                                 const qsizetype at = m_used;
                                                 appendFolded(texts[part]);
                                                 span.lengths[part] = int(m_used - at);
                                             }
                                             m_readOrder.push_back(first + index);
                                         });
    if (!ok)
        return false;
    m_filled = end;
    return true;
}

char16_t *GMWordSearchIndex::grow(qsizetype count)
{
    // Doubled as it fills: reserving each text's exact room would move the buffer each time.
    const qsizetype at = m_used;
    if (m_texts.size() < at + count)
        m_texts.resize(std::max(at + count, m_texts.size() * 2));
    m_used = at + count;
    return reinterpret_cast<char16_t *>(m_texts.data()) + at;
}

static char16_t lowerASCII(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
}

void GMWordSearchIndex::appendFolded(QAnyStringView text)
{
    text.visit([this](auto view) {
        using View = decltype(view);
        if constexpr (std::is_same_v<View, QUtf8StringView>) {
            // Texts from the file: plain ASCII lowers its letters straight from the bytes; the
            // rest is decoded and folded as below.
            const qsizetype at = m_texts.size();
            char16_t *out = grow(view.size());
            for (const char byte : view) {
                const auto c = static_cast<unsigned char>(byte);
                if (c >= 0x80) {
                    m_used = at;
                    const QString decoded = view.toString();
                    appendFolded(QStringView(decoded));
                    return;
                }
                *out++ = lowerASCII(c);
            }
        } else if constexpr (std::is_same_v<View, QStringView>) {
            appendFolded(view);
        } else {
            const QString decoded = view.toString();
            appendFolded(QStringView(decoded));
        }
    });
}

void GMWordSearchIndex::appendFolded(QStringView text)
{
    m_texts.truncate(m_used);
    GMAppendFoldedString(m_texts, text, kFoldOptions);
    m_used = m_texts.size();
}

QList<GMWord *> GMWordSearchIndex::wordsContaining(const QString &text) const
{
    if (!isComplete())
        return {};
    const QString folded = GMFoldString(text, kFoldOptions);
    // Every text contains the empty one, even a word's that was not read.
    if (folded.isEmpty())
        return m_words;
    // One search along all the texts instead of one per text: the words' texts cover the
    // buffer back to back in the order they were read, so each match falls in the word next
    // in that order whose texts reach past it. A match across the end of a text is none.
    const QStringView texts = QStringView(m_texts).first(m_used);
    const qsizetype length = folded.size();
    std::vector<char> matched(size_t(m_words.size()), 0);
    size_t next = 0;
    qsizetype from = 0;
    while (next < m_readOrder.size()) {
        const qsizetype at = texts.indexOf(folded, from);
        if (at < 0)
            break;
        const auto end = [this](size_t k) {
            const Span &span = m_spans[size_t(m_readOrder[k])];
            return span.start + span.lengths[0] + span.lengths[1] + span.lengths[2];
        };
        while (next < m_readOrder.size() && end(next) <= at)
            ++next;
        if (next == m_readOrder.size())
            break;
        const Span &span = m_spans[size_t(m_readOrder[next])];
        bool inside = false;
        qsizetype partStart = span.start;
        for (const int partLength : span.lengths) {
            if (at < partStart + partLength) {
                inside = at + length <= partStart + partLength;
                break;
            }
            partStart += partLength;
        }
        if (inside) {
            matched[size_t(m_readOrder[next])] = 1;
            from = end(next);
            ++next;
        } else {
            from = at + 1;
        }
    }
    QList<GMWord *> found;
    for (qsizetype i = 0; i < m_words.size(); ++i)
        if (matched[size_t(i)])
            found.append(m_words.at(i));
    return found;
}
