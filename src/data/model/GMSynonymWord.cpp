/*
 * Puts replacement texts in front of an existing word object. Construction copies the wrapped
 * word's two texts, later setters change only those copies, and rich-text documents are built from
 * them on request and dropped when a text changes. Direction and fonts are looked up through the
 * wrapped word at each need, provided it is still alive.
 */
#include "model/GMSynonymWord.h"

#include "foundation/log/GMLog.h"
#include "foundation/values/GMConstants.h"
#include "model/GMWord.h"
#include "text/WordMarkupFunctions.h"

#include <QTextDocument>

namespace {

const QString kSynonymSourceWord = QStringLiteral("sourceWord");
const QString kSynonymTargetWord = QStringLiteral("targetWord");
const QString kSynonymDirection = QStringLiteral("direction");

} // namespace

GMSynonymWord::GMSynonymWord(GMWordProtocol *word)
    : m_word(word), m_wordAlive(word ? word->weakReference() : std::weak_ptr<void>())
{
    if (m_word) {
        setSourceWord(m_word->sourceWord());
        setTargetWord(m_word->targetWord());
    }
}

GMWordProtocol *GMSynonymWord::word() const
{
    // The weak reference is tested before the raw pointer is handed out, so callers must be ready
    // for null at any call.
    return m_wordAlive.expired() ? nullptr : m_word;
}

GMSynonymWord::GMSynonymWord(std::shared_ptr<GMWordProtocol> word) : GMSynonymWord(word.get())
{
    // Ownership is taken last: the parameter keeps the word alive while the delegated constructor
    // reads its texts.
    m_keptWord = std::move(word);
}

void GMSynonymWord::setSourceWord(const QString &text)
{
    m_sourceWord = text;
    // The cached document was built from the old text and has to go with it.
    m_sourceAttributedString.reset();
}

void GMSynonymWord::setTargetWord(const QString &text)
{
    m_targetWord = text;
    m_targetAttributedString.reset();
}

bool GMSynonymWord::respondsToDirection() const
{
    const GMWordProtocol *wrapped = word();
    return wrapped && wrapped->respondsToDirection();
}

qint64 GMSynonymWord::direction() const
{
    const GMWordProtocol *wrapped = word();
    return wrapped ? wrapped->direction() : 0;
}

QVariant GMSynonymWord::value(const QString &key) const
{
    if (key == kSynonymSourceWord)
        return m_sourceWord;
    if (key == kSynonymTargetWord)
        return m_targetWord;
    if (key == kSynonymDirection && respondsToDirection())
        return qlonglong(direction());
    return GMWordProtocol::value(key);
}

bool GMSynonymWord::setValue(const QVariant &value, const QString &key)
{
    if (key == kSynonymSourceWord) {
        setSourceWord(value.toString());
        return true;
    }
    if (key == kSynonymTargetWord) {
        setTargetWord(value.toString());
        return true;
    }
    GMDataLogError(QStringLiteral("!! GMSynonymWord: the key %1 cannot be set").arg(key));
    return false;
}

std::shared_ptr<GMWordProtocol> GMSynonymWord::copy() const
{
    // A kept word is shared with the copy. Otherwise the copy wraps the raw pointer, and once the
    // word is gone that is null, which leaves both texts empty.
    if (m_keptWord)
        return std::make_shared<GMSynonymWord>(m_keptWord);
    return std::make_shared<GMSynonymWord>(word());
}

QString GMSynonymWord::description() const
{
    return QStringLiteral("<GMSynonymWord: 0x%1> word: %2")
        .arg(quintptr(this), 0, 16)
        .arg(word() ? word()->description() : QStringLiteral("(null)"));
}

std::shared_ptr<QTextDocument> GMSynonymWord::attributedString(const QString &text, qint64 part)
{
    // Part is 1 for source and 2 for target, as in GMWord::fontForPart.
    const GMWord *stored = gmWord();
    QFont font(GMSystemFontFamily());
    font.setPointSizeF(kGMFontSizeDefault);
    return GMAttributedStringFromWordMarkup(text, stored ? stored->fontForPart(part) : font,
                                            GMLabelTextColor());
}

std::shared_ptr<QTextDocument> GMSynonymWord::sourceAttributedString()
{
    if (!m_sourceAttributedString)
        m_sourceAttributedString = attributedString(m_sourceWord, 1);
    return m_sourceAttributedString;
}

std::shared_ptr<QTextDocument> GMSynonymWord::targetAttributedString()
{
    if (!m_targetAttributedString)
        m_targetAttributedString = attributedString(m_targetWord, 2);
    return m_targetAttributedString;
}
