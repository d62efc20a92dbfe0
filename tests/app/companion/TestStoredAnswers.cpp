/*
 * Builds one small vocabulary library in the store, then sends the same requests to the web routes
 * twice, once with direct reads of stored values and once through model objects, and requires the
 * two bodies to match byte for byte. The setup fixes the clock and time zone, empties the store,
 * fills two documents and saves them, and the data-driven tests then read that saved state.
 * Pending changes in the context would alter which path answers, so whatever a test edits has to
 * be saved before it asks a route. The switch between the two paths is shared static state, which
 * each comparison leaves on direct reads.
 */
#include "GMTestMain.h"
#include "companion/GMHTTPRoutes.h"
#include "companion/GMWebServerManager.h"
#include "companion/StoredOutlineJSONFunctions.h"
#include "database/GMDatabaseAndSyncManager.h"
#include "foundation/threads/GMClock.h"
#include "model/GMChapter.h"
#include "model/GMData.h"
#include "model/GMPage.h"
#include "model/GMSettings.h"
#include "model/GMWord.h"
#include "model/ManagedObjectFunctions.h"
#include "model/WordDifficultyFunctions.h"
#include "model/media/GMAudioFile.h"
#include "model/media/GMImageFile.h"
#include "shell/GMNewLibraryDocument.h"
#include "store/GMManagedObjectContext.h"

namespace {

// The helpers and tests insert, save and check for changes through this one shared context, so a
// save here covers whatever they have built.
GMManagedObjectContext *library()
{
    return GMDatabaseAndSyncManager::sharedInstance()->managedObjectContext();
}

// Takes the last segment of the object's URI path, so a path ending in "/Page/p12" gives "p12".
// The tests call it only after the setup has saved the library, and pass the result on as the
// identifier in a request.
QString shortID(const KZManagedObject *object)
{
    return object->objectID().URIRepresentation().path().section(u'/', -1);
}

// One word as a row of test data. The rows are brace lists filled by position, so moving or
// inserting a field silently shifts the values of the rows below.
struct WordValues
{
    // In the three texts null and empty differ: null is never handed to the word, while an empty
    // text is set and stored as such.
    QString source;
    QString target;
    QString comment;
    qint64 label = 0;
    qint64 mark = 0;
    qint64 right = 0;
    qint64 wrong = 0;
    double persistent = 0;
    // An invalid date, which is what {} gives in a row, means the word was never answered.
    QDateTime lastAnswered;
    bool media = false;
};

// Makes a page under the given chapter and adds its words in the order of the list. Nothing is
// saved here: the new objects stay pending in the context until the caller saves.
GMPage *addPage(GMChapter *parent, GMData *document, const QString &title, const QList<WordValues> &words)
{
    GMPage *page = GMPage::insertNewObjectInContext(library());
    page->setTitle(title);
    parent->addChild(page);
    page->setDocumentRecursive(document);
    for (const WordValues &values : words) {
        GMWord *word = GMWord::insertNewObjectInContext(library());
        // A null text is left unset: the store keeps no value, which the answer leaves out.
        if (!values.source.isNull())
            word->setSourceWord(values.source);
        if (!values.target.isNull())
            word->setTargetWord(values.target);
        if (!values.comment.isNull())
            word->setComment(values.comment);
        // Unlike the texts, the numbers are set even when 0, so words with equal labels or marks
        // really tie when sorted.
        word->setLabel(values.label);
        word->setMark(values.mark);
        word->setRight(values.right);
        word->setWrong(values.wrong);
        word->setPersistentDifficulty(values.persistent);
        if (values.lastAnswered.isValid())
            word->setLastAnswered(values.lastAnswered);
        if (values.media) {
            // New file objects with none of their own values set: the word gains the two
            // relations, not any sound or picture.
            word->setSourceAudioFile(GMAudioFile::insertNewObjectInContext(library()));
            word->setImageFile(GMImageFile::insertNewObjectInContext(library()));
        }
        page->addWord(word);
    }
    return page;
}

// The parent can be a document's root chapter or a chapter made by an earlier call, which is how
// the nested outline comes about. As with addPage, saving is left to the caller.
GMChapter *addChapter(GMChapter *parent, GMData *document, const QString &title)
{
    GMChapter *chapter = GMChapter::insertNewObjectInContext(library());
    chapter->setTitle(title);
    parent->addChild(chapter);
    chapter->setDocumentRecursive(document);
    return chapter;
}

} // namespace

