#pragma once

#include <QString>
#include <functional>

class GMLanguage;
class GMManagedObjectContext;
class QWidget;

// A language speaks with the voice stored on it. The identifier travels with documents and
// synchronisation, so one may name a voice of another machine: that counts as no voice here
// and is left as it is, for the machine it came from.

// The engine's voice the language speaks with: its own when this machine has it, for
// "Default Voice" the first voice of its code; empty for none.
QString GMSpeakingVoiceOfLanguage(const GMLanguage *language);
// The name of the language's voice; empty without one this machine has.
QString GMVoiceNameOfLanguage(const GMLanguage *language);
// Whether the library's language of that name has a voice this machine can speak with.
bool GMCanSpeakInLanguage(const QString &name, GMManagedObjectContext *library);
// A language without a voice identifier and with a code takes the first voice of its code;
// a stored identifier, even one of another machine, stays.
void GMFindVoice(GMLanguage *language);
// Speaks the text in the language's voice, stopping what was spoken before. Without a voice
// the user is asked first: to choose one in the document info sheet (openDocumentInfo), to
// take the first voice of the language's code, or to cancel.
void GMSpeakInLanguage(const QString &text, GMLanguage *language, QWidget *window,
                       const std::function<void()> &openDocumentInfo);
