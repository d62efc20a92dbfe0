/*
 * Shows a task's progress in a modal sheet and ends it once. setProgress() maps a fraction to the
 * bar's thousand steps, or turns the bar into a busy indicator. finish(), cancel() and the
 * dialog's own reject() meet in sheetDidEnd(), where the first to arrive decides the result; the
 * cancel handler runs for a cancelled sheet alone.
 */
#include "shell/LernixActionController.h"

#include "foundation/text/GMLocalizedString.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

namespace {

constexpr int kProgressSteps = 1000;

bool isIndeterminate(float progress)
{
    return std::isnan(progress) || progress < 0.0f;
}

} // namespace

LernixActionController::LernixActionController(const QString &title, CancelHandler cancel, QWidget *window)
    : QDialog(window), m_actionTitle(title), m_cancel(std::move(cancel))
{
    setWindowTitle(title);
    auto *layout = new QVBoxLayout(this);
    m_titleLabel = new QLabel(title, this);
    m_titleLabel->setWordWrap(true);
    m_progressBar = new QProgressBar(this);
    m_progressBar->setRange(0, kProgressSteps);
    m_progressBar->setValue(0);
    m_progressBar->setTextVisible(false);
    m_cancelButton = new QPushButton(GMLocalizedString("Cancel"), this);
    connect(m_cancelButton, &QPushButton::clicked, this, &LernixActionController::cancel);
    layout->addWidget(m_titleLabel);
    layout->addWidget(m_progressBar);
    layout->addWidget(m_cancelButton, 0, Qt::AlignRight);
    setMinimumWidth(360);
}

LernixActionController *
LernixActionController::actionControllerWithTitle(const QString &title, QWidget *window, CancelHandler cancel)
{
    auto *controller = new LernixActionController(title, std::move(cancel), window);
    controller->setAttribute(Qt::WA_DeleteOnClose);
    controller->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    controller->open();
    return controller;
}

void LernixActionController::setProgress(float progress)
{
    // NaN is unequal to itself, so without this test repeated NaN values would each reset the bar
    // and emit the signal.
    const bool bothIndeterminate = isIndeterminate(progress) && isIndeterminate(m_progress);
    if (bothIndeterminate || progress == m_progress)
        return;
    m_progress = progress;
    if (isIndeterminate(progress)) {
        m_progressBar->setRange(0, 0);
    } else {
        m_progressBar->setRange(0, kProgressSteps);
        // 0.4567 becomes step 457; 1.7 is clamped to step 1000, while progress() still answers
        // 1.7.
        m_progressBar->setValue(int(std::lround(std::clamp(progress, 0.0f, 1.0f) * kProgressSteps)));
    }
    emit progressChanged(progress);
}

void LernixActionController::setProgress(const QVariant &number)
{
    bool ok = false;
    const float value = number.toFloat(&ok);
    setProgress(ok ? value : NAN);
}

void LernixActionController::finish()
{
    sheetDidEnd(1);
}

void LernixActionController::cancel()
{
    sheetDidEnd(0);
}

void LernixActionController::sheetDidEnd(int returnCode)
{
    if (m_ended)
        return;
    // Set before done(), so that a reject() raised while the dialog closes returns above and the
    // handler is not told twice.
    m_ended = true;
    done(returnCode);
    // With WA_DeleteOnClose the closed dialog is deleted later, from the event loop, so the
    // handler still gets a living controller.
    if (returnCode == 0 && m_cancel)
        m_cancel(this);
}
