/*
 * Checks the word list's table, the page outline, their header menu, columns and scope bar, and
 * the layouts they save. Data sources and delegates of the two views are structs of callbacks that
 * may be left empty: a test fills in those it needs with lambdas that log their calls, hands the
 * struct to the view, sends keys or commands, and compares the log. Small subclasses stand in for
 * the document, the speech, the settings and the header's delegate, holding plain values or logs.
 * Column layouts and outlines are written out as strings, so that order, width and expansion are
 * compared in one go.
 */
#include "GMTestMain.h"
#include "kit/GMKitDocument.h"
#include "kit/MenuExtensions.h"
#include "kit/cells/FlaggedTextCell.h"
#include "kit/cells/ImageAndTextCell.h"
#include "kit/cells/PresetCell.h"
#include "kit/cells/RankCell.h"
#include "kit/controls/GMScopeBar.h"
#include "kit/drawing/ImageFunctions.h"
#include "kit/media/GMSpeechSynthesizer.h"
#include "kit/tables/LernixDifficultyTableColumn.h"
#include "kit/tables/LernixFlaggedTableColumn.h"
#include "kit/tables/LernixOutlineView.h"
#include "kit/tables/LernixPresetTableColumn.h"
#include "kit/tables/LernixTableHeaderView.h"
#include "kit/tables/LernixTableView.h"
#include "kit/tables/LernixWordTableColumn.h"
#include "kit/tables/TableViewStateFunctions.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDir>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QSignalSpy>
#include <QStandardItemModel>

namespace {

// The order fixes the logical column numbers that the tests use: 0 Source, 1 Target, 2 Comment, 3
// Difficulty. Moving a column on screen does not change them.
const QStringList kColumns{QStringLiteral("Source"), QStringLiteral("Target"), QStringLiteral("Comment"),
                           QStringLiteral("Difficulty")};

// A word model as the word list gives it: columns named by identifier.
std::unique_ptr<QStandardItemModel> wordModel(const QList<QStringList> &rows)
{
    auto model = std::make_unique<QStandardItemModel>(int(rows.size()), int(kColumns.size()));
    // The identifier goes under a role of its own on the horizontal header; saved layouts and
    // speech name columns by it and not by number.
    for (int column = 0; column < kColumns.size(); ++column)
        model->setHeaderData(column, Qt::Horizontal, kColumns.at(column), LernixColumnIdentifierRole);
    for (int row = 0; row < rows.size(); ++row) {
        // A row may be shorter than the columns: {"chien", "dog"} fills Source and Target and
        // leaves the other two cells empty.
        for (int column = 0; column < rows.at(row).size(); ++column)
            model->setData(model->index(row, column), rows.at(row).at(column));
    }
    return model;
}

// Counts the keys that the views pass on to their parent.
class Window : public QWidget
{
    Q_OBJECT

public:
    int passedKeys = 0;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        ++passedKeys;
        // Accepting ends the key's way up the chain of parents, so a key is counted once.
        event->accept();
    }
};

// A document whose two languages can be changed while a view is using it.
class Document : public GMKitDocument
{
public:
    QString source = QStringLiteral("French");
    QString target = QStringLiteral("English");
    QString sourceLanguage() const override { return source; }
    QString targetLanguage() const override { return target; }
};

// Logs what it is told instead of speaking, so that the order of stop and start can be compared.
class RecordingSynthesizer : public GMSpeechSynthesizer
{
public:
    QStringList calls;
    void startSpeaking(const QString &text) override { calls.append(QStringLiteral("start:") + text); }
    void stopSpeaking() override { calls.append(QStringLiteral("stop")); }
    // Never claims to be speaking, so a stop in the log was sent without regard to this answer.
    bool isSpeaking() const override { return false; }
};

// Settings held in memory. A key that was never stored gives an invalid QVariant, which is how a
// restore finds nothing to read.
class Settings : public GMViewStateSettings
{
public:
    QVariantMap values;
    QVariant objectForKey(const QString &key) const override { return values.value(key); }
    void setObject(const QVariant &value, const QString &key) override { values.insert(key, value); }
};

// Logs the logical column that each header command is sent for.
class HeaderDelegate : public LernixTableHeaderViewDelegate
{
public:
    QStringList calls;
    void tableViewAutoSizeTableColumn(QAbstractItemView *, int column) override
    {
        calls.append(QStringLiteral("size %1").arg(column));
    }
    void tableViewDeleteContentsOfTableColumn(QAbstractItemView *, int column) override
    {
        calls.append(QStringLiteral("clear %1").arg(column));
    }
};

