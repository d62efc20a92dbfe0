/*
 * Carries out the word list's commands (flags, labels, text swaps, difficulty, accents, speech)
 * and builds and validates the menu items that start them. A command is a string ending in a
 * colon: menuItem stores it as the action's object name and the variant to perform as the action's
 * data, and validateMenuItem reads both back to title, tick and enable the item. The edits first
 * collect their words and return early if there are none, then change them inside a scoped
 * GMUndoGroup. Where an edit refreshes the table or its caches, it does so after that scope has
 * closed. Triggered actions reach the controller through a guarded pointer, so a menu item may
 * outlive it.
 */
#include "document/GMAudioRecorderViewController.h"
#include "document/GMDocumentLabels.h"
#include "document/GMMainWindowController.h"
#include "document/GMWordPresentation.h"
#include "document/LanguageSpeechFunctions.h"
#include "document/LernixDocument.h"
#include "document/wordlist/GMWordsController.h"
#include "document/wordlist/GMWordsTableModel.h"
#include "foundation/files/GMImageNamed.h"
#include "foundation/text/GMLocalizedString.h"
#include "kit/media/GMSpeechSynthesizer.h"
#include "kit/tables/GMWordsTableView.h"
#include "model/GMData.h"
#include "model/GMLanguage.h"
#include "model/GMWord.h"
#include "model/media/GMImageFile.h"
#include "store/GMManagedObjectContext.h"
#include "store/GMUndoGroup.h"
#include "text/WordMarkupFunctions.h"

#include <QAction>
#include <QHeaderView>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QTimer>
#include <algorithm>

namespace {

// Column identifiers as the table model reports them. They are compared, not displayed: the
// visible names come from the localized strings or from the document's languages.
const QString kWordActionSource = QStringLiteral("Source");
const QString kWordActionTarget = QStringLiteral("Target");
const QString kWordActionComment = QStringLiteral("Comment");
const QString kWordActionImage = QStringLiteral("Image");

// The command names the word list answers, with the key of the title of an item that has no
// title of its own (an empty key: validation gives it one).
const QList<QPair<QString, const char *>> &wordListCommands()
{
    // Built once, on the first call. It holds untranslated keys, so the translation is looked up
    // each time menuItemTitle asks for a title. An entry here makes handlesCommand accept the
    // name, but what an item does when triggered is decided by the branches in menuItem.
    static const QList<QPair<QString, const char *>> commands = {
        {QStringLiteral("flag:"), ""},
        {QStringLiteral("unflag:"), GMLocalizedKey("Unflag")},
        {QStringLiteral("setLabel:"), ""},
        {QStringLiteral("swapSourceAndTarget:"), ""},
        {QStringLiteral("resetDifficulty:"), GMLocalizedKey("Reset Counters")},
        {QStringLiteral("modifyDifficulty:"), ""},
        {QStringLiteral("removeAccents:"), GMLocalizedKey("Remove Accents")},
        {QStringLiteral("revealSelectedWordsInPages:"),
         GMLocalizedKey("Reveal Words in Pages Menu Item Title")},
        {QStringLiteral("findDoubles:"), GMLocalizedKey("Find Doubles Menu Item Title")},
        {QStringLiteral("startSpeakingWord:"), ""},
        {QStringLiteral("startSpeakingSourceWord:"), ""},
        {QStringLiteral("startSpeakingTargetWord:"), ""},
        {QStringLiteral("stopSpeaking:"), GMLocalizedKey("Stop Speaking")},
        {QStringLiteral("showWordImageFullscreen:"), GMLocalizedKey("Show image fullscreen")},
        {QStringLiteral("removeImage:"), GMLocalizedKey("Remove image")},
        {QStringLiteral("playSound:"), ""},
        {QStringLiteral("recordSound:"), ""},
        {QStringLiteral("importAudio:"), ""},
        {QStringLiteral("exportAudio:"), ""},
        {QStringLiteral("removeAudio:"), ""},
        {QStringLiteral("importImage:"), GMLocalizedKey("Import Image…")},
        {QStringLiteral("exportImage:"), GMLocalizedKey("Export Image…")},
        {QStringLiteral("importMovie:"), GMLocalizedKey("Import Movie…")},
        {QStringLiteral("exportMovie:"), GMLocalizedKey("Export Movie…")},
        {QStringLiteral("removeMovie:"), GMLocalizedKey("Remove Movie")},
    };
    return commands;
}

// Gives an untranslated key, shared by the menu title and the undo step's name so that the two
// agree. Only the sign counts here: 1 and 5 both give the "Increase" key, while modifyDifficulty
// itself refuses 5.
const char *modifyDifficultyTitle(qint64 tag)
{
    if (tag > 0)
        return GMLocalizedKey("Increase Difficulty");
    if (tag < 0)
        return GMLocalizedKey("Decrease Difficulty");
    return GMLocalizedKey("Reset Difficulty");
}

} // namespace

