/*
 * Searches the listed words for doubles on a background queue and marks what it finds on the main
 * thread. A search copies the words' IDs and texts into parallel lists and gives them to a finder
 * made by the installed factory, while a sheet shows the progress. The result comes back as IDs,
 * which are turned into words again, marked and shown through the scope bar. The factory must be
 * set beforehand, or no search starts. One cancellation flag per search links the sheet, the
 * worker and the returning result.
 */
#include "document/GMMainWindow.h"
#include "document/GMMainWindowController.h"
#include "document/wordlist/GMDoubleWordFinder.h"
#include "document/wordlist/GMWordsController.h"
#include "document/wordlist/WordFilterFunctions.h"
#include "foundation/text/GMLocalizedString.h"
#include "foundation/threads/GMMainThread.h"
#include "foundation/threads/GMOperationQueue.h"
#include "kit/GMAlertPresenter.h"
#include "model/GMData.h"
#include "model/GMWord.h"
#include "shell/LernixActionController.h"
#include "store/GMManagedObjectContext.h"
#include "store/GMUndoManager.h"

namespace {

GMDoubleWordFinder::Factory &doubleWordFinderFactory()
{
    static GMDoubleWordFinder::Factory factory;
    return factory;
}

} // namespace

void GMWordsController::setDoubleWordFinderFactory(GMDoubleWordFinder::Factory factory)
{
    doubleWordFinderFactory() = std::move(factory);
}

// True means that a search was queued, not that doubles were found. False means that the data, the
// context or the factory is absent, and then nothing has been changed.
bool GMWordsController::findDoubles()
{
    GMData *data = this->data();
    GMManagedObjectContext *context = managedObjectContext();
    if (!data || !context || !doubleWordFinderFactory())
        return false;
    GMMainWindowController *window = GMMainWindowController::of(this);
    if (window)
        window->setMainTab(0);
    if (!showingAllWords())
        showAllWords();
    // A search still running is left to end unseen: each search has a flag of its own.
    cancelFindDoubles();
    // Must follow cancelFindDoubles(), which cancels the flag held until now: the other way round,
    // the new search would begin cancelled.
    m_doublesCancel = GMCancellationFlag();
    const QList<GMWord *> listed = words();
    // The words are not the search thread's: it gets their texts, the result comes back by ID.
    QList<KZManagedObject *> unsaved;
    for (GMWord *word : listed)
        if (word->objectID().isTemporaryID())
            unsaved.append(word);
    // Done before the IDs are copied below, so that the lists hold the permanent ones.
    if (!unsaved.isEmpty())
        context->obtainPermanentIDsForObjects(unsaved);
    // Index i means the same word in all three lists. If the finder returns 0 and 2 for the IDs A,
    // B, C, the doubles are A and C.
    QList<GMManagedObjectID> ids;
    QStringList sources;
    QStringList targets;
    ids.reserve(listed.size());
    for (GMWord *word : listed) {
        ids.append(word->objectID());
        sources.append(word->sourceWord());
        targets.append(word->targetWord());
    }
    std::shared_ptr<const GMDoubleWordFinder> finder = doubleWordFinderFactory()(data);
    const GMCancellationFlag cancel = m_doublesCancel;
    QPointer<LernixActionController> sheet = LernixActionController::actionControllerWithTitle(
        GMLocalizedString("Finding Doubles Action Title"), window ? window->window() : nullptr,
        [cancel](LernixActionController *) { cancel.cancel(); });
    m_actionController = sheet;
    if (!m_doublesQueue) {
        m_doublesQueue = std::make_unique<GMOperationQueue>(1);
        m_doublesQueue->setName(QStringLiteral("Double-word search"));
    }
    // The controller and the sheet cross the worker as guarded pointers and are tested only in
    // main-thread blocks, where they read null if the object has gone.
    const QPointer<GMWordsController> self(this);
    m_doublesQueue->addOperationWithBlock([finder, sources, targets, ids, cancel, sheet, self] {
        const auto progress = [sheet](float fraction) {
            GMPerformOnMainThread([sheet, fraction] {
                if (sheet)
                    sheet->setProgress(fraction);
            });
        };
        std::optional<QSet<qsizetype>> found = finder->doubleWordsIn(sources, targets, cancel, progress);
        // No value ends the search silently, whereas an empty set goes on to foundDoubles() and
        // its alert.
        if (!found)
            return;
        QList<GMManagedObjectID> doubles;
        doubles.reserve(found->size());
        for (qsizetype index : std::as_const(*found))
            doubles.append(ids.at(index));
        // The flag is tested again here because the user may cancel after the search has ended but
        // before this block runs.
        GMPerformOnMainThread([self, cancel, ids, doubles] {
            if (self && !cancel.isCancelled())
                self->foundDoubles(ids, doubles);
        });
    });
    return true;
}

// Does not wait for the worker: the flag tells it to stop, and the sheet is closed at once.
void GMWordsController::cancelFindDoubles()
{
    m_doublesCancel.cancel();
    if (m_actionController)
        m_actionController->finish();
    m_actionController = nullptr;
}

void GMWordsController::foundDoubles(const QList<GMManagedObjectID> &listed,
                                     const QList<GMManagedObjectID> &doubles)
{
    if (m_actionController)
        m_actionController->finish();
    m_actionController = nullptr;
    GMManagedObjectContext *context = managedObjectContext();
    if (!context)
        return;
    // Gives null for a word that was deleted while the search ran, so that both loops pass over
    // it.
    const auto wordWithID = [context](const GMManagedObjectID &id) {
        auto *word = dynamic_cast<GMWord *>(context->existingObjectWithID(id));
        return word && !word->isDeleted() ? word : nullptr;
    };
    if (!doubles.isEmpty()) {
        {
            // A search's marks are no edit of the user's: Undo takes back the last edit instead.
            const GMUndoRegistrationPause marking(context->undoManager());
            // Old marks go first: clearing after setting would wipe the new ones, since the
            // doubles are among the listed words.
            for (const GMManagedObjectID &id : listed)
                if (GMWord *word = wordWithID(id); word && word->isDouble())
                    word->setIsDouble(false);
            for (const GMManagedObjectID &id : doubles)
                if (GMWord *word = wordWithID(id))
                    word->setIsDouble(true);
        }
        // The scope first, so that the list fetched anew is the doubles.
        if (m_scopeBar) {
            m_scopeBar->updateSelectedState(false, kGMWordsControllerScopeItemAll, 0, false);
            m_scopeBar->updateSelectedState(true, kGMWordsControllerScopeItemDoubles, 0, false);
        }
        wordsDidChange();
        return;
    }
    GMAlert alert;
    alert.style = GMAlert::Informational;
    alert.messageText = GMLocalizedString("No Doubles Found Title");
    alert.informativeText = GMLocalizedString("No Doubles Found Message");
    alert.buttonTitles = {GMLocalizedString("OK")};
    GMAlertPresenter::shared().beginSheetModal(alert, nullptr, {});
    if (m_scopeBar) {
        m_scopeBar->updateSelectedState(true, kGMWordsControllerScopeItemAll, 0, false);
        m_scopeBar->updateSelectedState(false, kGMWordsControllerScopeItemDoubles, 0, false);
    }
}
