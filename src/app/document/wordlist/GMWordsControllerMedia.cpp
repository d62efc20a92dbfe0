/*
 * Plays, records, imports, exports and removes the sounds, pictures and movies of words. The
 * commands work on the selection; those that open a file panel remember the words by ID and look
 * them up again when the panel closes, then call the methods that take a path. Setting and
 * removing change the store inside an undo group and end in wordMediaDidChange(), which refreshes
 * the table. Exports collect the bytes first and then replace the target file as a whole. The
 * methods that take a path report failure to their caller, and the panel commands turn it into an
 * alert.
 */
#include "document/AudioRecorderFunctions.h"
#include "document/GMDocumentMedia.h"
#include "document/GMWordPresentation.h"
#include "document/LernixDocument.h"
#include "document/wordlist/GMWordsController.h"
#include "document/wordlist/GMWordsTableModel.h"
#include "foundation/files/GMRegularFile.h"
#include "foundation/text/GMLocalizedString.h"
#include "foundation/values/GlobalFunctions.h"
#include "kit/GMAlertPresenter.h"
#include "kit/GMOpenPanel.h"
#include "kit/GMSavePanel.h"
#include "kit/tables/GMWordsTableView.h"
#include "model/GMData.h"
#include "model/GMWord.h"
#include "model/media/GMAudioFile.h"
#include "model/media/GMImageFile.h"
#include "model/media/GMMovieFile.h"
#include "store/GMManagedObjectContext.h"
#include "store/GMUndoGroup.h"
#include "text/WordMarkupFunctions.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QMimeDatabase>
#include <QSaveFile>

namespace {

// Files larger than these are no word's sound or movie: they are refused rather than read.
constexpr qint64 kWordSoundFileLimit = 64 * 1024 * 1024;
// The product is computed as int before it widens to qint64: 512 MiB is 536,870,912 and fits, but
// a limit of 2048 MiB written this way would overflow.
constexpr qint64 kWordMovieFileLimit = 512 * 1024 * 1024;

// Codes used with this domain: 1 for a failed write, 2 for media that cannot be exported, 3 for a
// chosen file that could not be taken in.
const QString kWordMediaErrorDomain = QStringLiteral("GMWordMedia");

// Empty until setSoundPlayerFactory() is called; until then playOrSpeakAudio() speaks the text
// even of words that have a sound.
GMWordSoundPlayer::Factory &wordSoundPlayerFactory()
{
    static GMWordSoundPlayer::Factory factory;
    return factory;
}

// Tags count from 0 and sound keys from 1. Tag 0 gives key 1, the source word; every other tag
// gives key 2, the target word.
qint64 soundKeyOfTag(qint64 tag)
{
    return tag == 0 ? 1 : 2;
}

// The bytes of a file the user chose; empty when it cannot be read as a regular file.
QByteArray chosenFileBytes(const QString &path, qint64 limit)
{
    // An empty path, which toLocalFile() returns for a URL that is no local file, is refused as
    // well. A file without bytes looks the same to the caller as one that could not be read.
    QByteArray bytes;
    if (path.isEmpty() || GMReadRegularFile(path, limit, &bytes) != GMRegularFileRead::Read)
        return {};
    return bytes;
}

// The whole file replaced at once, so that a failed write leaves the old one.
bool writeExportedFile(const QString &path, const QByteArray &bytes, GMError *error)
{
    // QSaveFile writes to a temporary file and puts it in place only in commit(); if a step before
    // that fails, the temporary file is dropped. The count is compared because write() can return
    // fewer bytes than asked, or -1.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return true;
    if (error)
        *error = GMError(kWordMediaErrorDomain, 1, file.errorString());
    return false;
}

// A null error is allowed, for callers that need only the returned bool.
void failExport(GMError *error, const QString &reason)
{
    if (error)
        *error = GMError(kWordMediaErrorDomain, 2, reason);
}

// Looks only at the eight signature bytes, not at whether the rest can be decoded.
bool isPNGPicture(const QByteArray &bytes)
{
    return bytes.startsWith(QByteArrayLiteral("\x89PNG\r\n\x1a\n"));
}

// A new file object for new bytes: an old one may name an outside file, which the store lets
// go of with the object (the outside media removal) rather than keep under new bytes.
template <typename File>
File *replacedMediaFile(GMManagedObjectContext *context, File *old, const QByteArray &bytes)
{
    // The new object belongs to no word yet: the caller attaches it and then deletes the old one,
    // within its own undo group. The old object may be null and is only read here.
    File *file = File::insertNewObjectInContext(context);
    file->setData(bytes);
    file->setSize(bytes.size());
    const QString type = QMimeDatabase().mimeTypeForData(bytes).name();
    // Qt answers application/octet-stream for content it does not recognise. In that case the old
    // type is kept: unknown bytes that replace an audio/mpeg file stay audio/mpeg, while without
    // an old file application/octet-stream is stored.
    file->setMimeType(type == QLatin1String("application/octet-stream") && old ? old->mimeType() : type);
    return file;
}

// The suffix comes without a dot, which the callers add. An empty or unknown type has no preferred
// suffix and gives the fallback.
QString suffixOfMediaType(const QString &mimeType, const QString &fallback)
{
    const QString suffix = QMimeDatabase().mimeTypeForName(mimeType).preferredSuffix();
    return suffix.isEmpty() ? fallback : suffix;
}

} // namespace

