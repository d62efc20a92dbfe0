#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QFileDialog;
class QWidget;

// The one way to ask the user where to save a file: Qt's own widget dialog, window-modal, opened
// with open(), asking before it replaces a file that is there.
struct GMSavePanel
{
    using Done = std::function<void(const QString &path)>;

    // Shows the dialog; done gets the chosen path once, or nothing when the user cancels. With
    // a default suffix ("png") a name typed without one gets it.
    static GMSavePanel show(QWidget *window, const QString &title, const QString &suggestedName,
                            const QStringList &nameFilters, const QString &defaultSuffix, Done done);

    QFileDialog *dialog = nullptr;
};
