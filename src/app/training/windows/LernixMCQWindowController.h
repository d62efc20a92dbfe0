#pragma once

#include "training/windows/LernixMCQView.h"
#include "training/windows/LernixTesterWindowController.h"

#include <QPointer>
#include <memory>
#include <vector>

class QTemporaryFile;

#include "training/LernixMCQTester.h"

// The window side of a multiple-choice test: the answer grid in the panel where the answer
// field was, its picks handed to the tester and its Return or double click to verify. A choice
// is heard by its word's recording of that side, or else spoken when the preset lets that side
// be spoken.
class LernixMCQWindowController : public LernixTesterWindowController
{
    Q_OBJECT

public:
    explicit LernixMCQWindowController(LernixDocument *document, QObject *parent = nullptr);
    ~LernixMCQWindowController() override;

    QString windowTitle() const override;
    LernixMCQTester *mcqTester() const;
    LernixMCQView *mcqView() const { return m_grid; }
    // "0" and Space play the question's sound: the digits 1 to 9 pick choices.
    bool handleKeyDownEvent(QKeyEvent *event) override;
    // The sound of the picked choice, or of the solution once it is shown.
    void playAnswerAudio() override;

protected:
    void panelDidUpdate() override;

private:
    LernixMCQChoice choiceOf(const LernixMCQAnswer &answer) const;
    bool canSpeakChoice(const LernixMCQAnswer &answer) const;
    bool playChoiceSound(int index);

    QPointer<LernixMCQView> m_grid;
    LernixEntry m_shownEntry = nullptr;
    QList<LernixMCQAnswer> m_shownAnswers;
    std::vector<std::unique_ptr<QTemporaryFile>> m_choiceMovieFiles;
};