// "Identifier:width" for each shown column in display order.
QString layoutDump(const QHeaderView *header)
{
    QStringList parts;
    // tableColumns() gives logical indexes in display order and leaves hidden columns out, so the
    // text shows moves, widths and hiding together.
    for (int logical : tableColumns(header))
        parts.append(
            QStringLiteral("%1:%2").arg(columnIdentifier(header, logical)).arg(header->sectionSize(logical)));
    return parts.join(QLatin1Char(' '));
}

// One line per row, indented by depth, "+" for an expanded row.
QString outlineDump(const QTreeView *outline, const QModelIndex &parent = QModelIndex(), int depth = 0)
{
    QString dump;
    for (int row = 0; row < outline->model()->rowCount(parent); ++row) {
        const QModelIndex child = outline->model()->index(row, 0, parent);
        dump += QString(depth * 2, QLatin1Char(' ')) +
                (outline->isExpanded(child) ? QStringLiteral("+") : QString()) + child.data().toString() +
                QLatin1Char('\n');
        // Goes into collapsed rows too, so the text also shows a row that is expanded inside a
        // closed parent: "A" followed by "  +A2". A row without children ends the descent.
        dump += outlineDump(outline, child, depth + 1);
    }
    return dump;
}

// A holds A1 and A2, A2 holds A2a, B holds B1, and C is empty. That gives a parent within a
// parent, a simple parent and a leaf. Items belong to the item or model they are appended to.
std::unique_ptr<QStandardItemModel> pageModel()
{
    auto model = std::make_unique<QStandardItemModel>();
    auto *a = new QStandardItem(QStringLiteral("A"));
    a->appendRow(new QStandardItem(QStringLiteral("A1")));
    auto *a2 = new QStandardItem(QStringLiteral("A2"));
    a2->appendRow(new QStandardItem(QStringLiteral("A2a")));
    a->appendRow(a2);
    auto *b = new QStandardItem(QStringLiteral("B"));
    b->appendRow(new QStandardItem(QStringLiteral("B1")));
    model->appendRow(a);
    model->appendRow(b);
    model->appendRow(new QStandardItem(QStringLiteral("C")));
    return model;
}

} // namespace

class TestWordListViews : public QObject
{
    Q_OBJECT

