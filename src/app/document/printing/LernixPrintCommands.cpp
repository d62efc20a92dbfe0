/*
 * Takes a print command from the window to paper: the document's own QPrinter is looked up, a
 * panel is run on it, and only an accepted panel leads to a view being built and printed. The
 * learning cards put the card dialog in front of that path, while the word list enters it
 * directly. The dialogs are opened without waiting for them, so the lambdas carry copies of their
 * arguments and the caller learns the outcome through its done function. Both commands go through
 * one process-wide panel runner, which can be replaced.
 */
#include "document/printing/LernixPrintCommands.h"

#include "document/LernixDocument.h"
#include "document/printing/LernixCardController.h"
#include "document/printing/LernixCardsView.h"
#include "document/printing/LernixPrintView.h"
#include "foundation/text/GMLocalizedString.h"
#include "kit/GMAlertPresenter.h"

#include <QCoreApplication>
#include <QObject>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPrinter>
#include <memory>

namespace {

LernixPrintPanelRunner &panelRunner()
{
    // Starts out empty, and an empty runner is what sends runPrintPanel on to QPrintDialog.
    static LernixPrintPanelRunner runner;
    return runner;
}

void runPrintPanel(QPrinter &printer, QWidget *window, std::function<void(bool)> completion)
{
    if (panelRunner()) {
        panelRunner()(printer, window, std::move(completion));
        return;
    }
    auto *dialog = new QPrintDialog(&printer, window);
    // Nothing keeps the dialog after open() has returned, so it has to delete itself when it
    // closes.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    // finished is sent for accepting and for cancelling alike, so completion gets its answer
    // either way.
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [completion](int result) { completion(result == QDialog::Accepted); });
    dialog->open();
}

void reportFailure(const GMError &error, QWidget *window)
{
    GMAlertPresenter::shared().beginSheetModal(
        GMAlertForError(GMLocalizedString("The document could not be printed."), error,
                        {GMLocalizedString("OK")}),
        window, {});
}

const QString kPrinterHolderName = QStringLiteral("LernixPrinter");

class PrinterHolder : public QObject
{
public:
    explicit PrinterHolder(QObject *owner) : QObject(owner)
    {
        setObjectName(kPrinterHolderName);
        // The margins of a new document's print settings: an inch at the sides, an inch and a
        // quarter at the top and bottom, room for the word list's header and page numbers.
        printer->setPageMargins(QMarginsF(72, 90, 72, 90), QPageLayout::Point);
    }
    std::unique_ptr<QPrinter> printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
};

} // namespace

namespace {

// The document's printer through the print panel; the view is made only once the user has
// accepted, and a failure is said in an alert.
void printThroughPanel(LernixDocument *document, QWidget *window, std::function<void(bool printed)> done,
                       std::function<bool(QPrinter &printer, GMError *error)> print)
{
    QPrinter *printer = LernixPrinterForDocument(document);
    if (!printer) {
        if (done)
            done(false);
        return;
    }
    runPrintPanel(*printer, window, [=](bool accepted) {
        // Stays false when the panel is declined: done then hears the same answer as after a
        // failed print, but no alert is shown.
        bool printed = false;
        if (accepted) {
            GMError error;
            printed = print(*printer, &error);
            if (!printed)
                reportFailure(error, window);
        }
        if (done)
            done(printed);
    });
}

} // namespace

void LernixSetPrintPanelRunner(LernixPrintPanelRunner runner)
{
    panelRunner() = std::move(runner);
}

QPrinter *LernixPrinterForDocument(LernixDocument *document)
{
    // The printer lives in a child of the document (without one, of the application), so it
    // goes with its owner and never outlives the application.
    QObject *owner = document ? static_cast<QObject *>(document) : QCoreApplication::instance();
    if (!owner)
        return nullptr;
    // PrinterHolder declares no Q_OBJECT, so findChild cannot search for its type: it is found by
    // its object name and confirmed by the cast. The search stops at direct children, since a
    // deeper one could return the holder of some other object below the owner.
    auto *holder = dynamic_cast<PrinterHolder *>(
        owner->findChild<QObject *>(kPrinterHolderName, Qt::FindDirectChildrenOnly));
    if (!holder)
        holder = new PrinterHolder(owner);
    return holder->printer.get();
}

void LernixPrintLearningCards(LernixDocument *document, const QList<GMWord *> &words, QWidget *window,
                              std::function<void(bool printed)> done)
{
    auto *controller = new LernixCardController(document, words, nullptr, window);
    controller->setAttribute(Qt::WA_DeleteOnClose);
    controller->setWindowModality(Qt::WindowModal);
    controller->prepareToRun();
    QPointer<LernixDocument> guard(document);
    QObject::connect(controller, &QDialog::finished, controller, [=](int response) {
        // The dialog's result goes through finishRun, and a false from it ends the command with
        // done(false) before a print panel appears.
        if (!controller->finishRun(response)) {
            if (done)
                done(false);
            return;
        }
        printThroughPanel(guard, window, done, [=](QPrinter &printer, GMError *error) {
            return LernixCardsView::fromDocument(guard, words).print(printer, error);
        });
    });
    controller->open();
}

void LernixPrintWordList(LernixDocument *document, const QList<GMPage *> &pages,
                         const QList<GMSortDescriptor> &sortDescriptors, QWidget *window,
                         std::function<void(bool printed)> done)
{
    // The words are read and sorted when the panel is accepted, not when the command starts. The
    // lambda holds copies of both lists, but the pages are only pointed to and have to exist until
    // then.
    printThroughPanel(document, window, std::move(done), [=](QPrinter &printer, GMError *error) {
        return LernixPrintView::fromPages(pages, sortDescriptors).print(printer, error);
    });
}
