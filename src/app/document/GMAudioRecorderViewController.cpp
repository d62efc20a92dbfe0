#include "document/GMAudioRecorderViewController.h"

#include "document/GMDocumentMedia.h"
#include "document/GMWordPresentation.h"
#include "foundation/text/GMLocalizedString.h"
#include "kit/GMAlertPresenter.h"
#include "kit/media/GMAudioRecorder.h"
#include "kit/media/GMAudioRecorderView.h"
#include "kit/media/GMQtAudioRecorderBackend.h"
#include "model/GMWord.h"
#include "shell/MediaBackendFunctions.h"
#include "store/GMManagedObjectContext.h"
#include "store/GMUndoGroup.h"

GMAudioRecorderViewController *GMAudioRecorderViewController::sharedInstance()
{
    // Kept until the process ends, as the program's one recorder.
    static GMAudioRecorderViewController *const instance = new GMAudioRecorderViewController;
    return instance;
}

GMAudioRecorderViewController::GMAudioRecorderViewController() = default;

GMAudioRecorder *GMAudioRecorderViewController::recorder()
{
    if (!m_recorder)
        makeRecorder(std::make_unique<GMQtAudioRecorderBackend>(GMHasAudioOutput()));
    return m_recorder.get();
}

GMAudioRecorderViewController::~GMAudioRecorderViewController() = default;

void GMAudioRecorderViewController::makeRecorder(std::unique_ptr<GMAudioRecorderBackend> backend)
{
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
    if (m_recorder)
        close();
    makeRecorder(std::move(backend));
}

void GMAudioRecorderViewController::setWord(GMWord *word, GMDocumentMedia *media)
{
    m_context = word ? word->managedObjectContext() : nullptr;
    m_wordID = word ? word->objectID() : GMManagedObjectID();
    m_media = media;
}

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
        const GMWordPresentation presentation(current, m_media, nullptr);
        sound = m_direction == 1 ? presentation.sourceAudio() : presentation.targetAudio();
    }
    // The popup belongs to the window it is shown on, and goes with it.
    QWidget *window = view ? view->window() : nullptr;
    if (!m_view || m_view->parentWidget() != window) {
        delete m_view;
        m_view = new GMAudioRecorderView(recorder(), window);
        connect(m_view, &GMAudioRecorderView::closed, this, [this] {
            m_recorder->end();
            emit closed();
        });
    }
    recorder()->begin(sound);
    m_view->showRelativeTo(rect, view);
    if (m_recorder->state() == GMAudioRecorderState::IdleWithSound)
        m_recorder->play();
}

void GMAudioRecorderViewController::close()
{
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
    if (GMWord *current = word()) {
        const GMUndoGroup step(m_context, GMLocalizedString("Record Sound"));
        current->setAudio(sound, m_direction);
    }
    emit recordedAudio(m_recorder->temporaryFilePath(), sound);
}

void GMAudioRecorderViewController::removeSound()
{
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
    QWidget *window = m_view && m_view->parentWidget() ? m_view->parentWidget()->window() : nullptr;
    GMAlertPresenter::shared().beginSheetModal(alert, window, [](int) {});
}
