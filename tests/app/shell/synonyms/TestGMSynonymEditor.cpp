/*
 * Drives a GMSynonymEditor over a small catalogue held in memory and looks for the result in three
 * places: the table it shows, the manager behind it, and the file written into the folder it was
 * given. Every test makes its own manager and its own temporary folder, so an edit in one cannot
 * reach another. Cells are changed by key events, and saved files are read back through a second
 * manager, so the comparison covers what reached the disk. The order of the entries in the
 * starting catalogue matters, because the saved entries are compared in order.
 */
#include "GMTestMain.h"
#include "app/WidgetScreenshots.h"
#include "languages/GMLanguagesManager.h"
#include "shell/synonyms/GMSynonymEditor.h"
#include "shell/synonyms/GMSynonymTableModel.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

// The synonym editor as its user sees it: a row per language, a column per language a name
// is written in, names typed into the cells, and the catalogue saved into the Documents folder.

namespace {

// Three entries: French and German named in English, German also in French. No entry names French
// in French, which leaves one empty cell to type into. Editors receive a raw pointer to this
// manager, so the tests declare it before the editor and it outlives it.
std::unique_ptr<GMLanguagesManager> smallCatalogue()
{
    auto manager = std::make_unique<GMLanguagesManager>();
    manager->setSynonyms({std::make_shared<GMSynonymData>(QStringLiteral("fr"), QStringLiteral("en"),
                                                          QStringLiteral("French")),
                          std::make_shared<GMSynonymData>(QStringLiteral("de"), QStringLiteral("en"),
                                                          QStringLiteral("German")),
                          std::make_shared<GMSynonymData>(QStringLiteral("de"), QStringLiteral("fr"),
                                                          QStringLiteral("allemand"))});
    return manager;
}

// Every row as "code|name|name...", as the table shows it.
QStringList shownRows(const QTableView *table)
{
    // An empty cell still adds its empty string, so the separator stays visible: French without a
    // French name reads "fr|French|".
    QStringList rows;
    const QAbstractItemModel *model = table->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < model->columnCount(); ++column)
            cells.append(model->index(row, column).data().toString());
        rows.append(cells.join(u'|'));
    }
    return rows;
}

// Typed into the cell as a user does: the cell chosen, F2 opens its editor, Return ends it.
void typeIntoCell(QTableView *table, int row, int column, const QString &text)
{
    table->setFocus();
    table->setCurrentIndex(table->model()->index(row, column));
    QTest::keyClick(table, Qt::Key_F2);
    // The line edit belongs to the viewport and comes into being when F2 starts the editing, so it
    // can only be looked up after that key.
    auto *editor = table->viewport()->findChild<QLineEdit *>();
    QVERIFY(editor);
    // With everything selected, the first key replaces the old text: "Deutsch" takes the place of
    // "German" and is not joined to it.
    editor->selectAll();
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    // The delegate hands the text to the model in its next turn.
    QTRY_COMPARE(table->model()->index(row, column).data().toString(), text);
}

// Entries come back as "language/code=name" in the order the file gives them. A failed load
// returns a marker instead of an empty list, so it cannot be taken for an empty catalogue.
QStringList savedSynonyms(const QString &path)
{
    GMLanguagesManager saved;
    if (!saved.loadLanguagesFromDatabaseAtPath(path))
        return {QStringLiteral("(unreadable)")};
    QStringList entries;
    for (const GMSynonymDataPtr &synonym : saved.synonyms())
        entries.append(synonym->languageCode() + u'/' + synonym->synonymCode() + u'=' + synonym->name());
    return entries;
}

} // namespace

class TestGMSynonymEditor : public QObject
{
    Q_OBJECT

private slots:
    // "fr" was entered before "de", yet the rows are expected with "de" first. The columns after
    // "code" are the codes the names are written in, here "en" and "fr".
    void showsARowPerLanguageAndAColumnPerCode()
    {
        auto manager = smallCatalogue();
        QTemporaryDir documents;
        GMSynonymEditor editor(manager.get(), documents.path());
        QCOMPARE(editor.model()->columnIdentifiers(), (QStringList{"code", "en", "fr"}));
        QCOMPARE(editor.tableView()->model()->headerData(0, Qt::Horizontal).toString(),
                 QStringLiteral("code"));
        QCOMPARE(shownRows(editor.tableView()), (QStringList{"de|German|allemand", "fr|French|"}));
        // The code column is not for typing.
        QVERIFY(!(editor.model()->flags(editor.model()->index(0, 0)) & Qt::ItemIsEditable));
    }

