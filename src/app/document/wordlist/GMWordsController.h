#pragma once

#include "document/GMViewController.h"
#include "document/wordlist/GMDoubleWordFinder.h"
#include "document/wordlist/GMScopeBarControl.h"
#include "document/wordlist/GMWordCellDelegate.h"
#include "document/wordlist/GMWordSearchIndex.h"
#include "document/wordlist/GMWordSoundPlayer.h"
#include "document/wordlist/LernixViewOptions.h"
#include "kit/tables/GMWordsTableView.h"
#include "kit/tables/LernixTableHeaderView.h"
#include "kit/tables/LernixTableViewProtocols.h"
#include "shell/LernixActionController.h"
#include "store/GMManagedObjectContext.h"
#include "store/GMManagedObjectID.h"
#include "store/GMPredicate.h"
#include "store/GMSortDescriptor.h"

#include <QCache>
#include <QHash>
#include <QImage>
#include <QLineEdit>
#include <QList>
#include <QMenu>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QVariantMap>
#include <memory>

class GMDataKitDocument;
class GMError;
class GMLanguage;
class GMPage;
class GMWord;
class GMWordsTableModel;
class GMOperationQueue;
class LernixViewOptions;
class QAction;
class QMimeData;
class QTimer;
class QWidget;

// The word list of a document's main window: the words of the sidebar's selected pages that
// pass the scope bar and the search text, edited in place; its columns and their layout kept
// in the document's settings.
class GMWordsController : public GMViewController,
                          public GMScopeBarDelegate,
                          public LernixTableHeaderViewDelegate
{
    Q_OBJECT
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY hasSelectionChanged)
    Q_PROPERTY(QString wordSelectionTitle READ wordSelectionTitle NOTIFY wordSelectionTitleChanged)

