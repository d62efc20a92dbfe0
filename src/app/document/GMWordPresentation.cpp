/*
 * Turns a word's markup texts into attributed strings in the fonts and sizes of its document's
 * settings, and reads and writes the word's media. For text, textForKey fetches the markup, the
 * family and size getters read the settings, and parse builds the result. Media calls go through
 * the document media helpers with the shared m_media and m_imageCache. Texts and settings cope
 * with a missing word; the image, movie and audio methods use m_word directly and need one.
 */
#include "document/GMWordPresentation.h"

#include "document/GMDocumentMedia.h"

#include "foundation/values/GMConstants.h"
#include "model/GMData.h"
#include "model/GMSettings.h"
#include "model/GMWord.h"
#include "model/media/GMAudioFile.h"
#include "model/media/GMImageFile.h"
#include "model/media/GMMovieFile.h"
#include "store/GMManagedObjectContext.h"
#include "store/GMUndoManager.h"

#include <QFile>
#include <QFontDatabase>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {

// A marker, not a font family: parse compares against it and then leaves the system font's family
// alone.
const QString kSystemFamily = QStringLiteral("-system");
const QString kDefaultPartFamily = QStringLiteral("Helvetica");
const QString kImageKey = QStringLiteral("image");
// Beyond this a file is no picture a word could show; reading it would only fill memory.
constexpr qint64 kMaximumImageFileBytes = 64 * 1024 * 1024;

QFont systemFont()
{
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont);
}

// Merging instead of setting the block format keeps what the markup gave each block, such as
// alignment; only the distance between lines changes.
void setLineSpacing(QTextDocument &document, qreal spacing)
{
    QTextCursor cursor(&document);
    cursor.select(QTextCursor::Document);
    QTextBlockFormat format;
    format.setLineHeight(spacing, QTextBlockFormat::LineDistanceHeight);
    cursor.mergeBlockFormat(format);
}

// Starts from the system font and overrides only what is given: the marker or an empty family
// keeps its family, and a size of 0 or less keeps its size, since Qt accepts only positive point
// sizes.
GMAttributedString parse(const QString &markup, const QString &family, double size,
                         const std::optional<QColor> &textColor, qreal spacing)
{
    QFont font = systemFont();
    if (family != kSystemFamily && !family.isEmpty())
        font.setFamily(family);
    if (size > 0)
        font.setPointSizeF(size);
    GMAttributedString text = GMAttributedStringFromWordMarkup(markup, font, textColor);
    setLineSpacing(*text, spacing);
    return text;
}

} // namespace

GMAttributedString GMWordPresentation::parseMarkdown(const QString &markup, const QString &fontFamilyName,
                                                     double fontSize, const std::optional<QColor> &textColor)
{
    return parse(markup, fontFamilyName, fontSize, textColor, 2);
}

GMAttributedString GMWordPresentation::attributedStringWithText(const QString &text, const QString &fontName,
                                                                double fontSize,
                                                                const std::optional<QColor> &textColor)
{
    // Only a null text gives a null result; an empty but non-null one is still parsed into a
    // document.
    if (text.isNull())
        return {};
    return parse(text, fontName, fontSize, textColor, 5);
}

// The way back from attributed string to markup. A value of another type, or a null attributed
// string, is returned unchanged.
QVariant GMWordPresentation::markdownStringFromAttributedString(const QVariant &value)
{
    if (!value.canConvert<GMAttributedString>())
        return value;
    const GMAttributedString text = value.value<GMAttributedString>();
    return text ? QVariant(GMWordMarkupFromAttributedString(*text)) : value;
}

// Uses the same keys as textForKey: 1 source, 2 target, 10 comment. Another key gives an empty
// name, which keyedText takes as a request for the system font.
QString GMWordPresentation::fontKeyFor(qint64 key)
{
    switch (key) {
    case 1:
        return kGMIOSSourceFontFamilyName;
    case 2:
        return kGMIOSTargetFontFamilyName;
    case 10:
        return kGMIOSCommentFontFamilyName;
    default:
        return {};
    }
}

GMSettings *GMWordPresentation::settings() const
{
    GMData *data = m_word ? m_word->document() : nullptr;
    return data ? data->settings() : nullptr;
}

// A size that was never stored falls back to the system font's. A stored 0 is returned as 0, and
// parse then keeps the system size as well.
float GMWordPresentation::sizeSetting(const QString &key) const
{
    GMSettings *documentSettings = settings();
    if (!documentSettings || !documentSettings->objectForKey(key).isValid())
        return float(systemFont().pointSizeF());
    return documentSettings->floatForKey(key);
}