// The answers the reading routes write straight from the store's values, byte for byte against
// the answers made from model objects, over a library with every kind of value.
class TestStoredAnswers : public QObject
{
    Q_OBJECT

    GMData *m_document = nullptr;
    // Kept as a document of its own so that its broken outline stays out of the structure and CSV
    // answers for m_document. The lists of pages and chapters are asked for without naming a
    // document.
    GMData *m_damaged = nullptr;
    // The pages whose words are asked for one by one, keyed by the text that names their test
    // rows. Only three of the pages made in the setup are entered here. The map holds plain
    // pointers and does not own the pages.
    QMap<QString, GMPage *> m_pages;

    // The route's body with direct reads on, and with the object path only.
    static std::pair<QByteArray, QByteArray> bothBodies(const GMRouteHandler &handler,
                                                        const GMHTTPRequest &request)
    {
        // The handler gets the same request both times, so this switch is the only thing the
        // helper changes between the two answers.
        GMWebServerManager::setReadsStoredValues(true);
        const GMHTTPResponsePtr direct = handler(request);
        GMWebServerManager::setReadsStoredValues(false);
        const GMHTTPResponsePtr objects = handler(request);
        // Switched back before the null check, so the early return also leaves direct reads on for
        // the next caller.
        GMWebServerManager::setReadsStoredValues(true);
        // If either response is missing, both bodies come back empty. Two empty bodies compare
        // equal, so a test needs a check on the content beside the comparison.
        if (!direct || !objects)
            return {};
        return {direct->body(), objects->body()};
    }

private slots:
    // QtTest runs this once before the first test, and a failed check here keeps the tests from
    // running on a half-built library.
    void initTestCase()
    {
        // A zone with a clock change the answered dates straddle.
        GMUseTimeZone("Europe/Berlin");
        // Berlin moves its clocks on at 01:00 UTC that day.
        GMClock::setFixed(QDateTime(QDate(2026, 3, 29), QTime(10, 0), Qt::UTC));
        // Comes before the first use of library() below.
        GMDatabaseAndSyncManager::registerStoreClasses();
        // Empties the store of what an earlier run may have left. Deleting one object can take
        // others with it, so each fetched object is checked for deletion first. A fetch that fails
        // counts as an empty list.
        for (const char *entity : {"Document", "Source", "Word", "File", "Settings", "Setting"})
            for (const QVariant &object :
                 allObjectsInContext(QString::fromLatin1(entity), library(),
                                     GMFetchRequestResultType::ManagedObject, {}, GMPredicate(), {})
                     .value_or(QVariantList()))
                if (auto *found = object.value<KZManagedObject *>(); found && !found->isDeleted())
                    library()->deleteObject(found);
        GMError error;
        QVERIFY2(library()->save(&error), qPrintable(error.description()));
        m_document = GMInsertNewLibraryDocument(library(), &error);
        QVERIFY(m_document);
        m_document->setTitle(QStringLiteral("Español"));
        QVERIFY(m_document->settings());
        // The factors are set outright so the schedules do not hang on default settings. The
        // training factor of 30 is the one a later test multiplies by ten.
        m_document->settings()->setFloat(2.0f, kLXPrefsRightRatio);
        m_document->settings()->setFloat(70.0f, kGMReviewLearningFactor);
        m_document->settings()->setFloat(30.0f, kGMReviewTrainingFactor);

        // The fixed time, 10:00 UTC, which is 12:00 in Berlin once the clocks have moved. Dates
        // relative to it come out the same on each run.
        const QDateTime now = GMClock::now();
        const auto utc = [](int day, int hour, int minute) {
            return QDateTime(QDate(2026, 3, day), QTime(hour, minute), Qt::UTC);
        };
        GMChapter *outer = addChapter(m_document->rootChapter(), m_document, QStringLiteral("Básico"));
        GMChapter *inner = addChapter(outer, m_document, QStringLiteral("Capítulo \"uno\""));
        // Nine words, a number that a later test looks for as the count. They cover null against
        // empty texts, characters that need escaping, a negative difficulty and dates from four
        // weeks back to 40 days ahead. The two around the clock change are one hour apart but two
        // on the wall clock: 00:30 UTC is 01:30 in Berlin, and 01:30 UTC is 03:30.
        m_pages.insert(
            QStringLiteral("every kind of value"),
            addPage(
                inner, m_document, QStringLiteral("Tiere · 動物"),
                {
                    {QStringLiteral("perro"), QStringLiteral("dog"), QString(), 1, 0, 0, 0, 0, {}, false},
                    {QStringLiteral(""), QStringLiteral(""), QStringLiteral(""), 0, 0, 0, 0, 0, {}, false},
                    {QString(), QString(), QString(), 0, 0, 0, 0, 0, {}, false},
                    {QStringLiteral("Ærø \"quoted\" \\ back\tslash\n🐟"), QStringLiteral("ñandú"),
                     QStringLiteral("<b>&amp;</b>"), 5, 1, 3, 1, 1.5, now.addSecs(-3600), true},
                    // Just before and just after the clocks moved on.
                    {QStringLiteral("antes"), QStringLiteral("before"), QString(), 2, 0, 1, 0, 0,
                     utc(29, 0, 30), false},
                    {QStringLiteral("después"), QStringLiteral("after"), QString(), 3, 1, 0, 4, -2.0,
                     utc(29, 1, 30), true},
                    {QStringLiteral("ayer"), QStringLiteral("yesterday"), QString(), 0, 0, 7, 2, 0,
                     utc(28, 12, 0), false},
                    {QStringLiteral("viejo"), QStringLiteral("old"), QString(), 0, 0, 12, 0, 3.0,
                     utc(1, 12, 0), false},
                    {QStringLiteral("futuro"), QStringLiteral("future"), QString(), 0, 0, 1, 0, 0,
                     now.addDays(40), false},
                }));
        // No words and a null title, which addPage passes to setTitle as it is, without the null
        // check it makes for the texts of words.
        m_pages.insert(QStringLiteral("an empty page"), addPage(outer, m_document, QString(), {}));
        m_pages.insert(QStringLiteral("a page at the top"),
                       addPage(m_document->rootChapter(), m_document, QStringLiteral("Colores"),
                               {{QStringLiteral("azul"), QStringLiteral("blue"), QStringLiteral("cielo"), 0,
                                 1, 2, 2, 0, utc(27, 8, 0), true}}));
        // An empty chapter, opened, and a selected page made after it whose path reads before the
        // chapter's as text ("0.100" before "0.20") though not as a number.
        GMChapter *empty = addChapter(m_document->rootChapter(), m_document, QStringLiteral("Vacío"));
        // The only chapter the setup opens, so a chapter list sorted by this value has something
        // to tell apart.
        empty->setOpened(true);
        empty->setNumber(20);
        GMPage *late =
            addPage(m_document->rootChapter(), m_document, QStringLiteral("Última"),
                    {{QStringLiteral("fin"), QStringLiteral("end"), QString(), 0, 0, 0, 0, 0, {}, false}});
        late->setNumber(100);
        // The only page the setup selects, which serves the page list sorted by selection in the
        // same way.
        late->setSelected(true);

        // A second document whose stored outline went wrong: two pages of one path (the store's
        // order decides), and a page whose path sorts before its chapter's (left out of the tree).
        m_damaged = GMInsertNewLibraryDocument(library(), &error);
        QVERIFY(m_damaged);
        m_damaged->setTitle(QStringLiteral("Deutsch"));
        GMChapter *chapter = addChapter(m_damaged->rootChapter(), m_damaged, QStringLiteral("Kapitel"));
        GMPage *first =
            addPage(chapter, m_damaged, QStringLiteral("Erste"),
                    {{QStringLiteral("Hund"), QStringLiteral("dog"), QString(), 0, 0, 0, 0, 0, {}, false}});
        GMPage *twin = addPage(chapter, m_damaged, QStringLiteral("Zwilling"), {});
        // Written over the path the page has from being added to its chapter, so this must come
        // after addPage.
        twin->setHierarchyPath(first->hierarchyPath());
        GMPage *early =
            addPage(chapter, m_damaged, QStringLiteral("Früh"),
                    {{QStringLiteral("Katze"), QStringLiteral("cat"), QString(), 0, 0, 0, 0, 0, {}, false}});
        // An empty text sorts before any other, so this page comes ahead of the chapter it belongs
        // to.
        early->setHierarchyPath(QStringLiteral(""));

        // Texts that begin with a byte-order mark, which a text read from the store leaves out.
        // The page's title has none: the store sorts a list of pages by the stored bytes, mark
        // and all, while it reads the title without it.
        addPage(m_document->rootChapter(), m_document, QStringLiteral("Marcas"),
                {{QStringLiteral("\uFEFFmarca"),
                  QStringLiteral("\\\"\\"),
                  QStringLiteral("\uFEFF"),
                  0,
                  0,
                  0,
                  0,
                  0,
                  {},
                  false}});
        // One save for both documents. From here on the context has no pending changes, which the
        // tests check before they compare.
        QVERIFY2(library()->save(&error), qPrintable(error.description()));
        // Makes sure the save left the two damaged paths as they were set. Had they been put
        // right, the test of the damaged document would only compare an ordinary outline.
        QCOMPARE(twin->hierarchyPath(), first->hierarchyPath());
        QCOMPARE(early->hierarchyPath(), QString(""));
        // Turned off before the first request, so that the second answer of a pair is made afresh
        // and not a kept copy of the first.
        GMWebServerManager::setKeepsAnswers(false);
    }

