/*
 * Runs the one recorder popup for one side of one word, and carries sound between the word, the
 * recorder's temporary file and files the user picks. A showing starts with setWord and
 * setDirection, since showRecorderRelativeToRect reads both to hand the word's present sound to
 * the recorder. The recorder answers through signals, which store or remove the word's sound and
 * are passed on to whoever asked. The word is kept as an identity with its context and looked up
 * again at each use, so a late result finds a live word or none. Import and export close the popup
 * before their file panel opens.
 */
#include "document/GMAudioRecorderViewController.h"

#include "document/AudioRecorderFunctions.h"

#include "document/GMDocumentMedia.h"
#include "document/GMWordPresentation.h"
#include "foundation/files/GMRegularFile.h"
#include "foundation/text/GMLocalizedString.h"
#include "kit/GMAlertPresenter.h"
#include "kit/GMOpenPanel.h"
#include "kit/media/AudioRecordingFunctions.h"
#include "kit/media/GMAudioRecorder.h"
#include "kit/media/GMAudioRecorderView.h"
#include "kit/media/GMQtAudioRecorderBackend.h"
#include "model/GMWord.h"
#include "model/media/GMAudioFile.h"
#include "shell/MediaBackendFunctions.h"
#include "store/GMManagedObjectContext.h"
#include "store/GMUndoGroup.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QSaveFile>

namespace {

// A pronunciation, not an album: larger files are refused before they are read.
constexpr qint64 kImportedSoundLargestBytes = 64 * 1024 * 1024;

// The single button leaves the completion nothing to act on; the refusal itself is reported by
// what takeAudioFile returns.
void alertAudioImport(QWidget *window, const QString &text)
{
    GMAlert alert;
    alert.informativeText = text;
    alert.buttonTitles = {GMLocalizedString("OK")};
    GMAlertPresenter::shared().beginSheetModal(alert, window, [](int) {});
}

} // namespace

GMAudioRecorderViewController *GMAudioRecorderViewController::sharedInstance()
{
    // Kept until the process ends, as the program's one recorder.
    static GMAudioRecorderViewController *const instance = new GMAudioRecorderViewController;
    return instance;
}

GMAudioRecorderViewController::GMAudioRecorderViewController() = default;

GMAudioRecorder *GMAudioRecorderViewController::recorder()
{
    // Only a missing recorder is made, so a back end given to setBackend beforehand stays in use.
    if (!m_recorder)
        makeRecorder(std::make_unique<GMQtAudioRecorderBackend>(GMHasAudioOutput()));
    return m_recorder.get();
}

// Defined here, where GMAudioRecorder is a complete type: the header only declares it, and the
// unique_ptr member cannot destroy an incomplete one.
GMAudioRecorderViewController::~GMAudioRecorderViewController() = default;

void GMAudioRecorderViewController::makeRecorder(std::unique_ptr<GMAudioRecorderBackend> backend)
{
    // The popup was built on the old recorder, so it goes first; the assignment below then
    // destroys that recorder and its connections with it. The QPointer turns null, which makes the
    // next showing build a popup on the new recorder.
    delete m_view;
    m_recorder = std::make_unique<GMAudioRecorder>(std::move(backend));
    connect(m_recorder.get(), &GMAudioRecorder::recordedAudio, this,
            &GMAudioRecorderViewController::storeRecording);
    connect(m_recorder.get(), &GMAudioRecorder::soundDeleted, this,
            &GMAudioRecorderViewController::removeSound);
    connect(m_recorder.get(), &GMAudioRecorder::failed, this, &GMAudioRecorderViewController::tellFailure);
}

void GMAudioRecorderViewController::setBackend(std::unique_ptr<GMAudioRecorderBackend> backend)
{
    // An open showing has to end while its popup and recorder still exist, as makeRecorder deletes
    // both.
    if (m_recorder)
        close();
    makeRecorder(std::move(backend));
}

void GMAudioRecorderViewController::setWord(GMWord *word, GMDocumentMedia *media)
{
    m_context = word ? word->managedObjectContext() : nullptr;
    // A word not saved yet changes its identity when it is: it takes its lasting one now, so
    // that a recording finished after an autosave still finds it.
    if (word && word->objectID().isTemporaryID() && m_context)
        m_context->obtainPermanentIDsForObjects({word});
    m_wordID = word ? word->objectID() : GMManagedObjectID();
    m_media = media;
}

