/*
 * Appends the start and stop speaking actions to the caller's menu and returns that same menu. The
 * text function is kept in the start action and called only when that is chosen, so the field's
 * text at that moment is spoken.
 */
#include "kit/fields/TextFieldFunctions.h"

#include "foundation/text/GMLocalizedString.h"
#include "kit/media/GMSpeechSynthesizer.h"

#include <QMenu>

QMenu *withSpeechItems(QMenu *menu, QObject *field, std::function<QString()> text)
{
    if (!menu->isEmpty())
        menu->addSeparator();
    GMSpeechSynthesizer *synthesizer = GMSpeechSynthesizer::commonSpeechSynthesizer();
    menu->addAction(GMLocalizedString("Start Speaking"), field, [text = std::move(text)] {
        GMSpeechSynthesizer *speaker = GMSpeechSynthesizer::commonSpeechSynthesizer();
        // The synthesizer is shared, so this also ends speech begun from another field.
        speaker->stopSpeaking();
        speaker->startSpeaking(text());
    });
    QAction *stop = menu->addAction(GMLocalizedString("Stop Speaking"), field,
                                    [] { GMSpeechSynthesizer::commonSpeechSynthesizer()->stopSpeaking(); });
    stop->setEnabled(synthesizer->isSpeaking());
    return menu;
}
