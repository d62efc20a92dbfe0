#include "document/printing/LernixPrintCommands.h"

#include "document/LernixDocument.h"
#include "document/printing/LernixCardController.h"
#include "document/printing/LernixCardsView.h"
#include "document/printing/LernixPrintView.h"
#include "foundation/GMLocalizedString.h"
#include "kit/GMAlertPresenter.h"

#include <QHash>
#include <QObject>
#include <QPrintDialog>
#include <QPrinter>
#include <memory>

namespace {

LernixPrintPanelRunner &panelRunner()
{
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
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [completion](int result) { completion(result == QDialog::Accepted); });
    dialog->open();
}

void reportFailure(const GMError &error, QWidget *window)
{
    GMAlertPresenter::shared().beginSheetModal(
        GMAlertForError(QObject::tr("The document could not be printed."), error, {QObject::tr("OK")}),
        window, {});
}

} // namespace

void LernixSetPrintPanelRunner(LernixPrintPanelRunner runner)
{
    panelRunner() = std::move(runner);
}

QPrinter *LernixPrinterForDocument(LernixDocument *document)
{
    static QHash<LernixDocument *, std::shared_ptr<QPrinter>> printers;
    static std::shared_ptr<QPrinter> shared;
    if (!document) {
        if (!shared)
            shared = std::make_shared<QPrinter>(QPrinter::HighResolution);
        return shared.get();
    }
    auto found = printers.find(document);
    if (found == printers.end()) {
        found = printers.insert(document, std::make_shared<QPrinter>(QPrinter::HighResolution));
        QObject::connect(document, &QObject::destroyed, [document] { printers.remove(document); });
    }
    return found.value().get();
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
        if (!controller->finishRun(response)) {
            if (done)
                done(false);
            return;
        }
        QPrinter *printer = LernixPrinterForDocument(guard);
        runPrintPanel(*printer, window, [=](bool accepted) {
            bool printed = false;
            if (accepted) {
                LernixCardsView view = LernixCardsView::fromDocument(guard, words);
                GMError error;
                printed = view.print(*printer, &error);
                if (!printed)
                    reportFailure(error, window);
            }
            if (done)
                done(printed);
        });
    });
    controller->open();
}

void LernixPrintWordList(LernixDocument *document, const QList<GMPage *> &pages,
                         const QList<GMSortDescriptor> &sortDescriptors, QWidget *window,
                         std::function<void(bool printed)> done)
{
    QPrinter *printer = LernixPrinterForDocument(document);
    runPrintPanel(*printer, window, [=](bool accepted) {
        bool printed = false;
        if (accepted) {
            LernixPrintView view = LernixPrintView::fromPages(pages, sortDescriptors);
            GMError error;
            printed = view.print(*printer, &error);
            if (!printed)
                reportFailure(error, window);
        }
        if (done)
            done(printed);
    });
}