// A controller that has already made its player keeps it; the new factory counts only where
// m_soundPlayer is still null.
void GMWordsController::setSoundPlayerFactory(GMWordSoundPlayer::Factory factory)
{
    wordSoundPlayerFactory() = std::move(factory);
}

// With a word, its cached picture and row height are dropped before the refresh, so that neither
// outlives the old media. Null drops nothing from the caches, so a caller that changed the
// pictures of several words must remove their entries itself, as removeImage() does.
void GMWordsController::wordMediaDidChange(GMWord *word)
{
    if (word) {
        m_pictures.remove(word->objectID());
        m_rowHeightCache.remove(word->objectID());
    }
    m_model->refreshValues();
    scheduleVisibleRowMeasuring();
}

// Also used for files that could not be imported. Without a table the alert gets no parent window.
void GMWordsController::showExportFailure(const QString &message, const GMError &error)
{
    GMAlertPresenter::shared().beginSheetModal(GMAlertForError(message, error, {GMLocalizedString("OK")}),
                                               m_table ? m_table->window() : nullptr, {});
}

// Sounds

bool GMWordsController::canPlayAudio(qint64 key) const
{
    // Follows the choice made in playOrSpeakAudio(): a word with source text but no sound is
    // playable for key 1, and one with neither is not.
    const GMWord *word = selectedWord();
    if (!word || (key != 1 && key != 2))
        return false;
    // Without a sound the text is spoken.
    return word->hasAudioForKey(key) || !(key == 1 ? word->sourceWord() : word->targetWord()).isEmpty();
}

// The stored sound comes first. Speech takes over when the word has no sound for the key, when no
// player can be made, or when the player returns false.
void GMWordsController::playOrSpeakAudio(qint64 key, GMWord *word)
{
    if (!word || (key != 1 && key != 2))
        return;
    if (word->hasAudioForKey(key)) {
        // The player is made for the first sound that needs it and then kept, so that
        // isPlayingAudio() and stopPlayingSound() ask the same one.
        if (!m_soundPlayer && wordSoundPlayerFactory())
            m_soundPlayer = wordSoundPlayerFactory()();
        if (m_soundPlayer && m_soundPlayer->playAudio(key, word, document() ? document()->media() : nullptr))
            return;
    }
    startSpeakingWord(word, key == 1 ? QStringLiteral("Source") : QStringLiteral("Target"));
}

// False as long as no player has been made.
bool GMWordsController::isPlayingAudio(qint64 key, const GMWord *word) const
{
    return m_soundPlayer && m_soundPlayer->isPlayingAudio(key, word);
}

void GMWordsController::stopPlayingSound()
{
    if (m_soundPlayer)
        m_soundPlayer->stopPlayingSound();
}

void GMWordsController::playSound(qint64 tag)
{
    // Without a selected word this passes null, which playOrSpeakAudio() ignores.
    playOrSpeakAudio(soundKeyOfTag(tag), selectedWord());
}

bool GMWordsController::canRecordAudio() const
{
    return selectedWord() && GMHasAudioRecorder();
}

