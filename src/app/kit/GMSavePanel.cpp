/*
 * Opens a non-native Qt save dialog and reports its outcome through one callback. The answer
 * arrives from the event loop, after show() has returned. The dialog deletes itself on close, so
 * the returned struct merely borrows the pointer.
 */
#include "kit/GMSavePanel.h"

#include <QFileDialog>
#include <memory>

GMSavePanel GMSavePanel::show(QWidget *window, const QString &title, const QString &suggestedName,
                              const QStringList &nameFilters, const QString &defaultSuffix, Done done)
{
    auto *dialog = new QFileDialog(window, title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    if (!nameFilters.isEmpty())
        dialog->setNameFilters(nameFilters);
    if (!defaultSuffix.isEmpty())
        dialog->setDefaultSuffix(defaultSuffix);
    if (!suggestedName.isEmpty())
        dialog->selectFile(suggestedName);
    // Each connection holds its own copy of the closure, so the flag sits behind a shared pointer:
    // the first signal sets it and a later one returns early.
    auto answered = std::make_shared<bool>(false);
    const auto answer = [done = std::move(done), answered](const QString &path) {
        if (*answered)
            return;
        *answered = true;
        if (done)
            done(path);
    };
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, answer);
    QObject::connect(dialog, &QFileDialog::rejected, dialog, [answer] { answer({}); });
    dialog->open();
    return {dialog};
}