// The match is exact and includes the colon: "flag:" is handled, "flag" is not.
bool GMWordsController::handlesCommand(const QString &command)
{
    for (const auto &entry : wordListCommands())
        if (entry.first == command)
            return true;
    return false;
}

// Flags and labels

bool GMWordsController::allFlagged() const
{
    // The empty case needs its own answer because std::all_of is true for an empty range; without
    // it, flag would take an empty selection for a fully flagged one.
    const QList<GMWord *> selected = selectedWords();
    if (selected.isEmpty())
        return false;
    // Any mark other than 0 counts as flagged, not just the 1 that flag sets.
    return std::all_of(selected.cbegin(), selected.cend(),
                       [](const GMWord *word) { return word->mark() != 0; });
}

void GMWordsController::markSelectedWordsWithMark(int mark)
{
    const QList<GMWord *> selected = selectedWords();
    GMManagedObjectContext *context = managedObjectContext();
    if (selected.isEmpty() || !context)
        return;
    {
        // The inner block ends the undo group before the table is refreshed, so the group encloses
        // only the changes to the words. Its name follows the mark: 0 is named as unflagging,
        // anything else as flagging.
        const GMUndoGroup step(context, mark ? GMLocalizedString("Flag Selected Words")
                                             : GMLocalizedString("Unflag Selected Words"));
        for (GMWord *word : selected)
            word->setMark(mark);
    }
    m_model->refreshValues();
}

void GMWordsController::flag()
{
    // A mixed selection is flagged as a whole before it can be unflagged: marks 1, 0, 1 make
    // allFlagged false, so all become 1, and the next call finds them all flagged and sets 0.
    markSelectedWordsWithMark(allFlagged() ? 0 : 1);
}

void GMWordsController::unflag()
{
    markSelectedWordsWithMark(0);
}

// Sets the mark to 1 whatever the words had before, so calling it again does not toggle them back
// as flag would.
void GMWordsController::markSelectedWords()
{
    const QList<GMWord *> selected = selectedWords();
    if (selected.isEmpty() || !managedObjectContext())
        return;
    const GMUndoGroup step(managedObjectContext(), GMLocalizedString("Flag Selected Words"));
    for (GMWord *word : selected)
        word->setMark(1);
}

// Gives the label the selected words have in common, or -1 when there is no selection or the
// labels differ: 2, 2, 2 gives 2, while 2, 2, 5 gives -1. Since 0 is a real value, the "no label"
// entry, it cannot stand for "no answer".
qint64 GMWordsController::labelForSelectedWords() const
{
    const QList<GMWord *> selected = selectedWords();
    if (selected.isEmpty())
        return -1;
    const qint64 label = selected.first()->label();
    for (const GMWord *word : selected)
        if (word->label() != label)
            return -1;
    return label;
}

void GMWordsController::setLabelOnSelectedWords(qint64 label)
{
    const QList<GMWord *> selected = selectedWords();
    GMManagedObjectContext *context = managedObjectContext();
    // Labels run from 0 to 9, the same range menuForCell offers. The test also turns away the -1
    // that labelForSelectedWords returns for a mixed selection, before an undo group is opened.
    if (selected.isEmpty() || !context || label < 0 || label > 9)
        return;
    {
        const GMUndoGroup step(context, GMLocalizedString("Set Label"));
        for (GMWord *word : selected)
            word->setLabel(label);
    }
    m_model->refreshValues();
}

// Texts and difficulty

