/*
 * Checks how word lists from texts, files and older packages become imported pages, and how those
 * pages join a document. Most tests turn the GMImportedNode tree into one line with pagesText()
 * and compare it with a written-out string, so a row shows titles, order, words and comments at
 * once. GMPagesFromString() is tested on its own first, then GMPagesFromFile(), which picks a
 * reader by content. The last test runs GMImportWordsFromFiles() on a document tree and looks at
 * the root's children.
 */
#include "GMTestMain.h"
#include "data/model/ModelTestSupport.h"
#include "interchange/WordFileImportFunctions.h"
#include "interchange/lrnx/LernixExportOperation.h"
#include "model/GMChapter.h"
#include "model/GMData.h"
#include "model/GMPage.h"
#include "model/GMWord.h"

#include <QFile>
#include <QTemporaryDir>

// Word files and texts become pages: an older package's outline, an older quoted CSV list, or
// plain text whose "#" and "//" lines name the pages of the lines after them.

namespace {

// Gives "source>target#comment", such as "a>b#note". The marks appear only for values that are
// set, so a missing target differs from an empty one, which would leave a bare ">".
QString wordText(const GMImportedWord &word)
{
    QString text = word.sourceWord;
    if (word.targetWord)
        text += u'>' + *word.targetWord;
    if (word.comment)
        text += u'#' + *word.comment;
    return text;
}

// "Title: word, word | Title: ..." with chapters as "[Title: ...]".
QString pagesText(const QList<GMImportedNode> &nodes)
{
    QStringList parts;
    for (const GMImportedNode &node : nodes) {
        if (node.isChapter) {
            // The chapter's children go through this same function, so nested pages keep their " |
            // " inside the brackets.
            parts << QStringLiteral("[%1: %2]").arg(node.title, pagesText(node.children));
            continue;
        }
        QStringList words;
        for (const GMImportedWord &word : node.words)
            words << wordText(word);
        // A page without words ends at its colon, as in "Empty:", so it can be told from no page
        // at all.
        parts << (node.title + u':' +
                  (words.isEmpty() ? QString() : u' ' + words.join(QStringLiteral(", "))));
    }
    return parts.join(QStringLiteral(" | "));
}

// Gives the path back, or an empty string if not every byte was taken. The local QFile closes on
// return, so the content is on disk before a reader opens it.
QString writeWordFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

} // namespace

