/*
 * Wraps Qt's text to speech and keeps one shared synthesizer, built on first request with the
 * stored default voice. Changing that voice destroys the shared object and the next request builds
 * another, so a pointer from commonSpeechSynthesizer() must not be kept across such a change.
 */
#include "kit/GMSpeechSynthesizer.h"

#include <QTextToSpeech>
#include <QVoice>

namespace {

struct SharedSpeech
{
    std::unique_ptr<GMSpeechSynthesizer> synthesizer;
    QString defaultVoice; // null: none stored
};

SharedSpeech &shared()
{
    static SharedSpeech speech;
    return speech;
}

} // namespace

GMSpeechSynthesizer::GMSpeechSynthesizer() = default;

GMSpeechSynthesizer::GMSpeechSynthesizer(const QString &voiceIdentifier)
    : m_speech(std::make_unique<QTextToSpeech>())
{
    if (voiceIdentifier.isEmpty())
        return;
    // The identifier must equal a voice's name exactly; when none matches, the engine keeps the
    // voice it started with.
    const auto voices = m_speech->availableVoices();
    for (const QVoice &voice : voices) {
        if (voice.name() == voiceIdentifier) {
            m_speech->setVoice(voice);
            return;
        }
    }
}

GMSpeechSynthesizer::~GMSpeechSynthesizer() = default;

GMSpeechSynthesizer *GMSpeechSynthesizer::commonSpeechSynthesizer()
{
    auto &speech = shared();
    if (!speech.synthesizer)
        speech.synthesizer.reset(new GMSpeechSynthesizer(speech.defaultVoice));
    return speech.synthesizer.get();
}

void GMSpeechSynthesizer::setDefaultVoice(const QString &voiceIdentifier)
{
    auto &speech = shared();
    // Qt compares a null and an empty string as equal, so without isNull() a first call with an
    // empty identifier would look like no change.
    if (!speech.defaultVoice.isNull() && speech.defaultVoice == voiceIdentifier)
        return;
    speech.synthesizer.reset();
    speech.defaultVoice = voiceIdentifier.isNull() ? QString(QLatin1String("")) : voiceIdentifier;
}

QString GMSpeechSynthesizer::defaultVoice()
{
    return shared().defaultVoice;
}

void GMSpeechSynthesizer::setCommonSpeechSynthesizer(std::unique_ptr<GMSpeechSynthesizer> synthesizer)
{
    // Destroys the synthesizer held so far; after a null argument the next request builds one
    // again.
    shared().synthesizer = std::move(synthesizer);
}

QString GMSpeechSynthesizer::voiceIdentifier() const
{
    return m_speech ? m_speech->voice().name() : QString();
}

void GMSpeechSynthesizer::startSpeaking(const QString &text)
{
    if (m_speech)
        m_speech->say(text);
}

void GMSpeechSynthesizer::stopSpeaking()
{
    if (m_speech)
        m_speech->stop();
}

bool GMSpeechSynthesizer::isSpeaking() const
{
    return m_speech && m_speech->state() == QTextToSpeech::Speaking;
}
