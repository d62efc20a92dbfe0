#include "training/windows/LernixMCQWindowController.h"

#include "document/LernixDocument.h"
#include "foundation/text/GMLocalizedString.h"
#include "text/WordMarkupFunctions.h"
#include "training/LernixMCQTester.h"
#include "training/windows/LernixMCQView.h"
#include "training/windows/LernixTestPanel.h"

#include <QKeyEvent>

LernixMCQWindowController::LernixMCQWindowController(LernixDocument *document, QObject *parent)
    : LernixTesterWindowController(
          document, std::make_unique<LernixMCQTester>(document ? document->gmData() : nullptr), parent)
{
    m_grid = new LernixMCQView;
    testPanel()->setAnswerView(m_grid);
    m_grid->setShouldSelect([this](int index) { return mcqTester()->selectChoice(index); });
    connect(m_grid, &LernixMCQView::confirmed, this, &LernixTesterWindowController::verify);
}

QString LernixMCQWindowController::windowTitle() const
{
    return GMLocalizedString("Multiple Choice Test");
}

LernixMCQTester *LernixMCQWindowController::mcqTester() const
{
    return static_cast<LernixMCQTester *>(tester());
}

void LernixMCQWindowController::panelDidUpdate()
{
    if (!m_grid)
        return;
    const LernixMCQTester *engine = mcqTester();
    QList<QString> texts;
    for (const LernixMCQAnswer &answer : engine->choices())
        texts.append(GMPlainTextFromWordMarkup(answer.text));
    // The same entry again (a retry) keeps its grid and the user's pick.
    if (engine->currentEntry() != m_shownEntry || texts != m_shownChoices) {
        m_shownEntry = engine->currentEntry();
        m_shownChoices = texts;
        m_grid->setColumns(engine->columns());
        m_grid->setAnswers(texts, int(engine->solutionIndex()));
    }
    const QFont font = answerFont();
    if (m_grid->font() != font)
        m_grid->setFont(font);
    m_grid->setDisplayAnswers(!engine->isDelayingChoices());
    if (engine->isShowingSolution() && !m_grid->isShowingSolution())
        m_grid->showSolution();
}

bool LernixMCQWindowController::handleKeyDownEvent(QKeyEvent *event)
{
    const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier));
    if (plain && isRunning() && document() && document()->isCurrentDocument() &&
        (event->text() == QLatin1String("0") || event->text() == QLatin1String(" ")) &&
        mcqTester()->canPlayQuestionAudio()) {
        playQuestionAudio();
        return true;
    }
    return LernixTesterWindowController::handleKeyDownEvent(event);
}