QString GMWordPresentation::storedFamily(const QString &key, const QString &defaultFamily) const
{
    GMSettings *documentSettings = settings();
    if (!documentSettings)
        return defaultFamily;
    // No null check is needed for m_word here, because the settings were reached through it.
    GMManagedObjectContext *context = m_word->managedObjectContext();
    GMUndoManager *undo = context ? context->undoManager() : nullptr;
    // Undo registration is off during the lookup, so that anything the lookup itself changes in
    // the settings does not become an undo step. It must be switched on again on every path, so
    // don't return between the two calls.
    if (undo)
        undo->disableUndoRegistration();
    const QString family = documentSettings->stringForKey(key, defaultFamily);
    if (undo)
        undo->enableUndoRegistration();
    return family;
}

QString GMWordPresentation::fontFamilyNameForPart(qint64 part) const
{
    return storedFamily(part == 1 ? QStringLiteral("sourceFontFamilyName")
                                  : QStringLiteral("targetFontFamilyName"),
                        kDefaultPartFamily);
}

// Part 1 reads the source size and any other part the target size, so key 10 coming from
// attributedTextForKey gets the target size.
float GMWordPresentation::fontSizeForPart(qint64 part) const
{
    return sizeSetting(part == 1 ? QStringLiteral("sourceFontSize") : QStringLiteral("targetFontSize"));
}

float GMWordPresentation::fontSizeForTestForPart(qint64 part) const
{
    return sizeSetting(part == 1 ? QStringLiteral("sourceTestFontSize")
                                 : QStringLiteral("targetTestFontSize"));
}

// Reads the raw value and checks its type, so a missing, empty or non-string entry ends in the
// system family, not in the default of the source and target parts.
QString GMWordPresentation::commentFontFamilyName() const
{
    GMSettings *documentSettings = settings();
    const QVariant family = documentSettings
                                ? documentSettings->objectForKey(QStringLiteral("commentFontFamilyName"))
                                : QVariant();
    if (family.typeId() == QMetaType::QString && !family.toString().isEmpty())
        return family.toString();
    return systemFont().family();
}

float GMWordPresentation::commentFontSize() const
{
    return sizeSetting(QStringLiteral("commentFontSize"));
}

float GMWordPresentation::commentTestFontSize() const
{
    return sizeSetting(QStringLiteral("commentTestFontSize"));
}

// Without a word, or for an unknown key, the text is null, which attributedStringWithText turns
// into a null result and parseMarkdown into a document without text.
QString GMWordPresentation::textForKey(qint64 key) const
{
    if (!m_word)
        return {};
    switch (key) {
    case 1:
        return m_word->sourceWord();
    case 2:
        return m_word->targetWord();
    case 10:
        return m_word->comment();
    default:
        return {};
    }
}

GMAttributedString
GMWordPresentation::sourceAttributedStringWithTextColor(const std::optional<QColor> &textColor) const
{
    return attributedStringWithText(textForKey(1), fontFamilyNameForPart(1), fontSizeForPart(1), textColor);
}

GMAttributedString
GMWordPresentation::targetAttributedStringWithTextColor(const std::optional<QColor> &textColor) const
{
    return attributedStringWithText(textForKey(2), fontFamilyNameForPart(2), fontSizeForPart(2), textColor);
}

GMAttributedString
GMWordPresentation::commentAttributedStringWithTextColor(const std::optional<QColor> &textColor) const
{
    return attributedStringWithText(textForKey(10), commentFontFamilyName(), commentFontSize(), textColor);
}

// The test variants differ from the plain ones only in the size setting; text, family and line
// distance are the same.
GMAttributedString
GMWordPresentation::sourceAttributedStringForTestWithTextColor(const std::optional<QColor> &textColor) const
{
    return attributedStringWithText(textForKey(1), fontFamilyNameForPart(1), fontSizeForTestForPart(1),
                                    textColor);
}

GMAttributedString
GMWordPresentation::targetAttributedStringForTestWithTextColor(const std::optional<QColor> &textColor) const
{
    return attributedStringWithText(textForKey(2), fontFamilyNameForPart(2), fontSizeForTestForPart(2),
                                    textColor);
}

GMAttributedString
GMWordPresentation::commentAttributedStringForTestWithTextColor(const std::optional<QColor> &textColor) const
{
    return attributedStringWithText(textForKey(10), commentFontFamilyName(), commentTestFontSize(),
                                    textColor);
}

// Reads the family under its own set of keys and falls back to the system font. With nothing
// stored for key 1, storedFamily returns the marker and parse keeps the system family.
GMAttributedString GMWordPresentation::keyedText(qint64 key, float size,
                                                 const std::optional<QColor> &textColor) const
{
    const QString fontKey = fontKeyFor(key);
    const QString family = fontKey.isEmpty() ? kSystemFamily : storedFamily(fontKey, kSystemFamily);
    return parseMarkdown(textForKey(key), family, size, textColor);
}

