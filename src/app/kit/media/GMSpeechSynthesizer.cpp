/*
 * Speaks text through one shared QTextToSpeech and finds its voices by name. The first call of
 * GMSpeechEngine records the voice the engine starts with, which must happen before anything
 * selects another. The voice list is gathered from that engine once and then serves the lookups by
 * language and by name. A synthesizer remembers only the name of its voice and puts that voice
 * back into the engine before it speaks, because other speech may have changed it. The shared
 * synthesizer is built on demand from the stored default voice.
 */
#include "kit/media/GMSpeechSynthesizer.h"

#include "kit/media/VoiceFunctions.h"

#include <QCoreApplication>
#include <QLocale>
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

struct EngineVoice
{
    QLocale locale;
    QString name;
    QVoice::Gender gender;
};

// The engine's voice before anybody chose one: the system's voice.
QString &systemVoiceName()
{
    static QString name;
    return name;
}

// Every voice of the engine with its locale, in the engine's order; read once per process.
const QList<EngineVoice> &engineVoices()
{
    // Qt lists voices only for the engine's current locale, so the engine is switched through its
    // locales one by one. GMSpeechEngine runs first and has recorded the system's voice before
    // this switching disturbs it.
    static const QList<EngineVoice> voices = [] {
        QList<EngineVoice> found;
        QTextToSpeech *speech = GMSpeechEngine();
        const QLocale locale = speech->locale();
        const QVoice voice = speech->voice();
        const auto locales = speech->availableLocales();
        for (const QLocale &candidate : locales) {
            speech->setLocale(candidate);
            const auto localeVoices = speech->availableVoices();
            for (const QVoice &localeVoice : localeVoices)
                found.append({candidate, localeVoice.name(), localeVoice.gender()});
        }
        speech->setLocale(locale);
        // The voice goes back after the locale, because setting a locale can itself change the
        // voice.
        speech->setVoice(voice);
        return found;
    }();
    return voices;
}

QString languagePart(const QString &code)
{
    // Cuts at the first underscore, then at the first hyphen: "en_GB" and "EN-us" both give "en",
    // and an empty code stays empty.
    return code.section(QLatin1Char('_'), 0, 0).section(QLatin1Char('-'), 0, 0).toLower();
}

} // namespace

QTextToSpeech *GMSpeechEngine()
{
    static QTextToSpeech *engine = [] {
        auto *speech = new QTextToSpeech(QCoreApplication::instance());
        systemVoiceName() = speech->voice().name();
        return speech;
    }();
    return engine;
}

QString GMVoiceForLanguageCode(const QString &languageCode)
{
    const QString language = languagePart(languageCode);
    if (language.isEmpty())
        return {};
    // The region plays no part: with voices for de_DE, en_US and en_GB in that order, "en_GB"
    // finds the en_US voice.
    for (const EngineVoice &voice : engineVoices()) {
        if (languagePart(voice.locale.name()) == language)
            return voice.name;
    }
    return {};
}

QList<GMVoice> GMEngineVoices()
{
    QList<GMVoice> voices;
    for (const EngineVoice &voice : engineVoices()) {
        const GMVoice::Gender gender = voice.gender == QVoice::Male     ? GMVoice::Male
                                       : voice.gender == QVoice::Female ? GMVoice::Female
                                                                        : GMVoice::NoGender;
        voices.append({voice.name, voice.name, voice.locale, gender});
    }
    return voices;
}

bool GMSetVoiceNamed(QTextToSpeech &speech, const QString &voiceName)
{
    if (voiceName.isEmpty())
        return false;
    for (const EngineVoice &voice : engineVoices()) {
        if (voice.name != voiceName)
            continue;
        // The locale comes first, since availableVoices offers only the voices of the current one.
        // If the name is not among them, the search goes on to the next entry with the same name.
        if (speech.locale() != voice.locale)
            speech.setLocale(voice.locale);
        const auto voices = speech.availableVoices();
        for (const QVoice &candidate : voices) {
            if (candidate.name() == voiceName) {
                speech.setVoice(candidate);
                return true;
            }
        }
    }
    return false;
}

GMSpeechSynthesizer::GMSpeechSynthesizer() = default;

GMSpeechSynthesizer::GMSpeechSynthesizer(const QString &voiceIdentifier) : m_speech(GMSpeechEngine())
{
    // The engine is made in the initializer list, so systemVoiceName is already filled here. On
    // the fallback only the name is kept; startSpeaking selects that voice if the engine has a
    // different one by then.
    m_voiceIdentifier = GMSetVoiceNamed(*m_speech, voiceIdentifier) ? voiceIdentifier : systemVoiceName();
}

GMSpeechSynthesizer::~GMSpeechSynthesizer() = default;

GMSpeechSynthesizer *GMSpeechSynthesizer::commonSpeechSynthesizer()
{
    auto &speech = shared();
    if (!speech.synthesizer)
        speech.synthesizer.reset(new GMSpeechSynthesizer(speech.defaultVoice));
    return speech.synthesizer.get();
}

bool GMSpeechSynthesizer::isCommonSpeechSynthesizerSpeaking()
{
    const auto &speech = shared();
    return speech.synthesizer && speech.synthesizer->isSpeaking();
}

void GMSpeechSynthesizer::setDefaultVoice(const QString &voiceIdentifier)
{
    auto &speech = shared();
    // Qt compares a null and an empty string as equal. Without the null test, a first call with an
    // empty name would return here and leave the default marked as not stored.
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
    // The stored default voice stays, so after a null the next request builds a synthesizer from
    // it.
    shared().synthesizer = std::move(synthesizer);
}

QString GMSpeechSynthesizer::voiceIdentifier() const
{
    return m_speech ? m_voiceIdentifier : QString();
}

void GMSpeechSynthesizer::startSpeaking(const QString &text)
{
    if (!m_speech)
        return;
    // The engine is shared: a test may have spoken in another voice since.
    if (m_speech->voice().name() != m_voiceIdentifier)
        GMSetVoiceNamed(*m_speech, m_voiceIdentifier);
    m_speech->say(text);
}

void GMSpeechSynthesizer::startSpeakingWithVoice(const QString &text, const QString &voiceName)
{
    if (!m_speech)
        return;
    // The next plain request sets its own voice again.
    GMSetVoiceNamed(*m_speech, voiceName);
    m_speech->say(text);
}

void GMSpeechSynthesizer::stopSpeaking()
{
    if (m_speech)
        m_speech->stop();
}

bool GMSpeechSynthesizer::isSpeaking() const
{
    // Paused speech does not count as speaking.
    return m_speech && m_speech->state() == QTextToSpeech::Speaking;
}
