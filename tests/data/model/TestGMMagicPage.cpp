/*
 * Runs stored predicate texts against a small planted library and compares the selected words with
 * expected text. The selection and preset cases work in two steps: a first stack inserts, checks
 * and saves inside its own block, then a second stack opens the same folder and checks again, so
 * both unsaved objects and stored rows are covered. The block matters because the first stack has
 * to be gone before the second one opens. The library folder is the state shared between cases, so
 * it is emptied before each of them.
 */
#include "GMTestMain.h"
#include "ModelTestSupport.h"
#include "data/database/DatabaseTestSupport.h"
#include "foundation/text/JSONFunctions.h"

#include <QDir>
#include <QStandardPaths>

namespace {

// Two documents; in "Lessons" two pages whose word numbers start again at 0 on each page.
void plantLibrary(GMManagedObjectContext *context)
{
    struct Entry
    {
        const char *document;
        const char *page;
        int number;
        int label;
        const char *source;
    };
    // Numbers repeat across pages on purpose: окно and 犬 both have number 2 and label 3, so a
    // selection over the whole library has a tie that only a second sort key can settle.
    const QList<Entry> entries = {
        {"Lessons", "Nouns", 0, 3, "книга"}, {"Lessons", "Nouns", 1, 1, "дом"},
        {"Lessons", "Nouns", 2, 3, "окно"},  {"Lessons", "Verbs", 0, 2, "gehen"},
        {"Lessons", "Verbs", 1, 3, "sehen"}, {"Lessons", "Verbs", 3, 3, "λέγω"},
        {"Other", "Misc", 1, 0, "猫"},       {"Other", "Misc", 2, 3, "犬"},
    };
    QHash<QString, GMData *> documents;
    QHash<QString, GMPage *> pages;
    for (const Entry &entry : entries) {
        const QString title = QString::fromUtf8(entry.document);
        // Indexing inserts a null pointer for a new title, and the reference lets the assignment
        // below store the new object in the hash. The document is thus created once, at its first
        // entry.
        GMData *&document = documents[title];
        if (!document) {
            document = GMData::insertNewObjectInContext(context);
            document->setTitle(title);
        }
        // Pages are looked up by title alone, so a page title may occur in only one document here.
        // A repeated title would put the second document's words on the first document's page.
        GMPage *&page = pages[QString::fromUtf8(entry.page)];
        if (!page) {
            page = GMPage::insertNewObjectInContext(context);
            page->setTitle(QString::fromUtf8(entry.page));
            page->setDocument(document);
        }
        GMWord *word = GMWord::insertNewObjectInContext(context);
        word->setSourceWord(QString::fromUtf8(entry.source));
        word->setNumber(entry.number);
        word->setLabel(entry.label);
        word->setPage(page);
    }
}

// Gives null when the fetch fails, when no page has the title and when several do, so each test
// needs a title that is unique in its library.
GMMagicPage *magicPage(GMManagedObjectContext *context, const QString &title)
{
    const auto found = GMMagicPage::allObjectsInContext(
        context, GMPredicate::format(QStringLiteral("title == %@"), {title}), {});
    return found && found->size() == 1 ? found->first() : nullptr;
}

QString dump(const std::optional<QList<GMWord *>> &words)
{
    // A failed fetch has to stay distinct from an empty result: the first gives "none", the second
    // an empty string.
    if (!words)
        return QStringLiteral("none");
    QStringList lines;
    for (GMWord *word : *words)
        lines.append(QStringLiteral("%1 %2").arg(word->number()).arg(word->sourceWord()));
    return lines.join(QLatin1String(", "));
}

} // namespace