void GMWordsController::recordSound(qint64 tag)
{
    GMWord *word = selectedWord();
    // The other commands return silently when no word is selected; this one tells the user why
    // nothing happens.
    if (!word) {
        GMAlert alert;
        alert.messageText = GMLocalizedString("No Selection Record Audio Title");
        alert.informativeText = GMLocalizedString("No Selection Record Audio Message");
        alert.buttonTitles = {GMLocalizedString("OK")};
        GMAlertPresenter::shared().beginSheetModal(alert, m_table ? m_table->window() : nullptr, {});
        return;
    }
    GMAudioRecordingRequest request;
    request.word = word;
    request.media = document() ? document()->media() : nullptr;
    request.part = soundKeyOfTag(tag);
    // Above the word's cell when it is on screen, else above the table.
    const int row = m_model->rowOfWord(word);
    const int column =
        m_model->columnOfIdentifier(request.part == 1 ? QStringLiteral("Source") : QStringLiteral("Target"));
    request.anchor = m_table ? m_table->viewport() : nullptr;
    // A negative column is raised to 0, so that the anchor stays on the word's row. With a
    // negative row the rectangle is left as the request had it.
    if (m_table && row >= 0)
        request.anchorRect = m_table->visualRect(m_model->index(row, std::max(column, 0)));
    GMOpenAudioRecorder(request);
}

bool GMWordsController::canRemoveAudio(qint64 key) const
{
    // One selected word with a sound for the key is enough. An empty selection gives false, as
    // any_of does for an empty range.
    const QList<GMWord *> selected = selectedWords();
    return std::any_of(selected.cbegin(), selected.cend(),
                       [key](const GMWord *word) { return word->hasAudioForKey(key); });
}

// False means that the word is unchanged: the arguments and the file are checked before the undo
// group is opened, so a refused file leaves no undo step behind.
bool GMWordsController::setAudioFile(const QString &path, qint64 key, GMWord *word)
{
    GMManagedObjectContext *context = managedObjectContext();
    if (!word || !context || (key != 1 && key != 2))
        return false;
    const QByteArray bytes = chosenFileBytes(path, kWordSoundFileLimit);
    if (bytes.isEmpty())
        return false;
    {
        // The group lives as long as this block, so inserting, attaching and deleting are undone
        // together, and the refresh comes after it.
        const GMUndoGroup step(context, GMLocalizedString("Set Sound"));
        GMAudioFile *old = word->audioFileForKey(key);
        // The order matters: the old file must still exist while its type may be copied, and the
        // word must point to the new file before the old one is deleted.
        word->setAudioFile(replacedMediaFile(context, old, bytes), key);
        if (old)
            context->deleteObject(old);
    }
    wordMediaDidChange(word);
    return true;
}

void GMWordsController::removeAudio(qint64 key)
{
    GMManagedObjectContext *context = managedObjectContext();
    const QList<GMWord *> selected = selectedWords();
    if (!context || !canRemoveAudio(key))
        return;
    {
        const GMUndoGroup step(context, GMLocalizedString("Remove Sound"));
        // Words without a sound for this key are passed over. All the others share one undo step,
        // and each lets go of its file before that file is deleted.
        for (GMWord *word : selected)
            if (GMAudioFile *old = word->audioFileForKey(key)) {
                word->setAudioFile(nullptr, key);
                context->deleteObject(old);
            }
    }
    // Null leaves the cached pictures and row heights alone, since a sound is no part of the
    // picture; the table's values are still refreshed.
    wordMediaDidChange(nullptr);
}

void GMWordsController::importAudio(qint64 tag)
{
    GMWord *word = selectedWord();
    if (!word)
        return;
    const qint64 key = soundKeyOfTag(tag);
    // The ID is kept instead of the pointer because the word may be deleted while the panel is
    // open.
    const GMManagedObjectID wordID = word->objectID();
    const QPointer<GMWordsController> self(this);
    GMOpenPanel::show(
        m_table ? m_table->window() : nullptr, GMLocalizedString("Import Sound Panel Title"),
        {GMLocalizedString("Sounds (*.wav *.m4a *.mp3 *.aiff *.aif *.caf *.ogg *.flac)"),
         GMLocalizedString("All Files (*)")},
        QFileDialog::ExistingFile, [self, wordID, key](const QList<QUrl> &urls) {
            // The controller may be gone when the panel closes, so it is tested before anything is
            // asked of it. An empty list means that no file was chosen.
            if (!self || urls.isEmpty() || !self->managedObjectContext())
                return;
            // A word that is no longer found gives null, and the import then ends without an
            // alert.
            auto *chosen = dynamic_cast<GMWord *>(self->managedObjectContext()->existingObjectWithID(wordID));
            if (chosen && !self->setAudioFile(urls.first().toLocalFile(), key, chosen))
                self->showExportFailure(GMLocalizedString("The sound could not be read."),
                                        GMError(kWordMediaErrorDomain, 3, urls.first().toLocalFile()));
        });
}