public:
    explicit GMWordsController(QObject *parent = nullptr);
    ~GMWordsController() override;

    // The list's view: scope bar, search field and table. It belongs to whoever places it.
    QWidget *view() const { return m_view; }
    GMWordsTableView *wordTableView() const { return m_table; }
    GMWordsTableModel *wordsModel() const { return m_model; }
    GMScopeBarControl *scopeBar() const { return m_scopeBar; }
    QLineEdit *searchField() const { return m_searchField; }
    QMenu *searchMenu() const { return m_searchMenu; }

    // The list and its content.
    void wordsDidChange();
    void visibleWordsDidChange();
    void sortedWordsDidChange() { visibleWordsDidChange(); }
    QList<GMWord *> words() const;
    QList<GMWord *> sortedWords() const { return words(); }
    QList<GMSortDescriptor> wordsSortDescriptors() const;
    QList<GMWord *> allWords() const;
    QList<GMPage *> selectedPages() const;
    QList<GMWord *> wordsInPages(const QList<GMPage *> &pages) const;
    QList<GMWord *> selectedWords() const;
    GMWord *selectedWord() const;
    QList<GMWord *> selectedOrAllWords() const;
    bool hasSelection() const;
    QString wordSelectionTitle() const;
    void resetCachesAndReload();

    // The words a test of the document's preset takes from the pages marked for training.
    QList<GMWord *> wordsToBeTested() const;
    bool canRemoveImage() const;
    // Asks the document to recompute the limits the difficulty column is scaled between.
    void updateDifficultyLimits();

    // Selection kept over a rebuild of the list: the first request wins until it is restored.
    void keepSelectedWords();
    void keepWordsSelected(const QList<GMWord *> &words);
    void reselectWords();
    bool hasKeptSelection() const { return !m_keptSelection.isEmpty(); }

    // The menu a click on a word's flag cell opens: the flag and the ten labels.
    QMenu *markMenuForRow(int row);
    void popUpMarkMenu(int row);

    // Shows the words in their pages: the editing tab, no search, the pages selected in the
    // sidebar and the words selected again once the list is rebuilt.
    void revealWordsInPages(const QList<GMWord *> &words);
    void revealSelectedWordsInPages() { revealWordsInPages(selectedWords()); }
    // The editing tab with the search field ready for typing.
    void find();

    // Asks, then deletes the selected words.
    void deleteSelectedRowsInTableView();
    // Closes the cell being edited without writing its text to the word.
    void abortEditing();

    // A new word at the end of the page, empty or with the source text given, one undo step;
    // once listed it is the only selected row and its source cell is being edited. A word the
    // filter hides is added all the same.
    GMWord *addNewWordToPage(GMPage *page, const QString &sourceText = QString());

    // Pasting into the table: this document's copied words, or the tab-separated lines of a
    // text, one word each, go to the end of the sidebar's current page as copies; otherwise a
    // picture on the pasteboard becomes the first selected word's.
    bool canPasteFromPasteboard(const QMimeData *pasteboard) const;
    void pasteFromPasteboard(const QMimeData *pasteboard);

    // The pasteboard forms of words: this document's own (its words' addresses, for this run)
    // and the tab-separated text any program reads.
    QMimeData *mimeDataForRows(const QList<int> &rows) const;
    // This document's words named on the pasteboard, in their order; deleted ones left out.
    QList<GMWord *> wordsFromPasteboard(const QMimeData *pasteboard) const;
    // A drop on the list: above a row (or at the end) words of this list move, or with
    // copy are copied, there and the list from there on is numbered after them; on a row a
    // picture (file or image) becomes that word's.
    Qt::DropAction validateDrop(const QMimeData *pasteboard, int row, bool onRow,
                                Qt::DropAction proposed) const;
    bool acceptDrop(const QMimeData *pasteboard, int row, bool onRow, Qt::DropAction action);
    // A picture on the pasteboard (an image file, PNG or TIFF data) set as the word's at the row.
    bool processPasteboardData(const QMimeData *pasteboard, int row);

    // Commands on the selected words; each is one undo step. Flag and label change nothing
    // without a selection; texts and difficulty then act on every listed word.
    bool allFlagged() const;
    void markSelectedWordsWithMark(int mark);
    // A toggle for the whole selection: all flagged unflags, anything else flags.
    void flag();
    void unflag();
    void markSelectedWords();
    // The common label of the selected words; -1 for none selected or mixed labels.
    qint64 labelForSelectedWords() const;
    void setLabelOnSelectedWords(qint64 label);
    // 0 source and target with their sounds, 1 source and comment, 2 target and comment.
    void swapSourceAndTarget(qint64 tag);
    void resetDifficulty();
    // -1 easier, 0 reset, 1 harder; any other tag does nothing.
    void modifyDifficulty(qint64 tag);
    void removeAccents();
    // Takes the pictures of every selected word away.
    void removeImage();

    // The words' media. Sound keys are 1 source and 2 target; a menu item's tag is 0 for the
    // source and any other tag for the target. Each change is one undo step; files the user
    // chooses are read only as regular files of a bounded size. Exports write the stored bytes
    // as they are and tell the user when a file cannot be written.
    static void setSoundPlayerFactory(GMWordSoundPlayer::Factory factory);
    // The single selected word has the sound, or a voice speaks the key's language.
    bool canPlayAudio(qint64 key) const;
    // The word's sound, or without one its text spoken in the key's language.
    void playOrSpeakAudio(qint64 key, GMWord *word);
    bool isPlayingAudio(qint64 key, const GMWord *word) const;
    void stopPlayingSound();
    void playSound(qint64 tag);
    // There is a single selected word and a recorder is installed.
    bool canRecordAudio() const;
    // Opens the recorder for the selected word's side; an alert without a single selected word.
    void recordSound(qint64 tag);
    bool canRemoveAudio(qint64 key) const;
    // The file's bytes become the word's sound of the key (a new sound file, the old one goes);
    // false, changing nothing, for a file that cannot be read.
    bool setAudioFile(const QString &path, qint64 key, GMWord *word);
    // Every selected word loses its sound of the key.
    void removeAudio(qint64 key);
    // A chooser for a sound file for the single selected word; a save dialog for its sound.
    void importAudio(qint64 tag);
    void exportAudio(qint64 tag);
    bool exportAudioOfWord(GMWord *word, qint64 key, const QString &path, GMError *error = nullptr);
    // The picture of a file for the word: PNG bytes kept as they are, any other picture as PNG;
    // false, changing nothing, for a file that is no picture.
    bool setImageFile(const QString &path, GMWord *word);
    // The bytes a picture file is stored as; none for a file that is no picture or too large.
    static QByteArray storablePictureOfFile(const QString &path);
    // A chooser for a picture for every selected word; a save dialog for one word's picture, a
    // folder for several.
    void importImage();
    void exportImage();
    // PNG: the stored bytes when they are PNG, else the picture made PNG. False without a picture.
    bool exportImageOfWord(GMWord *word, const QString &path, GMError *error = nullptr);
    // One file per word with a picture, each of its own name; the paths written.
    QStringList exportImagesOfWords(const QList<GMWord *> &words, const QString &folder,
                                    GMError *error = nullptr);
    bool canRemoveMovie() const;
    bool setMovieFile(const QString &path, GMWord *word);
    void importMovie();
    void exportMovie();
    bool exportMovieOfWord(GMWord *word, const QString &path, GMError *error = nullptr);
    void removeMovie();

    // Speaks a text of the word: "Source" in the source language, "Target" in the target
    // language, "Comment" in the target language.
    void startSpeakingWord(GMWord *word, const QString &column);
    void startSpeakingSourceWord();
    void startSpeakingTargetWord();
    void stopSpeaking();
    // The language a side of the list speaks in; none for the comment or an unnamed language.
    GMLanguage *languageOfColumn(const QString &column) const;

    // A menu item of the word list's commands, by its command name ("flag:", "setLabel:") and
    // tag; triggering it runs the command on the list.
    QAction *menuItem(const QString &command, qint64 tag, QObject *parent);
    // The right click's menu on a cell; null outside the rows and columns. An unselected row
    // is selected first, added to the selection with Shift.
    QMenu *menuForCell(int row, int column, Qt::KeyboardModifiers modifiers);
    // Titles, images and enabling of the word list's command items; false for a disabled one.
    // An item of another command is left alone and answers true.
    bool validateMenuItem(QAction *item) const;
    static bool handlesCommand(const QString &command);
    // The title an item of the command has before validation ("dummy" for one that validation
    // titles).
    static QString menuItemTitle(const QString &command, qint64 tag);

    // Row heights, measured once per word and column layout.
    double heightOfRow(int row);

    // Filter, scope bar and search.
    QString filterQuery() const { return m_filterQuery; }
    void setFilterQuery(const QString &query);
    void search(const QString &text);
    void showAllWords();
    bool showingAllWords() const { return m_searchString.isEmpty(); }
    void setSearchCategory(qint64 tag);
    // Whether the listed words' texts are all read, so that a typed letter is answered from
    // them at once.
    bool hasReadSearchTexts() const;
    bool doesWordContainString(const GMWord *word, const QString &string) const;
    bool containsWordMatchingSearchString(const QString &string) const;
    // A search handed over with a document: every page, the text in the search field, when a
    // word matches in any of the three texts; the category settings stay as they were.
    void setSpotlightSearch(const QString &text);

    // The double-word search: the listed words whose source or target text a test would take
    // for another's are marked and shown, under a progress sheet that cancels it.
    static void setDoubleWordFinderFactory(GMDoubleWordFinder::Factory factory);
    // False when it cannot start: no document, or no comparison behind the list.
    bool findDoubles();
    void cancelFindDoubles();
    LernixActionController *findDoublesSheet() const { return m_actionController; }
    QList<GMPredicate> predicatesFromScopeBar() const;
    GMPredicate fetchPredicate() const;

    int numberOfGroupsInScopeBar(GMScopeBarControl *bar) override;
    QStringList scopeBarItemIdentifiersForGroup(GMScopeBarControl *bar, int group) override;
    QString scopeBarLabelForGroup(GMScopeBarControl *bar, int group) override;
    int scopeBarSelectionModeForGroup(GMScopeBarControl *bar, int group) override;
    QString scopeBarTitleOfItem(GMScopeBarControl *bar, const QString &identifier, int group) override;
    QImage scopeBarImageForItem(GMScopeBarControl *bar, const QString &identifier, int group) override;
    void scopeBarSelectedStateChanged(GMScopeBarControl *bar, bool selected, const QString &identifier,
                                      int group) override;

    // Columns and their layout.
    static const QStringList &togglableColumnIdentifiers();
    // The model column of an identifier or a header title; -1 for none.
    int columnWithIdentifier(const QString &identifier) const;
    int columnWithName(const QString &name) const;
    QString nameForColumnWithIdentifier(const QString &identifier) const;
    bool isColumnVisible(int column) const;
    // The shown columns' identifiers in the table's order.
    QStringList visibleColumnIdentifiers() const;
    void toggleTableColumn(int column, bool sizeToFit);
    void makeColumnWithIdentifierVisible(const QString &identifier, bool visible);
    QVariantMap columnVisibility() const;
    void setColumnVisibility(const QVariantMap &visibility);
    void sizeToFit();
    QList<QAction *> columnMenuItems() const { return m_columnMenuItems; }
    // Menu items that toggle a column show whether it is shown.
    bool validateColumnMenuItem(QAction *item) const;

    // Makes the options sheet on first use and shows it.
    void viewOptions();
    LernixViewOptions *viewOptionsSheet() const { return m_viewOptions; }

    void tableViewAutoSizeTableColumn(QAbstractItemView *table, int column) override;
    void tableViewDeleteContentsOfTableColumn(QAbstractItemView *table, int column) override;