void GMWordsController::swapSourceAndTarget(qint64 tag)
{
    GMManagedObjectContext *context = managedObjectContext();
    // The tag picks the pair to exchange: 0 is source and target, 1 source and comment, 2 target
    // and comment, as the menu titles say. A bad tag is refused before abortEditing, so it leaves
    // an open cell editor alone.
    if (!context || tag < 0 || tag > 2)
        return;
    abortEditing();
    // This takes selectedOrAllWords, as the difficulty and accent commands do, whereas flags and
    // labels work on selectedWords alone.
    const QList<GMWord *> words = selectedOrAllWords();
    if (words.isEmpty())
        return;
    // The selection is kept before the words change, because visibleWordsDidChange runs after the
    // edit. The other commands that end with that call follow the same order.
    keepSelectedWords();
    {
        const GMUndoGroup step(context, GMLocalizedString("Swap Texts"));
        for (GMWord *word : words)
            word->swapSourceAndTarget(tag);
    }
    // Row heights and cached texts were worked out from the old texts, so both are dropped before
    // the visible words are brought up to date. The difficulty commands leave these caches alone
    // because they do not edit texts.
    m_rowHeightCache.clear();
    resetTextCachesOfPart(0);
    visibleWordsDidChange();
}

// Not the same as modifyDifficulty with tag 0: this calls reset on each word and names the step
// after the counters, while the other calls resetDifficulty.
void GMWordsController::resetDifficulty()
{
    GMManagedObjectContext *context = managedObjectContext();
    const QList<GMWord *> words = selectedOrAllWords();
    if (!context || words.isEmpty())
        return;
    keepSelectedWords();
    {
        const GMUndoGroup step(context, GMLocalizedString("Reset Counters"));
        for (GMWord *word : words)
            word->reset();
    }
    updateDifficultyLimits();
    visibleWordsDidChange();
}

void GMWordsController::modifyDifficulty(qint64 tag)
{
    GMManagedObjectContext *context = managedObjectContext();
    const QList<GMWord *> words = selectedOrAllWords();
    // Accepts only -1 (decrease), 0 (reset) and 1 (increase). Each call is one step per word; a
    // larger tag is ignored, not repeated.
    if (!context || words.isEmpty() || tag < -1 || tag > 1)
        return;
    keepSelectedWords();
    {
        const GMUndoGroup step(context, GMLocalizedString(modifyDifficultyTitle(tag)));
        for (GMWord *word : words) {
            if (tag < 0)
                word->decreaseDifficulty();
            else if (tag > 0)
                word->increaseDifficulty();
            else
                word->resetDifficulty();
        }
    }
    // The limits are recalculated from the words just changed, and before the table is told about
    // them, so that what it shows next can rest on the new limits.
    if (data())
        data()->calculateDifficultyLimitsWithChangedWords(words);
    // A zero timer fires only when control is back in the event loop, so this refresh runs after
    // the visibleWordsDidChange call below, although it is written first. Passing this as the
    // context drops the call if the controller is destroyed in the meantime, which matters because
    // the lambda uses m_model.
    QTimer::singleShot(0, this, [this] { m_model->refreshValues(); });
    visibleWordsDidChange();
}

void GMWordsController::removeAccents()
{
    GMManagedObjectContext *context = managedObjectContext();
    const QList<GMWord *> words = selectedOrAllWords();
    if (!context || words.isEmpty())
        return;
    // Comes after the early return, so that with no words to change an open cell editor is left as
    // it is.
    abortEditing();
    keepSelectedWords();
    {
        const GMUndoGroup step(context, GMLocalizedString("Remove Accents"));
        for (GMWord *word : words)
            word->removeAccents();
    }
    m_rowHeightCache.clear();
    resetTextCachesOfPart(0);
    visibleWordsDidChange();
}

// Speech