bool GMWordsController::exportAudioOfWord(GMWord *word, qint64 key, const QString &path, GMError *error)
{
    if (!word || !word->hasAudioForKey(key)) {
        failExport(error, GMLocalizedString("The word has no sound."));
        return false;
    }
    const GMWordPresentation presentation(word, document() ? document()->media() : nullptr, nullptr);
    const QByteArray bytes = key == 1 ? presentation.sourceAudio() : presentation.targetAudio();
    // A word can claim a sound while the presentation yields no bytes for it. Both cases give the
    // same error, and the target file is not touched.
    if (bytes.isEmpty()) {
        failExport(error, GMLocalizedString("The word has no sound."));
        return false;
    }
    return writeExportedFile(path, bytes, error);
}

void GMWordsController::exportAudio(qint64 tag)
{
    GMWord *word = selectedWord();
    const qint64 key = soundKeyOfTag(tag);
    if (!word || !word->hasAudioForKey(key))
        return;
    const GMManagedObjectID wordID = word->objectID();
    const QPointer<GMWordsController> self(this);
    // The check of hasAudioForKey() above is what this line relies on when it uses the audio file
    // without testing it for null.
    const QString suffix = suffixOfMediaType(word->audioFileForKey(key)->mimeType(), QStringLiteral("wav"));
    // The text names the file: Haus with the suffix wav is offered as Haus.wav. If nothing is left
    // once the markup is removed, the localized word for a sound takes its place.
    const QString text = GMPlainTextFromWordMarkup(key == 1 ? word->sourceWord() : word->targetWord());
    GMSavePanel::show(
        m_table ? m_table->window() : nullptr, GMLocalizedString("Export Audio Panel Title"),
        (text.isEmpty() ? GMLocalizedString("Sound") : text) + QLatin1Char('.') + suffix, {}, suffix,
        [self, wordID, key](const QString &path) {
            if (!self || path.isEmpty() || !self->managedObjectContext())
                return;
            auto *chosen = dynamic_cast<GMWord *>(self->managedObjectContext()->existingObjectWithID(wordID));
            GMError error;
            if (chosen && !self->exportAudioOfWord(chosen, key, path, &error))
                self->showExportFailure(GMLocalizedString("The sound could not be exported."), error);
        });
}

// Pictures

bool GMWordsController::setImageFile(const QString &path, GMWord *word)
{
    GMManagedObjectContext *context = managedObjectContext();
    if (!word || !context)
        return false;
    // The picture is prepared before the undo group is opened, so that a file that gives no bytes
    // changes nothing.
    const QByteArray bytes = storablePictureOfFile(path);
    if (bytes.isEmpty())
        return false;
    {
        const GMUndoGroup step(context, GMLocalizedString("Set Picture"));
        GMImageFile *old = word->imageFile();
        GMImageFile *file = replacedMediaFile(context, old, bytes);
        // The size is measured on the bytes that are stored, not on the chosen file. Bytes that
        // cannot be decoded give a null image, and 0 is stored for width and height.
        const QImage picture = QImage::fromData(bytes);
        file->setWidth(picture.width());
        file->setHeight(picture.height());
        word->setImageFile(file);
        if (old)
            context->deleteObject(old);
    }
    wordMediaDidChange(word);
    return true;
}