// Null when no word was set, the context is gone, the lookup finds no GMWord, or the word is
// deleted. Callers ask again each time instead of keeping the pointer, because the word may go
// while a recording runs or a panel is open.
GMWord *GMAudioRecorderViewController::word() const
{
    if (!m_context || !m_wordID.isValid())
        return nullptr;
    auto *word = dynamic_cast<GMWord *>(m_context->objectRegisteredForID(m_wordID));
    return word && !word->isDeleted() ? word : nullptr;
}

bool GMAudioRecorderViewController::hasAudio() const
{
    const GMWord *found = word();
    return found && found->hasAudioForKey(m_direction);
}

void GMAudioRecorderViewController::showRecorderRelativeToRect(const QRect &rect, QWidget *view)
{
    GMWord *current = word();
    QByteArray sound;
    if (current && current->hasAudioForKey(m_direction)) {
        // The sound is read through the presentation, which is given the media, and not from the
        // word alone: the bytes may still lie outside the store.
        const GMWordPresentation presentation(current, m_media, nullptr);
        sound = m_direction == 1 ? presentation.sourceAudio() : presentation.targetAudio();
    }
    // The popup belongs to the window it is shown on, and goes with it.
    QWidget *window = view ? view->window() : nullptr;
    // The popup is reused while it is shown on the same window. On another window it is rebuilt,
    // and the three connections are made anew, since the old ones went with the old popup.
    if (!m_view || m_view->parentWidget() != window) {
        delete m_view;
        m_view = new GMAudioRecorderView(recorder(), window);
        connect(m_view, &GMAudioRecorderView::importRequested, this,
                &GMAudioRecorderViewController::importAudio);
        connect(m_view, &GMAudioRecorderView::exportRequested, this,
                &GMAudioRecorderViewController::exportAudio);
        connect(m_view, &GMAudioRecorderView::closed, this, [this] {
            // The recorder ends its session before closed is announced, so listeners find it
            // already ended.
            m_recorder->end();
            emit closed();
        });
    }
    // Kept for importAudio and exportAudio, which need a parent for their panels after the popup
    // has closed.
    m_window = window;
    // The session begins before the popup appears, and with an empty sound when the word has none
    // for this side.
    recorder()->begin(sound);
    m_view->showRelativeTo(rect, view);
    if (m_recorder->state() == GMAudioRecorderState::IdleWithSound)
        m_recorder->play();
}

void GMAudioRecorderViewController::close()
{
    // A visible popup is only hidden here; ending the recorder is left to the handler of the
    // popup's closed signal. Without a visible popup nothing would lead to that handler, so the
    // recorder is ended directly.
    if (m_view && m_view->isVisible())
        m_view->hide();
    else if (m_recorder)
        m_recorder->end();
}

GMAudioRecorderView *GMAudioRecorderViewController::view() const
{
    return m_view;
}

bool GMAudioRecorderViewController::isShown() const
{
    return m_view && m_view->isVisible();
}

QString GMAudioRecorderViewController::temporaryFilePath() const
{
    return m_recorder ? m_recorder->temporaryFilePath() : QString();
}

void GMAudioRecorderViewController::setIdleState()
{
    if (m_recorder)
        m_recorder->setIdleState();
}

void GMAudioRecorderViewController::storeRecording(const QByteArray &sound)
{
    // Without a word nothing is stored, but the signal below still goes out: that is how a panel
    // whose word is not made yet gets its recording.
    if (GMWord *current = word()) {
        // The group must be a named variable: it lasts to the end of the block, so the change made
        // by setAudio falls inside the undo step.
        const GMUndoGroup step(m_context, GMLocalizedString("Record Sound"));
        current->setAudio(sound, m_direction);
    }
    emit recordedAudio(m_recorder->temporaryFilePath(), sound);
}

void GMAudioRecorderViewController::removeSound()
{
    // Without a stored sound there is no change and no undo step, yet deletedAudio is still sent.
    // Empty bytes are what clears the side.
    if (GMWord *current = word(); current && current->hasAudioForKey(m_direction)) {
        const GMUndoGroup step(m_context, GMLocalizedString("Delete Sound"));
        current->setAudio(QByteArray(), m_direction);
    }
    // The add-word panel forgets the recording it was given.
    emit deletedAudio();
}

