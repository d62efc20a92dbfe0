#pragma once

#include "training/windows/LernixTesterWindowController.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>

class GMLearningCardTester;

// The window side of a learning-card test: the card's answer in the panel where the answer
// field was, hidden until verify turns the card, and the two verdict buttons.
class GMLearningCardWindowController : public LernixTesterWindowController
{
    Q_OBJECT

public:
    explicit GMLearningCardWindowController(LernixDocument *document, QObject *parent = nullptr);

    QString windowTitle() const override;
    GMLearningCardTester *cardTester() const;
    QLabel *answerView() const { return m_answerView; }
    QPushButton *didKnowItButton() const { return m_didKnow; }
    QPushButton *didNotKnowItButton() const { return m_didNotKnow; }

protected:
    void panelDidUpdate() override;

private:
    QPointer<QLabel> m_answerView;
    QPointer<QPushButton> m_didKnow;
    QPointer<QPushButton> m_didNotKnow;
};
