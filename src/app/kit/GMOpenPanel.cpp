/*
 * Opens a file dialog without blocking and passes the choice on as local file URLs, with an empty
 * list standing for cancel.
 */
#include "kit/GMOpenPanel.h"

#include <memory>

GMOpenPanel GMOpenPanel::show(QWidget *window, const QString &title, const QStringList &nameFilters,
                              QFileDialog::FileMode mode, Done done)
{
    auto *dialog = new QFileDialog(window, title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setFileMode(mode);
    dialog->setNameFilters(nameFilters);
    // The answer function is copied into both connections and the returned panel, so the copies
    // must share one flag. It is set before done runs, which also stops a second answer given from
    // inside done.
    auto answered = std::make_shared<bool>(false);
    Done answer = [done = std::move(done), answered](const QList<QUrl> &urls) {
        if (*answered)
            return;
        *answered = true;
        if (done)
            done(urls);
    };
    // The widget dialog tells its choice by paths only; urlsSelected is the platform dialog's.
    QObject::connect(dialog, &QFileDialog::filesSelected, dialog, [answer](const QStringList &files) {
        QList<QUrl> urls;
        for (const QString &file : files)
            urls.append(QUrl::fromLocalFile(file));
        answer(urls);
    });
    QObject::connect(dialog, &QFileDialog::rejected, dialog, [answer] { answer({}); });
    dialog->open();
    // The dialog deletes itself on closing, so the returned pointer must not be used after that.
    return {dialog, answer};
}