void GMAudioRecorderViewController::tellFailure(const QString &message)
{
    GMAlert alert;
    alert.style = GMAlert::Critical;
    alert.messageText = GMLocalizedString("Error");
    alert.informativeText = message;
    alert.buttonTitles = {GMLocalizedString("OK")};
    // The popup's window is used even when the popup is hidden, as after an export; before the
    // first showing there is none and the alert gets a null window.
    QWidget *window = m_view && m_view->parentWidget() ? m_view->parentWidget()->window() : nullptr;
    GMAlertPresenter::shared().beginSheetModal(alert, window, [](int) {});
}

bool GMAudioRecorderViewController::takeAudioFile(GMWord *word, qint64 part, const QString &path,
                                                  QWidget *window, QByteArray *sound)
{
    // The suffix is what follows the last dot, in lower case, so "take.final.WAV" is looked up as
    // "wav". This cheap test comes before anything is read.
    if (!GMReadableAudioSuffixes().contains(QFileInfo(path).suffix().toLower())) {
        alertAudioImport(window, GMLocalizedString("Unsupported audio format"));
        return false;
    }
    QByteArray bytes;
    QString reason;
    // The order matters: the content is examined only after a read within the size limit has
    // succeeded. Both failures give the same alert, and neither the word nor the caller's bytes
    // have been touched by then.
    if (GMReadRegularFile(path, kImportedSoundLargestBytes, &bytes, &reason) != GMRegularFileRead::Read ||
        !GMLooksLikeAudio(bytes)) {
        alertAudioImport(window, GMLocalizedString("File seems not valid audio format."));
        return false;
    }
    // A null word is allowed: nothing is stored, the bytes only go out through sound, and the
    // result is still true.
    if (word) {
        const GMUndoGroup step(word->managedObjectContext(), GMLocalizedString("Import Sound"));
        // The type is judged from the name and the bytes together, and is set inside the same undo
        // step as the sound. It is skipped when setAudio gives back no file.
        if (GMAudioFile *file = word->setAudio(bytes, part))
            file->setMimeType(QMimeDatabase().mimeTypeForFileNameAndData(path, bytes).name());
    }
    if (sound)
        *sound = bytes;
    return true;
}

void GMAudioRecorderViewController::importAudioForWord(GMWord *word, qint64 part, QWidget *window,
                                                       const std::function<void(const QByteArray &)> &done)
{
    QStringList patterns;
    // Suffixes wav and ogg, for instance, would become "*.wav *.ogg" in the filter.
    for (const QString &suffix : GMReadableAudioSuffixes())
        patterns << QStringLiteral("*.") + suffix;
    // The answer may come after the word, its context or the window is gone, so the callback holds
    // weak pointers and an identity, never the word itself.
    const QPointer<GMManagedObjectContext> context(word ? word->managedObjectContext() : nullptr);
    const GMManagedObjectID wordID = word ? word->objectID() : GMManagedObjectID();
    const QPointer<QWidget> owner(window);
    GMOpenPanel::show(window, GMLocalizedString("Import Sound"),
                      {GMLocalizedFormat("Sounds (%@)", {patterns.join(QLatin1Char(' '))})},
                      QFileDialog::ExistingFile,
                      [context, wordID, owner, part, done](const QList<QUrl> &urls) {
                          if (urls.isEmpty())
                              return;
                          GMWord *chosen = nullptr;
                          if (context && wordID.isValid()) {
                              chosen = dynamic_cast<GMWord *>(context->objectRegisteredForID(wordID));
                              // A word that vanished while the panel was open ends the import.
                              // Going on with null would hand the sound to done as if no word had
                              // been meant.
                              if (!chosen || chosen->isDeleted())
                                  return;
                          }
                          QByteArray sound;
                          if (takeAudioFile(chosen, part, urls.first().toLocalFile(), owner, &sound) && done)
                              done(sound);
                      });
}

void GMAudioRecorderViewController::importAudio()
{
    QWidget *window = m_window;
    close();
    const QPointer<GMAudioRecorderViewController> self(this);
    // With a word, takeAudioFile has already stored the sound by the time this runs, so nothing is
    // announced. Without one, the path is empty because an import has no recorder file.
    importAudioForWord(word(), m_direction, window, [self](const QByteArray &sound) {
        // Without a word the sound goes to whoever asked for the recording.
        if (self && !self->word())
            emit self->recordedAudio(QString(), sound);
    });
}

