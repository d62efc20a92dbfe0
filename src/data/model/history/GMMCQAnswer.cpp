/*
 * Compares, hashes and describes a choice whose content is a variant: a shared QTextDocument, a
 * media reference or another value. One helper tells whether it is a styled text, and equality,
 * description and text access build on it. Equality and hash belong together: two choices that
 * compare equal must hash alike, or a QSet would hold both.
 */
#include "model/history/GMMCQAnswer.h"

#include "model/media/GMAudioFile.h"
#include "model/media/GMMediaReference.h"

#include <QTextDocument>

namespace {

using AttributedString = std::shared_ptr<QTextDocument>;

AttributedString attributedStringIn(const QVariant &value)
{
    // The type must match exactly: a plain QString is not converted and gives null.
    return value.metaType() == QMetaType::fromType<AttributedString>() ? value.value<AttributedString>()
                                                                       : nullptr;
}

bool answersEqual(const QVariant &answer, const QVariant &other)
{
    if (!answer.isValid() || answer.isNull())
        return false;
    const AttributedString text = attributedStringIn(answer);
    const AttributedString otherText = attributedStringIn(other);
    if (text || otherText) {
        // A styled text never equals a bare one, even with the same characters.
        if (!text || !otherText)
            return false;
        // The HTML form carries the characters with every run's attributes.
        return text == otherText || text->toHtml() == otherText->toHtml();
    }
    return answer == other;
}

} // namespace

GMMCQAnswer::GMMCQAnswer(const QVariant &answer, GMAudioFile *soundMedia)
    : m_answer(answer), m_soundMedia(soundMedia)
{}

bool GMMCQAnswer::isMedia(const void *media, const void *otherMedia)
{
    if (!media)
        return !otherMedia;
    return media == otherMedia;
}

bool GMMCQAnswer::operator==(const GMMCQAnswer &other) const
{
    return answersEqual(m_answer, other.m_answer) && isMedia(m_soundMedia, other.m_soundMedia);
}

bool GMMCQAnswer::isEqual(const QVariant &other) const
{
    // The type is tested before value(), which would otherwise hand back a default-made choice for
    // a foreign type.
    return other.metaType() == QMetaType::fromType<GMMCQAnswer>() && *this == other.value<GMMCQAnswer>();
}

QString GMMCQAnswer::description() const
{
    QString answerText;
    if (const AttributedString text = attributedStringIn(m_answer))
        answerText = text->toPlainText();
    else if (m_answer.metaType() == QMetaType::fromType<GMMediaReference>())
        answerText = m_answer.value<GMMediaReference>().description();
    else
        answerText = m_answer.isValid() ? m_answer.toString() : QStringLiteral("(null)");
    const QString sound = m_soundMedia ? m_soundMedia->objectID().URIString() : QStringLiteral("(null)");
    return QStringLiteral("<GMMCQAnswer sound:%1 answer:%2>").arg(sound, answerText);
}

std::shared_ptr<QTextDocument> GMMCQAnswer::attributedString() const
{
    return attributedStringIn(m_answer);
}

std::optional<QString> GMMCQAnswer::string() const
{
    if (const AttributedString text = attributedStringIn(m_answer))
        return text->toPlainText();
    if (m_answer.typeId() == QMetaType::QString)
        return m_answer.toString();
    // No value means "not a text"; an empty text still gives an empty string and the length 0.
    return std::nullopt;
}

std::optional<qsizetype> GMMCQAnswer::length() const
{
    const std::optional<QString> text = string();
    return text ? std::optional<qsizetype>(text->size()) : std::nullopt;
}

size_t qHash(const GMMCQAnswer &answer, size_t seed)
{
    const QVariant &value = answer.answer();
    size_t answerHash = 0;
    // Styling is left out of the hash: a bold "cat" and a plain "cat" collide here, and operator==
    // tells them apart.
    if (const std::optional<QString> text = answer.string())
        answerHash = qHash(*text);
    else if (value.metaType() == QMetaType::fromType<GMMediaReference>())
        answerHash = qHash(value.value<GMMediaReference>());
    return qHashMulti(seed, answerHash, static_cast<const void *>(answer.soundMedia()));
}
