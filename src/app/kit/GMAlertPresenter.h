#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

// Button answers of an alert, counted from the first button.
enum GMAlertResponse {
    GMAlertFirstButtonReturn = 1000,
    GMAlertSecondButtonReturn = 1001,
    GMAlertThirdButtonReturn = 1002
};

struct GMAlert
{
    enum Style { Warning, Informational, Critical };
    Style style = Warning;
    QString messageText;
    QString informativeText;
    QStringList buttonTitles; // the first is the default button
    // Behind a "Show Details" button: what helps a report, not the user (an error's dump).
    QString detailedText;
};

class GMError;

// A critical alert for a failure: the message, then the error's own readable sentence (and its
// reason when that adds to it); the domain and code only behind the details button.
GMAlert GMAlertForError(const QString &messageText, const GMError &error, const QStringList &buttonTitles);

// Shows alerts as sheets on a window. Every alert of the interface goes through the shared
// presenter, so tests answer alerts at once instead of running a modal loop.
class GMAlertPresenter
{
public:
    virtual ~GMAlertPresenter() = default;

    // Returns at once; completion gets the answer when the user has chosen.
    virtual void beginSheetModal(const GMAlert &alert, QWidget *window,
                                 std::function<void(int response)> completion);

    static GMAlertPresenter &shared();
    // Null puts the standard presenter back. The presenter stays the caller's.
    static void setShared(GMAlertPresenter *presenter);
};

// Asks "Confirm Deletion" with the informative text on the window of the controller's view
// and runs then only when the user answers with the delete button.
void checkDeletion(QWidget *controllerView, const QString &informativeText, const QString &deleteButtonTitle,
                   std::function<void()> then);
