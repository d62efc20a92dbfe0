#pragma once

#include <QFileDialog>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

class QWidget;

// The one way to ask the user for files to open: Qt's own widget dialog, so that it behaves
// the same on every desktop (a platform dialog may answer through other signals), window-modal
// and opened with open(), so nothing waits on it.
struct GMOpenPanel
{
    using Done = std::function<void(const QList<QUrl> &urls)>;

    // Shows the dialog; done gets the chosen files once, or nothing when the user cancels.
    static GMOpenPanel show(QWidget *window, const QString &title, const QStringList &nameFilters,
                            QFileDialog::FileMode mode, Done done);

    QFileDialog *dialog = nullptr;
    // Answers for the dialog (a chooser that picks what it cannot select, such as a folder);
    // later answers, the dialog's own included, are ignored.
    Done answer;
};
