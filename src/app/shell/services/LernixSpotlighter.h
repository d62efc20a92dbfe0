#pragma once

#include "foundation/threads/GMCancellationFlag.h"

#include <QDialog>
#include <QStringList>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;

// The vocabulary file finder: searches the user's folders and the given recent files for
// older vocabulary packages, optionally only those holding a text, while a small
// application-modal window with a progress bar and Cancel is shown; the caller waits.
class LernixSpotlighter : public QDialog
{
    Q_OBJECT

public:
    explicit LernixSpotlighter(QWidget *parent = nullptr);
    ~LernixSpotlighter() override;

    // The folders searched (the user's Documents, Desktop and Downloads unless set) and the
    // recent files looked at besides.
    void setSearchRoots(const QStringList &roots) { m_roots = roots; }
    void setRecentPaths(const QStringList &paths) { m_recentPaths = paths; }

    // The paths found, newest first; an empty list when none matches, nothing when cancelled.
    std::optional<QStringList> allLernixFilesContaining(const QString &text);
    std::optional<QStringList> searchFiles();

    bool searching() const { return true; }
    QPushButton *cancelButton() const { return m_cancelButton; }
    QProgressBar *progressBar() const { return m_progressBar; }

public slots:
    void cancel();

protected:
    void reject() override { cancel(); }

private:
    QString m_searchString;
    QStringList m_roots;
    QStringList m_recentPaths;
    GMCancellationFlag m_cancel;
    std::optional<QStringList> m_found;
    QLabel *m_label = nullptr;
    QProgressBar *m_progressBar = nullptr;
    QPushButton *m_cancelButton = nullptr;
};