GMAttributedString GMWordPresentation::attributedTextForKey(qint64 key,
                                                            const std::optional<QColor> &textColor) const
{
    return keyedText(key, fontSizeForPart(key), textColor);
}

GMAttributedString
GMWordPresentation::attributedTextForTestForKey(qint64 key, const std::optional<QColor> &textColor) const
{
    return keyedText(key, fontSizeForTestForPart(key), textColor);
}

QImage GMWordPresentation::image() const
{
    return GMImageFileImage(m_word->imageFile(), m_media, m_imageCache);
}

// A null image removes the word's image file, any other is written to the existing file or to a
// new one. Observers are told in each case, even when a null image meets a word without a file.
void GMWordPresentation::setImage(const QImage &image)
{
    m_word->willChangeValueForKey(kImageKey);
    GMImageFile *file = m_word->imageFile();
    if (!image.isNull()) {
        if (!file) {
            file = GMImageFile::insertNewObjectInContext(m_word->managedObjectContext());
            m_word->setImageFile(file);
        }
        GMImageFileSetImage(file, image, m_media, m_imageCache);
    } else if (file) {
        // The cache entry is found by the file's object ID, so it is dropped while the file is
        // still attached to the word.
        if (m_imageCache)
            m_imageCache->remove(file->objectID().URIString());
        m_word->setImageFile(nullptr);
    }
    m_word->didChangeValueForKey(kImageKey);
}

// Every check that can fail comes before willChangeValueForKey, so a false return leaves the word
// untouched and its observers silent. True means that the bytes were read and handed over, not
// that they decode to a picture.
bool GMWordPresentation::setImageURL(const QUrl &url)
{
    if (!url.isLocalFile())
        return false;
    QFile source(url.toLocalFile());
    if (!source.open(QIODevice::ReadOnly) || source.size() > kMaximumImageFileBytes)
        return false;
    // Asks for one byte more than allowed, so a file that grew after the size check is noticed:
    // the limit is 67108864 bytes, and getting 67108865 means too large.
    const QByteArray bytes = source.read(kMaximumImageFileBytes + 1);
    if (source.error() != QFileDevice::NoError || bytes.size() > kMaximumImageFileBytes)
        return false;
    m_word->willChangeValueForKey(kImageKey);
    GMImageFile *file = m_word->imageFile();
    if (!file) {
        file = GMImageFile::insertNewObjectInContext(m_word->managedObjectContext());
        m_word->setImageFile(file);
    }
    GMImageFileSetData(file, bytes, m_media, m_imageCache);
    m_word->didChangeValueForKey(kImageKey);
    return true;
}

QByteArray GMWordPresentation::movie() const
{
    GMMovieFile *file = m_word->movieFile();
    if (!file)
        return {};
    // Must run before data() is read, as it may change the bytes the file holds.
    GMTakeInExternalBytes(file, m_media);
    return file->data();
}

std::unique_ptr<GMAudioPlayerSource> GMWordPresentation::sourceAudioPlayer() const
{
    return GMAudioFileAudioPlayer(m_word->sourceAudioFile(), m_media);
}

std::unique_ptr<GMAudioPlayerSource> GMWordPresentation::targetAudioPlayer() const
{
    return GMAudioFileAudioPlayer(m_word->targetAudioFile(), m_media);
}

// Only source (1) and target (2) have audio; the comment key 10 gives null like any unknown key.
std::unique_ptr<GMAudioPlayerSource> GMWordPresentation::audioPlayerForKey(qint64 key) const
{
    if (key == 1)
        return sourceAudioPlayer();
    if (key == 2)
        return targetAudioPlayer();
    return nullptr;
}

// Makes a player and throws it away, so the answer agrees with audioPlayerForKey but costs as much
// as a call to it.
bool GMWordPresentation::canPlayAudio(qint64 key) const
{
    return audioPlayerForKey(key) != nullptr;
}

// An empty result can mean either no audio file or a file without bytes; callers can't tell the
// two apart.
QByteArray GMWordPresentation::sourceAudio() const
{
    GMAudioFile *file = m_word->sourceAudioFile();
    if (!file)
        return {};
    GMTakeInExternalBytes(file, m_media);
    return file->data();
}

QByteArray GMWordPresentation::targetAudio() const
{
    GMAudioFile *file = m_word->targetAudioFile();
    if (!file)
        return {};
    GMTakeInExternalBytes(file, m_media);
    return file->data();
}
