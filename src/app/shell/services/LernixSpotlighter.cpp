#include "shell/services/LernixSpotlighter.h"

#include "foundation/text/GMLocalizedString.h"
#include "foundation/threads/GMMainThread.h"
#include "shell/services/VocabularyFileSearchFunctions.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>
#include <thread>

LernixSpotlighter::LernixSpotlighter(QWidget *parent)
    : QDialog(parent), m_roots(GMVocabularyFileSearchRoots())
{
    setObjectName(QStringLiteral("LernixSpotlighter"));
    setWindowTitle(GMLocalizedString("Searching for Vocabularies"));
    setWindowModality(Qt::ApplicationModal);
    auto *layout = new QVBoxLayout(this);
    m_label = new QLabel(GMLocalizedString("Searching for vocabulary files…"), this);
    layout->addWidget(m_label);
    m_progressBar = new QProgressBar(this);
    // Searching() is always true: the bar only says that work goes on.
    m_progressBar->setRange(0, 0);
    m_progressBar->setMinimumWidth(280);
    layout->addWidget(m_progressBar);
    auto *buttons = new QDialogButtonBox(this);
    m_cancelButton = buttons->addButton(GMLocalizedString("Cancel"), QDialogButtonBox::RejectRole);
    connect(m_cancelButton, &QPushButton::clicked, this, &LernixSpotlighter::cancel);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

LernixSpotlighter::~LernixSpotlighter()
{
    m_cancel.cancel();
}

std::optional<QStringList> LernixSpotlighter::allLernixFilesContaining(const QString &text)
{
    m_searchString = text;
    return searchFiles();
}

std::optional<QStringList> LernixSpotlighter::searchFiles()
{
    m_cancel = GMCancellationFlag();
    m_found.reset();
    // The walk reads files from anywhere below the user's folders: off the main thread, so
    // that the window answers and Cancel ends the wait at once.
    struct Outcome
    {
        std::optional<QStringList> found;
    };
    auto outcome = std::make_shared<Outcome>();
    QPointer<LernixSpotlighter> self(this);
    std::thread worker(
        [outcome, self, roots = m_roots, recent = m_recentPaths, text = m_searchString, cancel = m_cancel] {
            outcome->found = GMFindVocabularyFiles(roots, recent, text, cancel);
            GMPerformOnMainThread([self, cancel] {
                if (self && !cancel.isCancelled())
                    self->done(1);
            });
        });
    const int code = exec();
    m_cancel.cancel();
    // The walk looks at the flag between entries and packages: the wait is short.
    worker.join();
    hide();
    if (code == 0)
        return std::nullopt;
    return outcome->found.value_or(QStringList());
}

void LernixSpotlighter::cancel()
{
    m_cancel.cancel();
    done(0);
}
