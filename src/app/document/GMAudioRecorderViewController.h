#pragma once

#include "store/GMManagedObjectID.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <functional>
#include <memory>

class GMAudioRecorder;
class GMAudioRecorderBackend;
class GMAudioRecorderView;
class GMDocumentMedia;
class GMManagedObjectContext;
class GMWord;
class QWidget;

// The one recorder of the program, for the pronunciation of one side of a word: the word
// list shows it for a word, the add-word panel for a word that is not made yet. Each user
// sets the word (none when there is none yet) and the side, then shows it; a word's
// recording is stored into the word as one undo step, and every finished recording is also
// announced with recordedAudio.
class GMAudioRecorderViewController : public QObject
{
    Q_OBJECT

public:
    // Made on first use and kept for the life of the process.
    static GMAudioRecorderViewController *sharedInstance();

    // Null for none; the recorder keeps only the word's identity and context. The media are
    // the word's document's, where its sound may still lie outside the store.
    void setWord(GMWord *word, GMDocumentMedia *media = nullptr);
    GMWord *word() const;
    // 1 the source side, 2 the target side.
    void setDirection(qint64 direction) { m_direction = direction == 2 ? 2 : 1; }
    qint64 direction() const { return m_direction; }

    // Below the rectangle of the view; a sound the word has for the side plays at once.
    void showRecorderRelativeToRect(const QRect &rect, QWidget *view);
    void close();
    bool isShown() const;

    // The file of this showing: the latest recording, or the word's sound. Empty when closed.
    QString temporaryFilePath() const;
    // After writing a sound of its own into the file, the add-word panel asks for the state.
    void setIdleState();
    // Whether the word has a sound for the side.
    bool hasAudio() const;

    // The machine's back end is made on first use: a program that never records never asks
    // the sound server.
    GMAudioRecorder *recorder();
    GMAudioRecorderView *view() const;
    // Asks for a sound file and makes it the word's sound of that side (1 source, 2 target),
    // as one undo step; a file of a kind the player does not read, or that is not what its
    // extension says, is refused with an alert. done runs after a sound was taken.
    static void importAudioForWord(GMWord *word, qint64 part, QWidget *window,
                                   const std::function<void(const QByteArray &sound)> &done = {});
    // Takes the chosen file as that side's sound; false (and the alert) when it is refused.
    static bool takeAudioFile(GMWord *word, qint64 part, const QString &path, QWidget *window,
                              QByteArray *sound = nullptr);
    // Writes the sound of this showing to the file, whole or not at all.
    bool exportAudioToFile(const QString &path) const;

    // Another back end in place of the machine's (tests); closes the recorder first.
    void setBackend(std::unique_ptr<GMAudioRecorderBackend> backend);

signals:
    // A recording ended with a sound: the file it is in (valid until the recorder closes) and
    // its bytes, a WAV file.
    void recordedAudio(const QString &path, const QByteArray &sound);
    // The sound of the side was deleted in the recorder.
    void deletedAudio();
    void closed();

private:
    GMAudioRecorderViewController();
    ~GMAudioRecorderViewController() override;

    void makeRecorder(std::unique_ptr<GMAudioRecorderBackend> backend);
    void storeRecording(const QByteArray &sound);
    void removeSound();
    void tellFailure(const QString &message);
    void importAudio();
    void exportAudio();

    std::unique_ptr<GMAudioRecorder> m_recorder;
    QPointer<GMAudioRecorderView> m_view;
    QPointer<GMManagedObjectContext> m_context;
    QPointer<GMDocumentMedia> m_media;
    GMManagedObjectID m_wordID;
    qint64 m_direction = 1;
    QPointer<QWidget> m_window;
    QByteArray m_exported; // the sound an export panel was opened for
};

// Makes this recorder the one the word list and the add-word panel open.
void GMInstallAudioRecorder();