    // Row 1, column 2 is the empty French name of French. Typing there takes the manager from 3
    // entries to 4 before anything is saved, and the new entry goes to the end of the list.
    void aNameTypedIntoAnEmptyCellIsSavedAsANewEntry()
    {
        auto manager = smallCatalogue();
        QTemporaryDir documents;
        GMSynonymEditor editor(manager.get(), documents.path());
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        editor.activateWindow();
        typeIntoCell(editor.tableView(), 1, 2, QStringLiteral("francais"));
        QCOMPARE(shownRows(editor.tableView()).value(1), QStringLiteral("fr|French|francais"));
        QCOMPARE(manager->synonyms().size(), 4);

        QTest::mouseClick(editor.saveButton(), Qt::LeftButton);
        const QString target = documents.filePath(QStringLiteral("Languages.sqlite"));
        QCOMPARE(editor.statusLabel()->text(), QStringLiteral("Saved to: ") + target);
        QCOMPARE(savedSynonyms(target),
                 (QStringList{"fr/en=French", "de/en=German", "de/fr=allemand", "fr/fr=francais"}));

        // Saved again: the file is written anew, not added to.
        typeIntoCell(editor.tableView(), 0, 1, QStringLiteral("Deutsch"));
        // The edited German name keeps its place as second entry and the count stays at four, so
        // an edit changes an entry where it stands.
        QVERIFY(editor.save());
        QCOMPARE(savedSynonyms(target),
                 (QStringList{"fr/en=French", "de/en=Deutsch", "de/fr=allemand", "fr/fr=francais"}));
        // Nothing is left beside it.
        QCOMPARE(QDir(documents.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"Languages.sqlite"});
    }

    void aFolderInThePlaceOfTheFileIsKept()
    {
        auto manager = smallCatalogue();
        QTemporaryDir documents;
        const QString target = documents.filePath(QStringLiteral("Languages.sqlite"));
        // Makes a directory bearing the very name the catalogue file would have, so the save finds
        // its target taken.
        QVERIFY(QDir().mkpath(target));
        QFile keep(QDir(target).filePath(QStringLiteral("notes.txt")));
        QVERIFY(keep.open(QIODevice::WriteOnly));
        keep.write("mine");
        keep.close();
        GMSynonymEditor editor(manager.get(), documents.path());
        GMError error;
        QVERIFY(!editor.save(&error));
        QVERIFY(editor.statusLabel()->text().startsWith(QStringLiteral("Could not save: ")));
        QVERIFY(QFile::exists(keep.fileName()));
        // Only files are listed, so the folder itself does not show up. An empty list means the
        // failed save left no partly written file next to it.
        QCOMPARE(QDir(documents.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    void screenshot()
    {
        auto manager = smallCatalogue();
        // Nine entries join the first three: five languages in three columns, 12 of 15 names
        // filled. The names pass through fromUtf8 because "Französisch" is not plain ASCII.
        for (const auto &[language, code, name] :
             {std::tuple{"es", "en", "Spanish"}, std::tuple{"es", "fr", "espagnol"},
              std::tuple{"it", "en", "Italian"}, std::tuple{"it", "fr", "italien"},
              std::tuple{"en", "en", "English"}, std::tuple{"en", "fr", "anglais"},
              std::tuple{"fr", "de", "Französisch"}, std::tuple{"en", "de", "Englisch"},
              std::tuple{"de", "de", "Deutsch"}})
            manager->appendSynonym(std::make_shared<GMSynonymData>(
                QString::fromUtf8(language), QString::fromUtf8(code), QString::fromUtf8(name)));
        QTemporaryDir documents;
        GMSynonymEditor editor(manager.get(), documents.path());
        editor.resize(560, 260);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        QVERIFY(editor.save());
        QVERIFY(GMSaveScreenshotsAtScales(&editor, QStringLiteral("synonym-editor")));
    }
};

GM_TEST_MAIN(TestGMSynonymEditor)
#include "TestGMSynonymEditor.moc"