class TestWordFileImport : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void plainTextIsReadIntoPages_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("pages");
        // Whitespace alone gives no page, not even an empty "Default".
        QTest::newRow("blank") << QStringLiteral("  \n\t\n\n") << QString();
        // The tab-separated fields are source, target and comment; a fourth is ignored.
        QTest::newRow("no header") << QStringLiteral("hello\tworld\tgreeting\textra\n")
                                   << QStringLiteral("Default: hello>world#greeting");
        // The line is trimmed before it is split, so the leading tab doesn't make "lonely" a
        // target with an empty source.
        QTest::newRow("a source alone")
            << QStringLiteral("\t  lonely\n") << QStringLiteral("Default: lonely");
        QTest::newRow("headers") << QStringLiteral("# Animals\ndog\tHund\n// Food\nbread\tBrot\n")
                                 << QStringLiteral("Animals: dog>Hund | Food: bread>Brot");
        // A header followed at once by another header leaves no page, so "A" vanishes. The last
        // header of a text does leave one, even without words, as "a header alone" shows.
        QTest::newRow("header after header")
            << QStringLiteral("# A\n# B\nx\ty\n") << QStringLiteral("B: x>y");
        // A mark without a title takes the next line that isn't blank as the title, trimmed; that
        // line is then no word.
        QTest::newRow("title on the next line")
            << QStringLiteral("#   \n\n  Title line\nx\ty\n") << QStringLiteral("Title line: x>y");
        // Pages are found again by title: "d>e" joins the first "Default" page, which holds the
        // words before any header, and the page keeps its place in front of "Second".
        QTest::newRow("a repeated header adds to its page")
            << QStringLiteral("a\tb\n# Second\nc\n# Default\nd\te\n")
            << QStringLiteral("Default: a>b, d>e | Second: c");
        QTest::newRow("a header alone") << QStringLiteral("# Empty\n") << QStringLiteral("Empty:");
        // The mark decides before the tab does, so the whole rest of the line, tab included,
        // becomes the title.
        QTest::newRow("a word line with a mark is a header")
            << QStringLiteral("#x\ty\n") << QStringLiteral("x\ty:");
        QTest::newRow("Windows line ends")
            << QStringLiteral("# P\r\na\tb\r\nc\td\r\n") << QStringLiteral("P: a>b, c>d");
    }
    void plainTextIsReadIntoPages()
    {
        QFETCH(QString, text);
        QFETCH(QString, pages);
        QCOMPARE(pagesText(GMPagesFromString(text, QStringLiteral("Default"))), pages);
    }

    void filesGoToTheFirstReaderThatTakesThem_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("pages");
        // Two fields are source and target, and a third alone is a comment. With four, the third
        // names the page and the fourth is the comment; later lines such as "g","h" stay on that
        // page. A backslash keeps a quote inside a field.
        QTest::newRow("older CSV")
            << QByteArray("\"a\",\"b\"\n\"c\",\"d\",\"note\"\n\"e\",\"f\",\"Page 2\",\"cmt\"\n"
                          "\"g\",\"h\"\n\"q\\\"x\",\"y\"\n")
            << QStringLiteral("list: a>b, c>d#note | Page 2: e>f#cmt, g>h, q\"x>y");
        // The first line has a single field, so the CSV reader turns the file down and the text
        // reader keeps quotes and commas as part of the words.
        QTest::newRow("CSV with one field is text")
            << QByteArray("\"a\"\n\"b\",\"c\"\n") << QStringLiteral("list: \"a\", \"b\",\"c\"");
        QTest::newRow("unquoted CSV is text")
            << QByteArray("a,b\nc\td\n") << QStringLiteral("list: a,b, c>d");
        QTest::newRow("UTF-8 text") << QByteArray("# Café\nthé\ttea\n") << QStringLiteral("Café: thé>tea");
        // Byte E9 followed by a tab is no valid UTF-8, so the bytes are read as Latin-1, where E9
        // is "é".
        QTest::newRow("Latin-1 text")
            << QByteArray("caf\xe9\tcoffee\n") << QStringLiteral("list: café>coffee");
    }
    void filesGoToTheFirstReaderThatTakesThem()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, pages);
        // Every row is written as "list.csv", text rows too, so the content must choose the reader
        // and not the suffix. Words before any header land on a page named after the file, "list".
        const QString path = writeWordFile(m_dir.filePath(QStringLiteral("list.csv")), bytes);
        const auto read = GMPagesFromFile(GMWordFileItem(path));
        QVERIFY(read);
        QCOMPARE(pagesText(*read), pages);
    }

    void aMissingFileGivesNothing()
    {
        // The result itself is unset here, not an empty list, so callers must test it before
        // dereferencing.
        QVERIFY(!GMPagesFromFile(GMWordFileItem(m_dir.filePath(QStringLiteral("missing.txt")))));
    }

    void anOlderPackageGivesItsOutline()
    {
        ModelStack stack;
        GMManagedObjectContext *context = stack.ctx();
        GMData *document = GMData::insertNewObjectInContext(context);
        document->setTitle(QStringLiteral("Words"));
        GMChapter *root = GMChapter::insertNewObjectInContext(context);
        root->setHierarchyPath(QStringLiteral("0"));
        root->setDocument(document);
        document->setRootChapter(root);
        // Adds a page below parent with its words in the given order. value(2) on a two-element
        // list gives a null string, so "c" has no comment and shows as "c>d" in the expected text.
        const auto page = [&](const QString &title, GMChapter *parent, const QList<QStringList> &words) {
            GMPage *node = GMPage::insertNewObjectInContext(context);
            node->setTitle(title);
            parent->addChild(node);
            QList<GMWord *> made;
            for (const QStringList &texts : words) {
                GMWord *word = GMWord::insertNewObjectInContext(context);
                word->setSourceWord(texts.value(0));
                word->setTargetWord(texts.value(1));
                word->setComment(texts.value(2));
                made.append(word);
            }
            node->addOrderedWords(made);
        };
        page(QStringLiteral("Lesson 1"), root,
             {{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("note")},
              {QStringLiteral("c"), QStringLiteral("d")}});
        GMChapter *chapter = GMChapter::insertNewObjectInContext(context);
        chapter->setTitle(QStringLiteral("Part two"));
        root->addChild(chapter);
        page(QStringLiteral("Inner"), chapter, {{QStringLiteral("deep"), QStringLiteral("tief")}});
        // The root chapter itself doesn't appear: the imported list begins with its children, here
        // a page and then a chapter holding another page.
        const QString expected = QStringLiteral("Lesson 1: a>b#note, c>d | [Part two: Inner: deep>tief]");
        const QString package = m_dir.filePath(QStringLiteral("Words.lrnx"));
        GMError error;
        QVERIFY2(LernixExportOperation::exportDocument(document, QUrl::fromLocalFile(package), false, &error),
                 qPrintable(error.description()));
        const auto fromFolder = GMPagesFromFile(GMWordFileItem(package));
        QVERIFY(fromFolder);
        QCOMPARE(pagesText(*fromFolder), expected);
        // The package's "Data" archive alone reads the same.
        const auto fromData = GMPagesFromFile(GMWordFileItem(package + QStringLiteral("/Data")));
        QVERIFY(fromData);
        QCOMPARE(pagesText(*fromData), expected);
    }

    void importedPagesFollowTheDocumentsOwn()
    {
        ModelStack stack;
        DocumentTree tree(stack.ctx(), 2, 2);
        // The titles already there are collected before the import, because it appends to this
        // same root.
        QStringList expected;
        for (GMSource *child : tree.root->orderedChildren())
            expected << child->title();
        // "Animals" comes from the file name, for the words before the first header, and "Birds"
        // from the header. The text item has no file name and gets "Imported Lesson". The missing
        // file adds nothing.
        expected << QStringLiteral("Animals") << QStringLiteral("Birds") << QStringLiteral("Imported Lesson");
        const QString text =
            writeWordFile(m_dir.filePath(QStringLiteral("Animals.txt")), "dog\tHund\n# Birds\nowl\tEule\n");
        GMImportWordsFromFiles(tree.document,
                               {GMWordFileItem(text), GMWordFileItem(GMText(QStringLiteral("one\ttwo\n"))),
                                GMWordFileItem(m_dir.filePath(QStringLiteral("missing.txt")))});
        QStringList titles;
        for (GMSource *child : tree.root->orderedChildren())
            titles << child->title();
        QCOMPARE(titles, expected);
        // "Birds" stands next to last, before "Imported Lesson". Children are GMSource and may be
        // chapters as well, hence the cast and its check.
        auto *birds = dynamic_cast<GMPage *>(tree.root->orderedChildren().at(titles.size() - 2));
        QVERIFY(birds);
        QCOMPARE(birds->orderedWords().size(), 1);
        QCOMPARE(birds->orderedWords().first()->targetWord(), QStringLiteral("Eule"));
        // An imported page must also know its document, not just its parent.
        QCOMPARE(birds->document(), tree.document);
    }
};

GM_TEST_MAIN(TestWordFileImport)

#include "TestWordFileImport.moc"
