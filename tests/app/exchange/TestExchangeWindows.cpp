/*
 * Drives the CSV import window and the CSV export sheet through their widgets and compares what
 * they display and what they produce. The import tests write a small file or take a fixture, pass
 * it to setFileURL, type into the fields and read the preview back as text. importAction then
 * calls the handler that was set, with the rows, a column mapping and the file line of each row. A
 * successful hand-over uses up the rows, so a further import needs setFileURL again. The export
 * tests build each sheet on a GMUserDefaults in a temporary folder, and a second sheet on the same
 * defaults shows what the first one stored.
 */
#include "GMTestMain.h"
#include "data/model/ModelTestSupport.h"
#include "exchange/GMCSVExportWindowController.h"
#include "exchange/GMCSVImportWindowController.h"
#include "foundation/values/GMUserDefaults.h"
#include "interchange/csv/StringEncodings.h"
#include "model/GMPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <algorithm>

namespace {

// GM_FIXTURES_DIR has to expand to a string literal, because the compiler joins it with the
// "/csv/" next to it. The path is only put together here; whether the file exists is not checked.
QString fixture(const QString &name)
{
    return QStringLiteral(GM_FIXTURES_DIR "/csv/") + name;
}

// The preview as the user sees it: rows of cells in the columns' current order.
QString preview(GMCSVImportWindowController &window)
{
    QTableView *table = window.previewTableView();
    QStringList rows;
    for (int r = 0; r < table->model()->rowCount(); ++r) {
        QStringList cells;
        // p is the position on screen and logicalIndex turns it into the model's column. Reading
        // the model's columns directly would miss a dragged header. Empty cells still add their
        // bar, so a two-field row in five columns reads "a|b|||".
        for (int p = 0; p < table->horizontalHeader()->count(); ++p) {
            const int logical = table->horizontalHeader()->logicalIndex(p);
            cells << table->model()->index(r, logical).data().toString();
        }
        rows << cells.join(u'|');
    }
    // A model without rows gives an empty string, which is what the tests compare with when
    // nothing could be read.
    return rows.join(u'\n');
}

// Types like a user, so the field sends the signals of real editing; setText would not emit
// textEdited. The selection makes the new text replace the old. keyClicks with an empty text would
// press no key, so clearing takes a Backspace on the selection.
void edit(QLineEdit *field, const QString &text)
{
    field->selectAll();
    if (text.isEmpty())
        QTest::keyClick(field, Qt::Key_Backspace);
    else
        QTest::keyClicks(field, text);
}

// Holds what the import handler received. The tests capture it by reference and look at it after
// importAction has returned; calls tells a missing hand-over from a repeated one.
struct Handed
{
    int calls = 0;
    QList<QStringList> rows;
    GMCSVColumnMapping mapping;
    // Runs parallel to rows: entry i is the line of the file, counted from 1, where row i began.
    QList<int> lines;
};

} // namespace

// The CSV import window and the CSV export sheet, offscreen: what the preview shows for the
// chosen encoding, separator and column order, what Import hands over, and what the sheet keeps.
class TestExchangeWindows : public QObject
{
    Q_OBJECT

private slots:
    // Reads one file under two encodings without choosing it again: the preview is empty under the
    // first and filled after the switch.
    void encodingChangesThePreview()
    {
        GMCSVImportWindowController window;
        window.setFileURL(fixture(QStringLiteral("cp1251.csv")));
        // UTF-8 is chosen at first, and this file is not UTF-8.
        QCOMPARE(
            window.encodingPopUp()->currentIndex(),
            int(GMCSVImportWindowController::availableStringEncodings().indexOf(GMUTF8StringEncoding) + 1));
        QCOMPARE(preview(window), QString());
        // The menu has one entry ahead of the encodings, hence the + 1. An encoding missing from
        // the list would give -1 + 1 = 0, that leading entry.
        const int cyrillic = int(
            GMCSVImportWindowController::availableStringEncodings().indexOf(GMWindowsCP1251StringEncoding) +
            1);
        window.encodingPopUp()->setCurrentIndex(cyrillic);
        // setCurrentIndex emits currentIndexChanged but not activated, which Qt keeps for a choice
        // made by the user, so the test emits it by hand.
        emit window.encodingPopUp()->activated(cyrillic);
        QCOMPARE(preview(window), QString::fromUtf8(u8"дом|house|||\nулица|street|||"));
        QCOMPARE(window.importConfig()->stringEncoding(), quint64(GMWindowsCP1251StringEncoding));
    }