void GMWordsController::importImage()
{
    if (selectedWords().isEmpty())
        return;
    // One chosen file goes to the whole selection, so the IDs of all the words are kept while the
    // panel is open.
    QList<GMManagedObjectID> wordIDs;
    for (const GMWord *word : selectedWords())
        wordIDs.append(word->objectID());
    const QPointer<GMWordsController> self(this);
    GMOpenPanel::show(m_table ? m_table->window() : nullptr, GMLocalizedString("Import Image Panel Title"),
                      {GMLocalizedString("Pictures (*.png *.jpg *.jpeg *.gif *.bmp *.tif *.tiff *.webp)"),
                       GMLocalizedString("All Files (*)")},
                      QFileDialog::ExistingFile, [self, wordIDs](const QList<QUrl> &urls) {
                          GMManagedObjectContext *context = self ? self->managedObjectContext() : nullptr;
                          if (!context || urls.isEmpty())
                              return;
                          const QString path = urls.first().toLocalFile();
                          bool stored = false;
                          // The call stands to the left of || on purpose: with stored first, the
                          // words after the first success would be skipped. Each word gets a file
                          // object and an undo group of its own. If two of three words take the
                          // picture, stored is true and no alert appears.
                          for (const GMManagedObjectID &id : wordIDs)
                              if (auto *word = dynamic_cast<GMWord *>(context->existingObjectWithID(id)))
                                  stored = self->setImageFile(path, word) || stored;
                          if (!stored)
                              self->showExportFailure(GMLocalizedString("The picture could not be read."),
                                                      GMError(kWordMediaErrorDomain, 3, path));
                      });
}

bool GMWordsController::exportImageOfWord(GMWord *word, const QString &path, GMError *error)
{
    GMImageFile *file = word ? word->imageFile() : nullptr;
    if (!file) {
        failExport(error, GMLocalizedString("The word has no picture."));
        return false;
    }
    GMDocumentMedia *media = document() ? document()->media() : nullptr;
    GMTakeInExternalBytes(file, media);
    QByteArray bytes = file->data();
    // A stored PNG is written as it is, without being encoded again. Other formats are decoded and
    // saved as PNG, because the exported files are named .png.
    if (!isPNGPicture(bytes)) {
        const QImage picture = GMWordPresentation(word, media, nullptr).image();
        // QBuffer overwrites from the start without shortening the array. If 900 old bytes stayed
        // in it, a PNG of 600 bytes would be followed by 300 bytes of the old picture.
        bytes.clear();
        QBuffer output(&bytes);
        output.open(QIODevice::WriteOnly);
        if (picture.isNull() || !picture.save(&output, "PNG")) {
            failExport(error, GMLocalizedString("The word has no picture."));
            return false;
        }
    }
    return writeExportedFile(path, bytes, error);
}

QStringList GMWordsController::exportImagesOfWords(const QList<GMWord *> &words, const QString &folder,
                                                   GMError *error)
{
    // Holds the paths written so far. The first failure ends the loop and returns them with the
    // error set; files already written stay in the folder.
    QStringList written;
    const QDir target(folder);
    for (GMWord *word : words) {
        if (!word->hasImage())
            continue;
        // Names of the same millisecond, or of files already there, get a count.
        const QString base = QFileInfo(GMTempFileNameWithExtension(QStringLiteral("png"))).completeBaseName();
        QString path = target.filePath(base + QStringLiteral(".png"));
        // The plain name counts as the first, so the numbers start at 2: if base.png is taken,
        // base-2.png is tried, then base-3.png.
        for (int count = 2; QFileInfo::exists(path) || written.contains(path); ++count)
            path = target.filePath(QStringLiteral("%1-%2.png").arg(base).arg(count));
        if (!exportImageOfWord(word, path, error))
            return written;
        written.append(path);
    }
    return written;
}

