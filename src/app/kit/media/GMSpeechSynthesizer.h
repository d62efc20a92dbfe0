#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <memory>

class QTextToSpeech;
struct GMVoice;

// The one speech engine of the process, made on first use and kept until the application
// ends. Every speaker shares it: the engine's plug-in crashes the next speech of one engine
// after another one was dropped.
QTextToSpeech *GMSpeechEngine();
// The name of the engine's first voice of the language of the code ("en" or "en_GB" find the
// first English voice of any region); empty when it has none. The voices are read once.
QString GMVoiceForLanguageCode(const QString &languageCode);
// Every voice of the engine with its locale and gender, in the engine's order.
QList<GMVoice> GMEngineVoices();
// Gives the synthesizer the voice of that name from any of its locales; false when it has none.
bool GMSetVoiceNamed(QTextToSpeech &speech, const QString &voiceName);

// The one process-wide speech synthesizer that the kit's tables and text fields speak
// through. Callers stop it before speaking.
class GMSpeechSynthesizer : public QObject
{
    Q_OBJECT

public:
    ~GMSpeechSynthesizer() override;

    // Made on first request with the default voice, or with the system's voice when there is
    // no such voice.
    static GMSpeechSynthesizer *commonSpeechSynthesizer();
    // Without making one: a menu asks it each time it opens, and the engine starts the sound.
    static bool isCommonSpeechSynthesizerSpeaking();
    // Another voice drops the shared synthesizer, so the next request makes a new one.
    static void setDefaultVoice(const QString &voiceIdentifier);
    static QString defaultVoice();
    // Puts a synthesizer of the caller's in place of the shared one (tests); null drops it.
    static void setCommonSpeechSynthesizer(std::unique_ptr<GMSpeechSynthesizer> synthesizer);

    // The name of the voice it speaks with.
    QString voiceIdentifier() const;
    virtual void startSpeaking(const QString &text);
    // Speaks in another voice of the engine, by name, for this text only.
    virtual void startSpeakingWithVoice(const QString &text, const QString &voiceName);
    virtual void stopSpeaking();
    virtual bool isSpeaking() const;

protected:
    // A synthesizer without an engine, for replacements that do their own speaking.
    GMSpeechSynthesizer();

private:
    explicit GMSpeechSynthesizer(const QString &voiceIdentifier);

    QTextToSpeech *m_speech = nullptr;
    QString m_voiceIdentifier;
};
