#pragma once

#include "text/WordMarkupFunctions.h"

#include <QHash>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>

class GMAudioFile;

// One choice of a multiple-choice question: what is shown (a styled text, held as
// std::shared_ptr<QTextDocument>, or a GMMediaReference) and the recording played with it.
// Equal by content, so that equal choices appear once among the answers.
class GMMCQAnswer
{
public:
    GMMCQAnswer() = default;
    GMMCQAnswer(const QVariant &answer, GMAudioFile *soundMedia);

    QVariant answer() const { return m_answer; }
    void setAnswer(const QVariant &answer) { m_answer = answer; }
    GMAudioFile *soundMedia() const { return m_soundMedia; }
    void setSoundMedia(GMAudioFile *media) { m_soundMedia = media; }

    // Both absent, or the first present and the same as the second.
    static bool isMedia(const void *media, const void *equalToMedia);
    // Styled texts compare by characters and attributes; an absent answer equals nothing.
    bool operator==(const GMMCQAnswer &other) const;
    bool operator!=(const GMMCQAnswer &other) const { return !(*this == other); }
    // Only another answer can be equal: never the bare text it wraps.
    bool isEqual(const QVariant &other) const;
    QString description() const;

    // Requests answered on behalf of a wrapped text; nothing when the answer is no text.
    GMAttributedString attributedString() const;
    std::optional<QString> string() const;
    std::optional<qsizetype> length() const;

private:
    QVariant m_answer;
    GMAudioFile *m_soundMedia = nullptr;
};

size_t qHash(const GMMCQAnswer &answer, size_t seed = 0);

Q_DECLARE_METATYPE(GMMCQAnswer)
