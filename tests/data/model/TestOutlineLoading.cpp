/*
 * Builds one small outline in a temporary SQLite file, then opens that file again through fresh
 * stacks and compares the resulting trees as text. initTestCase writes the file once and the later
 * tests share it through m_path. dump turns a document into lines, and expectedTree holds the
 * lines that the stored outline must give. Qt Test runs the slots in the order they are declared,
 * and the last one rewrites the titles in the shared file, so a test that expects the original
 * titles has to stand before it.
 */
#include "GMTestMain.h"
#include "ModelTestSupport.h"

#include <QTemporaryDir>

// A stored outline read back in one look when a document opens: the same tree as reading each
// node by itself, nodes rows not read again while it is walked.
class TestOutlineLoading : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Set by initTestCase once the directory is known to be valid; a ModelStack given this path
    // works on the shared file.
    QString m_path;

    // The tree as the sidebar shows it, one line per node: depth, kind, number, path, title,
    // and the number of words of a page or of children of a chapter.
    static void dumpBelow(const GMChapter *chapter, int depth, QStringList *lines)
    {
        // A node's line is written before those of its children, so a parent stands above its
        // subtree. The order of siblings is taken as it comes from hierarchicallyOrderedChildren
        // and is part of what gets compared.
        for (GMSource *node : chapter->hierarchicallyOrderedChildren()) {
            // A node that is neither a page nor a chapter would print as a chapter with the count
            // -1 and not be descended into, so it would show up as a difference from expectedTree.
            const auto *page = dynamic_cast<const GMPage *>(node);
            const auto *inner = dynamic_cast<const GMChapter *>(node);
            lines->append(QStringLiteral("%1%2 #%3 %4 %5 (%6)")
                              .arg(QString(depth * 2, QLatin1Char(' ')),
                                   page ? QStringLiteral("page") : QStringLiteral("chapter"))
                              .arg(node->number())
                              .arg(node->hierarchyPath(), node->title())
                              .arg(page    ? page->wordCount()
                                   : inner ? inner->children().size()
                                           : -1));
            if (inner)
                dumpBelow(inner, depth + 1, lines);
        }
    }
    // A null document or a missing root chapter gives an empty string, so callers see a mismatch
    // and not a crash. The root gets no line of its own; its children start at depth 0.
    static QString dump(const GMData *document)
    {
        QStringList lines;
        if (const GMChapter *root = document ? document->rootChapter() : nullptr)
            dumpBelow(root, 0, &lines);
        return lines.join(QLatin1Char('\n'));
    }
    // Null stands for a failed fetch as well as for no document or several, so a caller checks the
    // pointer or hands it to dump, which accepts null.
    static GMData *onlyDocument(GMManagedObjectContext *context)
    {
        const auto documents = GMData::allObjectsInContext(context);
        return documents && documents->size() == 1 ? documents->first() : nullptr;
    }

    // Has to be changed together with the nodes made in initTestCase. Pages and chapters under one
    // parent share a single run of numbers: Regular is 1, Irregular 2, Later 3. Each number
    // becomes a path segment of at least two digits, so 2 gives 0.02 and 10 gives 0.10.
    static const QString &expectedTree()
    {
        static const QString tree = QStringLiteral("chapter #1 0.01 Verbs (3)\n"
                                                   "  page #1 0.01.01 Regular (3)\n"
                                                   "  chapter #2 0.01.02 Irregular (2)\n"
                                                   "    page #1 0.01.02.01 Strong (2)\n"
                                                   "    chapter #2 0.01.02.02 Mixed (1)\n"
                                                   "      page #1 0.01.02.02.01 Rare (0)\n"
                                                   "  chapter #3 0.01.03 Later (0)\n"
                                                   "page #2 0.02 Numbers (1)\n"
                                                   "chapter #3 0.03 Empty (0)\n"
                                                   "page #4 0.04 Untouched (0)\n"
                                                   "page #10 0.10 Tenth (2)");
        return tree;
    }

