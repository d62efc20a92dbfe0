/*
 * Checks the XML vocabulary format from both sides: a document written by XordaWriteDocument() and
 * files made by hand are opened through XordaAtomicStore. XordaStack does the opening and keeps
 * the store, or the error if there is none. xmlDump() turns a document into text with one line per
 * object, so a whole outline is compared in one step. The remaining tests cover input that must
 * give no store: malformed or oversized files, a named pipe and a cancelled read. The store only
 * reads; saving a changed document has to fail.
 */
#include "GMLogCapture.h"
#include "GMTestMain.h"
#include "LernixTestSupport.h"
#include "interchange/xml/XordaAtomicStore.h"
#include "interchange/xml/XordaWriter.h"

#include <QTemporaryDir>
#include <sys/stat.h>

namespace {

// Opens one file in its constructor. On failure store stays null and error tells why, so tests
// check store before they use document().
struct XordaStack
{
    // Declared before context so that it is destroyed after it: the context is given a plain
    // pointer to the coordinator.
    std::unique_ptr<GMPersistentStoreCoordinator> coordinator;
    std::unique_ptr<GMManagedObjectContext> context;
    GMPersistentStore *store = nullptr;
    GMError error;

    explicit XordaStack(const QString &path, const QVariantMap &options = {})
    {
        // Must come before addPersistentStore(), which is given the store's type. It runs for each
        // stack, so registering again has to work.
        XordaAtomicStore::registerStore();
        coordinator = std::make_unique<GMPersistentStoreCoordinator>(GMDataModel::sharedModel());
        store = coordinator->addPersistentStore(XordaAtomicStore::storeType(), {}, QUrl::fromLocalFile(path),
                                                options, &error);
        context = std::make_unique<GMManagedObjectContext>();
        context->setPersistentStoreCoordinator(coordinator.get());
    }
    // Null when the fetch fails or finds nothing. xmlDump() dereferences its argument without a
    // check.
    GMData *document() const
    {
        const auto documents = GMData::allObjectsInContext(context.get());
        return documents && !documents->isEmpty() ? documents->first() : nullptr;
    }
};

// What the XML format carries of a document, one line per object.
QString xmlDump(GMData *document)
{
    QStringList lines;
    // The first arg() fills the six texts %1 to %6 in one pass; each later call fills the lowest
    // marker left. Texts in a dumped document must therefore hold no "%1"-like marks, or a count
    // would land in them. The date is shown in UTC so that the machine's time zone doesn't matter,
    // and a missing one gives empty text.
    lines << QStringLiteral("document %1 -> %2 | %3 | %4 | %5 | %6 | %7 %8 %9 %10")
                 .arg(document->sourceLanguage(), document->targetLanguage(), document->title(),
                      document->author(), document->comments(),
                      document->date().toUTC().toString(Qt::ISODate))
                 .arg(document->words())
                 .arg(document->audio())
                 .arg(document->images())
                 .arg(document->movies());
    // The lambda calls itself for nested chapters, which takes a named std::function. Children of
    // the root start at depth 1, two spaces in, and words stand two spaces deeper than their page.
    std::function<void(GMSource *, int)> outline = [&](GMSource *source, int depth) {
        const QString indent(depth * 2, u' ');
        if (auto *chapter = dynamic_cast<GMChapter *>(source)) {
            lines << indent + QStringLiteral("chapter %1 n%2").arg(chapter->title()).arg(chapter->number());
            for (GMSource *child : chapter->orderedChildren())
                outline(child, depth + 1);
        } else if (auto *page = dynamic_cast<GMPage *>(source)) {
            lines << indent + QStringLiteral("page %1 n%2").arg(page->title()).arg(page->number());
            for (GMWord *word : page->orderedWords())
                lines << indent + QStringLiteral("  word %1 | %2 | %3 n%4")
                                      .arg(word->sourceWord(), word->targetWord(), word->comment())
                                      .arg(word->number());
        }
    };
    if (document->rootChapter()) {
        for (GMSource *child : document->rootChapter()->orderedChildren())
            outline(child, 1);
    } else {
        // Keeps a missing root apart from a root without children, which adds no line.
        lines << QStringLiteral("no root");
    }
    return lines.join(u'\n');
}

} // namespace

