#include "kit/media/GMVoicePopUp.h"

#include "kit/media/VoiceFunctions.h"

GMVoicePopUp::GMVoicePopUp(QWidget *parent) : QComboBox(parent)
{
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    if (GMAvailableVoicesAreRead()) {
        fillWithMachineVoices();
        return;
    }
    QList<GMVoiceMenuItem> items = GMVoiceMenuItems({});
    items.removeLast(); // the separator: the voices come below it when they are read
    GMFillVoicePopUp(this, items);
}

void GMVoicePopUp::fillWithMachineVoices()
{
    if (m_hasMachineVoices)
        return;
    const QString shown = selectedVoice();
    const bool wasChosen = currentIndex() >= 0;
    m_hasMachineVoices = true;
    const QSignalBlocker quiet(this);
    GMFillVoicePopUp(this, GMVoiceMenuItems(GMAvailableVoices()));
    if (const int index = GMVoicePopUpIndex(this, shown); index >= 0 && wasChosen) {
        setCurrentIndex(index);
    } else if (!shown.isEmpty() && wasChosen) {
        // Another machine's voice stays shown, so that opening the menu changes nothing.
        addItem(shown, shown);
        setCurrentIndex(count() - 1);
    } else {
        setCurrentIndex(0);
    }
}

void GMVoicePopUp::selectVoice(const QString &identifier)
{
    if (const int index = GMVoicePopUpIndex(this, identifier); index >= 0) {
        setCurrentIndex(index);
        return;
    }
    if (m_hasMachineVoices)
        return;
    // Not known until the voices are read: shown by its name, which is its identifier here.
    for (int index = count() - 1; index >= 2; --index)
        removeItem(index);
    addItem(identifier, identifier);
    setCurrentIndex(count() - 1);
}

QString GMVoicePopUp::selectedVoice() const
{
    return GMVoicePopUpIdentifier(this, currentIndex());
}

void GMVoicePopUp::showPopup()
{
    fillWithMachineVoices();
    QComboBox::showPopup();
}
