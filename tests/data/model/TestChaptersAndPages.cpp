/*
 * Builds small outlines through the model's own operations and compares them, as text with one
 * line per node, with the expected tree. Each test and each data row starts in a new library
 * folder with one document and its root chapter. The helpers chapter, page and word add nodes, and
 * reopenLibrary saves and loads again to check what was really stored. Reopening destroys the old
 * manager, so node pointers taken before it are dead; only m_document and m_root are fetched anew.
 * Where a test needs data the setters would not produce, it writes values and links directly with
 * setValue, setObject or addChildrenObject.
 */
#include "GMTestMain.h"
#include "ModelTestSupport.h"
#include "data/database/DatabaseTestSupport.h"
#include "model/SourceListFunctions.h"
#include "store/GMUndoGroup.h"
#include "store/GMUndoManager.h"

#include <QTemporaryDir>

// The outline of a document in the library database: numbers, paths and levels as nodes are
// added, renumbered and moved, the tree queries, and stored trees that run in a circle.
class TestChaptersAndPages : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Counts up in init and never goes back, so no test sees the files of another: library1,
    // library2 and so on.
    int m_libraries = 0;
    // Kept between closing and opening, so that reopenLibrary finds the same library.
    QString m_folder;
    std::unique_ptr<TestDatabaseManager> m_manager;
    // Comes from m_manager and is valid only as long as that manager lives.
    GMManagedObjectContext *m_context = nullptr;
    GMData *m_document = nullptr;
    GMChapter *m_root = nullptr;

    void openLibrary()
    {
        // The assignment creates the new manager before it would destroy an old one. reopenLibrary
        // therefore resets m_manager first, so that two managers never exist side by side.
        m_manager = std::make_unique<TestDatabaseManager>();
        m_manager->applicationFolder = m_folder;
        m_context = m_manager->managedObjectContext();
    }
    // Saves, closes and opens the library again; the document and its root are fetched anew.
    void reopenLibrary()
    {
        GMError error;
        // Unsaved changes would be lost with the manager, so the save comes before anything is
        // closed.
        QVERIFY2(m_context->save(&error), qPrintable(error.description()));
        m_document = nullptr;
        m_root = nullptr;
        m_manager.reset();
        openLibrary();
        const auto documents = GMData::allObjectsInContext(m_context);
        QVERIFY(documents && documents->size() == 1);
        m_document = documents->first();
        m_root = m_document->rootChapter();
    }
    // Without a parent the node stays loose, with no document. With one, addChild gives it a
    // number, path, level and document, so the order of the calls in a test decides the numbers.
    GMChapter *chapter(const QString &title, GMChapter *parent = nullptr)
    {
        GMChapter *node = GMChapter::insertNewObjectInContext(m_context);
        node->setTitle(title);
        if (parent)
            parent->addChild(node);
        return node;
    }
    GMPage *page(const QString &title, GMChapter *parent = nullptr)
    {
        GMPage *node = GMPage::insertNewObjectInContext(m_context);
        node->setTitle(title);
        if (parent)
            parent->addChild(node);
        return node;
    }
    // addWord numbers the word after the highest number on the page; a word without a page stays
    // unnumbered by this helper.
    GMWord *word(const QString &text, GMPage *onPage = nullptr)
    {
        GMWord *node = GMWord::insertNewObjectInContext(m_context);
        node->setSourceWord(text);
        if (onPage)
            onPage->addWord(node);
        return node;
    }
    // One line per node below the chapter in reading order: path, level, title, document.
    static QString dump(const GMChapter *top)
    {
        // The chapter itself is not listed, so the root's own path "0" does not appear in the
        // expected texts.
        QStringList lines;
        for (const GMSource *node : top->allDescendants())
            lines.append(
                QStringLiteral("%1 L%2 %3%4")
                    .arg(node->hierarchyPath())
                    .arg(node->hierarchyLevel())
                    .arg(node->title(), node->document() ? QString() : QStringLiteral(" (no document)")));
        return lines.join(QLatin1Char('\n'));
    }
    // Takes GMSource pointers. A list of pages does not convert to that by itself, which is why
    // callers build a new list from its iterators.
    static QString titles(const QList<GMSource *> &nodes)
    {
        QStringList result;
        for (const GMSource *node : nodes)
            result.append(node->title());
        return result.join(QLatin1Char(' '));
    }
    static QString numbers(const QList<GMWord *> &words)
    {
        QStringList result;
        for (const GMWord *word : words)
            result.append(QStringLiteral("%1=%2").arg(word->sourceWord()).arg(word->number()));
        return result.join(QLatin1Char(' '));
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // Runs before each data row too, so rows cannot influence each other.
    void init()
    {
        m_folder = m_dir.filePath(QStringLiteral("library%1").arg(++m_libraries));
        openLibrary();
        m_document = GMData::insertNewObjectInContext(m_context);
        m_document->setTitle(QStringLiteral("Outline"));
        m_root = GMChapter::insertNewObjectInContext(m_context);
        m_root->setTitle(QStringLiteral("root"));
        // The root is linked both ways: it knows its document, and the document knows it as the
        // root chapter. reopenLibrary relies on the second link to find the root again.
        m_root->setDocument(m_document);
        m_document->setRootChapter(m_root);
    }

    // The plain pointers are cleared before the manager they depend on is destroyed.
    void cleanup()
    {
        m_document = nullptr;
        m_root = nullptr;
        m_context = nullptr;
        m_manager.reset();
    }

    void pathsAndLevelsFollowTheTree()
    {
        QCOMPARE(m_root->hierarchyPath(), QStringLiteral("0"));
        QCOMPARE(m_root->hierarchyLevel(), 0);
        GMChapter *first = chapter(QStringLiteral("first"), m_root);
        GMPage *lesson = page(QStringLiteral("lesson"), first);
        // Setting the number after adding must rewrite the path: the page was added as 0.01.01 and
        // becomes 0.01.07.
        lesson->setNumber(7);
        GMPage *many = page(QStringLiteral("many"), first);
        many->setNumber(123);
        GMPage *late = page(QStringLiteral("late"), first);
        late->setNumber(99);
        // Segments have at least two digits, so 7 becomes 07 while 123 stays as it is. Compared as
        // plain text, 0.01.123 would come before 0.01.99.
        QCOMPARE(dump(m_root), QStringLiteral("0.01 L1 first\n"
                                              "0.01.07 L2 lesson\n"
                                              "0.01.99 L2 late\n"
                                              "0.01.123 L2 many"));
        // Paths are read segment by segment as numbers: .123 comes after .99, as in the outline.
        QCOMPARE(titles(first->hierarchicallyOrderedChildren()), QStringLiteral("lesson late many"));
        QCOMPARE(titles(first->orderedChildren()), QStringLiteral("lesson late many"));
        const QList<GMPage *> pages = m_document->allPages();
        QCOMPARE(titles({pages.cbegin(), pages.cend()}), QStringLiteral("lesson late many"));
        QCOMPARE(lesson->type(), 2);
        QVERIFY(lesson->isLeaf());
        QCOMPARE(first->type(), 1);
        QVERIFY(!first->isLeaf());
        QCOMPARE(first->document(), m_document);
        QCOMPARE(lesson->document(), m_document);

        // From here on first, lesson, many and late must not be touched; the dump goes through the
        // new m_root.
        reopenLibrary();
        QCOMPARE(dump(m_root), QStringLiteral("0.01 L1 first\n"
                                              "0.01.07 L2 lesson\n"
                                              "0.01.99 L2 late\n"
                                              "0.01.123 L2 many"));
    }

    // The new number is one more than the highest among the children and the arriving node itself.
    // With children 1, 2, 5 an arriving 0 gives 5 + 1 = 6, and an arriving 9 gives 9 + 1 = 10.
    void addChildNumbersAfterTheHighest_data()
    {
        QTest::addColumn<QList<int>>("existing");
        QTest::addColumn<int>("arriving");
        QTest::addColumn<int>("expected");
        QTest::newRow("empty chapter") << QList<int>{} << 0 << 1;
        QTest::newRow("gap in the numbers") << QList<int>{1, 2, 5} << 0 << 6;
        QTest::newRow("arrives with a high number") << QList<int>{1, 2, 5} << 9 << 10;
        QTest::newRow("children without numbers") << QList<int>{0, 0} << 0 << 1;
    }
    void addChildNumbersAfterTheHighest()
    {
        QFETCH(QList<int>, existing);
        QFETCH(int, arriving);
        QFETCH(int, expected);
        GMChapter *target = chapter(QStringLiteral("target"), m_root);
        for (int number : existing) {
            GMPage *child = page(QStringLiteral("p"));
            // The number is written directly and the child only linked, because addChild would
            // hand out numbers itself and could not produce the gap or the two zeros.
            child->setValue(qlonglong(number), QStringLiteral("number"));
            target->addChildrenObject(child);
        }
        GMPage *node = page(QStringLiteral("new"));
        node->setNumber(arriving);
        target->addChild(node);
        QCOMPARE(node->number(), expected);
        QCOMPARE(node->parent(), target);
        QCOMPARE(node->hierarchyLevel(), 2);
        QCOMPARE(node->hierarchyPath(), QStringLiteral("0.01") + GMSource::pathSegment(expected));
        QCOMPARE(node->document(), m_document);
    }

    // Numbers handed out one after another, whatever happened to the members in between: each
    // step of the script is "add" (a new member, its number noted), "new:M" (a new member that
    // carries M), "again:N" (the member numbered N appended once more, its number noted),
    // "set:N=M", "del:N" (deleted), "away:N" (moved to another owner), "undo" (the last step
    // taken back) or "rollback". Words go onto a page, pages into a chapter.
    void appendingNumbersAfterTheHighest_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("numbers");
        // One script with two expected results. A step that hands out no number, such as set, del
        // or undo, leaves no trace in the results; its effect shows in the number of the next
        // append.
        struct Script
        {
            const char *name;
            const char *steps;
            const char *onPage;    // words ignore the number they carry ...
            const char *inChapter; // ... children count theirs among the others'
        };
        // In "carrying a high number" the page gives 1, 2, 3, since the carried 9 is ignored,
        // while the chapter gives 1, then 9 + 1 = 10, then 11. After "set:3=1" the members are 1,
        // 2, 1, so the next append gets 3. In the last script "save" keeps 1 and 2; the rollback
        // drops 3 and 4, and the next number is 3 again.
        const Script scripts[] = {
            {"one after another", "add add add", "1 2 3", "1 2 3"},
            {"after a gap", "add add set:2=5 add", "1 2 6", "1 2 6"},
            {"carrying a high number", "add new:9 add", "1 2 3", "1 10 11"},
            {"after deleting the highest", "add add add del:3 add", "1 2 3 3", "1 2 3 3"},
            {"after deleting below the highest", "add add add del:2 add", "1 2 3 4", "1 2 3 4"},
            {"after lowering the highest", "add add add set:3=1 add", "1 2 3 3", "1 2 3 3"},
            {"after moving the highest away", "add add add away:3 add", "1 2 3 3", "1 2 3 3"},
            {"a member appended again", "add add again:1 add", "1 2 3 4", "1 2 3 4"},
            {"after undoing an append", "add add add undo add", "1 2 3 3", "1 2 3 3"},
            {"after a rollback", "add add save add add rollback add", "1 2 3 4 3", "1 2 3 4 3"},
        };
        // Each script runs once for a page and once for a chapter. The prefix before the colon
        // tells the test which owner to use.
        for (const bool words : {true, false}) {
            for (const Script &script : scripts)
                QTest::addRow("%s, %s", words ? "page" : "chapter", script.name)
                    << QStringLiteral("%1: %2").arg(words ? QStringLiteral("page")
                                                          : QStringLiteral("chapter"),
                                                    QLatin1String(script.steps))
                    << QString::fromLatin1(words ? script.onPage : script.inChapter);
        }
    }
    void appendingNumbersAfterTheHighest()
    {
        QFETCH(QString, script);
        QFETCH(QString, numbers);
        const bool words = script.startsWith(QLatin1String("page"));
        GMChapter *chapterOwner = chapter(QStringLiteral("owner"), m_root);
        GMPage *pageOwner = page(QStringLiteral("owner"), m_root);
        GMChapter *otherChapter = chapter(QStringLiteral("other"), m_root);
        GMPage *otherPage = page(QStringLiteral("other"), m_root);
        // The owners have to be stored before the script starts, or its rollback would take them
        // away along with the new members.
        QVERIFY(m_context->save());
        // Each step is one undo step of its own.
        GMUndoManager undoManager;
        // The undo steps are bounded by the GMUndoGroup in the loop below, not by the event loop.
        undoManager.setGroupsByEvent(false);
        m_context->setUndoManager(&undoManager);
        // Reads the owner's members anew at each call, since deleting, moving and undoing change
        // them between steps.
        const auto members = [&]() -> QList<KZManagedObject *> {
            QList<KZManagedObject *> result;
            if (words) {
                for (GMWord *word : pageOwner->words())
                    result.append(word);
            } else {
                for (GMSource *child : chapterOwner->children())
                    result.append(child);
            }
            return result;
        };
        // Returns null when no member has the number; the steps check for that before using the
        // result. If two members share a number, the first one met is taken.
        const auto numbered = [&](qint64 number) -> KZManagedObject * {
            for (KZManagedObject *member : members()) {
                if (member->integerValue(QStringLiteral("number")) == number)
                    return member;
            }
            return nullptr;
        };
        // The casts rely on the member coming from fresh or numbered, which follow the same words
        // flag. The number is read after the append, so it is the one handed out.
        const auto append = [&](KZManagedObject *member) {
            if (words)
                pageOwner->addWord(static_cast<GMWord *>(member));
            else
                chapterOwner->addChild(static_cast<GMSource *>(member));
            return member->integerValue(QStringLiteral("number"));
        };
        // Creates the member without an owner, so that the append under test is the one that
        // numbers it.
        const auto fresh = [&]() -> KZManagedObject * {
            if (words)
                return word(QStringLiteral("w"));
            return page(QStringLiteral("p"));
        };
        QStringList handedOut;
        // Drops the prefix, then cuts at the spaces: "page: add new:9 add" gives the steps add,
        // new:9 and add.
        for (const QString &step : script.section(QLatin1String(": "), 1).split(QLatin1Char(' '))) {
            // Empty for a step without a colon. For "set:2=5" it is "2=5", which is split again at
            // the equals sign into the old number 2 and the new number 5.
            const QString argument = step.section(QLatin1Char(':'), 1);
            // Handled before a group is opened, because undo has to take back the last finished
            // group and not run inside a new one.
            if (step == QLatin1String("undo")) {
                undoManager.undo();
                continue;
            }
            // Closes at the end of each pass through the loop, which makes one script step one
            // undo step.
            const GMUndoGroup group(m_context, step);
            if (step == QLatin1String("add")) {
                handedOut.append(QString::number(append(fresh())));
            } else if (step.startsWith(QLatin1String("new:"))) {
                KZManagedObject *member = fresh();
                member->setValue(argument.toLongLong(), QStringLiteral("number"));
                handedOut.append(QString::number(append(member)));
            } else if (step.startsWith(QLatin1String("again:"))) {
                KZManagedObject *member = numbered(argument.toLongLong());
                QVERIFY(member);
                handedOut.append(QString::number(append(member)));
            } else if (step.startsWith(QLatin1String("set:"))) {
                KZManagedObject *member = numbered(argument.section(QLatin1Char('='), 0, 0).toLongLong());
                QVERIFY(member);
                member->setValue(argument.section(QLatin1Char('='), 1).toLongLong(),
                                 QStringLiteral("number"));
            } else if (step.startsWith(QLatin1String("del:"))) {
                KZManagedObject *member = numbered(argument.toLongLong());
                QVERIFY(member);
                m_context->deleteObject(member);
            } else if (step.startsWith(QLatin1String("away:"))) {
                KZManagedObject *member = numbered(argument.toLongLong());
                QVERIFY(member);
                if (words)
                    otherPage->addWord(static_cast<GMWord *>(member));
                else
                    otherChapter->addChild(static_cast<GMSource *>(member));
            } else if (step == QLatin1String("save")) {
                QVERIFY(m_context->save());
            } else if (step == QLatin1String("rollback")) {
                m_context->rollback();
            } else {
                // Makes a misspelled step fail the test instead of being passed over.
                QFAIL(qPrintable(step));
            }
        }
        QCOMPARE(handedOut.join(QLatin1Char(' ')), numbers);
        // The undo manager is a local object, so the context has to let go of it before the
        // function ends.
        m_context->setUndoManager(nullptr);
    }

    void addOrderedChildrenCountsOnAndRepairs()
    {
        // Here the numbers continue from how many children there are, not from the highest number.
        // With 1, 2 and 7 present, the two arrivals get 4 and 5 and land in front of n7.
        GMChapter *target = chapter(QStringLiteral("target"), m_root);
        for (int number : {1, 2, 7}) {
            GMPage *child = page(QStringLiteral("n%1").arg(number));
            child->setValue(qlonglong(number), QStringLiteral("number"));
            // A wrong path on the children already there shows that the call puts their paths
            // right as well.
            child->setValue(QStringLiteral("stale"), QStringLiteral("hierarchyPath"));
            target->addChildrenObject(child);
        }
        GMChapter *elsewhere = chapter(QStringLiteral("elsewhere"), m_root);
        GMPage *moved = page(QStringLiteral("moved"), elsewhere);
        GMChapter *sub = chapter(QStringLiteral("sub"));
        page(QStringLiteral("deep"), sub);
        target->addOrderedChildren({moved, sub});
        QCOMPARE(dump(target), QStringLiteral("0.01.01 L2 n1\n"
                                              "0.01.02 L2 n2\n"
                                              "0.01.04 L2 moved\n"
                                              "0.01.05 L2 sub\n"
                                              "0.01.05.01 L3 deep\n"
                                              "0.01.07 L2 n7"));
        // The moved page has left its old parent and is not listed under both.
        QVERIFY(elsewhere->children().isEmpty());
        // A child listed again moves behind the others.
        target->addOrderedChildren({target->orderedChildren().first()});
        // The chapter now has five children, so n1 becomes number 6: behind sub with 5, but still
        // before n7.
        QCOMPARE(titles(target->orderedChildren()), QStringLiteral("n2 moved sub n1 n7"));
        QCOMPARE(target->orderedChildren().at(3)->hierarchyPath(), QStringLiteral("0.01.06"));
        QCOMPARE(target->children().size(), 5);
    }

    void movesAndRenumberingRewriteTheSubtree()
    {
        // The order of creation makes a number 1 and b number 2 below the root.
        GMChapter *a = chapter(QStringLiteral("a"), m_root);
        GMChapter *b = chapter(QStringLiteral("b"), m_root);
        GMChapter *inner = chapter(QStringLiteral("inner"), a);
        page(QStringLiteral("p1"), inner);
        page(QStringLiteral("p2"), inner);
        page(QStringLiteral("q"), b);
        // A chapter with pages moves one level deeper, below b.
        b->addChild(a);
        // Below b, the page q already has number 1, so a becomes 2 and its path changes from 0.01
        // to 0.02.02. Nothing moves up into the gap: b keeps its number 2.
        QCOMPARE(dump(m_root), QStringLiteral("0.02 L1 b\n"
                                              "0.02.01 L2 q\n"
                                              "0.02.02 L2 a\n"
                                              "0.02.02.01 L3 inner\n"
                                              "0.02.02.01.01 L4 p1\n"
                                              "0.02.02.01.02 L4 p2"));
        // Renumbering carries the whole subtree along.
        b->setNumber(5);
        QCOMPARE(dump(m_root), QStringLiteral("0.05 L1 b\n"
                                              "0.05.01 L2 q\n"
                                              "0.05.02 L2 a\n"
                                              "0.05.02.01 L3 inner\n"
                                              "0.05.02.01.01 L4 p1\n"
                                              "0.05.02.01.02 L4 p2"));
        // Back to the top by a new parent.
        inner->setParent(m_root);
        // A new parent alone does not change the number. inner keeps 1 and comes before b, whereas
        // addChild would have made it 6, after b's 5.
        QCOMPARE(dump(m_root), QStringLiteral("0.01 L1 inner\n"
                                              "0.01.01 L2 p1\n"
                                              "0.01.02 L2 p2\n"
                                              "0.05 L1 b\n"
                                              "0.05.01 L2 q\n"
                                              "0.05.02 L2 a"));
        reopenLibrary();
        QCOMPARE(dump(m_root), QStringLiteral("0.01 L1 inner\n"
                                              "0.01.01 L2 p1\n"
                                              "0.01.02 L2 p2\n"
                                              "0.05 L1 b\n"
                                              "0.05.01 L2 q\n"
                                              "0.05.02 L2 a"));
    }

    // Both the place of the arriving node and the new numbers of its neighbours are checked. At
    // index 2, t1 and t2 keep 1 and 2, o becomes 3 and t3 goes from 3 to 4.
    void insertChildrenPlacesAndRenumbers_data()
    {
        QTest::addColumn<QString>("moved");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("expected");
        // Target t holds t1 t2 t3; o is a chapter of another parent with one page.
        QTest::newRow("at the front") << "o" << 0
                                      << "0.01 L1 t\n0.01.01 L2 o\n0.01.01.01 L3 op\n0.01.02 L2 t1\n"
                                         "0.01.03 L2 t2\n0.01.04 L2 t3\n0.02 L1 other";
        QTest::newRow("in the middle") << "o" << 2
                                       << "0.01 L1 t\n0.01.01 L2 t1\n0.01.02 L2 t2\n0.01.03 L2 o\n"
                                          "0.01.03.01 L3 op\n0.01.04 L2 t3\n0.02 L1 other";
        // An index past the last child means the end, so o becomes number 4.
        QTest::newRow("beyond the end") << "o" << 99
                                        << "0.01 L1 t\n0.01.01 L2 t1\n0.01.02 L2 t2\n0.01.03 L2 t3\n"
                                           "0.01.04 L2 o\n0.01.04.01 L3 op\n0.02 L1 other";
        // Moving a child within its own chapter must not list it twice: t3 becomes 1, t1 and t2
        // move on to 2 and 3, and the other chapter stays as it was.
        QTest::newRow("own child to the front") << "t3" << 0
                                                << "0.01 L1 t\n0.01.01 L2 t3\n0.01.02 L2 t1\n"
                                                   "0.01.03 L2 t2\n0.02 L1 other\n0.02.01 L2 o\n"
                                                   "0.02.01.01 L3 op";
    }

    void insertChildrenPlacesAndRenumbers()
    {
        QFETCH(QString, moved);
        QFETCH(int, index);
        QFETCH(QString, expected);
        GMChapter *target = chapter(QStringLiteral("t"), m_root);
        GMChapter *other = chapter(QStringLiteral("other"), m_root);
        QList<GMSource *> nodes;
        for (const char *title : {"t1", "t2", "t3"})
            nodes.append(page(QString::fromLatin1(title), target));
        GMChapter *o = chapter(QStringLiteral("o"), other);
        page(QStringLiteral("op"), o);
        // The cast gives both branches the type GMSource pointer, which the conditional expression
        // needs. The page op inside o shows that the subtree comes along.
        target->insertChildren({moved == QLatin1String("o") ? static_cast<GMSource *>(o) : nodes.at(2)},
                               index);
        QCOMPARE(dump(m_root), expected);
        // Compared again after loading, so renumbering that changed only the objects in memory
        // would be noticed.
        reopenLibrary();
        QCOMPARE(dump(m_root), expected);
    }

    // A deleted node takes its subtree and its words along: no count, selection or word list of
    // the document finds them any more, after saving neither, and undo brings them all back.
    void deletingANodeRemovesItsSubtreeEverywhere()
    {
        GMUndoManager undoManager;
        m_context->setUndoManager(&undoManager);
        GMChapter *kept = chapter(QStringLiteral("kept"), m_root);
        GMChapter *gone = chapter(QStringLiteral("gone"), m_root);
        GMChapter *inner = chapter(QStringLiteral("inner"), gone);
        GMPage *keptPage = page(QStringLiteral("keptPage"), kept);
        GMPage *gonePage = page(QStringLiteral("gonePage"), gone);
        GMPage *innerPage = page(QStringLiteral("innerPage"), inner);
        for (GMPage *node : {keptPage, gonePage, innerPage}) {
            // With each page selected, the selected counts must equal the total counts, which lets
            // check use one pair of numbers for both.
            node->setSelected(true);
            for (int i = 0; i < 3; ++i)
                word(QStringLiteral("%1 %2").arg(node->title()).arg(i), node);
        }
        // Brings the document's word count up to date before the deletion, so that the comparison
        // with 9 below starts from a known value.
        m_document->updateCounts();
        GMError error;
        QVERIFY2(m_context->save(&error), qPrintable(error.description()));
        // Forgets how the tree was built, so that the undo further down can only take back the
        // deletion.
        undoManager.removeAllActions();
        QCOMPARE(m_document->words(), 9);

        {
            // The inner block closes the undo group before anything is checked or undone.
            const GMUndoGroup step(m_context, QStringLiteral("Delete"));
            gone->deleteWithDescendants();
        }
        // Asks for the same facts in several ways: the document's own count, the collected words
        // and the counting queries have to agree, as do the count and the list of selected pages.
        const auto check = [&](qint64 words, quint64 pages, const QString &tree) {
            QCOMPARE(m_document->words(), words);
            QCOMPARE(qint64(m_document->allWords().size()), words);
            QCOMPARE(m_document->countOfWordInPages(std::nullopt), words);
            QCOMPARE(m_document->countOfWordsSelected(), words);
            QCOMPARE(m_document->allPagesCount(), pages);
            QCOMPARE(m_document->selectedPagesCount(), pages);
            QCOMPARE(quint64(m_document->selectedPages().size()), pages);
            QCOMPARE(dump(m_root), tree);
        };
        check(3, 1, QStringLiteral("0.01 L1 kept\n0.01.01 L2 keptPage"));
        // Counts the word objects themselves: six of the nine must be deleted, not merely cut off
        // from the document.
        QCOMPARE(GMWord::countOfObjectsInContext(m_context), 3);
        undoManager.undo();
        // inner was added to gone before gonePage, so it returns as number 1 and gonePage as
        // number 2.
        check(9, 3,
              QStringLiteral("0.01 L1 kept\n0.01.01 L2 keptPage\n0.02 L1 gone\n0.02.01 L2 inner\n"
                             "0.02.01.01 L3 innerPage\n0.02.02 L2 gonePage"));
        // Puts the deletion back in force, so that reopening saves the tree without gone.
        undoManager.redo();
        // Detached before reopenLibrary closes the context.
        m_context->setUndoManager(nullptr);
        reopenLibrary();
        check(3, 1, QStringLiteral("0.01 L1 kept\n0.01.01 L2 keptPage"));
        QCOMPARE(GMWord::countOfObjectsInContext(m_context), 3);
        QCOMPARE(GMPage::countOfObjectsInContext(m_context), 1);
    }

    void movingAChapterBelowItselfIsRefused()
    {
        // Has to exist before the moves, since it collects the lines they log.
        LogCapture log;
        GMChapter *a = chapter(QStringLiteral("a"), m_root);
        GMChapter *inner = chapter(QStringLiteral("inner"), a);
        // Tries the ways to move a into its own subtree: below its child, below itself, by a new
        // parent and in a list. Each one has to leave the tree alone and log one line, hence the
        // four lines expected at the end.
        inner->addChild(a);
        a->addChild(a);
        a->setParent(inner);
        inner->addOrderedChildren({a});
        QCOMPARE(a->parent(), m_root);
        QCOMPARE(dump(m_root), QStringLiteral("0.01 L1 a\n0.01.01 L2 inner"));
        QCOMPARE(log.lines().filter(QStringLiteral("[error] refused to move \"a\" below itself")).size(), 4);
    }

    void aNodeWithoutParent()
    {
        GMChapter *a = chapter(QStringLiteral("a"), m_root);
        GMPage *loose = page(QStringLiteral("loose"), a);
        loose->setNumber(3);
        loose->setParent(nullptr);
        QVERIFY(!loose->document());
        // Without a parent the path is built as if the node lay directly below the root: "0" and
        // its number 3, on level 1.
        QCOMPARE(loose->hierarchyPath(), QStringLiteral("0.03"));
        QCOMPARE(loose->hierarchyLevel(), 1);
        QVERIFY(a->children().isEmpty());

        GMPage *removed = page(QStringLiteral("removed"), a);
        // Cuts only the link to the parent. Path, level and document keep their last values,
        // unlike after setParent(nullptr). The number was 1 because loose had already left the
        // chapter.
        removed->removeFromParent();
        QVERIFY(!removed->parent());
        QCOMPARE(removed->hierarchyPath(), QStringLiteral("0.01.01"));
        QCOMPARE(removed->hierarchyLevel(), 2);
        QCOMPARE(removed->document(), m_document);
    }

    void aChapterIsNeverSelected()
    {
        GMChapter *a = chapter(QStringLiteral("a"), m_root);
        GMPage *p = page(QStringLiteral("p"), a);
        // Starts from a saved state, so that hasChanges shows whether the refused selection wrote
        // anything.
        QVERIFY(m_context->save());
        a->setSelected(true);
        // Writing the value by its key must be refused just like the setter.
        a->setValue(true, QStringLiteral("selected"));
        QVERIFY(!a->isSelected());
        QCOMPARE(a->value(QStringLiteral("selected")), QVariant(false));
        QVERIFY(!m_context->hasChanges());
        // The counterpart: on a page the same call takes effect and leaves a change to save.
        p->setSelected(true);
        QVERIFY(p->isSelected());
        QVERIFY(m_context->hasChanges());
    }

    void wordsAreNumberedOnThePage()
    {
        GMPage *p = page(QStringLiteral("p"), m_root);
        // An empty page starts counting at 1.
        QCOMPARE(p->numberForNewWord(), 1);
        word(QStringLiteral("one"), p);
        QCOMPARE(numbers(p->orderedWords()), QStringLiteral("one=1"));

        GMPage *other = page(QStringLiteral("other"), m_root);
        GMWord *four = word(QStringLiteral("four"), other);
        // Added as number 1 and then raised to 4, which leaves a gap in front.
        four->setNumber(4);
        GMPage *from = page(QStringLiteral("from"), m_root);
        // x and y already have the numbers 1 and 2 on another page, and z has no page; these
        // origins must not show in the result.
        QList<GMWord *> moving{word(QStringLiteral("x"), from), word(QStringLiteral("y"), from),
                               word(QStringLiteral("z"))};
        // Words continue from the highest number, so after 4 come 5, 6 and 7 although the page
        // held a single word. addOrderedChildren counts the children instead.
        other->addOrderedWords(moving);
        QCOMPARE(numbers(other->orderedWords()), QStringLiteral("four=4 x=5 y=6 z=7"));
        QCOMPARE(other->wordCount(), 4);
        // The words are moved, not copied, so their former page is empty.
        QVERIFY(from->words().isEmpty());
        QCOMPARE(moving.first()->page(), other);
        // The false asks for descending order, by text and not by number.
        QCOMPARE(numbers(other->wordsSortedBy({GMSortDescriptor(QStringLiteral("sourceWord"), false)})),
                 QStringLiteral("z=7 y=6 x=5 four=4"));

        // A word of the page itself moves to its end.
        other->addOrderedWords({four, four});
        // Listed twice, the word is still moved once: it gets 7 + 1 = 8 and the page keeps four
        // words.
        QCOMPARE(numbers(other->orderedWords()), QStringLiteral("x=5 y=6 z=7 four=8"));
        QCOMPARE(other->wordCount(), 4);
        // Puts the word back in front, so that the two comparisons below start from the order
        // four, x, y, z.
        four->setNumber(4);

        // Placing words at a position changes nothing yet.
        other->insertWords({word(QStringLiteral("w"))}, 1);
        QCOMPARE(numbers(other->orderedWords()), QStringLiteral("four=4 x=5 y=6 z=7"));

        reopenLibrary();
        // The old page pointer died with the library, so the page is looked up by its title.
        GMPage *stored = GMPage::pageWithTitle(QStringLiteral("other"), m_document);
        QVERIFY(stored);
        QCOMPARE(numbers(stored->orderedWords()), QStringLiteral("four=4 x=5 y=6 z=7"));
        // The title has to match in upper and lower case too.
        QVERIFY(!GMPage::pageWithTitle(QStringLiteral("Other"), m_document));
    }

    void pageWithTitleTakesTheFirstByNumber()
    {
        // Created first and therefore number 1. The other page gets 2 and is then set to 0, so it
        // wins by its number and not by its age.
        GMPage *second = page(QStringLiteral("same"), m_root);
        GMPage *first = page(QStringLiteral("same"), m_root);
        first->setNumber(0);
        QCOMPARE(GMPage::pageWithTitle(QStringLiteral("same"), m_document), first);
        // The lookup goes by the page's link to the document: with both links cut, neither page is
        // found.
        second->setDocument(nullptr);
        first->setDocument(nullptr);
        QVERIFY(!GMPage::pageWithTitle(QStringLiteral("same"), m_document));
    }

    void treeQueries()
    {
        GMChapter *a = chapter(QStringLiteral("a"), m_root);
        GMPage *p1 = page(QStringLiteral("p1"), a);
        GMChapter *inner = chapter(QStringLiteral("inner"), a);
        GMPage *p2 = page(QStringLiteral("p2"), inner);
        GMPage *p3 = page(QStringLiteral("p3"), m_root);
        const QList<GMPage *> pages = m_root->allPages();
        // Reading order goes down into a chapter before it goes on: p2 inside inner comes before
        // p3, which lies directly below the root.
        QCOMPARE(titles({pages.cbegin(), pages.cend()}), QStringLiteral("p1 p2 p3"));
        QCOMPARE(a->firstPage(), p1);
        QVERIFY(!chapter(QStringLiteral("empty"), m_root)->firstPage());
        QVERIFY(m_root->isAncestorOf(p2));
        QVERIFY(a->isAncestorOf(p2));
        QVERIFY(!a->isAncestorOf(p3));
        // A node is not its own ancestor, and a null node has none.
        QVERIFY(!a->isAncestorOf(a));
        QVERIFY(!inner->isAncestorOf(a));
        QVERIFY(!a->isAncestorOf(nullptr));

        QCOMPARE(titles(commonAncestors({a, p2})), QStringLiteral("a"));
        // A node is left out only if one listed before it contains it. With p2 in front of a both
        // stay, while in the reverse order p2 is dropped.
        QCOMPARE(titles(commonAncestors({p2, a})), QStringLiteral("p2 a"));
        QCOMPARE(titles(commonAncestors({p1, p3, inner, p2})), QStringLiteral("p1 p3 inner"));
        // Here, in contrast to isAncestorOf, a listed node counts as containing itself.
        QVERIFY(containsDescendant({p3, a}, a));
        QVERIFY(containsDescendant({p3, a}, p2));
        QVERIFY(!containsDescendant({p3, inner}, p1));
        QVERIFY(!containsDescendant({p3, a}, nullptr));
    }

    void repairFillsInAndLeavesAConsistentTreeAlone()
    {
        GMChapter *a = chapter(QStringLiteral("a"), m_root);
        page(QStringLiteral("p1"), a);
        page(QStringLiteral("p2"), m_root);
        QVERIFY(m_context->save());
        // The repair may write only where something is wrong, or opening a sound document would
        // leave it changed.
        m_root->updateHierarchyPath();
        QVERIFY(!m_context->hasChanges());

        // Older data: nodes without path, level or document.
        GMChapter *old = GMChapter::insertNewObjectInContext(m_context);
        old->setTitle(QStringLiteral("old"));
        // Direct writing and plain linking skip the work that setNumber and addChild do, so path,
        // level and document stay unset, as the check on the document shows.
        old->setValue(qlonglong(3), QStringLiteral("number"));
        m_root->addChildrenObject(old);
        GMPage *oldPage = GMPage::insertNewObjectInContext(m_context);
        oldPage->setTitle(QStringLiteral("old page"));
        oldPage->setValue(qlonglong(1), QStringLiteral("number"));
        old->addChildrenObject(oldPage);
        QVERIFY(!old->document());
        reopenLibrary();
        // Number 3 and the place below the root give 0.03 on level 1, and the page inside follows
        // with 0.03.01 on level 2.
        m_root->updateHierarchyPath();
        QCOMPARE(dump(m_root), QStringLiteral("0.01 L1 a\n"
                                              "0.01.01 L2 p1\n"
                                              "0.02 L1 p2\n"
                                              "0.03 L1 old\n"
                                              "0.03.01 L2 old page"));
        QVERIFY(m_context->save());
        // A second run finds nothing left to do.
        m_root->updateHierarchyPath();
        QVERIFY(!m_context->hasChanges());
    }

    void aChapterComputesAMissingPath()
    {
        GMChapter *a = chapter(QStringLiteral("a"), m_root);
        GMChapter *b = chapter(QStringLiteral("b"), a);
        QVERIFY(m_context->save());
        // Clears the paths of the whole chain, so that b cannot build its own path from its
        // parent's stored one.
        for (GMChapter *node : {m_root, a, b})
            node->setValue(QVariant(), QStringLiteral("hierarchyPath"));
        b->setValue(qlonglong(4), QStringLiteral("number"));
        // Asking b works its way up to the root and down again: "0", then "0.01", then "0.01.04"
        // with the number 4 written just before.
        QCOMPARE(b->hierarchyPath(), QStringLiteral("0.01.04"));
        // Reads the stored value by its key, because hierarchyPath() would compute a missing one.
        // So the paths found on the way were also kept in the ancestors.
        QCOMPARE(a->stringValue(QStringLiteral("hierarchyPath")), QStringLiteral("0.01"));
        QCOMPARE(m_root->stringValue(QStringLiteral("hierarchyPath")), QStringLiteral("0"));
    }

    void debugPrintLogsTheSubtree()
    {
        LogCapture log;
        GMChapter *a = chapter(QStringLiteral("a"), m_root);
        page(QStringLiteral("p1"), a);
        page(QStringLiteral("p2"), m_root);
        m_root->debugPrintHierarchy();
        QVERIFY(log.lines().isEmpty()); // debug lines need the debug flag
        GMDataSetLogLevel(GMLogLevelDebug);
        m_root->debugPrintHierarchy();
        // The level applies beyond this test, so it is switched off before the comparison, which
        // leaves the function if it fails.
        GMDataSetLogLevel(GMLogLevelOff);
        QCOMPARE(log.lines(),
                 QStringList({QStringLiteral("[debug] 0.01 a"), QStringLiteral("[debug] 0.01.01 p1"),
                              QStringLiteral("[debug] 0.02 p2")}));
    }

    // Stored trees in a circle: the root hangs below its own grandchild, two chapters are each
    // other's parent, a chapter is its own parent. Parent links are written as stored data
    // would have them, past the checks of the outline operations.
    void cyclesInStoredTreesAreCutAndLogged_data()
    {
        // shape chooses the link that is bent, repaired is the tree expected afterwards. In "pair"
        // the root has lost a; a carries 1 into the empty root and becomes 1 + 1 = 2. In "self" b
        // carries 1, finds a with 1 at the root and becomes 2 as well, while pa keeps its 2.
        QTest::addColumn<QString>("shape");
        QTest::addColumn<QString>("repaired");
        QTest::newRow("root below its grandchild")
            << QStringLiteral("root")
            << QStringLiteral("0.01 L1 a\n0.01.01 L2 b\n0.01.01.01 L3 pb\n0.01.02 L2 pa");
        // The chapter cut loose is appended to the root.
        QTest::newRow("two chapters")
            << QStringLiteral("pair")
            << QStringLiteral("0.02 L1 a\n0.02.01 L2 b\n0.02.01.01 L3 pb\n0.02.02 L2 pa");
        QTest::newRow("own parent") << QStringLiteral("self")
                                    << QStringLiteral("0.01 L1 a\n0.01.02 L2 pa\n0.02 L1 b\n0.02.01 L2 pb");
    }
    void cyclesInStoredTreesAreCutAndLogged()
    {
        QFETCH(QString, shape);
        QFETCH(QString, repaired);
        GMChapter *a = chapter(QStringLiteral("a"), m_root);
        GMChapter *b = chapter(QStringLiteral("b"), a);
        page(QStringLiteral("pa"), a);
        page(QStringLiteral("pb"), b);
        if (shape == QLatin1String("root")) {
            // Sets the bare link; setParent would refuse the move and log it.
            m_root->setObject(b, QStringLiteral("parent"));
        } else if (shape == QLatin1String("pair")) {
            a->setObject(b, QStringLiteral("parent"));
        } else {
            b->setObject(b, QStringLiteral("parent"));
        }
        reopenLibrary();
        // Found by title because in the "pair" shape neither chapter can be reached from the root
        // any more.
        const auto chapters =
            GMChapter::allObjectsInContext(m_context, GMPredicate::format("title == 'a'"), QString(), true);
        QVERIFY(chapters && chapters->size() == 1);
        a = chapters->first();
        // The page's link to the document does not depend on the circle, so it leads to b in all
        // three shapes.
        b = static_cast<GMChapter *>(GMPage::pageWithTitle(QStringLiteral("pb"), m_document)->parent());
        QCOMPARE(b->title(), QStringLiteral("b"));

        LogCapture log;
        // Every walk ends.
        for (GMChapter *start : {m_root, a, b}) {
            // The results do not matter in this loop. A walk that failed to notice the circle
            // would never return, and the test would hang here.
            start->allPages();
            start->allDescendants();
            start->isAncestorOf(m_root);
            start->ancestors();
            start->hasAncestor(m_root);
            start->hierarchyPath();
            containsDescendant({m_root}, start);
            commonAncestors({m_root, a, b});
            start->debugPrintHierarchy();
        }
        QVERIFY(log.lines().filter(QStringLiteral("[error] the outline runs in a circle")).size() > 0);

        // The repair cuts the circle; afterwards the outline is a tree below the root.
        GMChapter *start = shape == QLatin1String("root") ? m_root : b;
        // For two chapters or an own parent the circle lies apart from the root, so a repair that
        // began at the root would not meet it; it begins at b instead.
        start->updateHierarchyPath();
        QVERIFY(log.lines().filter(QStringLiteral("Cleared infinite loop")).size() > 0);
        // Brings the rest of the outline in line once the circle is cut.
        m_root->updateHierarchyPath();
        QVERIFY(!m_root->parent());
        for (GMChapter *node : {a, b}) {
            // Ancestors run from the nearest up to the root. If the node itself is not among them
            // and the root is the last, no circle is left on this way.
            QVERIFY(!node->hasAncestor(node));
            QVERIFY(m_root->isAncestorOf(node));
            QCOMPARE(node->ancestors().last(), m_root);
        }
        QCOMPARE(dump(m_root), repaired);
        reopenLibrary();
        // Run once more on the stored result, the repair must find nothing to change.
        m_root->updateHierarchyPath();
        QCOMPARE(dump(m_root), repaired);
        QVERIFY(!m_context->hasChanges());
    }

    void aCycleMetWhilePathsAreUpdatedMovesTheChildBelowTheRoot()
    {
        GMChapter *a = chapter(QStringLiteral("a"), m_root);
        GMChapter *b = chapter(QStringLiteral("b"), a);
        page(QStringLiteral("pb"), b);
        // b becomes a's parent as well as its child.
        a->setObject(b, QStringLiteral("parent"));
        LogCapture log;
        // Renumbering rewrites the paths below a and so meets b, which is also above a.
        a->setNumber(4);
        QVERIFY(log.lines().contains(QStringLiteral("Cleared infinite loop by setting parent to root")));
        // Here the child b goes to the root and a stays below it, the reverse of the "pair"
        // repair. b becomes 1 + 1 = 2, and a keeps its new number 4, which gives 0.02.04.
        QCOMPARE(b->parent(), m_root);
        QCOMPARE(a->parent(), b);
        QCOMPARE(dump(m_root), QStringLiteral("0.02 L1 b\n0.02.01 L2 pb\n0.02.04 L2 a"));
    }
};

GM_TEST_MAIN(TestChaptersAndPages)
#include "TestChaptersAndPages.moc"
