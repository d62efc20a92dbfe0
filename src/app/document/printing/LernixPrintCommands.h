#pragma once

#include "store/GMSortDescriptor.h"

#include <QList>
#include <functional>

class GMPage;
class GMWord;
class LernixDocument;
class QPrinter;
class QWidget;

// The main window's two print commands: learning cards after the card dialog, and the word
// list of the selected pages. Both run as sheets on the window and return at once; done hears
// whether anything was printed. Each document keeps its own printer settings (paper,
// margins) for as long as it is open.

void LernixPrintLearningCards(LernixDocument *document, const QList<GMWord *> &words, QWidget *window,
                              std::function<void(bool printed)> done = {});
void LernixPrintWordList(LernixDocument *document, const QList<GMPage *> &pages,
                         const QList<GMSortDescriptor> &sortDescriptors, QWidget *window,
                         std::function<void(bool printed)> done = {});

// The printer a document prints with; made at the first call and dropped with the document.
QPrinter *LernixPrinterForDocument(LernixDocument *document);

// How the print panel is run: it sets up the printer and answers whether to print. The
// standard one is the platform's print dialog, as a sheet; tests give one that answers at
// once. Empty puts the standard one back.
using LernixPrintPanelRunner =
    std::function<void(QPrinter &printer, QWidget *window, std::function<void(bool accepted)> completion)>;
void LernixSetPrintPanelRunner(LernixPrintPanelRunner runner);