private slots:
    // Qt Test calls this once before the other slots and runs none of them if a check fails here.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("outline.sqlite"));
        // Local to this slot, so the later tests work with objects read from the file and not with
        // the ones created here.
        ModelStack stack(m_path);
        GMManagedObjectContext *context = stack.ctx();
        GMData *document = GMData::insertNewObjectInContext(context);
        GMChapter *root = GMChapter::insertNewObjectInContext(context);
        root->setDocument(document);
        // The root has no parent to take a path from, so its path is given by hand; the paths
        // below it all begin with this 0.
        root->setHierarchyPath(QStringLiteral("0"));
        document->setRootChapter(root);
        // Neither helper sets a number or a path, yet the expected tree has both: they follow from
        // addChild, and so the order of the calls below decides the numbers.
        const auto chapter = [&](const QString &title, GMChapter *parent) {
            GMChapter *node = GMChapter::insertNewObjectInContext(context);
            node->setTitle(title);
            parent->addChild(node);
            return node;
        };
        const auto page = [&](const QString &title, GMChapter *parent, int words) {
            GMPage *node = GMPage::insertNewObjectInContext(context);
            node->setTitle(title);
            parent->addChild(node);
            // The words are called "Regular 0", "Regular 1" and so on, but only their count
            // reaches the dump.
            for (int i = 0; i < words; ++i) {
                GMWord *word = GMWord::insertNewObjectInContext(context);
                word->setSourceWord(QStringLiteral("%1 %2").arg(title).arg(i));
                node->addWord(word);
            }
            return node;
        };
        GMChapter *verbs = chapter(QStringLiteral("Verbs"), root);
        page(QStringLiteral("Regular"), verbs, 3);
        GMChapter *irregular = chapter(QStringLiteral("Irregular"), verbs);
        page(QStringLiteral("Strong"), irregular, 2);
        // The inner call runs first, so Mixed already hangs below Irregular when Rare is added to
        // it. Mixed gets number 2 there because Strong came before it.
        page(QStringLiteral("Rare"), chapter(QStringLiteral("Mixed"), irregular), 0);
        chapter(QStringLiteral("Later"), verbs);
        page(QStringLiteral("Numbers"), root, 1);
        chapter(QStringLiteral("Empty"), root);
        page(QStringLiteral("Untouched"), root, 0);
        // Numbers with a gap, as deleted pages leave them; the path sorts "10" after "4".
        page(QStringLiteral("Tenth"), root, 2)->setNumber(10);
        GMError error;
        // The later tests open the file through stacks of their own, so they depend on this save
        // having succeeded.
        QVERIFY2(context->save(&error), qPrintable(error.description()));
    }

    // Paths compare segment by segment, numbers by value, other text after the numbers, a path
    // before the longer paths it begins.
    void pathsSortInReadingOrder_data()
    {
        // The last column is the expected answer to whether left comes before right. Some pairs
        // appear both ways round, such as 0.02 and 0.10, because a sort order must not answer yes
        // in both directions.
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("right");
        QTest::addColumn<bool>("less");
        QTest::newRow("by number, not as text") << "0.02"
                                                << "0.10" << true;
        QTest::newRow("a later number") << "0.10"
                                        << "0.02" << false;
        QTest::newRow("a chapter before its pages") << "0.01"
                                                    << "0.01.01" << true;
        QTest::newRow("a page after its chapter") << "0.01.01"
                                                  << "0.01" << false;
        QTest::newRow("the same path") << "0.01.07"
                                       << "0.01.07" << false;
        // Both segments have the value 7, so neither path comes first; compared as text, 007 would
        // stand before 7.
        QTest::newRow("equal numbers written apart") << "0.007"
                                                     << "0.7" << false;
        QTest::newRow("text after a number") << "0.x"
                                             << "0.01" << false;
        QTest::newRow("a number before text") << "0.01"
                                              << "0.x" << true;
        QTest::newRow("text by text") << "0.a"
                                      << "0.b" << true;
        // An empty path is not treated as the beginning of every other path, which would put it
        // first. It counts as text without characters and so follows the number 0.
        QTest::newRow("no path after the root's") << ""
                                                  << "0" << false;
        QTest::newRow("the root's before no path") << "0"
                                                   << "" << true;
        // The path "0." has a second segment that is empty. That is no number, so it falls behind
        // the 1 of 0.1.
        QTest::newRow("an empty segment after a number") << "0."
                                                         << "0.1" << false;
        QTest::newRow("a number before an empty segment") << "0.1"
                                                          << "0." << true;
        QTest::newRow("deep paths") << "0.03.12.04"
                                    << "0.03.12.10" << true;
    }
    void pathsSortInReadingOrder()
    {
        QFETCH(QString, left);
        QFETCH(QString, right);
        QFETCH(bool, less);
        QCOMPARE(GMSource::hierarchyPathLess(left, right), less);
    }

    // The first dump is checked against expectedTree as well, since two trees that are wrong in
    // the same way would otherwise pass.
    void theTreeReadInOneLookIsTheTreeReadNodeByNode()
    {
        ModelStack byNode(m_path);
        GMData *first = onlyDocument(byNode.ctx());
        QVERIFY(first);
        const QString before = dump(first);
        QCOMPARE(before, expectedTree());

        ModelStack opened(m_path);
        GMData *second = onlyDocument(opened.ctx());
        QVERIFY(second);
        // The dump comes between this call and the hasChanges check, so the check covers walking
        // the tree as well as fixing the paths.
        second->fixHierarchyPaths();
        QCOMPARE(dump(second), before);
        // A consistent stored tree is left as it is.
        QVERIFY(!opened.ctx()->hasChanges());
    }

    // Every node's row comes from the one look: titles written into the file behind the
    // document's back are not seen when the tree is walked afterwards.
    void walkingTheLoadedTreeReadsNoNodeAgain()
    {
        // The order of steps carries this test: load, change the file, then walk. Loading after
        // the change would bring in the new titles and the comparison would fail.
        ModelStack opened(m_path);
        GMData *document = onlyDocument(opened.ctx());
        QVERIFY(document);
        document->loadOutline();

        ModelStack writer(m_path);
        // The update goes to the database through another stack's store, past the first document's
        // context. executeSQL is called on the concrete store class, hence the cast.
        auto *store = dynamic_cast<GMSQLiteStore *>(writer.coordinator->persistentStores().first());
        QVERIFY(store);
        GMError error;
        // There is no WHERE clause, so each row of the Source table gets the new title, whichever
        // node it belongs to.
        QVERIFY2(store->executeSQL(QStringLiteral("UPDATE Source SET title = 'changed'"), &error),
                 qPrintable(error.description()));

        QCOMPARE(dump(document), expectedTree());
        ModelStack later(m_path);
        // The counter-check: a stack opened after the update does find the new title. Without it,
        // the comparison above would also pass if the update had changed nothing.
        QVERIFY(dump(onlyDocument(later.ctx())).contains(QStringLiteral("changed")));
    }
};

GM_TEST_MAIN(TestOutlineLoading)
#include "TestOutlineLoading.moc"