    // Puts back the switches and the clock, which are static state and would otherwise outlast
    // this class.
    void cleanupTestCase()
    {
        GMWebServerManager::setKeepsAnswers(true);
        GMWebServerManager::setReadsStoredValues(true);
        GMClock::reset();
    }

    // Gives 24 rows, three pages by eight orders. QtTest calls this after initTestCase, so m_pages
    // is already filled.
    void pageWordsAreTheObjectPathsBytes_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("sortBy");
        QTest::addColumn<QString>("descending");
        // Ties (labels and marks of 0, equal empty texts) keep the store's order.
        const QList<std::pair<QString, QString>> orders{
            {QString(), QString()},
            {QStringLiteral("sourceWord"), QString()},
            {QStringLiteral("sourceWord"), QStringLiteral("true")},
            {QStringLiteral("targetWord"), QStringLiteral("false")},
            {QStringLiteral("label"), QString()},
            {QStringLiteral("mark"), QStringLiteral("true")},
            {QStringLiteral("lastAnswered"), QString()},
            {QStringLiteral("persistentDifficulty"), QString()}};
        for (const QString &page : m_pages.keys())
            for (const auto &[sortBy, descending] : orders)
                QTest::newRow(qPrintable(QStringLiteral("%1, by %2 %3").arg(page, sortBy, descending)))
                    << page << sortBy << descending;
    }

    void pageWordsAreTheObjectPathsBytes()
    {
        QFETCH(QString, page);
        QFETCH(QString, sortBy);
        QFETCH(QString, descending);
        // Otherwise the words are the unsaved changes' and no reader answers.
        QVERIFY(!library()->hasChanges());
        QVERIFY(GMDatabaseAndSyncManager::sharedInstance()->libraryReaders());
        GMHTTPRequest request;
        request.method = "GET";
        request.pathParameters.insert(QStringLiteral("entityID"), shortID(m_pages.value(page)));
        // An unset order is left out of the request altogether, not sent as an empty value, so the
        // route's own default order is tested too.
        if (!sortBy.isEmpty())
            request.queryParameters.insert(QStringLiteral("sortBy"), sortBy);
        if (!descending.isEmpty())
            request.queryParameters.insert(QStringLiteral("descending"), descending);
        const auto [direct, objects] = bothBodies(GMWebServerManager::pageWords, request);
        // Shows that the object path gave a real answer before the two bodies are compared.
        QVERIFY(objects.startsWith("{\"count\":"));
        QCOMPARE(direct, objects);
    }

    // The words' schedules are weighed with the document's factors as they are: a factor changed
    // and saved is in the very next answer, and so is its return.
    void aChangedFactorIsInTheNextAnswer()
    {
        GMHTTPRequest request;
        request.method = "GET";
        request.pathParameters.insert(QStringLiteral("entityID"),
                                      shortID(m_pages.value(QStringLiteral("every kind of value"))));
        // Only the direct body is kept, as the mark against which the later answers are held.
        const QByteArray before = bothBodies(GMWebServerManager::pageWords, request).first;
        QVERIFY(before.startsWith("{\"count\":9"));
        GMSettings *settings = m_document->settings();
        const float training = settings->floatForKey(kGMReviewTrainingFactor);
        // From 30 to 300, a step large enough to show in the schedules of the answered words.
        settings->setFloat(training * 10.0f, kGMReviewTrainingFactor);
        GMError error;
        // The change must be saved before the next request, since with pending changes no reader
        // answers.
        QVERIFY2(library()->save(&error), qPrintable(error.description()));
        const auto [direct, objects] = bothBodies(GMWebServerManager::pageWords, request);
        QCOMPARE(direct, objects);
        // A direct answer still weighed with the old factor would equal the first one, so the
        // bytes have to differ.
        QVERIFY(direct != before);
        // Restored from the value read earlier, not by dividing, so the factor is exactly what it
        // was. The tests that follow find the library unchanged.
        settings->setFloat(training, kGMReviewTrainingFactor);
        QVERIFY2(library()->save(&error), qPrintable(error.description()));
        // Equality to the byte is possible because the clock stands still: no schedule moves on
        // between the two answers.
        QCOMPARE(bothBodies(GMWebServerManager::pageWords, request).first, before);
    }

    // A document's outline as one tree, with its chapters' and pages' stored values.
    void documentStructureIsTheObjectPathsBytes_data()
    {
        QTest::addColumn<bool>("damaged");
        // A title that must turn up in the answer, so that a tree lacking the part under test
        // cannot pass merely because both paths lack it.
        QTest::addColumn<QByteArray>("within");
        QTest::newRow("nested chapters, an empty one, paths out of row order")
            << false << QByteArray("Vacío");
        // The title looked for is that of the second page with the shared path, which shows that
        // the tie does not drop one of the two.
        QTest::newRow("a tie of paths, a page above its chapter") << true << QByteArray("Zwilling");
    }

    void documentStructureIsTheObjectPathsBytes()
    {
        QFETCH(bool, damaged);
        QFETCH(QByteArray, within);
        QVERIFY(!library()->hasChanges());
        GMData *document = damaged ? m_damaged : m_document;
        GMHTTPRequest request;
        request.method = "GET";
        request.pathParameters.insert(QStringLiteral("documentID"), shortID(document));
        const auto [direct, objects] = bothBodies(GMWebServerManager::documentStructure, request);
        // The tree must have at least one child under its root before equality means anything.
        QVERIFY(objects.startsWith("{\"data\":{\"children\":[{"));
        QVERIFY(objects.contains(within));
        QCOMPARE(direct, objects);
        // Written from the store's values, not by the object path in their place.
        const std::optional<QByteArray> stored = GMStoredDocumentStructureJSON(library(), document);
        QVERIFY(stored);
        QCOMPARE(*stored, objects);
    }

    // Every page (or chapter) of the library with its words' (or children's) identifiers.
    void outlineListIsTheObjectPathsBytes_data()
    {
        // Ten lists, seven of pages and three of chapters. Sorting by selection, opening or level
        // leaves many ties, so these rows also test that both paths break ties alike.
        QTest::addColumn<QString>("entity");
        QTest::addColumn<QString>("sortBy");
        QTest::addColumn<QString>("descending");
        const QList<std::tuple<QString, QString, QString>> lists{
            {QStringLiteral("Page"), QString(), QString()},
            {QStringLiteral("Page"), QStringLiteral("title"), QString()},
            {QStringLiteral("Page"), QStringLiteral("title"), QStringLiteral("true")},
            {QStringLiteral("Page"), QStringLiteral("hierarchyPath"), QString()},
            {QStringLiteral("Page"), QStringLiteral("number"), QStringLiteral("true")},
            {QStringLiteral("Page"), QStringLiteral("selected"), QStringLiteral("true")},
            {QStringLiteral("Page"), QStringLiteral("hierarchyLevel"), QString()},
            {QStringLiteral("Chapter"), QString(), QString()},
            {QStringLiteral("Chapter"), QStringLiteral("opened"), QString()},
            {QStringLiteral("Chapter"), QStringLiteral("title"), QStringLiteral("true")}};
        for (const auto &[entity, sortBy, descending] : lists)
            QTest::newRow(qPrintable(QStringLiteral("%1 by %2 %3").arg(entity, sortBy, descending)))
                << entity << sortBy << descending;
    }

    void outlineListIsTheObjectPathsBytes()
    {
        QFETCH(QString, entity);
        QFETCH(QString, sortBy);
        QFETCH(QString, descending);
        QVERIFY(!library()->hasChanges());
        GMHTTPRequest request;
        request.method = "GET";
        request.pathParameters.insert(QStringLiteral("entityName"), entity);
        if (!sortBy.isEmpty())
            request.queryParameters.insert(QStringLiteral("sortBy"), sortBy);
        if (!descending.isEmpty())
            request.queryParameters.insert(QStringLiteral("descending"), descending);
        const auto [direct, objects] = bothBodies(GMWebServerManager::listEntities, request);
        QVERIFY(objects.startsWith("{\"count\":"));
        // At least one page must list a word, or one chapter a child, by an identifier starting
        // with "p". Lists that are all empty would not test how identifiers are written.
        QVERIFY(objects.contains(entity == QLatin1String("Page") ? "\"words\":[\"p" : "\"children\":[\"p"));
        QCOMPARE(direct, objects);
        // Asked directly as well, since a route that fell back to model objects would still give
        // two equal bodies. The last argument means ascending, so only the text "true" turns it
        // off, and a missing value sorts upwards.
        const std::optional<QByteArray> stored =
            GMStoredOutlineListJSON(library(), entity, sortBy, descending != QLatin1String("true"));
        QVERIFY(stored);
        QCOMPARE(*stored, objects);
    }

    // The CSV answer, for the same library, with and without its optional columns.
    void documentCSVIsTheObjectPathsBytes_data()
    {
        // The options are texts because they go into the query as they are. The five rows cover
        // both formats, and each optional column both on and off, but not all eight combinations.
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("comments");
        QTest::addColumn<QString>("pageNames");
        QTest::newRow("csv, every column") << "1"
                                           << "1"
                                           << "1";
        QTest::newRow("csv, words only") << "1"
                                         << "0"
                                         << "0";
        QTest::newRow("tabs, every column") << "0"
                                            << "1"
                                            << "1";
        QTest::newRow("csv, page names") << "1"
                                         << "0"
                                         << "1";
        QTest::newRow("tabs, comments") << "0"
                                        << "1"
                                        << "0";
    }

    void documentCSVIsTheObjectPathsBytes()
    {
        QFETCH(QString, format);
        QFETCH(QString, comments);
        QFETCH(QString, pageNames);
        QVERIFY(!library()->hasChanges());
        GMHTTPRequest request;
        request.method = "GET";
        // The name stays the same for the rows with tabs: the format is chosen by the query value,
        // not by the file's ending.
        request.pathParameters.insert(QStringLiteral("fileName"), QStringLiteral("words.csv"));
        // This replaces the whole set of query values, so all four are sent in each row, the ones
        // that are "0" included.
        request.queryParameters = {{QStringLiteral("fileId"), shortID(m_document)},
                                   {QStringLiteral("format"), format},
                                   {QStringLiteral("comments"), comments},
                                   {QStringLiteral("pageNames"), pageNames}};
        const auto [direct, objects] = bothBodies(GMWebServerManager::documentFile, request);
        // A word from the nested chapter, found in each format, shows that the file holds the
        // document's words and not just a heading.
        QVERIFY(objects.contains("perro"));
        // The file covers the whole document, so the word with byte-order marks is compared here
        // too, although its page is not in m_pages.
        QCOMPARE(direct, objects);
    }
};

// The moc file is included below because the class with Q_OBJECT is defined in this source file
// and not in a header.
GM_TEST_MAIN(TestStoredAnswers)
#include "TestStoredAnswers.moc"
