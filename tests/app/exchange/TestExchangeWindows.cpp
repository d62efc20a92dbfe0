#include "GMTestMain.h"
#include "exchange/GMCSVExportWindowController.h"
#include "exchange/GMCSVImportWindowController.h"
#include "foundation/GMUserDefaults.h"
#include "interchange/csv/StringEncodings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>

namespace {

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
        for (int p = 0; p < table->horizontalHeader()->count(); ++p) {
            const int logical = table->horizontalHeader()->logicalIndex(p);
            cells << table->model()->index(r, logical).data().toString();
        }
        rows << cells.join(u'|');
    }
    return rows.join(u'\n');
}

void edit(QLineEdit *field, const QString &text)
{
    field->selectAll();
    if (text.isEmpty())
        QTest::keyClick(field, Qt::Key_Backspace);
    else
        QTest::keyClicks(field, text);
}

struct Handed
{
    int calls = 0;
    QList<QStringList> rows;
    GMCSVColumnMapping mapping;
    QList<int> lines;
};

} // namespace

// The CSV import window and the CSV export sheet, offscreen: what the preview shows for the
// chosen encoding, separator and column order, what Import hands over, and what the sheet keeps.
class TestExchangeWindows : public QObject
{
    Q_OBJECT

private slots:
    void encodingChangesThePreview()
    {
        GMCSVImportWindowController window;
        window.setFileURL(fixture(QStringLiteral("cp1251.csv")));
        // UTF-8 is chosen at first, and this file is not UTF-8.
        QCOMPARE(
            window.encodingPopUp()->currentIndex(),
            int(GMCSVImportWindowController::availableStringEncodings().indexOf(GMUTF8StringEncoding) + 1));
        QCOMPARE(preview(window), QString());
        const int cyrillic = int(
            GMCSVImportWindowController::availableStringEncodings().indexOf(GMWindowsCP1251StringEncoding) +
            1);
        window.encodingPopUp()->setCurrentIndex(cyrillic);
        emit window.encodingPopUp()->activated(cyrillic);
        QCOMPARE(preview(window), QString::fromUtf8(u8"дом|house|||\nулица|street|||"));
        QCOMPARE(window.importConfig()->stringEncoding(), quint64(GMWindowsCP1251StringEncoding));
    }

    void separatorAndMappingChangeThePreviewAndTheImport()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("list.csv"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("head,er,x\nHaus,house,n.\nBaum,tree,m.\n");
        file.close();
        GMCSVImportWindowController window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.setFileURL(path);
        QCOMPARE(preview(window), QStringLiteral("head,er,x||||\nHaus,house,n.||||\nBaum,tree,m.||||"));
        edit(window.separatorField(), QStringLiteral(",;"));
        QCOMPARE(window.parser().delimiter(), u',');
        edit(window.separatorField(), QString());
        QCOMPARE(window.parser().delimiter(), u',');
        edit(window.startRowField(), QStringLiteral("2"));
        QCOMPARE(preview(window), QStringLiteral("Haus|house|n.||\nBaum|tree|m.||"));
        // The user drags the comment column to the front: the first field is now the comment.
        window.previewTableView()->horizontalHeader()->moveSection(2, 0);
        QCOMPARE(preview(window), QStringLiteral("Haus|house|n.||\nBaum|tree|m.||"));
        edit(window.startColumnField(), QStringLiteral("2"));
        QCOMPARE(preview(window), QStringLiteral("house|n.|||\ntree|m.|||"));

        Handed handed;
        window.setHandler(
            [&](const QList<QStringList> &rows, const GMCSVColumnMapping &mapping, const QList<int> &lines) {
                ++handed.calls;
                handed.rows = rows;
                handed.mapping = mapping;
                handed.lines = lines;
            });
        const QString folder = qEnvironmentVariable("GM_SCREENSHOT_DIR");
        if (!folder.isEmpty())
            QVERIFY(window.grab().save(QDir(folder).filePath(QStringLiteral("csv-import.png"))));
        window.importAction();
        QVERIFY(!window.isVisible());
        QCOMPARE(handed.calls, 1);
        QCOMPARE(handed.rows.size(), 2);
        QCOMPARE(handed.rows.first(), (QStringList{"Haus", "house", "n."}));
        QCOMPARE(handed.lines, (QList<int>{2, 3}));
        // Positions: comment 0, source 1, target 2, page 3, picture 4; counted from column 2.
        QCOMPARE(handed.mapping.comment, 1);
        QCOMPARE(handed.mapping.sourceWord, 2);
        QCOMPARE(handed.mapping.targetWord, 3);
        QCOMPARE(handed.mapping.lesson, 4);
        QCOMPARE(handed.mapping.imageFile, 5);

        // A cleared start field stands for 1.
        edit(window.startColumnField(), QString());
        QCOMPARE(window.importConfig()->startColumn(), quint64(1));
        edit(window.startRowField(), QString());
        QCOMPARE(window.importConfig()->startRow(), quint64(1));

        // One past the last row: no preview rows, and Import hands nothing over.
        edit(window.startRowField(), QStringLiteral("4"));
        QCOMPARE(window.previewTableView()->model()->rowCount(), 0);
        window.importAction();
        QCOMPARE(handed.calls, 1);
        edit(window.startRowField(), QStringLiteral("40"));
        window.importAction();
        QCOMPARE(handed.calls, 1);

        // The rows went to the import; the same file chosen again is read again and imported.
        edit(window.startRowField(), QStringLiteral("2"));
        window.setFileURL(path);
        window.show();
        QCOMPARE(preview(window), QStringLiteral("Haus|house|n.||\nBaum|tree|m.||"));
        window.importAction();
        QCOMPARE(handed.calls, 2);
        QCOMPARE(handed.rows, (QList<QStringList>{{"Haus", "house", "n."}, {"Baum", "tree", "m."}}));
        QCOMPARE(handed.lines, (QList<int>{2, 3}));
    }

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

