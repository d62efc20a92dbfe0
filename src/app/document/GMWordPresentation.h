#pragma once

#include "text/WordMarkupFunctions.h"

#include <QCache>
#include <QColor>
#include <QImage>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <memory>
#include <optional>

class GMAudioPlayerSource;
class GMDocumentMedia;
class GMSettings;
class GMWord;

// What the application adds to a word for showing it: its texts in the fonts and sizes of its
// document, for editing and for tests. Parts and keys: 1 source, 2 target, 10 comment. Missing
// family settings are stored as their defaults, without an undo step: showing a word is no
// edit the user could undo.
class GMWordPresentation
{
public:
    explicit GMWordPresentation(GMWord *word) : m_word(word) {}
    // The media accessors read and write through the word's document's media (none: the
    // library's) and the application's word image cache (none: nothing cached).
    GMWordPresentation(GMWord *word, GMDocumentMedia *media, QCache<QString, QImage> *imageCache)
        : m_word(word), m_media(media), m_imageCache(imageCache)
    {}

    // The markup in that family ("-system": the system font) and size; runs outside colour
    // elements take the text colour. Line spacing 2.
    static GMAttributedString parseMarkdown(const QString &markup, const QString &fontFamilyName,
                                            double fontSize, const std::optional<QColor> &textColor);
    // The same with line spacing 5; nothing for no text.
    static GMAttributedString attributedStringWithText(const QString &text, const QString &fontName,
                                                       double fontSize,
                                                       const std::optional<QColor> &textColor);
    // The markup of an attributed text; any other value comes back as it is.
    static QVariant markdownStringFromAttributedString(const QVariant &value);
    // The settings key of the family of a part in the key-based texts; none for other keys.
    static QString fontKeyFor(qint64 key);

    QString fontFamilyNameForPart(qint64 part) const;
    float fontSizeForPart(qint64 part) const;
    float fontSizeForTestForPart(qint64 part) const;
    QString commentFontFamilyName() const;
    float commentFontSize() const;
    float commentTestFontSize() const;
    // The text of a part; none for other keys.
    QString textForKey(qint64 key) const;

    GMAttributedString sourceAttributedStringWithTextColor(const std::optional<QColor> &textColor) const;
    GMAttributedString targetAttributedStringWithTextColor(const std::optional<QColor> &textColor) const;
    GMAttributedString commentAttributedStringWithTextColor(const std::optional<QColor> &textColor) const;
    GMAttributedString
    sourceAttributedStringForTestWithTextColor(const std::optional<QColor> &textColor) const;
    GMAttributedString
    targetAttributedStringForTestWithTextColor(const std::optional<QColor> &textColor) const;
    GMAttributedString
    commentAttributedStringForTestWithTextColor(const std::optional<QColor> &textColor) const;
    // Every key but 1 takes the target size, the comment too; the family is the one stored
    // under fontKeyFor.
    GMAttributedString attributedTextForKey(qint64 key, const std::optional<QColor> &textColor) const;
    GMAttributedString attributedTextForTestForKey(qint64 key, const std::optional<QColor> &textColor) const;

    // The word's picture; a null image without an image file or without a picture in it.
    QImage image() const;
    // A picture goes into the word's image file (a new one when it has none), as JPEG; a null
    // image unlinks the image file and forgets its cached picture.
    void setImage(const QImage &image);
    // The bytes of a local file, as they are. A file that cannot be read, or is too large to be
    // a picture, changes nothing and answers false.
    bool setImageURL(const QUrl &url);
    // The bytes a player makes the word's movie from; none without a movie file or bytes.
    QByteArray movie() const;
    // A new source for a player of the sound of key 1 (source) or 2 (target); none without
    // a sound file, without bytes, or for any other key.
    std::unique_ptr<GMAudioPlayerSource> sourceAudioPlayer() const;
    std::unique_ptr<GMAudioPlayerSource> targetAudioPlayer() const;
    std::unique_ptr<GMAudioPlayerSource> audioPlayerForKey(qint64 key) const;
    // Makes a player source to answer, which may write a temporary file.
    bool canPlayAudio(qint64 key) const;
    // The sound's bytes; none without a sound file.
    QByteArray sourceAudio() const;
    QByteArray targetAudio() const;

private:
    GMSettings *settings() const;
    float sizeSetting(const QString &key) const;
    QString storedFamily(const QString &key, const QString &defaultFamily) const;
    GMAttributedString keyedText(qint64 key, float size, const std::optional<QColor> &textColor) const;

    GMWord *m_word;
    GMDocumentMedia *m_media = nullptr;
    QCache<QString, QImage> *m_imageCache = nullptr;
};