    // Walks one window through separator, start row, column order and start column, then imports.
    // The steps build on each other: each expected preview depends on the edits made before it.
    void separatorAndMappingChangeThePreviewAndTheImport()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("list.csv"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("head,er,x\nHaus,house,n.\nBaum,tree,m.\n");
        // Closing flushes the buffered bytes to disk; the window opens the file by its path and
        // must find all of it.
        file.close();
        GMCSVImportWindowController window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.setFileURL(path);
        // The comma is not the separator yet, so each line sits whole in the first of the five
        // columns.
        QCOMPARE(preview(window), QStringLiteral("head,er,x||||\nHaus,house,n.||||\nBaum,tree,m.||||"));
        // Of the two characters typed, only the first becomes the delimiter.
        edit(window.separatorField(), QStringLiteral(",;"));
        QCOMPARE(window.parser().delimiter(), u',');
        // Clearing the field leaves the last delimiter in force, so the parser is never left
        // without one here.
        edit(window.separatorField(), QString());
        QCOMPARE(window.parser().delimiter(), u',');
        // Rows count from 1, so 2 skips the heading line and leaves Haus and Baum.
        edit(window.startRowField(), QStringLiteral("2"));
        QCOMPARE(preview(window), QStringLiteral("Haus|house|n.||\nBaum|tree|m.||"));
        // The user drags the comment column to the front: the first field is now the comment.
        window.previewTableView()->horizontalHeader()->moveSection(2, 0);
        // The text reads the same although the header moved: the fields stay in file order from
        // left to right, and it is the headings that change places over them.
        QCOMPARE(preview(window), QStringLiteral("Haus|house|n.||\nBaum|tree|m.||"));
        // Column 2 drops the first field of each row. The preview keeps its five columns, so one
        // more empty cell appears at the end.
        edit(window.startColumnField(), QStringLiteral("2"));
        QCOMPARE(preview(window), QStringLiteral("house|n.|||\ntree|m.|||"));

        Handed handed;
        // The lambda copies its arguments into handed, which lives until the end of the test and
        // so covers each importAction below.
        window.setHandler(
            [&](const QList<QStringList> &rows, const GMCSVColumnMapping &mapping, const QList<int> &lines) {
                ++handed.calls;
                handed.rows = rows;
                handed.mapping = mapping;
                handed.lines = lines;
            });
        // The picture is written only when the variable names a folder; an ordinary run skips it.
        const QString folder = qEnvironmentVariable("GM_SCREENSHOT_DIR");
        if (!folder.isEmpty())
            QVERIFY(window.grab().save(QDir(folder).filePath(QStringLiteral("csv-import.png"))));
        window.importAction();
        // A successful import also closes the window, which is why it is shown again before the
        // last import.
        QVERIFY(!window.isVisible());
        QCOMPARE(handed.calls, 1);
        QCOMPARE(handed.rows.size(), 2);
        // The rows arrive with all three fields, Haus included, although the preview started at
        // column 2. The start column acts through the mapping's indexes, not by cutting the rows.
        QCOMPARE(handed.rows.first(), (QStringList{"Haus", "house", "n."}));
        QCOMPARE(handed.lines, (QList<int>{2, 3}));
        // Positions: comment 0, source 1, target 2, page 3, picture 4; counted from column 2.
        // The rows have three fields: the target's column 3 and those after it are not there.
        QCOMPARE(handed.mapping.comment, 1);
        QCOMPARE(handed.mapping.sourceWord, 2);
        // -1 stands for "no such column". The target would be at index 2 + 1 = 3, but a
        // three-field row ends at index 2.
        QCOMPARE(handed.mapping.targetWord, -1);
        QCOMPARE(handed.mapping.lesson, -1);
        QCOMPARE(handed.mapping.imageFile, -1);

        // A cleared start field stands for 1.
        edit(window.startColumnField(), QString());
        QCOMPARE(window.importConfig()->startColumn(), quint64(1));
        edit(window.startRowField(), QString());
        QCOMPARE(window.importConfig()->startRow(), quint64(1));

        // One past the last row: no preview rows, and Import hands nothing over.
        edit(window.startRowField(), QStringLiteral("4"));
        // The file has three lines, so start row 4 is the first value that leaves nothing.
        QCOMPARE(window.previewTableView()->model()->rowCount(), 0);
        window.importAction();
        // The count stays at 1: with no rows left, the handler is not called at all, rather than
        // called with an empty list.
        QCOMPARE(handed.calls, 1);
        edit(window.startRowField(), QStringLiteral("40"));
        window.importAction();
        QCOMPARE(handed.calls, 1);

        // The rows went to the import; the same file chosen again is read again and imported.
        edit(window.startRowField(), QStringLiteral("2"));
        // Choosing the file again keeps the settings made before: start row 2, start column 1 and
        // the comma still shape the preview.
        window.setFileURL(path);
        window.show();
        QCOMPARE(preview(window), QStringLiteral("Haus|house|n.||\nBaum|tree|m.||"));
        window.importAction();
        QCOMPARE(handed.calls, 2);
        QCOMPARE(handed.rows, (QList<QStringList>{{"Haus", "house", "n."}, {"Baum", "tree", "m."}}));
        QCOMPARE(handed.lines, (QList<int>{2, 3}));
    }