void GMWordsController::exportImage()
{
    QList<GMWord *> selected = selectedWords();
    // Words without a picture must go now: exportImagesOfWords() skips them, and the comparison of
    // sizes at the end would then report a failure that never happened.
    selected.removeIf([](const GMWord *word) { return !word->hasImage(); });
    if (selected.isEmpty())
        return;
    QList<GMManagedObjectID> wordIDs;
    for (const GMWord *word : std::as_const(selected))
        wordIDs.append(word->objectID());
    const QPointer<GMWordsController> self(this);
    // Runs when a panel closes and finds the words anew, in the order they were selected in.
    // Deleted words drop out, and the list is empty if the controller or its context has gone.
    const auto wordsOf = [self, wordIDs] {
        QList<GMWord *> words;
        GMManagedObjectContext *context = self ? self->managedObjectContext() : nullptr;
        for (const GMManagedObjectID &id : wordIDs)
            if (auto *word = context ? dynamic_cast<GMWord *>(context->existingObjectWithID(id)) : nullptr)
                words.append(word);
        return words;
    };
    QWidget *window = m_table ? m_table->window() : nullptr;
    // A single picture gets a save panel with a suggested name; for several, the user picks a
    // folder and the names are generated.
    if (selected.size() == 1) {
        const QString text = GMPlainTextFromWordMarkup(selected.first()->sourceWord());
        GMSavePanel::show(window, GMLocalizedString("Export Image Panel Title"),
                          (text.isEmpty() ? GMLocalizedString("Picture") : text) + QStringLiteral(".png"),
                          {GMLocalizedString("PNG Pictures (*.png)")}, QStringLiteral("png"),
                          [self, wordsOf](const QString &path) {
                              // May be called before self is tested, since wordsOf tests it on its
                              // own.
                              const QList<GMWord *> words = wordsOf();
                              GMError error;
                              if (self && !path.isEmpty() && !words.isEmpty() &&
                                  !self->exportImageOfWord(words.first(), path, &error))
                                  self->showExportFailure(
                                      GMLocalizedString("The picture could not be exported."), error);
                          });
        return;
    }
    GMOpenPanel::show(
        window, GMLocalizedString("Export Image Panel Title"), {}, QFileDialog::Directory,
        [self, wordsOf](const QList<QUrl> &urls) {
            const QList<GMWord *> words = wordsOf();
            if (!self || urls.isEmpty() || words.isEmpty())
                return;
            GMError error;
            // Fewer paths than words means that the export stopped early: with 5 words and 2
            // paths, the third picture failed and the alert shows its error.
            if (self->exportImagesOfWords(words, urls.first().toLocalFile(), &error).size() != words.size())
                self->showExportFailure(GMLocalizedString("The picture could not be exported."), error);
        });
}

void GMWordsController::removeImage()
{
    QList<GMWord *> selected = selectedWords();
    GMManagedObjectContext *context = managedObjectContext();
    // Filtering by imageFile() ensures that the file fetched in the loop below is not null, and
    // that no undo step is made when there is nothing to remove.
    selected.removeIf([](const GMWord *word) { return !word->imageFile(); });
    if (selected.isEmpty() || !context)
        return;
    {
        const GMUndoGroup step(context, GMLocalizedString("Remove image"));
        for (GMWord *word : std::as_const(selected)) {
            // Fetched before removeImage(), because afterwards the word can no longer be relied on
            // to lead to the file that has to be deleted.
            GMImageFile *file = word->imageFile();
            word->removeImage();
            context->deleteObject(file);
        }
    }
    // The cache entries are removed here, word by word, because the call with null below removes
    // none; the table could otherwise go on using the old picture and row height.
    for (GMWord *word : std::as_const(selected)) {
        m_pictures.remove(word->objectID());
        m_rowHeightCache.remove(word->objectID());
    }
    wordMediaDidChange(nullptr);
}

// Movies

bool GMWordsController::canRemoveMovie() const
{
    const QList<GMWord *> selected = selectedWords();
    return std::any_of(selected.cbegin(), selected.cend(),
                       [](const GMWord *word) { return word->hasMovie(); });
}

bool GMWordsController::setMovieFile(const QString &path, GMWord *word)
{
    GMManagedObjectContext *context = managedObjectContext();
    if (!word || !context)
        return false;
    const QByteArray bytes = chosenFileBytes(path, kWordMovieFileLimit);
    // Ogg and Matroska content sniffs as a container, not as video.
    const QMimeType type = QMimeDatabase().mimeTypeForData(bytes);
    // The content decides, not the file name: plain text saved as film.mp4 passes the panel's
    // filter but is refused here. The last two tests accept the container types by name, as these
    // do not start with video/.
    const bool movie = type.name().startsWith(QLatin1String("video/")) ||
                       type.inherits(QStringLiteral("video/ogg")) ||
                       type.name() == QLatin1String("application/ogg") ||
                       type.name() == QLatin1String("application/x-matroska");
    if (bytes.isEmpty() || !movie)
        return false;
    {
        const GMUndoGroup step(context, GMLocalizedString("Set Movie"));
        GMMovieFile *old = word->movieFile();
        // As with sounds, the new file is attached before the old one is deleted, and the old
        // one's type serves if the new bytes are not recognised.
        word->setMovieFile(replacedMediaFile(context, old, bytes));
        if (old)
            context->deleteObject(old);
    }
    wordMediaDidChange(word);
    return true;
}

