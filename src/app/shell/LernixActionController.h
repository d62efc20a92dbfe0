#pragma once

#include <QDialog>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

// The progress sheet of a long task: a title, a bar and a cancel button, window-modal on the
// task's window. The task reports progress from the main thread and ends the sheet with
// finish(); the user ends it with Cancel, which tells whoever asked, once.
class LernixActionController : public QDialog
{
    Q_OBJECT
    Q_PROPERTY(QString actionTitle READ actionTitle CONSTANT)
    Q_PROPERTY(float progress READ progress NOTIFY progressChanged)

public:
    using CancelHandler = std::function<void(LernixActionController *controller)>;

    LernixActionController(const QString &title, CancelHandler cancel, QWidget *window = nullptr);

    // Made and shown as a sheet on the window (application-modal without one). The window owns
    // it; it deletes itself once its sheet has ended.
    static LernixActionController *actionControllerWithTitle(const QString &title, QWidget *window,
                                                             CancelHandler cancel);

    QString actionTitle() const { return m_actionTitle; }
    float progress() const { return m_progress; }
    // From 0 to 1. Not a number (or below 0) shows a bar that only says work goes on. An equal
    // value changes nothing.
    void setProgress(float progress);
    void setProgress(const QVariant &number);

    void finish();
    void cancel();

    QLabel *titleLabel() const { return m_titleLabel; }
    QProgressBar *progressBar() const { return m_progressBar; }
    QPushButton *cancelButton() const { return m_cancelButton; }

signals:
    void progressChanged(float progress);

protected:
    void reject() override { cancel(); }

private:
    void sheetDidEnd(int returnCode);

    QString m_actionTitle;
    CancelHandler m_cancel;
    float m_progress = 0.0f;
    bool m_ended = false;
    QLabel *m_titleLabel = nullptr;
    QProgressBar *m_progressBar = nullptr;
    QPushButton *m_cancelButton = nullptr;
};
