#pragma once

#include <QComboBox>

// A pop-up that chooses a language's voice. The machine's voices are read when the user first
// opens it (reading them starts the speech engine, which connects to the sound server); until
// then it holds "No Voice", "Default Voice" and the voice it shows.
class GMVoicePopUp : public QComboBox
{
    Q_OBJECT

public:
    explicit GMVoicePopUp(QWidget *parent = nullptr);

    // Shows the voice of that identifier (empty: "No Voice"); an identifier no item of the
    // machine's voices has leaves the pop-up as it is.
    void selectVoice(const QString &identifier);
    // The chosen voice's identifier: empty for "No Voice", "--" for "Default Voice".
    QString selectedVoice() const;
    bool hasMachineVoices() const { return m_hasMachineVoices; }
    // Reads the machine's voices into the menu, keeping the voice shown.
    void fillWithMachineVoices();

    void showPopup() override;

private:
    bool m_hasMachineVoices = false;
};