void GMWordsController::importMovie()
{
    GMWord *word = selectedWord();
    if (!word)
        return;
    // Only the ID outlives the panel; the word is looked up again in the callback and may be gone
    // by then.
    const GMManagedObjectID wordID = word->objectID();
    const QPointer<GMWordsController> self(this);
    GMOpenPanel::show(
        m_table ? m_table->window() : nullptr, GMLocalizedString("Import Movie Panel Title"),
        {GMLocalizedString("Movies (*.mp4 *.m4v *.mov *.webm *.mkv *.avi *.ogv)"),
         GMLocalizedString("All Files (*)")},
        QFileDialog::ExistingFile, [self, wordID](const QList<QUrl> &urls) {
            if (!self || urls.isEmpty() || !self->managedObjectContext())
                return;
            auto *chosen = dynamic_cast<GMWord *>(self->managedObjectContext()->existingObjectWithID(wordID));
            if (chosen && !self->setMovieFile(urls.first().toLocalFile(), chosen))
                self->showExportFailure(GMLocalizedString("The movie could not be read."),
                                        GMError(kWordMediaErrorDomain, 3, urls.first().toLocalFile()));
        });
}

bool GMWordsController::exportMovieOfWord(GMWord *word, const QString &path, GMError *error)
{
    // A null word gives empty bytes, so it ends in the same error as a word whose movie yields
    // none.
    const QByteArray bytes =
        word ? GMWordPresentation(word, document() ? document()->media() : nullptr, nullptr).movie()
             : QByteArray();
    if (bytes.isEmpty()) {
        failExport(error, GMLocalizedString("The word has no movie."));
        return false;
    }
    return writeExportedFile(path, bytes, error);
}

void GMWordsController::exportMovie()
{
    GMWord *word = selectedWord();
    if (!word || !word->hasMovie())
        return;
    const GMManagedObjectID wordID = word->objectID();
    const QPointer<GMWordsController> self(this);
    // exportMovieOfWord() writes the bytes without converting them, so the suffix has to follow
    // the stored type; mp4 is used only when that type has no suffix of its own.
    const QString suffix = suffixOfMediaType(word->movieFile()->mimeType(), QStringLiteral("mp4"));
    const QString text = GMPlainTextFromWordMarkup(word->sourceWord());
    GMSavePanel::show(
        m_table ? m_table->window() : nullptr, GMLocalizedString("Export Movie Panel Title"),
        (text.isEmpty() ? GMLocalizedString("Movie") : text) + QLatin1Char('.') + suffix, {}, suffix,
        [self, wordID](const QString &path) {
            // The test of self must come first, since the context is reached through it. An empty
            // path means that no target was chosen.
            if (!self || path.isEmpty() || !self->managedObjectContext())
                return;
            auto *chosen = dynamic_cast<GMWord *>(self->managedObjectContext()->existingObjectWithID(wordID));
            GMError error;
            if (chosen && !self->exportMovieOfWord(chosen, path, &error))
                self->showExportFailure(GMLocalizedString("The movie could not be exported."), error);
        });
}

void GMWordsController::removeMovie()
{
    GMManagedObjectContext *context = managedObjectContext();
    QList<GMWord *> selected = selectedWords();
    // Leaves only words with a movie file, so the pointer deleted below is not null, and a
    // selection without movies makes no undo step.
    selected.removeIf([](const GMWord *word) { return !word->movieFile(); });
    if (!context || selected.isEmpty())
        return;
    {
        const GMUndoGroup step(context, GMLocalizedString("Remove Movie"));
        for (GMWord *word : std::as_const(selected)) {
            GMMovieFile *old = word->movieFile();
            // The word lets go of the file before it is deleted, so that it does not refer to a
            // deleted object in between.
            word->setMovieFile(nullptr);
            context->deleteObject(old);
        }
    }
    wordMediaDidChange(nullptr);
}