// Magic pages select words by their stored predicate and keep filter presets as JSON text.
class TestGMMagicPage : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // A failed QVERIFY returns from init at once, so the recursive delete below runs only in
        // test mode.
        QVERIFY(QStandardPaths::isTestModeEnabled());
        QDir(LibraryStack::folder()).removeRecursively();
    }

    void selectsWordsOfSeveralPages_data()
    {
        QTest::addColumn<QString>("predicate");
        QTest::addColumn<QString>("byNumberThenText");
        QTest::newRow("label of one document") << "label == 3 AND page.document.title == 'Lessons'"
                                               << "0 книга, 1 sehen, 2 окно, 3 λέγω";
        QTest::newRow("whole library") << "label == 3"
                                       << "0 книга, 1 sehen, 2 окно, 2 犬, 3 λέγω";
        // The Latin 'E' finds gehen and sehen whatever the case, but not the Greek epsilon in
        // λέγω, although that word is on the Verbs page too.
        QTest::newRow("page and text") << "page.title IN {'Verbs', 'Misc'} AND sourceWord CONTAINS[cd] 'E'"
                                       << "0 gehen, 1 sehen";
        QTest::newRow("nothing matches") << "label == 9"
                                         << "";
        QTest::newRow("accents and case aside") << "sourceWord CONTAINS[cd] 'ΛΕΓ'"
                                                << "3 λέγω";
        // Only [c] is given here, so this row covers case folding of Cyrillic without the accent
        // folding of the rows above.
        QTest::newRow("case aside") << "sourceWord BEGINSWITH[c] 'КНИ'"
                                    << "0 книга";
    }
    void selectsWordsOfSeveralPages()
    {
        QFETCH(QString, predicate);
        QFETCH(QString, byNumberThenText);
        // With number alone, the order of окно and 犬 would be open; the text as second key makes
        // the joined string comparable as a whole.
        const QList<GMSortDescriptor> order = {GMSortDescriptor(QStringLiteral("number")),
                                               GMSortDescriptor(QStringLiteral("sourceWord"))};
        {
            LibraryStack stack;
            plantLibrary(stack.ctx());
            GMMagicPage *magic = GMMagicPage::insertNewObjectInContext(stack.ctx());
            magic->setTitle(QStringLiteral("smart"));
            magic->setPredicateFormat(predicate);
            // Unsaved words are selected as well.
            QCOMPARE(dump(magic->wordsSortedBy(order)), byNumberThenText);
            QVERIFY(stack.ctx()->save());
        }
        LibraryStack stack;
        GMMagicPage *magic = magicPage(stack.ctx(), QStringLiteral("smart"));
        QVERIFY(magic);
        QVERIFY(magic->isLeaf());
        QCOMPARE(dump(magic->wordsSortedBy(order)), byNumberThenText);

        // By number alone: the same words, numbers ascending.
        const auto ordered = magic->orderedWords();
        QVERIFY(ordered);
        QList<qint64> numbers;
        QStringList texts;
        for (GMWord *word : *ordered) {
            numbers.append(word->number());
            texts.append(QStringLiteral("%1 %2").arg(word->number()).arg(word->sourceWord()));
        }
        // Equal neighbours pass this check, which is needed because 2 occurs twice in the
        // whole-library row.
        QVERIFY(std::is_sorted(numbers.cbegin(), numbers.cend()));
        // orderedWords() promises nothing here about words of equal number, so both lists are
        // sorted as text before they are compared.
        texts.sort();
        // Splitting an empty string gives one empty element, not an empty list, so the row that
        // matches nothing is handled apart.
        QStringList expected =
            byNumberThenText.isEmpty() ? QStringList() : byNumberThenText.split(QStringLiteral(", "));
        expected.sort();
        QCOMPARE(texts, expected);
    }

    // A comment far longer than any answer, accented and of both cases, selects its word in the
    // store and among unsaved words alike.
    void selectsByALongAccentedComment_data()
    {
        QTest::addColumn<QString>("predicate");
        QTest::addColumn<QString>("byNumberThenText");
        QTest::newRow("contains") << "comment CONTAINS[cd] 'ZURICH'"
                                  << "1 long";
        // LIKE has to match the whole text, so the pattern starts with the first word of the
        // comment, ends with the last one and lets the star span everything between.
        QTest::newRow("like") << "comment LIKE[cd] 'ÉLÈVE*zürich'"
                              << "1 long";
        // [d] folds accents but not case, so the small z does not match the capital Z of the
        // comment.
        QTest::newRow("case kept") << "comment CONTAINS[d] 'zurich'"
                                   << "";
    }
    void selectsByALongAccentedComment()
    {
        QFETCH(QString, predicate);
        QFETCH(QString, byNumberThenText);
        QString comment;
        // Each round adds 12 characters, 720000 in all, and the name searched for follows once at
        // the very end.
        for (int i = 0; i < 60000; ++i)
            comment += u"\u00C9l\u00E8ve \u00D1and\u00FA "_qs;
        comment += u"Z\u00FCrich"_qs;
        {
            LibraryStack stack;
            plantLibrary(stack.ctx());
            // The word is put on no page; the predicates look at the comment alone, so it is still
            // selected.
            GMWord *word = GMWord::insertNewObjectInContext(stack.ctx());
            word->setSourceWord(QStringLiteral("long"));
            word->setNumber(1);
            word->setComment(comment);
            GMMagicPage *magic = GMMagicPage::insertNewObjectInContext(stack.ctx());
            magic->setTitle(QStringLiteral("long"));
            magic->setPredicateFormat(predicate);
            QCOMPARE(dump(magic->orderedWords()), byNumberThenText);
            QVERIFY(stack.ctx()->save());
        }
        LibraryStack stack;
        GMMagicPage *magic = magicPage(stack.ctx(), QStringLiteral("long"));
        QVERIFY(magic);
        QCOMPARE(dump(magic->orderedWords()), byNumberThenText);
    }

    void unreadablePredicateIsLoggedAndSelectsNothing()
    {
        LibraryStack stack;
        plantLibrary(stack.ctx());
        GMMagicPage *magic = GMMagicPage::insertNewObjectInContext(stack.ctx());
        QCOMPARE(dump(magic->orderedWords()), QString()); // no predicate text: no words
        magic->setPredicateFormat(QStringLiteral("label == "));
        // The capture has to exist before the two failing fetches, and the log level is raised
        // only around them.
        LogCapture log;
        GMDataSetLogLevel(GMLogLevelInfo);
        QCOMPARE(dump(magic->orderedWords()), QStringLiteral("none"));
        QCOMPARE(dump(magic->wordsSortedBy({})), QStringLiteral("none"));
        GMDataSetLogLevel(GMLogLevelOff);
        const QStringList lines = log.lines();
        // One line for each failing call, orderedWords() and wordsSortedBy(). The earlier call
        // without predicate text is no error.
        QCOMPARE(lines.filter(QStringLiteral("Error fetching page.words: ")).size(), 2);
    }

    void presetsAreStoredAsJSONText()
    {
        const QVariantMap presets = {
            {QStringLiteral("labels"), QVariantList{1, 3}},
            {QStringLiteral("search"), QVariantMap{{QStringLiteral("text"), QStringLiteral("слово")},
                                                   {QStringLiteral("inComments"), false}}},
            {QStringLiteral("limit"), 25}};
        {
            LibraryStack stack;
            GMMagicPage *magic = GMMagicPage::insertNewObjectInContext(stack.ctx());
            magic->setTitle(QStringLiteral("filtered"));
            QVERIFY(!magic->presets());
            magic->setPresets(presets);
            QCOMPARE(magic->presets(), std::optional<QVariantMap>(presets));
            // The keys come out in sorted order, not as written above, because QVariantMap keeps
            // them sorted. That makes the text stable enough to compare literally.
            QCOMPARE(magic->presetsJSON(),
                     QStringLiteral(
                         R"({"labels":[1,3],"limit":25,"search":{"inComments":false,"text":"слово"}})"));
            QVERIFY(stack.ctx()->save());
            // The same presets again leave the store alone.
            magic->setPresets(presets);
            QVERIFY(!stack.ctx()->hasChanges());
        }
        LibraryStack stack;
        GMMagicPage *magic = magicPage(stack.ctx(), QStringLiteral("filtered"));
        QVERIFY(magic);
        // Read back from the store: the text is there, the presets are not.
        QVERIFY(!magic->presets());
        // The text is parsed and compared as a value, which shows that numbers, nested maps and
        // Cyrillic text come back equal.
        QCOMPARE(JSONValue(magic->presetsJSON()), QVariant(presets));
        magic->setPresets(QVariantMap{{QStringLiteral("limit"), 5}});
        QCOMPARE(magic->presetsJSON(), QStringLiteral(R"({"limit":5})"));
        QVERIFY(stack.ctx()->hasChanges());
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the generated moc source has to be
// included after it.
GM_TEST_MAIN(TestGMMagicPage)
#include "TestGMMagicPage.moc"