GMLanguage *GMWordsController::languageOfColumn(const QString &column) const
{
    GMData *gmData = data();
    // Only the source and target columns have a language. The comment column gets null, which
    // sends startSpeakingWord to the shared synthesizer.
    if (!gmData || (column != kWordActionSource && column != kWordActionTarget))
        return nullptr;
    const QString name = column == kWordActionSource ? gmData->sourceLanguage() : gmData->targetLanguage();
    if (name.isEmpty())
        return nullptr;
    // The library's language, as the tester speaks with it, else the document's own.
    for (GMManagedObjectContext *context : {LernixDocument::libraryContext(), managedObjectContext()})
        if (GMLanguage *language = context ? GMLanguage::findLanguageWithName(name, context) : nullptr)
            return language;
    // A context that is null is skipped in the loop. Getting here means neither one knows the
    // language by that name, and the caller then speaks without a language.
    return nullptr;
}

void GMWordsController::startSpeakingWord(GMWord *word, const QString &column)
{
    if (!word)
        return;
    // The text is taken without its markup, so that formatting is not read aloud. A column other
    // than the three leaves it empty.
    QString text;
    if (column == kWordActionSource)
        text = GMPlainTextFromWordMarkup(word->sourceWord());
    else if (column == kWordActionTarget)
        text = GMPlainTextFromWordMarkup(word->targetWord());
    else if (column == kWordActionComment)
        text = GMPlainTextFromWordMarkup(word->comment());
    // Covers a word with nothing in that column as well as an unknown column. Returning before
    // anything is stopped lets speech already under way go on.
    if (text.isEmpty())
        return;
    // A side speaks in its language's voice, asking for one when the language has none.
    if (GMLanguage *language = languageOfColumn(column)) {
        // The callback may run after the document is gone, so it holds a guarded pointer and does
        // nothing once that is null. The window is passed only when there is a view, since m_table
        // is not to be used without one.
        const QPointer<LernixDocument> owner(document());
        GMSpeakInLanguage(text, language, hasView() ? m_table->window() : nullptr, [owner] {
            if (GMMainWindowController *controller = owner ? GMMainWindowController::of(owner) : nullptr)
                controller->openFileInfo();
        });
        return;
    }
    // Reached for comments and for a side whose language was not found. The current speech is
    // stopped first so that the new text replaces it.
    GMSpeechSynthesizer *speech = GMSpeechSynthesizer::commonSpeechSynthesizer();
    speech->stopSpeaking();
    speech->startSpeaking(text);
}

// Speaks only the first of the selected words, however many there are, and stays silent when there
// are none.
void GMWordsController::startSpeakingSourceWord()
{
    const QList<GMWord *> selected = selectedWords();
    if (!selected.isEmpty())
        startSpeakingWord(selected.first(), kWordActionSource);
}

void GMWordsController::startSpeakingTargetWord()
{
    const QList<GMWord *> selected = selectedWords();
    if (!selected.isEmpty())
        startSpeakingWord(selected.first(), kWordActionTarget);
}

void GMWordsController::stopSpeaking()
{
    // The static query comes first, so the shared synthesizer is fetched only when there is speech
    // to stop.
    if (GMSpeechSynthesizer::isCommonSpeechSynthesizerSpeaking())
        GMSpeechSynthesizer::commonSpeechSynthesizer()->stopSpeaking();
}

// Menus