class TestXordaFormat : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString path(const QString &name) const { return m_dir.filePath(name); }
    // Writes xml into the test's folder and gives its path for XordaStack. A name used again
    // replaces the earlier content.
    QString fixture(const QString &name, const QByteArray &xml) const
    {
        writeBytes(path(name), xml);
        return path(name);
    }

private slots:
    void aDocumentRoundTripsThroughXML()
    {
        ModelStack stack;
        GMData *document = GMData::insertNewObjectInContext(stack.ctx());
        document->setSourceLanguage(QStringLiteral("Ελληνικά"));
        document->setTargetLanguage(QStringLiteral("中文"));
        // Markup characters stand here, in a comment, in a page title and in words, because the
        // format keeps some values as element text and others as attributes, and both need
        // escaping.
        document->setTitle(QStringLiteral("Wörter <b>fett</b> & \"Zitat\""));
        document->setAuthor(QStringLiteral("Аня"));
        document->setComments(QStringLiteral("eine\nzweite Zeile ✓"));
        document->setDate(QDateTime(QDate(2012, 7, 14), QTime(9, 30), Qt::UTC));
        // Stale stored counts, as a document keeps them until it closes.
        document->setWords(0);
        // With these values the first dump line ends in "0 0 1 0" for words, audio, images and
        // movies. The file read back must say "3 0 0 0", for the three words and no image, so the
        // expected text swaps that part.
        document->setImages(1);
        GMChapter *root = GMChapter::insertNewObjectInContext(stack.ctx());
        document->setRootChapter(root);
        GMChapter *chapter = GMChapter::insertNewObjectInContext(stack.ctx());
        chapter->setTitle(QStringLiteral("Κεφάλαιο 1"));
        chapter->setNumber(0);
        chapter->setParent(root);
        GMPage *page = GMPage::insertNewObjectInContext(stack.ctx());
        page->setTitle(QStringLiteral("Seite <1>"));
        page->setNumber(0);
        page->setParent(chapter);
        GMPage *second = GMPage::insertNewObjectInContext(stack.ctx());
        second->setTitle(QStringLiteral("页"));
        // Pages and chapters below one parent share a numbering: the chapter is 0 in the root and
        // this page 1, while the page inside the chapter starts at 0 again.
        second->setNumber(1);
        second->setParent(root);
        const QList<std::tuple<QString, QString, QString>> words = {
            {QStringLiteral("λόγος"), QStringLiteral("词"), QStringLiteral("a <i>marked</i> comment & more")},
            {QStringLiteral("x < y"), QStringLiteral("\"quoted\" 'text'"), QString()},
            {QStringLiteral("Straße"), QStringLiteral("街道"), QStringLiteral("мужской род")}};
        for (qsizetype i = 0; i < words.size(); ++i) {
            GMWord *word = GMWord::insertNewObjectInContext(stack.ctx());
            word->setSourceWord(std::get<0>(words.at(i)));
            word->setTargetWord(std::get<1>(words.at(i)));
            // A null string stands for no comment, and the setter is then not called at all.
            if (!std::get<2>(words.at(i)).isNull())
                word->setComment(std::get<2>(words.at(i)));
            // Numbers run 1, 2, 3 across both pages. The reader counts per page, so the third
            // word, alone on the second page, comes back as 1; the expected text is adjusted for
            // that.
            word->setNumber(i + 1);
            word->setPage(i < 2 ? page : second);
        }
        // Numbers as the reader gives them: chapters and pages from 0, words from 1 per page.
        const QString expected =
            xmlDump(document)
                .replace(QStringLiteral(" 0 0 1 0\n"), QStringLiteral(" 3 0 0 0\n"))
                .replace(QStringLiteral("| 中文 n3"), QStringLiteral("| 中文 n1"))
                .replace(QStringLiteral("街道 | мужской род n3"), QStringLiteral("街道 | мужской род n1"));
        const QString file = path(QStringLiteral("round.xorda"));
        GMError error;
        // Writes straight to a file and not by saving a context, since the store itself can't be
        // written to.
        QVERIFY2(XordaWriteDocument(document, file, &error), qPrintable(error.description()));
        XordaStack opened(file);
        QVERIFY2(opened.store, qPrintable(opened.error.description()));
        QCOMPARE(opened.store->metadata().value(QStringLiteral("NSStoreType")).toString(),
                 QStringLiteral("XordaFileStore"));
        QCOMPARE(xmlDump(opened.document()), expected);
    }

    void theElementsReadAsTheFormatSays()
    {
        // Mixes what must be read with what must be passed over: XML comments at several levels,
        // an unknown attribute, the unknown elements Extra and Unknown, a Comment between words,
        // and an Info inside a page whose Title must not become the document's title.
        const QString file = fixture(
            QStringLiteral("hand.xorda"),
            QByteArrayLiteral(
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                "<!-- a comment before everything -->\n"
                "<Vocabulary sourceLanguage=\"Deutsch\" targetLanguage=\"Italiano\" unknown=\"x\">\n"
                "  <!-- a comment in the vocabulary -->\n"
                "  <Root>\n"
                "    <Chapter title=\"Eins\"><!-- in a chapter --></Chapter>\n"
                "    <Chapter title=\"Zwei\"/>\n"
                "    <Page title=\"Seite\">\n"
                "      <Word sourceWord=\"a\" targetWord=\"b\"><Comment>\n   erste\n  "
                "</Comment><Extra>x</Extra></Word>\n"
                "      <Comment>between words: ignored</Comment>\n"
                "      <Info><Title>not the title</Title></Info>\n"
                "      <Word sourceWord=\"c\" targetWord=\"d\"/>\n"
                "      <!-- in a page -->\n"
                "      <Word sourceWord=\"e\"><Unknown><Comment>nested comment</Comment></Unknown></Word>\n"
                "    </Page>\n"
                "  </Root>\n"
                "  <Info>\n"
                "    <Title>\n      Titel über\n      zwei Zeilen  \n    </Title>\n"
                "    <Comment>Kommentar</Comment>\n"
                "    <Date>2011-03-04T05:06:07Z</Date>\n"
                "    <WordCount>3</WordCount><ImageCount>many</ImageCount>\n"
                "  </Info>\n"
                "</Vocabulary>\n"));
        XordaStack opened(file);
        QVERIFY2(opened.store, qPrintable(opened.error.description()));
        // Text is trimmed at both ends but keeps its inner line break and spaces, as the title
        // shows. "many" is no number and gives 0 images. Eins, Zwei and Seite count 0, 1, 2
        // together, and words start at 1. The comment nested in Unknown still reaches its word,
        // while the one directly in the page reaches none.
        QCOMPARE(
            xmlDump(opened.document()),
            QStringLiteral("document Deutsch -> Italiano | Titel über\n      zwei Zeilen |  | Kommentar | "
                           "2011-03-04T05:06:07Z | 3 0 0 0\n"
                           "  chapter Eins n0\n"
                           "  chapter Zwei n1\n"
                           "  page Seite n2\n"
                           "    word a | b | erste n1\n"
                           "    word c | d |  n2\n"
                           "    word e |  | nested comment n3"));
        // Never written back.
        opened.document()->setTitle(QStringLiteral("changed"));
        GMError error;
        // The save has to fail, and the file must still hold the old title afterwards.
        QVERIFY(!opened.context->save(&error));
        QVERIFY(fileBytes(file).contains("Titel über"));
    }

    void aVocabularyAloneHasNoOutline()
    {
        // Without a Root element the document has no root chapter at all, and absent Info leaves
        // empty texts, no date and zero counts.
        XordaStack opened(fixture(
            QStringLiteral("alone.xorda"),
            QByteArrayLiteral("<Vocabulary sourceLanguage=\"English\" targetLanguage=\"Français\"/>")));
        QVERIFY2(opened.store, qPrintable(opened.error.description()));
        QCOMPARE(xmlDump(opened.document()),
                 QStringLiteral("document English -> Français |  |  |  |  | 0 0 0 0\nno root"));
    }

    void aDocumentTypeLineWithoutEntitiesIsRead()
    {
        // A bare document type line is harmless XML and has to be accepted; the rows below that
        // declare entities inside one are refused.
        XordaStack opened(fixture(QStringLiteral("doctype.xorda"),
                                  QByteArrayLiteral("<?xml version=\"1.0\"?>\n<!DOCTYPE Vocabulary>\n"
                                                    "<Vocabulary sourceLanguage=\"English\" "
                                                    "targetLanguage=\"Français\"/>")));
        QVERIFY2(opened.store, qPrintable(opened.error.description()));
        QCOMPARE(xmlDump(opened.document()),
                 QStringLiteral("document English -> Français |  |  |  |  | 0 0 0 0\nno root"));
    }

    void malformedFilesGiveAClearError_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::newRow("unclosed tag")
            << QByteArrayLiteral("<Vocabulary><Root><Page title=\"p\"></Root></Vocabulary>");
        QTest::newRow("not XML") << QByteArrayLiteral("source;target\nHaus;house\n");
        // Each entity repeats the one before ten times: a is 10 characters, b 100, c 1,000 and d
        // 10,000, so this short title would grow to 40,000. The read must end in an error instead.
        QTest::newRow("entity bomb") << QByteArrayLiteral(
            "<?xml version=\"1.0\"?>\n<!DOCTYPE v [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b "
            "\"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
            "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]>\n"
            "<Vocabulary><Info><Title>&d;&d;&d;&d;</Title></Info></Vocabulary>");
        // The entity points to a local file, whose content must never become part of a title.
        QTest::newRow("external entity") << QByteArrayLiteral(
            "<?xml version=\"1.0\"?>\n<!DOCTYPE v [<!ENTITY secret SYSTEM \"file:///etc/passwd\">]>\n"
            "<Vocabulary><Info><Title>&secret;</Title></Info></Vocabulary>");
        QTest::newRow("undeclared entity")
            << QByteArrayLiteral("<Vocabulary><Info><Title>&nothing;</Title></Info></Vocabulary>");
        // Every tag is closed, so this is well-formed and only a limit on depth can turn it down.
        // Without one, handling that recurses per level could exhaust the call stack.
        QTest::newRow("100,000-deep nesting")
            << QByteArray("<Vocabulary><Root>" + QByteArray("<Chapter title=\"c\">").repeated(100000) +
                          QByteArray("</Chapter>").repeated(100000) + "</Root></Vocabulary>");
        // FF and FE never occur in UTF-8, and C3 lacks the byte that must follow it.
        QTest::newRow("invalid UTF-8") << QByteArray(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Vocabulary sourceLanguage=\"\xff\xfe\xc3\"/>");
        QTest::newRow("unknown encoding")
            << QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"x-no-such-encoding\"?><Vocabulary/>");
        // XML needs a root element, so an empty file is an error and not an empty vocabulary.
        QTest::newRow("empty file") << QByteArray();
        QByteArray flood = "<Vocabulary><Root><Page title=\"p\"><Word";
        // The names a0 to a199999 all differ, so the element breaks no rule about repeated
        // attributes; its sheer number of them is what must be refused.
        for (int i = 0; i < 200000; ++i)
            flood += " a" + QByteArray::number(i) + "=\"1\"";
        QTest::newRow("200,000 attributes on one element")
            << QByteArray(flood + "/></Page></Root></Vocabulary>");
    }
    void malformedFilesGiveAClearError()
    {
        QFETCH(QByteArray, xml);
        XordaStack opened(fixture(QStringLiteral("bad.xorda"), xml));
        QVERIFY(!opened.store);
        // The parser's error may come wrapped in the store's. If the key is missing,
        // value<GMError>() gives a default error that isn't valid, and the outer one is examined.
        const GMError underlying =
            opened.error.userInfo().value(GMError::UnderlyingErrorKey).value<GMError>();
        const GMError &reported = underlying.isValid() ? underlying : opened.error;
        QCOMPARE(reported.domain(), QStringLiteral("NSXMLParserErrorDomain"));
        // The message has to name a line, so that a user can find the broken spot.
        QVERIFY2(reported.localizedDescription().contains(QStringLiteral("could not be read: line")),
                 qPrintable(reported.localizedDescription()));
    }

    void aNamedPipeIsNotOpened()
    {
        const QString pipe = path(QStringLiteral("pipe.xorda"));
        // Opening a pipe to read normally blocks until something writes to it, so the store has to
        // look at the kind of file first; otherwise this test would hang.
        QVERIFY(::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0);
        XordaStack opened(pipe);
        QVERIFY(!opened.store);
        // The reason may stand in the outer error or in the one it wraps, and either will do.
        QVERIFY2(opened.error.description().contains(QStringLiteral("no regular file")) ||
                     opened.error.userInfo()
                         .value(GMError::UnderlyingErrorKey)
                         .value<GMError>()
                         .description()
                         .contains(QStringLiteral("no regular file")),
                 qPrintable(opened.error.description()));
    }

    // A cancel asked for before or while the file is read ends the read with the cancel's
    // error and no document: nothing of the file is kept, and the rest is not read.
    void aCancelledReadEndsAsCancelled()
    {
        const QString file = path(QStringLiteral("cancelled.xorda"));
        {
            // The inner block closes the file before a store opens it, so buffered output is
            // complete.
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(
                "<Vocabulary sourceLanguage=\"Deutsch\" targetLanguage=\"English\"><Root><Page title=\"p\">");
            for (int i = 0; i < 20000; ++i)
                out.write(
                    QStringLiteral("<Word sourceWord=\"Wort %1\" targetWord=\"word %1\"/>").arg(i).toUtf8());
            out.write("</Page></Root></Vocabulary>");
        }
        // Created before the read, so that the line about stopping is caught.
        LogCapture log;
        GMCancellationFlag stop;
        // Set before the store is opened, so the read finds the request already there. The flag
        // travels in the options given to addPersistentStore().
        stop.cancel();
        QVariantMap options;
        stop.addToOptions(&options);
        XordaStack opened(file, options);
        QVERIFY(!opened.store);
        QVERIFY2(GMIsUserCancelledError(opened.error), qPrintable(opened.error.description()));
        QVERIFY(log.lines().contains(QStringLiteral("[info] reading “cancelled.xorda” stopped: cancelled")));
        // Left alone, the same file reads whole.
        XordaStack whole(file, {});
        // No flag is passed this time, and all 20,000 words arrive: the earlier failure came from
        // the cancel and not from the file.
        QVERIFY2(whole.store, qPrintable(whole.error.description()));
        QCOMPARE(whole.context->countForFetchRequest(GMFetchRequest(GMWord::classEntityName())), 20000);
    }

    void aHugeFileIsNotRead()
    {
        const QString file = path(QStringLiteral("huge.xorda"));
        QFile huge(file);
        QVERIFY(huge.open(QIODevice::WriteOnly));
        // Sets the length one byte past the limit without writing that much data, which keeps the
        // test quick.
        QVERIFY(huge.resize(XordaAtomicStore::kMaximumFileSize + 1));
        huge.close();
        XordaStack opened(file);
        QVERIFY(!opened.store);
        QVERIFY(opened.error.isValid());
    }
};

GM_TEST_MAIN(TestXordaFormat)
#include "TestXordaFormat.moc"
