#pragma once

#include "training/windows/LernixMCQView.h"
#include "training/windows/LernixTesterWindowController.h"

#include <QPointer>

class LernixMCQTester;

// The window side of a multiple-choice test: the answer grid in the panel where the answer
// field was, its picks handed to the tester and its Return or double click to verify.
class LernixMCQWindowController : public LernixTesterWindowController
{
    Q_OBJECT

public:
    explicit LernixMCQWindowController(LernixDocument *document, QObject *parent = nullptr);

    QString windowTitle() const override;
    LernixMCQTester *mcqTester() const;
    LernixMCQView *mcqView() const { return m_grid; }
    // "0" and Space play the question's sound: the digits 1 to 9 pick choices.
    bool handleKeyDownEvent(QKeyEvent *event) override;

protected:
    void panelDidUpdate() override;

private:
    QPointer<LernixMCQView> m_grid;
    LernixEntry m_shownEntry = nullptr;
    QList<QString> m_shownChoices;
};