QString GMWordsController::menuItemTitle(const QString &command, qint64 tag)
{
    if (command == QLatin1String("modifyDifficulty:"))
        return GMLocalizedString(modifyDifficultyTitle(tag));
    // Before a document's validation titles them, the sides are named by their columns.
    const QString source = GMLocalizedString("Source Column Title");
    const QString target = GMLocalizedString("Target Column Title");
    const QString comment = GMLocalizedString("Comment Column Identifier");
    if (command == QLatin1String("flag:"))
        return GMLocalizedString("Flag Selected Words");
    // Tag 0 is the entry for no label; for tag 3 the number 3 is put into the format. This title
    // is provisional: validateMenuItem replaces it with the document's own name for the label.
    if (command == QLatin1String("setLabel:"))
        return tag == 0 ? GMLocalizedString("None Label Title")
                        : GMLocalizedFormat("Unnamed Label %d", {qlonglong(tag)});
    // Any tag other than 0 and 1 is titled as target and comment here, while validateMenuItem
    // tells 2 apart from the rest.
    if (command == QLatin1String("swapSourceAndTarget:"))
        return tag == 0   ? GMLocalizedFormat("Swap %@ and %@", {source, target})
               : tag == 1 ? GMLocalizedFormat("Swap %@ and %@", {source, comment})
                          : GMLocalizedFormat("Swap %@ and %@", {target, comment});
    // In this and the other sound commands, tag 0 means the source side and any other tag the
    // target side.
    if (command == QLatin1String("playSound:"))
        return GMLocalizedFormat("Play Sound for Language %@", {tag == 0 ? source : target});
    if (command == QLatin1String("recordSound:"))
        return GMLocalizedFormat("Record Sound for Language %@", {tag == 0 ? source : target});
    if (command == QLatin1String("importAudio:"))
        return GMLocalizedFormat("Import Sound for Language %@", {tag == 0 ? source : target});
    if (command == QLatin1String("exportAudio:"))
        return GMLocalizedFormat("Export Sound for Language %@", {tag == 0 ? source : target});
    if (command == QLatin1String("removeAudio:"))
        return GMLocalizedFormat("Remove Sound for Language %@", {tag == 0 ? source : target});
    if (command == QLatin1String("startSpeakingSourceWord:"))
        return GMLocalizedFormat("Start speaking in %@", {source});
    if (command == QLatin1String("startSpeakingTargetWord:"))
        return GMLocalizedFormat("Start speaking in %@", {target});
    // The table is consulted last, for commands whose title needs neither a tag nor a language.
    // Entries with an empty key are passed over, so "startSpeakingWord:" would end up with the
    // placeholder below; menuForCell titles that item itself.
    for (const auto &entry : wordListCommands())
        if (entry.first == command && *entry.second)
            return GMLocalizedString(entry.second);
    return QStringLiteral("dummy");
}

QAction *GMWordsController::menuItem(const QString &command, qint64 tag, QObject *parent)
{
    auto *item = new QAction(menuItemTitle(command, tag), parent);
    // The object name and data are all that validateMenuItem has to recognise the item by, so both
    // must be set on any item meant for it.
    item->setObjectName(command);
    item->setData(tag);
    // The action belongs to parent, not to the controller, so it can still be triggered after the
    // controller is gone. Each handler tests this pointer first.
    const QPointer<GMWordsController> self(this);
    // Connects the commands that take no argument, through a pointer to the member function. With
    // the item itself as context, the connection ends when the item is deleted.
    const auto on = [item, self](void (GMWordsController::*perform)()) {
        connect(item, &QAction::triggered, item, [self, perform] {
            if (self)
                (self->*perform)();
        });
    };
    if (command == QLatin1String("flag:"))
        on(&GMWordsController::flag);
    else if (command == QLatin1String("unflag:"))
        on(&GMWordsController::unflag);
    else if (command == QLatin1String("resetDifficulty:"))
        on(&GMWordsController::resetDifficulty);
    else if (command == QLatin1String("removeAccents:"))
        on(&GMWordsController::removeAccents);
    else if (command == QLatin1String("revealSelectedWordsInPages:"))
        on(&GMWordsController::revealSelectedWordsInPages);
    else if (command == QLatin1String("startSpeakingSourceWord:"))
        on(&GMWordsController::startSpeakingSourceWord);
    else if (command == QLatin1String("startSpeakingTargetWord:"))
        on(&GMWordsController::startSpeakingTargetWord);
    else if (command == QLatin1String("stopSpeaking:"))
        on(&GMWordsController::stopSpeaking);
    else if (command == QLatin1String("removeImage:"))
        on(&GMWordsController::removeImage);
    else if (command == QLatin1String("importImage:"))
        on(&GMWordsController::importImage);
    else if (command == QLatin1String("exportImage:"))
        on(&GMWordsController::exportImage);
    else if (command == QLatin1String("importMovie:"))
        on(&GMWordsController::importMovie);
    else if (command == QLatin1String("exportMovie:"))
        on(&GMWordsController::exportMovie);
    else if (command == QLatin1String("removeMovie:"))
        on(&GMWordsController::removeMovie);
    else if (command == QLatin1String("playSound:") || command == QLatin1String("recordSound:") ||
             command == QLatin1String("importAudio:") || command == QLatin1String("exportAudio:") ||
             command == QLatin1String("removeAudio:"))
        connect(item, &QAction::triggered, item, [self, command, tag] {
            if (!self)
                return;
            // Four of these take the tag as it is, but removeAudio takes a sound key: tag 0
            // becomes key 1 and any other tag key 2. validateMenuItem maps the tag to soundKey in
            // the same way.
            if (command == QLatin1String("playSound:"))
                self->playSound(tag);
            else if (command == QLatin1String("recordSound:"))
                self->recordSound(tag);
            else if (command == QLatin1String("importAudio:"))
                self->importAudio(tag);
            else if (command == QLatin1String("exportAudio:"))
                self->exportAudio(tag);
            else
                self->removeAudio(tag == 0 ? 1 : 2);
        });
    else if (command == QLatin1String("setLabel:"))
        connect(item, &QAction::triggered, item, [self, tag] {
            if (self)
                self->setLabelOnSelectedWords(tag);
        });
    else if (command == QLatin1String("recordSound:"))
        connect(item, &QAction::triggered, item, [self, tag] {
            if (self)
                self->recordSound(tag);
        });
    else if (command == QLatin1String("swapSourceAndTarget:"))
        connect(item, &QAction::triggered, item, [self, tag] {
            if (self)
                self->swapSourceAndTarget(tag);
        });
    else if (command == QLatin1String("modifyDifficulty:"))
        connect(item, &QAction::triggered, item, [self, tag] {
            if (self)
                self->modifyDifficulty(tag);
        });
    return item;
}

