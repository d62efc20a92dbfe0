/*
 * Resolves the voice a language speaks with and speaks text through the shared synthesizer. The
 * stored identifier is looked up among this machine's voices at each call, so nothing resolved is
 * kept between calls. GMSpeakInLanguage ties the parts together: with a voice it speaks at once,
 * without one it shows a sheet, and the answer arrives later in a callback that may store a voice
 * and then speak.
 */
#include "document/LanguageSpeechFunctions.h"

#include "foundation/text/GMLocalizedString.h"
#include "kit/GMAlertPresenter.h"
#include "kit/media/GMSpeechSynthesizer.h"
#include "kit/media/VoiceFunctions.h"
#include "model/GMLanguage.h"
#include "store/GMManagedObjectContext.h"

#include <QPointer>

namespace {

void speakWithVoice(const QString &text, const QString &voice)
{
    // The shared synthesizer, so that the word list's Stop Speaking ends this speech too.
    GMSpeechSynthesizer *speech = GMSpeechSynthesizer::commonSpeechSynthesizer();
    speech->stopSpeaking();
    speech->startSpeakingWithVoice(text, voice);
}

} // namespace

QString GMSpeakingVoiceOfLanguage(const GMLanguage *language)
{
    if (!language)
        return {};
    const QString stored = language->voiceIdentifier();
    // The default identifier names no single voice, so the language's code decides here; the
    // result is not written back to the language.
    if (stored == kGMDefaultVoiceIdentifier) {
        const GMVoice *voice = GMVoiceForLanguage(language->languageCode());
        return voice ? voice->identifier : QString();
    }
    const GMVoice *voice = GMAvailableVoiceWithIdentifier(stored);
    return voice ? voice->identifier : QString();
}

QString GMVoiceNameOfLanguage(const GMLanguage *language)
{
    const GMVoice *voice = language ? GMAvailableVoiceWithIdentifier(language->voiceIdentifier()) : nullptr;
    return voice ? voice->name : QString();
}

bool GMCanSpeakInLanguage(const QString &name, GMManagedObjectContext *library)
{
    if (name.isEmpty() || !library)
        return false;
    return !GMSpeakingVoiceOfLanguage(GMLanguage::findLanguageWithName(name, library)).isEmpty();
}

void GMFindVoice(GMLanguage *language)
{
    // The default identifier counts as a stored one too, so only a truly empty identifier is
    // filled in.
    if (!language || !language->voiceIdentifier().isEmpty() || language->languageCode().isEmpty())
        return;
    if (const GMVoice *voice = GMVoiceForLanguage(language->languageCode()))
        language->setVoiceIdentifier(voice->identifier);
}

void GMSpeakInLanguage(const QString &text, GMLanguage *language, QWidget *window,
                       const std::function<void()> &openDocumentInfo)
{
    if (!language || text.isEmpty())
        return;
    const QString voice = GMSpeakingVoiceOfLanguage(language);
    if (!voice.isEmpty()) {
        speakWithVoice(text, voice);
        return;
    }
    const GMVoice *found = GMVoiceForLanguage(language->languageCode());
    GMAlert alert;
    alert.style = GMAlert::Informational;
    alert.messageText = GMLocalizedString("No Voice Configured");
    alert.informativeText = GMLocalizedString(
        "You didn't select a voice for this language in preferences. Would you like to do that now?");
    alert.buttonTitles = {GMLocalizedString("Open Preferences")};
    // The number of buttons depends on this: with a voice they are Open Preferences, Select Voice,
    // Cancel; without one the second button is Cancel.
    if (found)
        alert.buttonTitles.append(GMLocalizedFormat("Select Voice '%@'", {found->name}));
    alert.buttonTitles.append(GMLocalizedString("Cancel"));
    const QString identifier = found ? found->identifier : QString();
    // The answer comes after this function has returned, so the callback keeps a guarded context
    // pointer and an object ID instead of the language pointer, which may no longer be valid by
    // then.
    const QPointer<GMManagedObjectContext> context(language->managedObjectContext());
    const auto languageID = language->objectID();
    GMAlertPresenter::shared().beginSheetModal(
        alert, window, [text, identifier, context, languageID, openDocumentInfo](int response) {
            if (response == GMAlertFirstButtonReturn) {
                if (openDocumentInfo)
                    openDocumentInfo();
                return;
            }
            // An empty identifier means that the second button was Cancel, not Select Voice.
            if (response != GMAlertSecondButtonReturn || identifier.isEmpty() || !context)
                return;
            auto *chosen = dynamic_cast<GMLanguage *>(context->objectRegisteredForID(languageID));
            if (!chosen || chosen->isDeleted())
                return;
            // The user's own choice: it replaces whatever the language named before.
            chosen->setVoiceIdentifier(identifier);
            speakWithVoice(text, identifier);
        });
}
