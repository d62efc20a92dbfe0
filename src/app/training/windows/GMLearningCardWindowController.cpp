/*
 * Runs a card-style test in which the user judges their own answer instead of typing one. The
 * constructor gives the base controller a card tester, puts an answer label and two verdict
 * buttons into its panel, and connects those buttons to the base class's accept and reject slots.
 * panelDidUpdate then reads the tester's state and switches the panel between the face-down card,
 * with verify showing, and the turned card, with the answer and verdicts showing.
 */
#include "training/windows/GMLearningCardWindowController.h"

#include "document/LernixDocument.h"
#include "foundation/text/GMLocalizedString.h"
#include "training/GMLearningCardTester.h"
#include "training/windows/LernixTestPanel.h"

#include <QLabel>
#include <QPushButton>

GMLearningCardWindowController::GMLearningCardWindowController(LernixDocument *document, QObject *parent)
    : LernixTesterWindowController(
          document, std::make_unique<GMLearningCardTester>(document ? document->gmData() : nullptr), parent)
{
    LernixTestPanel *panel = testPanel();
    m_answerView = new QLabel;
    m_answerView->setObjectName(QStringLiteral("cardAnswerView"));
    m_answerView->setAlignment(Qt::AlignCenter);
    m_answerView->setWordWrap(true);
    m_answerView->setFocusPolicy(Qt::StrongFocus);
    m_answerView->setMinimumHeight(80);
    panel->setAnswerView(m_answerView);
    m_didNotKnow = panel->addButton(QStringLiteral("didNotKnowItButton"));
    m_didNotKnow->setText(GMLocalizedString("Did Not Know It Button Title"));
    m_didKnow = panel->addButton(QStringLiteral("didKnowItButton"));
    m_didKnow->setText(GMLocalizedString("Did Know It Button Title"));
    connect(m_didNotKnow, &QPushButton::clicked, this, &LernixTesterWindowController::rejectAnswer);
    connect(m_didKnow, &QPushButton::clicked, this, &LernixTesterWindowController::acceptAnswer);
}

QString GMLearningCardWindowController::windowTitle() const
{
    return GMLocalizedString("Learning Card Test");
}

GMLearningCardTester *GMLearningCardWindowController::cardTester() const
{
    // The cast is unchecked and relies on the constructor having handed the base class a
    // GMLearningCardTester.
    return static_cast<GMLearningCardTester *>(tester());
}

void GMLearningCardWindowController::panelDidUpdate()
{
    const GMLearningCardTester *engine = cardTester();
    // Once the run has ended the card counts as face down again, so the last answer and the
    // verdict buttons disappear even if the tester still displays its answer.
    const bool turned = engine->displayCorrectAnswer() && !engine->isRunEnded();
    // The members are QPointers, which become null when the panel's widgets are destroyed, hence
    // the tests before each use.
    if (m_answerView) {
        m_answerView->setFont(answerFont());
        m_answerView->setText(turned ? engine->cardAnswer() : QString());
    }
    if (m_didKnow)
        m_didKnow->setVisible(turned);
    if (m_didNotKnow)
        m_didNotKnow->setVisible(turned);
    LernixTestPanel *panel = testPanel();
    // The card's answer and the verdict buttons stand in for these.
    panel->correctAnswerLabel()->hide();
    panel->acceptAnswerButton()->hide();
    panel->verifyButton()->setVisible(!turned);
    panel->giveAnswerButton()->hide();
}