QMenu *GMWordsController::menuForCell(int row, int column, Qt::KeyboardModifiers modifiers)
{
    // Without a view, or for a cell outside the model, there is no menu and the caller gets null.
    // The test also protects the uses of m_table and the model below.
    if (!hasView() || row < 0 || row >= m_model->rowCount() || column < 0 || column >= m_model->columnCount())
        return nullptr;
    QItemSelectionModel *selection = m_table->selectionModel();
    // A click inside the selection keeps it, so the menu acts on all of it. With rows 2 to 4
    // selected, a click on row 3 changes nothing, a click on row 7 selects row 7 alone, and with
    // Shift row 7 is added to 2 to 4. This has to happen before the items are validated, since
    // validation looks at the selection.
    if (!selection->isRowSelected(row, QModelIndex())) {
        const auto flags = modifiers.testFlag(Qt::ShiftModifier) ? QItemSelectionModel::Select
                                                                 : QItemSelectionModel::ClearAndSelect;
        selection->setCurrentIndex(m_model->index(row, column), flags | QItemSelectionModel::Rows);
    }
    GMWord *word = m_model->wordAtRow(row);
    const QString identifier = m_model->identifierOfColumn(column);
    // The menu of the previous call goes, together with the actions it owns, so a returned menu is
    // good only until the next call.
    delete m_contextMenu;
    m_contextMenu = new QMenu(m_table);
    m_contextMenu->setObjectName(QStringLiteral("wordListContextMenu"));
    QMenu *menu = m_contextMenu;
    if (identifier == kWordActionImage) {
        menu->addAction(menuItem(QStringLiteral("showWordImageFullscreen:"), 0, menu));
        // The remove item appears only if the clicked word has an image; whether it is enabled is
        // then decided by canRemoveImage.
        if (word->hasImage())
            menu->addAction(menuItem(QStringLiteral("removeImage:"), 0, menu));
        menu->addAction(menuItem(QStringLiteral("importImage:"), 0, menu));
        menu->addAction(menuItem(QStringLiteral("exportImage:"), 0, menu));
        menu->addSeparator();
    } else if (identifier == kWordActionSource || identifier == kWordActionTarget ||
               identifier == kWordActionComment) {
        const QString name = identifier == kWordActionSource ? (data() ? data()->sourceLanguage() : QString())
                             : identifier == kWordActionTarget
                                 ? (data() ? data()->targetLanguage() : QString())
                                 : GMLocalizedString("Comment");
        // Built by hand because it must speak the clicked word in the clicked column, whereas the
        // commands for the source and target sides speak the first selected word, and neither of
        // them speaks a comment.
        auto *speak = new QAction(GMLocalizedFormat("Start speaking in %@", {name}), menu);
        speak->setObjectName(QStringLiteral("startSpeakingWord:"));
        const QPointer<GMWordsController> self(this);
        // The handler remembers the word's ID instead of its pointer, because the word may be gone
        // by the time the item is chosen.
        const GMManagedObjectID wordID = word->objectID();
        connect(speak, &QAction::triggered, speak, [self, wordID, identifier] {
            if (!self)
                return;
            // Looks the word up again among the controller's current words. If it is no longer
            // listed, nothing is spoken.
            for (GMWord *listed : self->words())
                if (listed->objectID() == wordID)
                    self->startSpeakingWord(listed, identifier);
        });
        menu->addAction(speak);
        menu->addAction(menuItem(QStringLiteral("stopSpeaking:"), 0, menu));
        if (identifier != kWordActionComment) {
            // The comment column has no sound items; the other two use the tag convention of the
            // sound commands, 0 for source and 1 for target.
            const qint64 tag = identifier == kWordActionSource ? 0 : 1;
            menu->addSeparator();
            menu->addAction(menuItem(QStringLiteral("playSound:"), tag, menu));
            menu->addAction(menuItem(QStringLiteral("recordSound:"), tag, menu));
            menu->addAction(menuItem(QStringLiteral("importAudio:"), tag, menu));
            menu->addAction(menuItem(QStringLiteral("exportAudio:"), tag, menu));
            menu->addAction(menuItem(QStringLiteral("removeAudio:"), tag, menu));
        }
    }
    menu->addSeparator();
    menu->addAction(menuItem(QStringLiteral("revealSelectedWordsInPages:"), 0, menu));
    menu->addSeparator();
    for (int label = 0; label <= 9; ++label)
        menu->addAction(menuItem(QStringLiteral("setLabel:"), label, menu));
    menu->addSeparator();
    menu->addAction(menuItem(QStringLiteral("flag:"), 0, menu));
    // Validation runs once, when all items are in place, and supplies their final titles and icons
    // as well as their enabled state. Separators carry no command and are skipped. The hand-built
    // speaking item has no branch in validateMenuItem, so it keeps its title and comes out
    // enabled.
    for (QAction *item : menu->actions())
        if (!item->isSeparator())
            item->setEnabled(validateMenuItem(item));
    return menu;
}