    void exportSheetKeepsItsChoices()
    {
        QTemporaryDir dir;
        GMUserDefaults defaults(dir.filePath(QStringLiteral("defaults.ini")));
        {
            GMCSVExportWindowController sheet(defaults);
            QCOMPARE(sheet.formatTag(), 0);
            QCOMPARE(sheet.textEncodingTag(), 4);
            QVERIFY(sheet.exportLessonNames());
            QVERIFY(sheet.exportComments());
            QCOMPARE(sheet.shownPane(), QStringLiteral("kLRNXExport"));
            QCOMPARE(sheet.encodingPopUp()->currentText(), QStringLiteral("Unicode (UTF-8)"));
            sheet.switchTypeAction(QStringLiteral("kCSVExport"));
            QCOMPARE(sheet.shownPane(), QStringLiteral("kCSVExport"));
            sheet.commentsBox()->click();
            QVERIFY(!sheet.exportComments());
            sheet.cancelAction();
            QCOMPARE(sheet.result(), 0);
            QVERIFY(!defaults.objectForKey(QStringLiteral("CSVExport.comments")).isValid());
            QVERIFY(!sheet.exportComments()); // kept until the next Export
            sheet.setFormatTag(1);
            sheet.setTextEncodingTag(GMISOLatin1StringEncoding);
            sheet.exportAction();
            QCOMPARE(sheet.result(), 1);
        }
        GMCSVExportWindowController again(defaults);
        QCOMPARE(again.formatTag(), 1);
        QCOMPARE(again.textEncodingTag(), qint64(GMISOLatin1StringEncoding));
        QVERIFY(again.exportLessonNames());
        QVERIFY(!again.exportComments());
        QCOMPARE(again.formatPopUp()->currentIndex(), 1);
    }

    void storedEncoding_data()
    {
        QTest::addColumn<QVariant>("stored");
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
        for (const QLabel *label : sheet.findChildren<QLabel *>())
            if (label->isVisibleTo(&sheet))
                texts.append(label->text());
        QCOMPARE(texts, QStringList{QStringLiteral("Export writes the pages selected in the sidebar as a "
                                                   "text word list, with the choices under “Text or CSV”.")});
        const QString folder = qEnvironmentVariable("GM_SCREENSHOT_DIR");
        if (!folder.isEmpty() && pane == QLatin1String("kLRNXExport")) {
            sheet.show();
            QVERIFY(QTest::qWaitForWindowExposed(&sheet));
            QVERIFY(sheet.grab().save(QDir(folder).filePath(QStringLiteral("csv-export.png"))));
        }
    }
};

GM_TEST_MAIN(TestExchangeWindows)
#include "TestExchangeWindows.moc"
