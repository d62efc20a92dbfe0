#include "document/wordlist/GMWordSearchIndex.h"

#include "model/GMWord.h"
#include "store/GMManagedObjectContext.h"
#include "store/PredicateFunctions.h"

#include <QElapsedTimer>
#include <QThread>
#include <algorithm>

namespace {

constexpr int kFoldOptions = GMCaseInsensitive | GMDiacriticInsensitive;
// Words read in one go while idle: small enough for a slice, large enough that the read's own cost
// does not count.
constexpr qsizetype kBatch = 2000;
// Readers side by side when the user waits for every text, each with this many words at least.
constexpr int kReaders = 8;
constexpr qsizetype kWordsForAReader = 2048;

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
    m_started = context != nullptr;
}

void GMWordSearchIndex::clear()
{
    m_context.clear();
    m_words.clear();
    m_parts.clear();
    m_spans.clear();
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
        // Everything at once reads the file in one pass of each reader, several side by side:
        // the user waits for it.
        const qsizetype rest = m_words.size() - m_filled;
        const size_t readers = size_t(std::clamp<qsizetype>(rest / kWordsForAReader, 1,
                                                            std::min(kReaders, QThread::idealThreadCount())));
        if (!(milliseconds < 0 ? fillBatch(rest, readers) : fillBatch(kBatch, 1))) {
            clear();
            return false;
        }
        if (milliseconds >= 0 && clock.elapsed() >= milliseconds)
            break;
    }
    return true;
}

bool GMWordSearchIndex::fillBatch(qsizetype count, size_t parts)
{
    if (!m_context)
        return false;
    const qsizetype first = m_filled;
    const qsizetype end = std::min(m_words.size(), first + count);
    const QList<KZManagedObject *> objects(m_words.cbegin() + first, m_words.cbegin() + end);
    // Each reader writes only its own part and the spans of its own words.
    const size_t base = m_parts.size();
    m_parts.resize(base + parts);
    for (size_t part = base; part < m_parts.size(); ++part)
        m_parts[part].readOrder.reserve(size_t(objects.size() / qsizetype(parts) + 1));
    // A word the store no longer has keeps no text and is never found, as a fetch would not
    // find it.
    const bool ok =
        m_context->readTextsInParts(objects, {kSourceWord, kTargetWord, kIndexedComment}, parts,
                                    [&](size_t part, qsizetype index, const QAnyStringView *texts) {
                                        Part &into = m_parts[base + part];
                                        Span &span = m_spans[size_t(first + index)];
                                        span.start = into.used;
                                        for (int text = 0; text < 3; ++text) {
                                            const qsizetype at = into.used;
                                            into.appendFolded(texts[text]);
                                            span.lengths[text] = int(into.used - at);
                                        }
                                        into.readOrder.push_back(first + index);
                                    });
    if (!ok)
        return false;
    m_filled = end;
    return true;
}

char16_t *GMWordSearchIndex::Part::grow(qsizetype count)
{
    // Doubled as it fills: reserving each text's exact room would move the buffer each time.
    const qsizetype at = used;
    if (texts.size() < at + count)
        texts.resize(std::max(at + count, texts.size() * 2));
    used = at + count;
    return reinterpret_cast<char16_t *>(texts.data()) + at;
}

static char16_t lowerASCII(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
}

void GMWordSearchIndex::Part::appendFolded(QAnyStringView text)
{
    text.visit([this](auto view) {
        using View = decltype(view);
        if constexpr (std::is_same_v<View, QUtf8StringView>) {
            // Texts from the file: plain ASCII lowers its letters straight from the bytes; the
            // rest is decoded and folded as below.
            const qsizetype at = used;
            char16_t *out = grow(view.size());
            for (const char byte : view) {
                const auto c = static_cast<unsigned char>(byte);
                if (c >= 0x80) {
                    used = at;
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

void GMWordSearchIndex::Part::appendFolded(QStringView text)
{
    texts.truncate(used);
    GMAppendFoldedString(texts, text, kFoldOptions);
    used = texts.size();
}

void GMWordSearchIndex::matchPart(const Part &part, const QString &folded, std::vector<char> &matched) const
{
    // One search along all the texts instead of one per text: the words' texts cover the
    // buffer back to back in the order they were read, so each match falls in the word next
    // in that order whose texts reach past it. A match across the end of a text is none.
    const QStringView texts = QStringView(part.texts).first(part.used);
    const std::vector<qsizetype> &order = part.readOrder;
    const qsizetype length = folded.size();
    const auto end = [&](size_t k) {
        const Span &span = m_spans[size_t(order[k])];
        return span.start + span.lengths[0] + span.lengths[1] + span.lengths[2];
    };
    size_t next = 0;
    qsizetype from = 0;
    while (next < order.size()) {
        const qsizetype at = texts.indexOf(folded, from);
        if (at < 0)
            break;
        while (next < order.size() && end(next) <= at)
            ++next;
        if (next == order.size())
            break;
        const Span &span = m_spans[size_t(order[next])];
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
            matched[size_t(order[next])] = 1;
            from = end(next);
            ++next;
        } else {
            from = at + 1;
        }
    }
}

QList<GMWord *> GMWordSearchIndex::wordsContaining(const QString &text) const
{
    if (!isComplete())
        return {};
    const QString folded = GMFoldString(text, kFoldOptions);
    // Every text contains the empty one, even a word's that was not read.
    if (folded.isEmpty())
        return m_words;
    std::vector<char> matched(size_t(m_words.size()), 0);
    for (const Part &part : m_parts)
        matchPart(part, folded, matched);
    QList<GMWord *> found;
    for (qsizetype i = 0; i < m_words.size(); ++i)
        if (matched[size_t(i)])
            found.append(m_words.at(i));
    return found;
}