// Returns whether the item should be enabled and leaves it to the caller to apply that. It is
// const for the controller only: along the way it changes the item's text, icon and tick.
bool GMWordsController::validateMenuItem(QAction *item) const
{
    if (!item)
        return false;
    // Items of the column menu are recognised by being in that collection, before their object
    // name is read as a command.
    if (m_columnMenuItems.contains(item))
        return validateColumnMenuItem(item);
    const QString command = item->objectName();
    // An action without data gives 0 here, and so is treated as the source side or the first
    // variant.
    const qint64 tag = item->data().toLongLong();
    const QString source = data() ? data()->sourceLanguage() : QString();
    const QString target = data() ? data()->targetLanguage() : QString();
    const QString tagLanguage = tag == 0 ? source : target;
    const bool selected = !selectedWords().isEmpty();
    // The provisional column names give way to the document's languages. The item stays enabled
    // without a selection, as the command works on selectedOrAllWords.
    if (command == QLatin1String("swapSourceAndTarget:")) {
        const QString comment = GMLocalizedString("Comment Column Identifier");
        if (tag == 0)
            item->setText(GMLocalizedFormat("Swap %@ and %@", {source, target}));
        else if (tag == 1)
            item->setText(GMLocalizedFormat("Swap %@ and %@", {source, comment}));
        else if (tag == 2)
            item->setText(GMLocalizedFormat("Swap %@ and %@", {target, comment}));
        else
            item->setText(GMLocalizedString("Swap %@ and %@"));
        return true;
    }
    // Sounds are stored on a word by key, not by tag: tag 0 is key 1, any other tag is key 2.
    const qint64 soundKey = tag == 0 ? 1 : 2;
    if (command == QLatin1String("recordSound:")) {
        item->setText(GMLocalizedFormat("Record Sound for Language %@", {tagLanguage}));
        return canRecordAudio();
    }
    if (command == QLatin1String("playSound:")) {
        item->setText(GMLocalizedFormat("Play Sound for Language %@", {tagLanguage}));
        return canPlayAudio(soundKey);
    }
    if (command == QLatin1String("importAudio:")) {
        item->setText(GMLocalizedFormat("Import Sound for Language %@", {tagLanguage}));
        return selectedWord() != nullptr;
    }
    if (command == QLatin1String("exportAudio:")) {
        item->setText(GMLocalizedFormat("Export Sound for Language %@", {tagLanguage}));
        const GMWord *word = selectedWord();
        return word && word->hasAudioForKey(soundKey);
    }
    if (command == QLatin1String("removeAudio:")) {
        item->setText(GMLocalizedFormat("Remove Sound for Language %@", {tagLanguage}));
        return canRemoveAudio(soundKey);
    }
    // A picture can be imported as soon as anything is selected, while importing a sound or movie
    // asks for selectedWord.
    if (command == QLatin1String("importImage:"))
        return selected;
    if (command == QLatin1String("exportImage:"))
        return canRemoveImage();
    if (command == QLatin1String("importMovie:"))
        return selectedWord() != nullptr;
    if (command == QLatin1String("exportMovie:")) {
        const GMWord *word = selectedWord();
        return word && word->hasMovie();
    }
    if (command == QLatin1String("removeMovie:"))
        return canRemoveMovie();
    if (command == QLatin1String("flag:")) {
        // Uses the same test as flag, so the title names what a click will do. With nothing
        // selected, allFlagged is false: the item reads as flagging and stays enabled, and
        // choosing it changes nothing.
        if (allFlagged()) {
            item->setIcon(QIcon());
            item->setText(GMLocalizedString("Unflag Selected Words"));
        } else {
            // Collects the picture at normal and double resolution so that Qt can pick the one
            // fitting the screen. A size that cannot be found is left out, and if both are missing
            // the icon is empty.
            QIcon icon;
            for (qreal ratio : {1.0, 2.0})
                if (const QImage image = GMImageNamed(QStringLiteral("flagged"), ratio); !image.isNull())
                    icon.addPixmap(QPixmap::fromImage(image));
            item->setIcon(icon);
            item->setText(GMLocalizedString("Flag Selected Words"));
        }
        return true;
    }
    if (command == QLatin1String("setLabel:")) {
        GMDocumentLabels *labels = document() ? document()->labels() : nullptr;
        // Without document labels the bare number serves as the title.
        item->setText(labels ? labels->stringForLabel(int(tag)) : QString::number(tag));
        QIcon icon;
        // Tag 0 stands for no label and therefore gets no picture.
        if (labels && tag > 0)
            for (qreal ratio : {1.0, 2.0})
                if (const QImage image = data() ? data()->imageForLabel(int(tag), ratio) : QImage();
                    !image.isNull())
                    icon.addPixmap(QPixmap::fromImage(image));
        item->setIcon(icon);
        item->setCheckable(true);
        // The tick shows a label shared by the whole selection. Mixed labels give -1, which equals
        // none of the tags 0 to 9, so no label item is ticked.
        item->setChecked(selected && labelForSelectedWords() == tag);
        return true;
    }
    if (command == QLatin1String("modifyDifficulty:") ||
        command == QLatin1String("revealSelectedWordsInPages:"))
        return selected;
    if (command == QLatin1String("removeImage:"))
        return canRemoveImage();
    if (command == QLatin1String("showWordImageFullscreen:"))
        // The full-screen picture is not in the program yet.
        return false;
    if (command == QLatin1String("startSpeakingSourceWord:")) {
        item->setText(GMLocalizedFormat("Start speaking in %@", {source}));
        return true;
    }
    if (command == QLatin1String("startSpeakingTargetWord:")) {
        item->setText(GMLocalizedFormat("Start speaking in %@", {target}));
        return true;
    }
    // Reflects the moment of validation; an open menu does not follow speech that starts or ends
    // later.
    if (command == QLatin1String("stopSpeaking:"))
        return GMSpeechSynthesizer::isCommonSpeechSynthesizerSpeaking();
    if (command == QLatin1String("cut:"))
        return false;
    // Commands without a branch above, such as "unflag:", "resetDifficulty:" and "removeAccents:",
    // are enabled and keep their title; their methods return by themselves when there are no words
    // to change.
    return true;
}