bool GMAudioRecorderViewController::exportAudioToFile(const QString &path) const
{
    // The sound kept by exportAudio comes first, as its popup is closed by the time the user has
    // picked a name. Otherwise the file of the current showing is read, and with neither the
    // result is false.
    QByteArray bytes = m_exported;
    if (bytes.isEmpty() && m_recorder && m_recorder->isShowing()) {
        QFile file(m_recorder->temporaryFilePath());
        if (file.open(QIODevice::ReadOnly))
            bytes = file.readAll();
    }
    if (bytes.isEmpty())
        return false;
    // QSaveFile replaces the target only on commit. If 600 of 1000 bytes are written, the
    // comparison fails, commit is skipped and a file already at the path stays as it was.
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

void GMAudioRecorderViewController::exportAudio()
{
    // Read before close, while the showing's file is still there. With no recorder the path is
    // empty, the open fails and no panel appears.
    QFile file(temporaryFilePath());
    m_exported = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    if (m_exported.isEmpty())
        return;
    QWidget *window = m_window;
    // The panel takes the keyboard, which closes the popup: the sound is kept for it.
    close();
    auto *panel = new QFileDialog(window, GMLocalizedString("Export Audio Panel Title"));
    panel->setOption(QFileDialog::DontUseNativeDialog);
    panel->setAcceptMode(QFileDialog::AcceptSave);
    panel->setDirectory(QDir::homePath());
    panel->setLabelText(QFileDialog::Accept, GMLocalizedString("Export Audio Panel Prompt"));
    panel->setAttribute(Qt::WA_DeleteOnClose);
    // Asked only as a yes or no, hence the null outputs. For a wave sound, a typed name "hello" is
    // saved as "hello.wav".
    if (GMReadWaveLayout(m_exported, nullptr, nullptr, nullptr))
        panel->setDefaultSuffix(QStringLiteral("wav"));
    // Window modality needs a parent window to block; without one the panel blocks the whole
    // application.
    panel->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    const QPointer<GMAudioRecorderViewController> self(this);
    connect(panel, &QFileDialog::fileSelected, this, [self](const QString &path) {
        if (!self)
            return;
        if (!self->exportAudioToFile(path))
            self->tellFailure(GMLocalizedString("There was an error encoding the audio"));
        // Dropped after saving and also on cancel, or a later exportAudioToFile would write this
        // old sound instead of the current one.
        self->m_exported.clear();
    });
    connect(panel, &QFileDialog::rejected, this, [self] {
        if (self)
            self->m_exported.clear();
    });
    panel->open();
}

void GMInstallAudioRecorder()
{
    GMSetAudioRecorderOpener([](const GMAudioRecordingRequest &request) {
        GMAudioRecorderViewController *recorder = GMAudioRecorderViewController::sharedInstance();
        // The recorder lives as long as the program; each request hears only of its own recordings.
        static QMetaObject::Connection recorded;
        static QMetaObject::Connection deleted;
        // The former request is cut off before the word changes, even when the new request has no
        // callback. On the first run the connections are empty and disconnecting them does
        // nothing.
        QObject::disconnect(recorded);
        QObject::disconnect(deleted);
        recorder->setWord(request.word, request.media);
        recorder->setDirection(request.part);
        if (const auto done = request.recorded) {
            recorded = QObject::connect(recorder, &GMAudioRecorderViewController::recordedAudio, recorder,
                                        [done](const QString &, const QByteArray &sound) { done(sound); });
            // A deletion reaches the requester through the same callback, as empty bytes.
            deleted = QObject::connect(recorder, &GMAudioRecorderViewController::deletedAudio, recorder,
                                       [done] { done({}); });
        }
        QWidget *anchor = request.anchor;
        // An empty rectangle means the whole anchor: for a button of 80 by 24 it becomes (0, 0,
        // 80, 24) in the button's own coordinates. Without an anchor the request's rectangle is
        // passed on unchanged.
        recorder->showRecorderRelativeToRect(
            request.anchorRect.isEmpty() && anchor ? anchor->rect() : request.anchorRect, anchor);
    });
}