    // A file that cannot be read leaves the preview empty, and Import then does not reach the
    // handler.
    void unreadableFileShowsNothing()
    {
        GMCSVImportWindowController window;
        int calls = 0;
        window.setHandler(
            [&](const QList<QStringList> &, const GMCSVColumnMapping &, const QList<int> &) { ++calls; });
        window.setFileURL(fixture(QStringLiteral("none.csv")));
        QCOMPARE(window.previewTableView()->model()->rowCount(), 0);
        window.importAction();
        QCOMPARE(calls, 0);
    }

    // A word list shaped like the large free dictionaries: two fields a row, elisions that open
    // an apostrophe run, a quote closed lines later, and stray third to fifth fields. Before the
    // import the window names every row that will not come in as the file has it, and the
    // stray fields make no pages.
    // A list with more odd rows than can be listed names the first and counts the rest; its
    // blank lines (two line ends are one) show in the preview but make no rows for the import.
    void aFloodOfOddRowsIsListedInPart()
    {
        // 3000 rows of two fields make two the usual number, so the 1500 rows of three fields
        // after them are the odd ones. The semicolon splits them without an edit of the separator
        // field.
        QByteArray text;
        for (int i = 1; i <= 3000; ++i)
            text += QStringLiteral("Wort%1;word %1\n").arg(i).toUtf8();
        text += QByteArray("a;b;c\n").repeated(1500);
        // Stands for 500 / 2 = 250 blank rows. They come last, so they do not shift the line
        // numbers of the rows before them.
        text += QByteArray(500, '\n');
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("odd.csv"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();

        GMCSVImportWindowController window;
        window.setFileURL(path);
        // The parsed data still holds the blank rows, 4750 in all; only the hand-over leaves them
        // out.
        QCOMPARE(window.csvData().size(), 3000 + 1500 + 250);
        // The extra entry is the closing "and more" line. With 1500 odd rows and 500 of them only
        // counted, 1000 are named one by one.
        QCOMPARE(window.problemList()->count(), int(GMTableReadResult::MaximumProblems) + 1);
        QCOMPARE(window.problemList()->item(0)->text(),
                 QStringLiteral("Line 3001 has 3 fields where most rows have 2."));
        QCOMPARE(window.problemList()->item(int(GMTableReadResult::MaximumProblems))->text(),
                 QStringLiteral("… and 500 more."));
        // The summary label is found by its text among all the window's labels, so its place in
        // the layout does not matter.
        const QList<QLabel *> labels = window.findChildren<QLabel *>();
        QVERIFY(std::any_of(labels.begin(), labels.end(), [](QLabel *label) {
            return label->text() ==
                   QStringLiteral("1500 rows of the file were merged, dropped or have extra fields:");
        }));
        QCOMPARE(window.previewTableView()->model()->rowCount(), 3000 + 1500 + 250);
        QCOMPARE(window.previewTableView()->model()->index(4000, 0).data().toString(), QStringLiteral("a"));

        Handed handed;
        window.setHandler([&](QList<QStringList> rows, const GMCSVColumnMapping &, const QList<int> &lines) {
            ++handed.calls;
            handed.rows = rows;
            handed.lines = lines;
        });
        window.importAction();
        QCOMPARE(handed.calls, 1);
        // 3000 + 1500 rows; the 250 blank ones are gone. The line list below has to shrink with
        // them, or rows and lines would no longer match by index.
        QCOMPARE(handed.rows.size(), 4500);
        QCOMPARE(handed.lines.size(), 4500);
        QCOMPARE(handed.rows.last(), (QStringList{"a", "b", "c"}));
        QCOMPARE(handed.lines.last(), 4500);
    }

    // Plants nine odd lines in a list of 300, checks the exact messages, then runs the real import
    // into a model and counts words and pages. A second import with the page box ticked checks
    // that the page column is then taken.
    void aRealWordListReportsEveryMergedRowAndMakesNoJunkPages()
    {
        QStringList lines;
        for (int i = 1; i <= 300; ++i)
            lines << QStringLiteral("Wort%1;word %1").arg(i);
        lines[100 - 1] = QStringLiteral("'s Wort100;the word's"); // closes on its own line
        lines[120 - 1] = QStringLiteral("'tis;es ist");           // open until line 124
        lines[124 - 1] = QStringLiteral("rock 'n' roll;Rock");
        lines[150 - 1] = QStringLiteral("Auto;car;Pkw;Wagen");
        lines[200 - 1] = QStringLiteral("\"Haus;house"); // open until line 203
        lines[203 - 1] = QStringLiteral("sagen \"hallo\";say hello");
        lines[250 - 1] = QStringLiteral("Bank;bank;bench;Sitz;Geld");
        lines[260 - 1] = QString::fromUtf8(u8"Tür;door;Pforte");
        lines[290 - 1] = QStringLiteral("'Ende;end"); // never closed
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("deu-eng.csv"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The line end after the last line adds no row, which the word count further down relies
        // on.
        file.write(lines.join(u'\n').toUtf8() + '\n');
        file.close();

        GMCSVImportWindowController window;
        // The window is on screen before the file is chosen because isVisible on the list and the
        // label is true only inside a shown window.
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.setFileURL(path);
        QStringList shown;
        for (int i = 0; i < window.problemList()->count(); ++i)
            shown << window.problemList()->item(i)->text();
        QCOMPARE(
            shown,
            (QStringList{
                "The quote opened on line 120 closes on line 124: lines 120 to 124 were read as one row.",
                "Line 120 has 3 fields where most rows have 2.",
                "Line 150 has 4 fields where most rows have 2.",
                "The quote opened on line 200 closes on line 203: lines 200 to 203 were read as one row.",
                "Line 200 has 3 fields where most rows have 2.",
                "Line 250 has 5 fields where most rows have 2.",
                "Line 260 has 3 fields where most rows have 2.",
                "The quote opened on line 290 is never closed: lines 290 to 300 were read as one field.",
            }));
        QVERIFY(window.problemList()->isVisible());
        const QList<QLabel *> labels = window.findChildren<QLabel *>();
        // The label counts rows, not messages. The eight messages concern six rows: 120, 150, 200,
        // 250, 260 and 290.
        QVERIFY(std::any_of(labels.begin(), labels.end(), [](QLabel *label) {
            return label->isVisible() &&
                   label->text() ==
                       QStringLiteral("6 rows of the file were merged, dropped or have extra fields:");
        }));
        // Both boxes start unticked even though some rows have a fourth or fifth field; the -1
        // values in the mapping below come from that.
        QVERIFY(!window.lessonCheckBox()->isChecked());
        QVERIFY(!window.imageCheckBox()->isChecked());
        const QString folder = qEnvironmentVariable("GM_SCREENSHOT_DIR");
        if (!folder.isEmpty())
            QVERIFY(window.grab().save(QDir(folder).filePath(QStringLiteral("csv-import-problems.png"))));

        ModelStack stack;
        GMData *document = nullptr;
        Handed handed;
        // Runs the real import inside the hand-over and keeps the document it returns. rowLines
        // goes along in the options.
        window.setHandler([&](const QList<QStringList> &rows, const GMCSVColumnMapping &mapping,
                              const QList<int> &rowLines) {
            ++handed.calls;
            handed.mapping = mapping;
            GMCSVImportOptions options;
            options.rowLines = rowLines;
            GMError error;
            document = importCSVAsNewDocument(stack.ctx(), QStringLiteral("deu-eng"), rows, dir.path(),
                                              mapping, {}, options, &error)
                           .document;
        });
        window.importAction();
        QCOMPARE(handed.calls, 1);
        QCOMPARE(handed.mapping.sourceWord, 0);
        QCOMPARE(handed.mapping.targetWord, 1);
        QCOMPARE(handed.mapping.comment, 2);
        QCOMPARE(handed.mapping.lesson, -1);
        QCOMPARE(handed.mapping.imageFile, -1);
        QVERIFY(document);
        // 300 lines less the 4, 3 and 10 lines taken into rows 120, 200 and 290.
        QCOMPARE(document->allWords().size(), 283);
        // value_or turns a failed fetch into an empty list, so a failure shows up as 0 pages
        // instead of 1.
        QCOMPARE(GMPage::allObjectsInContext(stack.ctx()).value_or(QList<GMPage *>()).size(), 1);

        // The user may still take the page column. The import took the rows the window had
        // read, so the file is chosen again.
        window.show();
        window.setFileURL(path);
        QVERIFY(!window.lessonCheckBox()->isChecked());
        QTest::mouseClick(window.lessonCheckBox(), Qt::LeftButton);
        QVERIFY(window.lessonCheckBox()->isChecked());
        // Replaces the importing handler, so the second import only notes the mapping and makes no
        // second document.
        window.setHandler([&](const QList<QStringList> &, const GMCSVColumnMapping &mapping,
                              const QList<int> &) { handed.mapping = mapping; });
        window.importAction();
        QCOMPARE(handed.mapping.lesson, 3);
        QCOMPARE(handed.mapping.imageFile, -1);
    }

    // Cancel and Export are tried on one sheet, then a new sheet on the same defaults is read. The
    // inner block ends the first sheet's life before the second is built, so the values can only
    // come through the defaults.
    void exportSheetKeepsItsChoices()
    {
        QTemporaryDir dir;
        GMUserDefaults defaults(dir.filePath(QStringLiteral("defaults.ini")));
        {
            GMCSVExportWindowController sheet(defaults);
            // Nothing is stored yet, so these are the sheet's starting values.
            QCOMPARE(sheet.formatTag(), 0);
            QCOMPARE(sheet.textEncodingTag(), 4);
            QVERIFY(sheet.exportLessonNames());
            QVERIFY(sheet.exportComments());
            QCOMPARE(sheet.shownPane(), QStringLiteral("kLRNXExport"));
            QCOMPARE(sheet.encodingPopUp()->currentText(), QStringLiteral("Unicode (UTF-8)"));
            sheet.switchTypeAction(QStringLiteral("kCSVExport"));
            QCOMPARE(sheet.shownPane(), QStringLiteral("kCSVExport"));
            // The box starts ticked, so one click unticks it.
            sheet.commentsBox()->click();
            QVERIFY(!sheet.exportComments());
            sheet.cancelAction();
            QCOMPARE(sheet.result(), 0);
            // Cancel writes nothing: the key is still absent, which shows as an invalid QVariant.
            QVERIFY(!defaults.objectForKey(QStringLiteral("CSVExport.comments")).isValid());
            QVERIFY(!sheet.exportComments()); // kept until the next Export
            sheet.setFormatTag(1);
            sheet.setTextEncodingTag(GMISOLatin1StringEncoding);
            // Export stores the current state, including the comments choice made before the
            // Cancel.
            sheet.exportAction();
            QCOMPARE(sheet.result(), 1);
        }
        GMCSVExportWindowController again(defaults);
        QCOMPARE(again.formatTag(), 1);
        QCOMPARE(again.textEncodingTag(), qint64(GMISOLatin1StringEncoding));
        // The lesson names were never touched, so they come back ticked, while the comments come
        // back unticked.
        QVERIFY(again.exportLessonNames());
        QVERIFY(!again.exportComments());
        QCOMPARE(again.formatPopUp()->currentIndex(), 1);
    }

    // Gives a stored value, the tag the sheet should report and the menu text. Only an encoding on
    // offer is taken over; an absent value, an unlisted number and a text all fall back to tag 4.
    void storedEncoding_data()
    {
        QTest::addColumn<QVariant>("stored");
        // Qt Test checks each cell's type against its column, so the tags need the explicit
        // qint64; a plain 4 would be an int and stop the run.
        QTest::addColumn<qint64>("tag");
        QTest::addColumn<QString>("shown");
        QTest::newRow("none") << QVariant() << qint64(4) << "Unicode (UTF-8)";
        QTest::newRow("offered") << QVariant(qint64(GMWindowsCP1251StringEncoding))
                                 << qint64(GMWindowsCP1251StringEncoding) << "Cyrillic (Windows)";
        QTest::newRow("not offered") << QVariant(qint64(999)) << qint64(4) << "Unicode (UTF-8)";
        QTest::newRow("a name, not a number")
            << QVariant(QStringLiteral("UTF-8")) << qint64(4) << "Unicode (UTF-8)";
    }

    void storedEncoding()
    {
        QFETCH(QVariant, stored);
        QFETCH(qint64, tag);
        QFETCH(QString, shown);
        QTemporaryDir dir;
        GMUserDefaults defaults(dir.filePath(QStringLiteral("defaults.ini")));
        // The "none" row must find no key at all, so its invalid value is not written.
        if (stored.isValid())
            defaults.setObject(stored, QStringLiteral("CSVExport.textEncoding"));
        GMCSVExportWindowController sheet(defaults);
        QCOMPARE(sheet.encodingPopUp()->currentText(), shown);
        QCOMPARE(sheet.textEncodingTag(), tag);
    }

    // Whichever pane is shown, Export writes a text word list; the other panes must not promise
    // another kind of file.
    void panesSayWhatExportWrites_data()
    {
        // kLRNXExport is the pane a new sheet opens with, so the first row switches to the pane
        // already shown.
        QTest::addColumn<QString>("pane");
        QTest::newRow("shown first") << "kLRNXExport";
        QTest::newRow("XML") << "kXMLExport";
    }

    void panesSayWhatExportWrites()
    {
        QFETCH(QString, pane);
        QTemporaryDir dir;
        GMUserDefaults defaults(dir.filePath(QStringLiteral("defaults.ini")));
        GMCSVExportWindowController sheet(defaults);
        sheet.switchTypeAction(pane);
        QStringList texts;
        // The sheet is not on screen, where isVisible is false for every child. isVisibleTo asks
        // whether the label would show if the sheet did, which leaves out labels in hidden panes.
        for (const QLabel *label : sheet.findChildren<QLabel *>())
            if (label->isVisibleTo(&sheet))
                texts.append(label->text());
        // Comparing the whole list also fails when a further label is visible, not just when this
        // sentence is missing.
        QCOMPARE(texts, QStringList{QStringLiteral("Export writes the pages selected in the sidebar as a "
                                                   "text word list, with the choices under “Text or CSV”.")});
        const QString folder = qEnvironmentVariable("GM_SCREENSHOT_DIR");
        // Limited to one pane, since both data rows would otherwise write the same picture file.
        if (!folder.isEmpty() && pane == QLatin1String("kLRNXExport")) {
            sheet.show();
            QVERIFY(QTest::qWaitForWindowExposed(&sheet));
            QVERIFY(sheet.grab().save(QDir(folder).filePath(QStringLiteral("csv-export.png"))));
        }
    }
};

// The test class is declared in a .cpp, so moc's output for it has to be included after the class.
GM_TEST_MAIN(TestExchangeWindows)
#include "TestExchangeWindows.moc"