signals:
    void hasSelectionChanged();
    void wordSelectionTitleChanged();
    // After a change of the column layout filled the table's width anew.
    void tableSizedToFit();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fitColumnsToWidth();
    bool hasView() const { return m_table && m_header && m_scopeBar && m_searchField; }
    void takeDocument();
    void buildView();
    void initializeColumns();
    void restoreColumns();
    void storeColumnStates();
    void storeColumnVisibility();
    void numberWordsOfPages(const QList<GMPage *> &pages);
    // What the list shows before a search: the pages, the scope (of today) and the order;
    // empty when the search index cannot stand for it.
    QString listKey(const QList<GMPage *> &pages) const;
    // Lists the search's words from the index; false when the index cannot answer.
    bool fetchFromSearchIndex(const QList<GMPage *> &pages, const QString &key);
    // The model lists the words of the key unfiltered: their texts are read while it is idle.
    void listedWordsFetched(const QString &key);
    // Starts reading the listed words' texts while the list is idle, unless they are read
    // or being read for this list already.
    void readSearchTexts(const QString &key);
    void fillSearchIndex();
    void selectionDidChange();
    void measureVisibleRows();
    void scheduleVisibleRowMeasuring();
    void contextObjectsDidChange(const QVariantMap &userInfo);
    // Whether a listed word left the shown pages or its number left the list's order.
    bool listedOrderChanged() const;
    void foundDoubles(const QList<GMManagedObjectID> &listed, const QList<GMManagedObjectID> &doubles);
    void wordsWereUndone();
    // The words that a paste or a drop placed become the selection.
    void selectListedWords(const QList<GMWord *> &words);
    // After a change of the word's media: its picture, its row's height and its cells anew.
    void wordMediaDidChange(GMWord *word);
    void showExportFailure(const QString &message, const GMError &error);
    // Parts 1 source, 2 target, 10 comment; any other value every text.
    void resetTextCachesOfPart(qint64 part);
    void writeSetting(const QVariant &value, const QString &key);

    // The view goes with the window it is placed in, which may close first.
    QPointer<QWidget> m_view;
    QPointer<GMWordsTableView> m_table;
    QPointer<LernixTableHeaderView> m_header;
    QPointer<QWidget> m_viewport;
    GMWordsTableModel *m_model = nullptr;
    QPointer<GMScopeBarControl> m_scopeBar;
    QPointer<QLineEdit> m_searchField;
    QPointer<QMenu> m_searchMenu;
    QList<QAction *> m_columnMenuItems;
    QString m_filterQuery;
    QString m_searchString;
    QList<GMManagedObjectID> m_keptSelection;
    QHash<GMManagedObjectID, double> m_rowHeightCache;
    // Listed words deleted since the last fetch: an undone deletion brings them back.
    QSet<GMWord *> m_removedWords;
    QTimer *m_reselectTimer = nullptr;
    QTimer *m_rearrangeTimer = nullptr;
    QTimer *m_resetCachesTimer = nullptr;
    QTimer *m_measureTimer = nullptr;
    QTimer *m_refetchTimer = nullptr;
    QTimer *m_editTimer = nullptr;
    // The cell being edited: its row, its column's identifier and the text typed so far.
    int m_editedRow = -1;
    QString m_editedIdentifier;
    GMAttributedString m_editorText;
    // The listed words' pictures: their size, and a copy small enough to draw often.
    struct WordPicture
    {
        QSize size;
        QImage thumbnail;
    };
    static constexpr int kThumbnailWidth = 800;
    WordPicture pictureOfWord(GMWord *word);
    QCache<GMManagedObjectID, WordPicture> m_pictures{32 * 1024};
    QPointer<GMWordCellDelegate> m_cells;
    std::unique_ptr<GMDataKitDocument> m_kitDocument;
    QPointer<GMManagedObjectContext> m_observedContext;
    QPointer<LernixViewOptions> m_viewOptions;
    QPointer<QMenu> m_markMenu;
    QPointer<QMenu> m_contextMenu;
    QMetaObject::Connection m_rowHeightConnection;
    QMetaObject::Connection m_undoConnection;
    QMetaObject::Connection m_redoConnection;
    bool m_restoringColumns = false;
    bool m_fitWhenShown = false;
    // The texts of the listed words before a search, for searching as the user types; what it
    // was built for, and dropped when a word changes.
    GMWordSearchIndex m_searchIndex;
    QString m_searchIndexKey;
    QTimer *m_indexTimer = nullptr;
    // The key of the unfiltered list the model shows (empty while it shows anything else),
    // and whether a word changed since it was fetched.
    QString m_listedKey;
    bool m_listOutdated = true;
    bool m_fetchingListed = false;
    // The pages the words' sort numbers were counted over, until a word changes.
    QList<GMPage *> m_numberedPages;
    bool m_numbersOutdated = true;
    // The running double-word search: its own flag, its sheet, its worker.
    GMCancellationFlag m_doublesCancel;
    QPointer<LernixActionController> m_actionController;
    std::unique_ptr<GMOperationQueue> m_doublesQueue;
    // Made on the first sound played.
    std::unique_ptr<GMWordSoundPlayer> m_soundPlayer;
};