    void selectRows(QAbstractItemView *view, const QList<int> &rows)
    {
        // Clears first, so the given rows become the whole selection, and an empty list selects
        // nothing. The current index is left alone, which the key tests depend on.
        view->selectionModel()->clearSelection();
        for (int row : rows)
            view->selectionModel()->select(view->model()->index(row, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

private slots:
    void deleteKeysAskTheDataSource_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<int>("deletions");
        QTest::newRow("delete, nothing selected") << int(Qt::Key_Backspace) << QList<int>{} << 0;
        QTest::newRow("forward delete, nothing selected") << int(Qt::Key_Delete) << QList<int>{} << 0;
        QTest::newRow("delete") << int(Qt::Key_Backspace) << QList<int>{1} << 1;
        // Two rows still make one call: the data source is asked once for a key press, not once
        // for a row.
        QTest::newRow("forward delete, two rows") << int(Qt::Key_Delete) << QList<int>{0, 2} << 1;
    }

    void deleteKeysAskTheDataSource()
    {
        QFETCH(int, key);
        QFETCH(QList<int>, selected);
        QFETCH(int, deletions);
        Window window;
        auto *table = new LernixDeletableTableView(&window);
        const auto model = wordModel({{"chien", "dog"}, {"chat", "cat"}, {"oiseau", "bird"}});
        table->setModel(model.get());
        int calls = 0;
        LernixTableViewDataSource dataSource;
        // A failed QCOMPARE returns from this lambda only, so the count would then be missed as
        // well and the test still fails below.
        dataSource.deleteSelectedRowsInTableView = [&](LernixDeletableTableView *sender) {
            QCOMPARE(sender, table);
            ++calls;
        };
        table->setDataSource(dataSource);
        selectRows(table, selected);
        QTest::keyClick(table, Qt::Key(key));
        QCOMPARE(calls, deletions);
        // Consumed either way: the key never reaches the table's parent.
        QCOMPARE(window.passedKeys, 0);

        // Without the data source's method nothing happens.
        table->setDataSource({});
        // The selection is still in place here, so it is the missing callback, not a lack of rows,
        // that makes the key do nothing.
        QTest::keyClick(table, Qt::Key(key));
        QCOMPARE(window.passedKeys, 0);
    }

    void spaceShowsThePictureOfOneSelectedWord()
    {
        Window window;
        auto *table = new LernixTableView(&window);
        const auto model = wordModel({{"chien", "dog"}, {"chat", "cat"}, {"oiseau", "bird"}});
        table->setModel(model.get());
        // Space would otherwise start editing the current cell, which hides the selection it makes.
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        int shown = 0;
        LernixTableViewDelegate delegate;
        delegate.showWordImageFullscreen = [&](QObject *sender) {
            QCOMPARE(sender, table);
            ++shown;
        };
        table->setDelegate(delegate);

        table->setCurrentIndex(model->index(2, 0));
        selectRows(table, {2});
        // With one row selected and the callback set, Space calls the delegate instead of reaching
        // Qt's own handling.
        QTest::keyClick(table, Qt::Key_Space);
        QCOMPARE(shown, 1);

        // Two rows: the normal handling, which adds the current row to the selection.
        selectRows(table, {0, 2});
        // NoUpdate moves the current index without touching the selection. Rows 0 and 2 are
        // selected and row 1 is current, so Space adds 1 and gives 0, 1, 2.
        table->selectionModel()->setCurrentIndex(model->index(1, 0), QItemSelectionModel::NoUpdate);
        QTest::keyClick(table, Qt::Key_Space);
        QCOMPARE(shown, 1);
        QCOMPARE(table->selectedRowIndexes(), (QList<int>{0, 1, 2}));

        // A delegate without the method: the normal handling too.
        table->setDelegate({});
        selectRows(table, {0});
        table->selectionModel()->setCurrentIndex(model->index(2, 0), QItemSelectionModel::NoUpdate);
        // False tells the key handling that no picture was shown, so Space goes on to Qt: row 0 is
        // selected, row 2 is current, and both end up selected.
        QVERIFY(!table->showImageFullScreen());
        QTest::keyClick(table, Qt::Key_Space);
        QCOMPARE(table->selectedRowIndexes(), (QList<int>{0, 2}));
    }

    void editCommandsGoToTheDataSource()
    {
        LernixTableView table;
        const auto model = wordModel({{"chien", "dog"}, {"chat", "cat"}, {"oiseau", "bird"}});
        table.setModel(model.get());
        QStringList calls;
        LernixTableViewDataSource dataSource;
        // Writes the rows into the log as they arrive, so their order is compared too.
        dataSource.tableViewWriteRowsWithIndexes = [&](LernixTableView *, const QList<int> &rows,
                                                       QClipboard *board) {
            if (!board)
                return false;
            QStringList numbers;
            for (int row : rows)
                numbers.append(QString::number(row));
            calls.append(QStringLiteral("write ") + numbers.join(QLatin1Char(',')));
            return true;
        };
        dataSource.tableViewPasteFromPasteboard = [&](LernixTableView *, QClipboard *) {
            calls.append("paste");
        };
        table.setDataSource(dataSource);

        // Copying nothing must not reach the data source, or an empty write could replace what the
        // clipboard holds.
        table.copy();
        QVERIFY(calls.isEmpty()); // nothing selected
        QVERIFY(!table.validateAction("copy"));
        QVERIFY(!table.validateAction("deleteSelection"));
        // Selected as 2, then 0, to show that the rows are handed over in ascending order whatever
        // the order of selection.
        selectRows(&table, {2, 0});
        QVERIFY(table.validateAction("copy"));
        QTest::keyClick(&table, Qt::Key_C, Qt::ControlModifier);
        table.paste();
        table.cut();
        // Ctrl+C gives the write and paste() the second entry. The data source sets no deleting
        // callback, and cut() then does not even copy: a second write would show here.
        QCOMPARE(calls, (QStringList{"write 0,2", "paste"}));
        QVERIFY(!table.validateAction("cut"));
        // Without a say from the data source, Paste stays enabled.
        QVERIFY(table.validateAction("paste"));
        QVERIFY(table.validateAction("someOtherAction"));
        dataSource.tableViewCanPasteFromPasteboard = [](LernixTableView *, QClipboard *) { return false; };
        table.setDataSource(dataSource);
        QMenu menu;
        // The item carries the action name "paste", by which the table validates it. The
        // callback's false now disables it, where an unset callback left it enabled.
        QAction *pasteItem = addItemWithTitle(&menu, QStringLiteral("Paste"), &table, "paste");
        QVERIFY(!table.validateMenuItem(pasteItem));

        table.selectNone();
        QVERIFY(table.selectedRowIndexes().isEmpty());
    }

    void contextMenuComesFromTheDelegate()
    {
        LernixTableView table;
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(5, 5));
        // Without a delegate there is no menu, and callers have to expect a null pointer.
        QCOMPARE(table.menuForEvent(&event), nullptr);
        QMenu menu;
        LernixTableViewDelegate delegate;
        delegate.tableViewMenuForEvent = [&](LernixTableView *, QContextMenuEvent *) { return &menu; };
        table.setDelegate(delegate);
        QCOMPARE(table.menuForEvent(&event), &menu);
    }

    void speaksTheEnglishColumns()
    {
        auto synthesizer = std::make_unique<RecordingSynthesizer>();
        // Kept before the move: from the next line on the common synthesizer owns the object, and
        // the pointer holds until that one is replaced.
        RecordingSynthesizer *speech = synthesizer.get();
        GMSpeechSynthesizer::setCommonSpeechSynthesizer(std::move(synthesizer));

        LernixTableView table;
        // The empty Target of chat shows what happens to a row with nothing to say.
        const auto model = wordModel({{"chien", "dog"}, {"chat", ""}, {"oiseau", "bird"}});
        table.setModel(model.get());
        Document document;
        LernixTableViewDataSource dataSource;
        // Asked for the document again when needed, so changing the languages below takes effect
        // without setting the data source anew.
        dataSource.document = [&] { return &document; };
        table.setDataSource(dataSource);

        QCOMPARE(table.speakableIdentifiers(), QStringList{"Target"});
        // An English column is not enough; there must be selected rows as well.
        QVERIFY(!table.canStartSpeaking());
        selectRows(&table, {2, 1, 0});
        QVERIFY(table.canStartSpeaking());
        QVERIFY(table.validateAction("startSpeaking"));
        table.startSpeaking();
        // Speech is stopped before it starts anew. The rows are read from the top although they
        // were selected from the bottom, the empty Target of chat is skipped without a stray
        // comma, and a comma and space follow the last word too.
        QCOMPARE(speech->calls, (QStringList{"stop", "start:dog, bird, "}));

        // Both sides English: the columns in display order.
        document.source = QStringLiteral("English");
        table.horizontalHeader()->moveSection(1, 0);
        // Target now stands left of Source on screen, so it is read first within each row: dog,
        // chien. Row 1 has no Target and gives just chat, and row 2 gives bird, oiseau.
        QCOMPARE(table.textToSpeak(), QStringLiteral("dog, chien, chat, bird, oiseau, "));
        // The data source's value wins over the model's.
        dataSource.tableViewObjectValueForTableColumn = [](LernixTableView *, const QString &identifier,
                                                           int row) {
            // Builds a value from the identifier and the row, which the model does not hold, so
            // the text shows where it came from: Target and row 1 give Target1.
            return QVariant(QStringLiteral("%1%2").arg(identifier).arg(row));
        };
        table.setDataSource(dataSource);
        selectRows(&table, {1});
        QCOMPARE(table.textToSpeak(), QStringLiteral("Target1, Source1, "));

        // Only the exact name counts.
        document.source = QStringLiteral("english");
        document.target = QStringLiteral("English (US)");
        QVERIFY(table.speakableIdentifiers().isEmpty());
        // Row 1 is still selected, so it is the lack of an English column that rules out speaking.
        QVERIFY(!table.canStartSpeaking());
        table.stopSpeaking();
        QCOMPARE(speech->calls.last(), QStringLiteral("stop"));
        // The synthesizer is shared by the whole process. Taking it back keeps this log from
        // serving later tests; the local pointer must not be used afterwards.
        GMSpeechSynthesizer::setCommonSpeechSynthesizer(nullptr);
    }

    void dragImageCarriesTheBadge()
    {
        LernixTableView table;
        const auto model = wordModel({{"chien", "dog"}, {"chat", "cat"}, {"oiseau", "bird"}});
        table.setModel(model.get());
        table.resize(400, 200);
        table.show();
        // The image is taken from rows as they are laid out on screen, so the table has to be
        // showing first.
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        QPoint plainSpot;
        // Without a badge, as the measure for the size and mouse position below.
        const QPixmap plain = table.dragImageForRowsWithIndexes({0, 1}, &plainSpot);
        QVERIFY(!plain.isNull());

        QImage badge(20, 16, QImage::Format_ARGB32);
        badge.fill(Qt::red);
        QList<int> asked;
        LernixTableViewDataSource dataSource;
        dataSource.tableViewDragImageBadgeForRowIndexes = [&](LernixTableView *, const QList<int> &rows) {
            asked = rows;
            return badge;
        };
        table.setDataSource(dataSource);
        QPoint spot;
        const QImage badged = table.dragImageForRowsWithIndexes({0, 1}, &spot).toImage();
        QCOMPARE(asked, (QList<int>{0, 1}));
        // The picture grows by the badge's size on each side: 2 x 20 in width and 2 x 16 in
        // height. The mouse position moves by 20 and 16 along with the rows, so they stay where
        // they were under the mouse.
        QCOMPARE(badged.size(), plain.size() + QSize(40, 32));
        QCOMPARE(spot, plainSpot + QPoint(20, 16));
        // The badge's lower-left corner at the mouse.
        QCOMPARE(QColor(badged.pixel(spot.x() + 1, spot.y() - 2)), QColor(Qt::red));
        // Near the upper right: from the mouse the badge reaches 20 to the right and 16 upwards,
        // so this pixel and the one before test opposite corners.
        QCOMPARE(QColor(badged.pixel(spot.x() + 19, spot.y() - 16)), QColor(Qt::red));
        // The margin that was added around the rows has to stay transparent.
        QVERIFY(qAlpha(badged.pixel(0, 0)) == 0);
    }

    void outlineKeys()
    {
        Window window;
        auto *outline = new LernixOutlineView(&window);
        const auto model = pageModel();
        outline->setModel(model.get());
        QStringList calls;
        LernixOutlineViewDataSource dataSource;
        // Logs deletions and writes in one list, so that the order between them can be compared.
        dataSource.deleteSelectedRowsInOutlineView = [&](LernixOutlineView *) { calls.append("delete"); };
        dataSource.outlineViewWriteItems = [&](LernixOutlineView *, const QModelIndexList &items,
                                               QClipboard *) {
            QStringList names;
            for (const QModelIndex &item : items)
                names.append(item.data().toString());
            calls.append(QStringLiteral("write ") + names.join(QLatin1Char(',')));
            return true;
        };
        outline->setDataSource(dataSource);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        const QModelIndex a = model->index(0, 0);
        outline->setCurrentIndex(a);
        // A stays the current item while nothing is selected, so the keys below meet an empty
        // selection.
        outline->selectionModel()->clearSelection();
        QSignalSpy contentAsked(outline, &LernixOutlineView::contentFirstResponderRequested);
        // The Right arrow asks for the focus to move to the content here; Qt's own handling would
        // have expanded A, which is checked not to happen.
        QTest::keyClick(outline, Qt::Key_Right);
        QCOMPARE(contentAsked.size(), 1);
        QVERIFY(!outline->isExpanded(a));
        QCOMPARE(window.passedKeys, 0);

        QTest::keyClick(outline, Qt::Key_Delete);
        QTest::keyClick(outline, Qt::Key_Backspace);
        // Both keys are swallowed with nothing selected: no deletion is asked for, and the window
        // does not see them.
        QCOMPARE(calls.size(), 0);
        QCOMPARE(window.passedKeys, 0);

        outline->expand(a);
        // C is selected before A2, the reverse of their order on screen, so the log can show that
        // the items get sorted. A was expanded first to bring A2 into view.
        outline->selectionModel()->select(model->index(2, 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
        outline->selectionModel()->select(model->index(1, 0, a),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QTest::keyClick(outline, Qt::Key_Backspace);
        // Cut is copy, then delete; the items come in the order the outline shows them.
        outline->cut();
        // The first delete comes from Backspace, the write and the second delete from cut().
        QCOMPARE(calls, (QStringList{"delete", "write A2,C", "delete"}));
        QVERIFY(outline->validateAction("cut"));
        QVERIFY(outline->validateAction("paste"));
        outline->selectionModel()->clearSelection();
        QVERIFY(!outline->validateAction("copy"));
        QVERIFY(!outline->validateAction("deleteSelection"));
    }

    void headerMenu()
    {
        LernixTableView table;
        const auto model = wordModel({{"chien", "dog"}});
        table.setModel(model.get());
        auto *header = new LernixTableHeaderView(&table);
        // The table takes ownership of the header; the delegate stays a local that the header
        // merely points to.
        table.setHorizontalHeader(header);
        HeaderDelegate delegate;
        header->setDelegate(&delegate);
        table.resize(500, 200);
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));

        QStringList items;
        // Each entry joins the item's title and the action name it carries, so a title wired to
        // the wrong command would show.
        for (QAction *item : header->menu()->actions())
            items.append(item->isSeparator() ? QStringLiteral("--")
                                             : item->text() + " " + actionOfItem(item));
        QCOMPARE(items,
                 (QStringList{"Auto Size Column autoSizeColumn", "Auto Size All Columns autoSizeAllColumns",
                              "--", "Delete Column Contents deleteColumnContents"}));

        // A click past the last column hits none: the column commands do nothing.
        const int beyond = header->sectionViewportPosition(3) + header->sectionSize(3) + 20;
        // Makes sure of the premise: the point must lie within the header yet past the last
        // column, or the click would test something else.
        QVERIFY(beyond < header->width());
        QContextMenuEvent outside(QContextMenuEvent::Mouse, QPoint(beyond, 5), QPoint(beyond, 5));
        QCOMPARE(header->menuForEvent(&outside), header->menu());
        // The menu is still offered there, but no column is noted, and -1 is what keeps the column
        // commands from acting.
        QCOMPARE(header->currentColumnIndex(), -1);
        header->menu()->actions().at(0)->trigger();
        header->menu()->actions().at(3)->trigger();
        QVERIFY(delegate.calls.isEmpty());

        // Display order is now 2, 0, 1, 3, so logical and visual numbers differ and a mix-up of
        // the two would be noticed.
        header->moveSection(2, 0);
        // sectionViewportPosition() takes the logical index, so this point lies on Target wherever
        // it has moved; three pixels in keeps clear of the column's left edge.
        const QPoint onTargetPoint(header->sectionViewportPosition(1) + 3, 5);
        QContextMenuEvent onTarget(QContextMenuEvent::Mouse, onTargetPoint, onTargetPoint);
        header->menuForEvent(&onTarget);
        QCOMPARE(header->currentColumnIndex(), 1);
        header->menu()->actions().at(0)->trigger();
        header->menu()->actions().at(3)->trigger();
        // Item 1 sizes the columns one by one and does not depend on the clicked one; item 2 is
        // the separator, which is why deleting is number 3.
        header->menu()->actions().at(1)->trigger();
        // The first two calls go to the clicked column 1, by its logical number. The last four
        // come from sizing all columns, in display order.
        QCOMPARE(delegate.calls, (QStringList{"size 1", "clear 1", "size 2", "size 0", "size 1", "size 3"}));
        // The delegate was declared after the table and is destroyed before it, so the header must
        // not keep the pointer to the end.
        header->setDelegate(nullptr);
        // Without a delegate the empty defaults answer.
        header->autoSizeAllColumns();
    }

    void columnStatesOfAnEmptyTable()
    {
        LernixTableView table;
        QStandardItemModel model;
        table.setModel(&model);
        const QVariantMap states = tableColumnStates(table.horizontalHeader());
        // With no columns the form stays the same, a version and a list that is empty, so a reader
        // needs no special case.
        QCOMPARE(states, (QVariantMap{{"Version", 1}, {"States", QVariantList{}}}));
    }

    void sortIndicatorsPointBothWays()
    {
        const QImage up = ascendingSortIndicator();
        const QImage down = descendingSortIndicator();
        QVERIFY(!up.isNull() && !down.isNull());
        // Counts the pixels that are not fully transparent, since an image can have a size and
        // still be blank.
        int drawn = 0;
        for (int y = 0; y < up.height(); ++y) {
            for (int x = 0; x < up.width(); ++x)
                drawn += qAlpha(up.pixel(x, y)) > 0 ? 1 : 0;
        }
        QVERIFY(drawn > 0);
        QVERIFY(up != down);
    }

    void columnStatesRoundTrip()
    {
        LernixTableView table;
        const auto model = wordModel({{"chien", "dog"}});
        table.setModel(model.get());
        QHeaderView *header = table.horizontalHeader();
        // Four different widths, so that a width given to the wrong column shows in the
        // comparison.
        header->resizeSection(0, 120);
        header->resizeSection(1, 90);
        header->resizeSection(2, 200);
        header->resizeSection(3, 60);
        header->moveSection(3, 0);
        header->setSectionHidden(2, true);
        // Moving column 3 to the front gives 3, 0, 1, 2, and hiding 2 leaves Difficulty, Source
        // and Target.
        QCOMPARE(layoutDump(header), QStringLiteral("Difficulty:60 Source:120 Target:90"));

        Settings settings;
        saveWordTableColumnStates(header, settings);
        const QVariantMap stored = settings.values.value("WordTableColumnStatesV2").toMap();
        QCOMPARE(stored.value("Version").toInt(), 1);
        const QVariantList entries = stored.value("States").toList();
        // Three entries for four columns: a hidden column is stored by being left out, and
        // restoring hides what is not named.
        QCOMPARE(entries.size(), 3);
        QCOMPARE(entries.at(0).toMap().value("Identifier").toString(), QStringLiteral("Difficulty"));
        // The type is part of the stored form: a width is a float, not an int or a double.
        QCOMPARE(entries.at(0).toMap().value("Width").metaType().id(), int(QMetaType::Float));
        QCOMPARE(entries.at(0).toMap().value("Width").toFloat(), 60.0f);

        // A fresh table of the same document gets the stored layout, hidden column and all.
        LernixTableView reopened;
        reopened.setModel(model.get());
        QVERIFY(restoreWordTableColumnStates(reopened.horizontalHeader(), settings));
        QCOMPARE(layoutDump(reopened.horizontalHeader()),
                 QStringLiteral("Difficulty:60 Source:120 Target:90"));
        // Compares the whole stored map, which would reveal a change that the text leaves out.
        QCOMPARE(tableColumnStates(reopened.horizontalHeader()), stored);
    }

    void olderColumnStatesAreReadWhenNoNewerOnes()
    {
        Settings settings;
        LernixTableView table;
        const auto model = wordModel({{"chien", "dog"}});
        table.setModel(model.get());
        // With neither key stored, restoring reports false.
        QVERIFY(!restoreWordTableColumnStates(table.horizontalHeader(), settings));

        // The older form: a bare array; the columns it does not name stay.
        settings.values.insert("WordTableColumnStates",
                               QVariantList{QVariantMap{{"Identifier", "Target"}, {"Width", 150.0}},
                                            QVariantMap{{"Identifier", "Source"}, {"Width", 110.0f}}});
        // The widths come as a double and a float, and both are accepted.
        QVERIFY(restoreWordTableColumnStates(table.horizontalHeader(), settings));
        // These two were not named and keep whatever width the platform gave them, so it is read
        // back instead of being written as a number here.
        const int commentWidth = table.horizontalHeader()->sectionSize(2);
        const int difficultyWidth = table.horizontalHeader()->sectionSize(3);
        QCOMPARE(layoutDump(table.horizontalHeader()),
                 QStringLiteral("Target:150 Source:110 Comment:%1 Difficulty:%2")
                     .arg(commentWidth)
                     .arg(difficultyWidth));

        // The newer key wins, and its dictionary form hides the columns it does not name.
        settings.values.insert(
            "WordTableColumnStatesV2",
            QVariantMap{{"Version", 1},
                        {"States", QVariantList{QVariantMap{{"Identifier", "Comment"}, {"Width", 80}},
                                                QVariantMap{{"Identifier", "Source"}, {"Width", 70}}}}});
        QVERIFY(restoreWordTableColumnStates(table.horizontalHeader(), settings));
        // Both keys are stored at this point, and nothing of the older one shows: Target and
        // Difficulty are hidden.
        QCOMPARE(layoutDump(table.horizontalHeader()), QStringLiteral("Comment:80 Source:70"));
        // The next save writes the newer form.
        saveWordTableColumnStates(table.horizontalHeader(), settings);
        QCOMPARE(settings.values.value("WordTableColumnStatesV2").toMap().value("Version").toInt(), 1);
    }

    void columnStateOfAVanishedColumnKeepsItsPosition()
    {
        LernixTableView table;
        const auto model = wordModel({{"chien", "dog"}});
        table.setModel(model.get());
        // An entry's index in the list is the position its column moves to. This is the bare array
        // form, so the columns it does not name stay visible.
        setTableColumnStates(table.horizontalHeader(),
                             QVariantList{QVariantMap{{"Identifier", "Gone"}, {"Width", 50}},
                                          QVariantMap{{"Identifier", "Comment"}, {"Width", 66}},
                                          QVariantMap{{"Identifier", "Picture"}, {"Width", 50}},
                                          QVariantMap{{"Identifier", "Source"}, {"Width", 77}}});
        // Comment goes to position 1, then Source to position 3; "Gone" and "Picture" only use up positions.
        const QString dump = layoutDump(table.horizontalHeader());
        // Traced from Source, Target, Comment, Difficulty: Comment to position 1 gives Source,
        // Comment, Target, Difficulty, and Source to position 3 then gives Comment, Target,
        // Difficulty, Source.
        QVERIFY2(dump.startsWith(QStringLiteral("Comment:66 Target:")), qPrintable(dump));
        QVERIFY2(dump.contains(QStringLiteral(" Difficulty:")), qPrintable(dump));
        QVERIFY2(dump.endsWith(QStringLiteral("Source:77")), qPrintable(dump));

        // A position past the last column leaves the column in place; its width still applies.
        setTableColumnStates(table.horizontalHeader(),
                             QVariantList{QVariantMap{{"Identifier", "a"}}, QVariantMap{{"Identifier", "b"}},
                                          QVariantMap{{"Identifier", "c"}}, QVariantMap{{"Identifier", "d"}},
                                          QVariantMap{{"Identifier", "Target"}, {"Width", 44}}});
        // Four unknown names use up positions 0 to 3, so Target's entry stands at 4 while the last
        // position is 3. It stays second and still becomes 44 wide.
        const QString after = layoutDump(table.horizontalHeader());
        QVERIFY2(after.startsWith(QStringLiteral("Comment:66 Target:44 ")), qPrintable(after));
    }

    void expandedState()
    {
        LernixOutlineView outline;
        const auto model = pageModel();
        outline.setModel(model.get());
        const QModelIndex a = model->index(0, 0);
        const QModelIndex a2 = model->index(1, 0, a);
        outline.expand(a2); // expanded inside its collapsed parent
        outline.expand(model->index(1, 0));
        // The leading colons are needed: inside this method the plain name would find the method
        // itself.
        const QVariantList state = ::expandedState(&outline);
        // Each row gives two values, whether it is expanded and the list for its children, even
        // when that list is empty. Here A is false with A1 false and A2 true inside it, B is true,
        // and C is false.
        QCOMPARE(state,
                 (QVariantList{false,
                               QVariantList{false, QVariantList{}, true, QVariantList{false, QVariantList{}}},
                               true, QVariantList{false, QVariantList{}}, false, QVariantList{}}));
        // Reading leaves the outline as it was.
        QCOMPARE(outlineDump(&outline), QStringLiteral("A\n  A1\n  +A2\n    A2a\n+B\n  B1\nC\n"));

        Settings settings;
        savePageExpandedState(&outline, settings);
        LernixOutlineView reopened;
        reopened.setModel(model.get());
        QVERIFY(restorePageExpandedState(&reopened, settings));
        // A2 is restored as expanded although its parent is closed, so opening A afterwards shows
        // it open.
        QCOMPARE(outlineDump(&reopened), QStringLiteral("A\n  A1\n  +A2\n    A2a\n+B\n  B1\nC\n"));
        reopened.expand(a);
        QVERIFY(reopened.isExpanded(a2));

        // A shorter array (pages were added since): the rest ends collapsed, subtrees too.
        LernixOutlineView grown;
        grown.setModel(model.get());
        grown.expandAll();
        // One pair for three pages: A is expanded, and its empty child list says nothing about A1
        // and A2.
        setExpandedState(&grown, QVariantList{true, QVariantList{}});
        QCOMPARE(outlineDump(&grown), QStringLiteral("+A\n  A1\n  A2\n    A2a\nB\n  B1\nC\n"));
    }

    void columnsHandOutTheirCells()
    {
        LernixTableView table;
        const auto model = wordModel({{"chien", "dog"}});
        table.setModel(model.get());
        auto word = std::make_unique<LernixWordTableColumn>(QStringLiteral("Source"));
        // Kept for the comparisons below, as the table takes ownership of the column.
        LernixWordTableColumn *wordColumn = word.get();
        table.setTableColumn(0, std::move(word));
        QVERIFY(qobject_cast<FlaggedTextCell *>(table.itemDelegateForColumn(0)));
        // The row does not matter: the model has one row, yet row 5 gets the same cell that the
        // table uses for the whole column.
        QCOMPARE(wordColumn->dataCellForRow(5), table.itemDelegateForColumn(0));
        QCOMPARE(table.tableColumn(0), wordColumn);

        table.setTableColumn(2, std::make_unique<LernixFlaggedTableColumn>(QStringLiteral("Mark")));
        QVERIFY(table.itemDelegateForColumn(2));
        QCOMPARE(table.tableColumn(2)->dataCellForRow(0), table.tableColumn(2)->dataCellForRow(1));

        Document document;
        LernixTableViewDelegate delegate;
        delegate.document = [&] { return &document; };
        table.setDelegate(delegate);
        table.setTableColumn(1, std::make_unique<LernixPresetTableColumn>(QStringLiteral("Preset")));
        QVERIFY(qobject_cast<PresetCell *>(table.itemDelegateForColumn(1)));

        auto difficulty = std::make_unique<LernixDifficultyTableColumn>(QStringLiteral("Difficulty"));
        // This column has no cell of its own; one has to be set before the column goes into the
        // table, or there would be none to hand out.
        QCOMPARE(difficulty->dataCellForRow(0), nullptr);
        difficulty->setDataCell(std::make_unique<RankCell>());
        table.setTableColumn(3, std::move(difficulty));
        QVERIFY(qobject_cast<RankCell *>(table.itemDelegateForColumn(3)));
    }

    void scopeBarDrawsSeparators()
    {
        GMScopeBar bar;
        bar.resize(60, 24);
        // An entry without a value draws no line, so only 10 and 30 are marked.
        bar.setSeparatorPositions({10, QVariant(), 30});
        // The format needs an alpha channel, or the strip checked last could not read as clear.
        QImage image(bar.size(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        bar.render(&image);
        const QColor grid = bar.palette().color(QPalette::Mid);
        QCOMPARE(image.pixel(10, 12), grid.rgb());
        QCOMPARE(image.pixel(30, 4), grid.rgb());
        QCOMPARE(image.pixel(30, 3), QColor(Qt::white).rgb()); // 16 high, centred
        QCOMPARE(image.pixel(20, 12), QColor(Qt::white).rgb());
        // The image was filled with opaque white, so a clear pixel here means the bar erased it
        // and did not merely leave it undrawn.
        QCOMPARE(qAlpha(image.pixel(20, 23)), 0); // the clear strip along the bottom
    }
};

// Both Window and the test class are declared in this .cpp with Q_OBJECT, so the moc output is
// included after them.
GM_TEST_MAIN(TestWordListViews)
#include "TestWordListViews.moc"
