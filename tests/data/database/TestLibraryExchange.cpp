/*
 * Sends whole libraries through export and import and compares what arrives with what was there
 * before. Each test makes its libraries with library(), fills and saves them, drives the
 * operations and then compares sorted text dumps, answers of the sqlite3 shell or raw file bytes.
 * Source and target are separate managers, so a document can reach the target only by way of the
 * export folder on disk. All tests share one temporary folder, which is why libraries are numbered
 * and exports carry different names. The cases cover a busy store, repeated imports, cancelled
 * operations, merged languages and inputs that have to be refused.
 */
#include "GMTestMain.h"
#include "data/database/DatabaseTestSupport.h"
#include "data/interchange/LernixTestSupport.h"
#include "database/GMExportDatabaseOperation.h"
#include "database/GMImportDatabaseOperation.h"
#include "database/GMImportGlosm3ExportOperation.h"
#include "model/GMLanguage.h"
#include "model/GMSynonym.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>

namespace {

// Outcome of one operation as its finished handler reported it. success starts out false, so an
// operation whose handler is never called counts as failed instead of passing unnoticed.
struct Result
{
    bool success = false;
    GMError error;
};

// Runs an operation and returns what its finished handler received. The handler writes into a
// local by reference and the result is returned right after start(), so this relies on start()
// calling the handler before it comes back. It suits only operations that do their work on the
// calling thread.
Result runOperation(KZOperation &operation)
{
    Result result;
    operation.setFinishedHandler([&result](bool success, const GMError &error) {
        result.success = success;
        result.error = error;
    });
    operation.start();
    return result;
}

// Text form of the library's documents, sorted so that a comparison does not depend on the order
// of the fetch. A fetch without a value counts as an empty list and so shows up as missing
// documents.
QStringList dumps(GMManagedObjectContext *context)
{
    QStringList result;
    for (GMData *document : GMData::allObjectsInContext(context).value_or(QList<GMData *>()))
        result.append(documentDump(document));
    result.sort();
    return result;
}

// Puts a query to the sqlite3 command line shell instead of the application's own database code,
// which makes the answer an independent check of the file. -readonly keeps the query from altering
// the store it examines. Only standard output comes back, without its newline, so whatever goes
// wrong shows as text other than the expected "ok".
QString sqlite(const QString &file, const QString &sql)
{
    QProcess process;
    process.start(QStringLiteral("sqlite3"), {QStringLiteral("-readonly"), file, sql});
    // The limit of 60000 ms keeps a hanging shell from blocking the test run for good.
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Inserts a language with its synonyms and leaves saving to the caller. Each entry is written as
// "name/code": "German/en" becomes a synonym named German with the language code en.
GMLanguage *language(GMManagedObjectContext *context, const QString &name, bool caseSensitive,
                     const QString &determinents, const QStringList &entries)
{
    GMLanguage *language = GMLanguage::insertNewObjectInContext(context);
    language->setName(name);
    language->setCaseSensitive(caseSensitive);
    language->setFacultativeDeterminents(determinents);
    for (const QString &entry : entries) {
        GMSynonym *synonym = GMSynonym::insertNewObjectInContext(context);
        // section(u'/', 0, 0) takes the text before the first slash and section(u'/', 1)
        // everything after it, so a code could hold a further slash but a name could not.
        synonym->setName(entry.section(u'/', 0, 0));
        synonym->setLanguageCode(entry.section(u'/', 1));
        language->addSynonymsObject(synonym);
    }
    return language;
}

// Each language as "name case determinents: entry/code, ...", entries sorted.
QStringList languageDumps(GMManagedObjectContext *context)
{
    QStringList result;
    for (const GMLanguage *language : GMLanguage::languagesInContext(context)) {
        QStringList entries;
        for (const GMSynonym *synonym : language->synonyms())
            entries << synonym->name() + u'/' + synonym->languageCode();
        // This sort minds the case and puts capitals first, which is why "German/en" stands before
        // "allemand/fr" in the expected texts.
        entries.sort();
        // One arg() call fills all four places in a single pass, so a percent sign in a name is
        // not taken for a later placeholder. Without determinents a blank is left before the
        // colon, as in "Latein nocase : Latin/en".
        result << QStringLiteral("%1 %2 %3: %4")
                      .arg(language->name(),
                           language->isCaseSensitive() ? QStringLiteral("case") : QStringLiteral("nocase"),
                           language->facultativeDeterminents(), entries.join(QStringLiteral(", ")));
    }
    // Ignores case, unlike the sort of the entries: a plain sort would put "Latein" before
    // "deutsch" and turn the two lines of the merge test around.
    result.sort(Qt::CaseInsensitive);
    return result;
}

} // namespace

// Qt Test runs the private slots one after another on a single instance, so both members live
// through all tests. The managers are locals of the tests and are therefore gone before m_dir
// removes the folder with their stores.
class TestLibraryExchange : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Number of the last library folder handed out. It only grows, so no two libraries of a run
    // share a folder.
    int m_libraries = 0;

    // Makes a manager for a new library: the first call takes the folder library1, the next
    // library2. The folder is set before the manager is handed out, so no test can ask for a
    // context while the path is still unset. The caller owns the manager.
    std::unique_ptr<TestDatabaseManager> library()
    {
        auto manager = std::make_unique<TestDatabaseManager>();
        manager->applicationFolder = m_dir.filePath(QStringLiteral("library%1").arg(++m_libraries));
        return manager;
    }

private slots:
    // Qt Test calls this slot before the others, and a skip here skips them all. The integrity
    // checks and the trigger case cannot do without the shell.
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
            QSKIP("the sqlite3 shell is not installed");
    }

    // Exports a library of two documents while a second thread keeps committing to the same store
    // file, then imports the export into another library. The export must be a complete and
    // consistent database, and the documents must dump alike on both sides.
    void anExportTakenWhileSavesRunImportsWhole()
    {
        auto source = library();
        GMManagedObjectContext *main = source->managedObjectContext();
        DocumentTree first(main, 30, 10);
        DocumentTree second(main, 7, 3);
        second.document->setTitle(QStringLiteral("Zweites Dokument"));
        // A medium the library keeps beside its store.
        const QString external = QDir(source->applicationDatabaseDirectoryURL().toLocalFile())
                                     .filePath(kExternalDataDirectoryName);
        writeBytes(external + QStringLiteral("/outside.png"), QByteArrayLiteral("outside bytes"));
        // A link among them that leads elsewhere is neither exported nor read.
        writeBytes(m_dir.filePath(QStringLiteral("private.txt")), QByteArrayLiteral("private"));
        QVERIFY(QFile::link(m_dir.filePath(QStringLiteral("private.txt")),
                            external + QStringLiteral("/linked.png")));
        // The image refers to the link by its bare file name, so the exporter can meet it both in
        // the folder and through the database.
        GMImageFile *linked = GMImageFile::insertNewObjectInContext(main);
        linked->setGhostData(QStringLiteral("linked.png"));
        second.words.at(2)->setImageFile(linked);
        GMImageFile *kept = GMImageFile::insertNewObjectInContext(main);
        kept->setGhostData(QStringLiteral("outside.png"));
        second.words.at(1)->setImageFile(kept);
        GMError error;
        QVERIFY2(main->save(&error), qPrintable(error.description()));
        // Taken before the writer starts. The words it inserts are put into no document, so the
        // documents themselves should still match this list afterwards.
        const QStringList expected = dumps(main);

        // Another writer keeps saving into the same store while the export runs.
        std::atomic<bool> stop = false;
        // Both this counter and the stop flag are used by two threads at once: the writer counts
        // and the test thread stops it, hence the atomics.
        std::atomic<int> saves = 0;
        const QUrl storeURL = source->applicationDatabaseFileURL();
        // The writer opens a coordinator of its own on the store file instead of sharing the one
        // of the source, so its commits meet the export only in the file. The context is declared
        // after the coordinator it uses and so is destroyed before it.
        std::unique_ptr<QThread> writer(QThread::create([&] {
            GMPersistentStoreCoordinator coordinator(GMDataModel::sharedModel());
            // If the store cannot be opened the thread ends with saves still at 0, and the wait
            // for more than two saves then fails the test.
            if (!coordinator.addPersistentStore(GMSQLiteStoreType, {}, storeURL, {}))
                return;
            GMManagedObjectContext context(GMManagedObjectContext::PrivateQueueConcurrencyType);
            context.setPersistentStoreCoordinator(&coordinator);
            while (!stop) {
                // Each round inserts 50 words and saves them once; only a save that succeeds is
                // counted. The stop flag is looked at between rounds, so a round that has begun is
                // finished before the thread ends.
                context.performAndWait([&] {
                    for (int i = 0; i < 50; ++i)
                        GMWord::insertNewObjectInContext(&context)->setSourceWord(QStringLiteral("loose"));
                    if (context.save())
                        ++saves;
                });
            }
        }));
        writer->start();
        // Three saves must have gone through before the export begins, which shows that the writer
        // is really changing the store.
        QTRY_VERIFY(saves > 2);
        const QString destination = m_dir.filePath(QStringLiteral("Glossmere.glosm3export"));
        writeBytes(destination + QStringLiteral("/stale"), QByteArrayLiteral("replaced")); // replaced whole
        GMExportDatabaseOperation exporter(source.get());
        exporter.setDestinationFileURL(QUrl::fromLocalFile(destination));
        const Result exported = runOperation(exporter);
        // The writer is stopped and joined before anything is checked. A failing QVERIFY2 returns
        // at once, and the thread still uses stop, saves and storeURL by reference.
        stop = true;
        writer->wait();
        QVERIFY2(exported.success, qPrintable(exported.error.description()));
        QVERIFY(saves > 2);
        const QString store = destination + QStringLiteral("/Glossmere.sqlite");
        QCOMPARE(sqlite(store, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
        QVERIFY(!QFileInfo::exists(destination + QStringLiteral("/stale")));
        // Committed pages can sit in a write-ahead log beside the store. With no such file left,
        // the export is complete in its one database file.
        QVERIFY(!QFileInfo::exists(store + QStringLiteral("-wal")));
        QCOMPARE(fileBytes(destination + u'/' + kExternalDataDirectoryName + QStringLiteral("/outside.png")),
                 QByteArrayLiteral("outside bytes"));

        auto target = library();
        // The context is asked for before the import, so the wait further down shows an open
        // context picking up the change, not a new one reading the store afresh.
        GMManagedObjectContext *targetMain = target->managedObjectContext();
        GMImportDatabaseOperation importer(target.get());
        importer.setExportedFileURL(QUrl::fromLocalFile(destination));
        const Result imported = runOperation(importer);
        QVERIFY2(imported.success, qPrintable(imported.error.description()));
        // The main context learns of the new documents without a restart.
        QTRY_COMPARE(GMData::allObjectsInContext(targetMain).value_or(QList<GMData *>()).size(), 2);
        // "outside bytes" is 13 bytes long, so its image dumps as "13 bytes" and eight hex digits
        // after the import, where the source, which knew it by file name only, has "ghost". The
        // loop turns the first form into the second so that the lists can be compared; the bytes
        // are checked on their own below.
        QStringList importedDumps = dumps(targetMain);
        // The medium kept beside the store came in with its bytes.
        for (QString &dump : importedDumps)
            dump.replace(QRegularExpression(QStringLiteral("13 bytes [0-9a-f]{8}")), QStringLiteral("ghost"));
        QCOMPARE(importedDumps, expected);
        // The image is looked for by its bytes, so it does not matter what name the import gave
        // it.
        bool found = false;
        for (GMImageFile *image :
             GMImageFile::allObjectsInContext(targetMain).value_or(QList<GMImageFile *>()))
            found = found || image->data() == QByteArrayLiteral("outside bytes");
        QVERIFY(found);
        for (GMImageFile *image :
             GMImageFile::allObjectsInContext(targetMain).value_or(QList<GMImageFile *>()))
            QVERIFY(image->data() != QByteArrayLiteral("private"));
        // QFileInfo::exists follows links and private.txt still exists, so this catches a copied
        // link as well as a copied file.
        QVERIFY(!QFileInfo::exists(destination + u'/' + kExternalDataDirectoryName +
                                   QStringLiteral("/linked.png")));
        // The export itself was not changed by the import.
        QCOMPARE(sqlite(store, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
    }

    // An import adds documents and does not replace them: one exported document brought in twice
    // gives two. A library without documents can be exported and imported as well, and leaves the
    // count at 2.
    void importingTwiceAndAnEmptyLibrary()
    {
        auto source = library();
        DocumentTree tree(source->managedObjectContext(), 3, 3);
        QVERIFY(source->managedObjectContext()->save());
        const QString destination = m_dir.filePath(QStringLiteral("twice.glosm3export"));
        GMExportDatabaseOperation exporter(source.get());
        exporter.setDestinationFileURL(QUrl::fromLocalFile(destination));
        QVERIFY(runOperation(exporter).success);
        auto target = library();
        for (int i = 0; i < 2; ++i) {
            GMImportDatabaseOperation importer(target.get());
            importer.setExportedFileURL(QUrl::fromLocalFile(destination));
            QVERIFY(runOperation(importer).success);
        }
        QTRY_COMPARE(
            GMData::allObjectsInContext(target->managedObjectContext()).value_or(QList<GMData *>()).size(),
            2);

        auto empty = library();
        // Called for its effect on the manager alone. Nothing is inserted, so the export that
        // follows has no documents to carry.
        empty->managedObjectContext();
        const QString emptyExport = m_dir.filePath(QStringLiteral("empty.glosm3export"));
        GMExportDatabaseOperation emptyExporter(empty.get());
        emptyExporter.setDestinationFileURL(QUrl::fromLocalFile(emptyExport));
        QVERIFY(runOperation(emptyExporter).success);
        // The loop above went through GMImportDatabaseOperation; here
        // GMImportGlosm3ExportOperation is given the same kind of folder, so both ways in are
        // exercised.
        GMImportGlosm3ExportOperation importer(target.get());
        importer.setExportedFileURL(QUrl::fromLocalFile(emptyExport));
        QVERIFY(runOperation(importer).success);
        QCOMPARE(
            GMData::allObjectsInContext(target->managedObjectContext()).value_or(QList<GMData *>()).size(),
            2);
    }

    // Stopped while at work (here: asked to stop before its work is looked at), the export
    // leaves what lay at the destination and the import leaves the library as they were.
    void stoppedExportsAndImportsChangeNothing()
    {
        auto source = library();
        DocumentTree tree(source->managedObjectContext(), 3, 3);
        QVERIFY(source->managedObjectContext()->save());
        const QString destination = m_dir.filePath(QStringLiteral("stopped.glosm3export"));
        GMExportDatabaseOperation exporter(source.get());
        exporter.setDestinationFileURL(QUrl::fromLocalFile(destination));
        QVERIFY(runOperation(exporter).success);
        const QByteArray exported = fileBytes(destination + QStringLiteral("/Glossmere.sqlite"));

        // Makes the library differ from the first export. A second export that went through would
        // now write another file, which the comparison of bytes below would notice.
        DocumentTree more(source->managedObjectContext(), 2, 2);
        QVERIFY(source->managedObjectContext()->save());
        GMExportDatabaseOperation stoppedExporter(source.get());
        stoppedExporter.setDestinationFileURL(QUrl::fromLocalFile(destination));
        // One result serves both handlers of this test; the handler of the import overwrites what
        // the export left in it.
        Result stopped;
        stoppedExporter.setFinishedHandler([&stopped](bool success, const GMError &error) {
            stopped.success = success;
            stopped.error = error;
        });
        stoppedExporter.cancel();
        // main() is called directly so that the body of the operation itself meets the request to
        // stop. Through start() the operation could end before that body is reached.
        stoppedExporter.main();
        QVERIFY(!stopped.success);
        QCOMPARE(fileBytes(destination + QStringLiteral("/Glossmere.sqlite")), exported);

        auto target = library();
        // The target gets a document of its own, so that a library left alone can be told from one
        // that was emptied.
        DocumentTree own(target->managedObjectContext(), 1, 1);
        QVERIFY(target->managedObjectContext()->save());
        const QStringList before = dumps(target->managedObjectContext());
        GMImportDatabaseOperation importer(target.get());
        importer.setExportedFileURL(QUrl::fromLocalFile(destination));
        importer.setFinishedHandler([&stopped](bool success, const GMError &error) {
            stopped.success = success;
            stopped.error = error;
        });
        importer.cancel();
        importer.main();
        QVERIFY(!stopped.success);
        // 14 is the code of a cancelled import, apart from the 11, 12 and 13 that refused stores
        // give in the table further down.
        QCOMPARE(stopped.error.code(), 14);
        // Delivers what is still queued for this thread, so that a late change to the main context
        // would show in the dump compared next.
        QCoreApplication::processEvents();
        QCOMPARE(dumps(target->managedObjectContext()), before);
    }

    // Languages belong to no document, yet they travel with the library: into an empty library
    // whole, into one that has a language of the name merged, its own switches kept.
    void languagesAndTheirEntriesComeAlongByName()
    {
        auto source = library();
        GMManagedObjectContext *main = source->managedObjectContext();
        language(main, QStringLiteral("Deutsch"), true, QStringLiteral("der die das"),
                 {QStringLiteral("German/en"), QStringLiteral("allemand/fr")});
        language(main, QStringLiteral("Latein"), false, QString(), {QStringLiteral("Latin/en")});
        // The document names its languages as plain text and has no relationship to the language
        // objects made above, so these do not travel merely by hanging on a document.
        DocumentTree tree(main, 3, 3);
        tree.document->setSourceLanguage(QStringLiteral("Deutsch"));
        tree.document->setTargetLanguage(QStringLiteral("Latein"));
        GMError error;
        QVERIFY2(main->save(&error), qPrintable(error.description()));
        const QStringList expected{QStringLiteral("Deutsch case der die das: German/en, allemand/fr"),
                                   QStringLiteral("Latein nocase : Latin/en")};
        QCOMPARE(languageDumps(main), expected);
        const QString destination = m_dir.filePath(QStringLiteral("languages.glosm3export"));
        GMExportDatabaseOperation exporter(source.get());
        exporter.setDestinationFileURL(QUrl::fromLocalFile(destination));
        QVERIFY(runOperation(exporter).success);

        auto empty = library();
        GMManagedObjectContext *emptyMain = empty->managedObjectContext();
        for (int i = 0; i < 2; ++i) {
            GMImportDatabaseOperation importer(empty.get());
            importer.setExportedFileURL(QUrl::fromLocalFile(destination));
            const Result imported = runOperation(importer);
            QVERIFY2(imported.success, qPrintable(imported.error.description()));
        }
        // Imported twice: the documents twice, each language and entry once.
        QTRY_COMPARE(GMData::allObjectsInContext(emptyMain).value_or(QList<GMData *>()).size(), 2);
        QTRY_COMPARE(languageDumps(emptyMain), expected);

        auto other = library();
        GMManagedObjectContext *otherMain = other->managedObjectContext();
        // Differs from the exported Deutsch in the case of its name, its case switch and its
        // determinents, and lacks the French entry. The merge must find it all the same, keep
        // "deutsch", nocase and "die", and add only allemand/fr. Latein has no counterpart here
        // and comes in whole.
        language(otherMain, QStringLiteral("deutsch"), false, QStringLiteral("die"),
                 {QStringLiteral("German/en")});
        QVERIFY(otherMain->save());
        GMImportDatabaseOperation importer(other.get());
        importer.setExportedFileURL(QUrl::fromLocalFile(destination));
        QVERIFY(runOperation(importer).success);
        // QTRY_COMPARE keeps processing events until the two sides agree or time runs out, as the
        // main context may learn of the import a little later. The parentheses around the list
        // keep its commas from being read as further macro arguments.
        QTRY_COMPARE(languageDumps(otherMain),
                     (QStringList{QStringLiteral("deutsch nocase die: German/en, allemand/fr"),
                                  QStringLiteral("Latein nocase : Latin/en")}));
    }

    // Each row names the situation to prepare and the error code the import must answer with. A
    // missing store and an empty file both give 13, a damaged file and plain text both 12, and a
    // trigger 11. The 0 of the export row is not compared, since that case returns earlier.
    void exportsAndImportsThatCannotBeDone_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("code");
        QTest::newRow("export into a missing folder") << QStringLiteral("missing-folder") << 0;
        QTest::newRow("import without a store") << QStringLiteral("no-store") << 13;
        QTest::newRow("import of a store with a trigger") << QStringLiteral("trigger") << 11;
        QTest::newRow("import of a damaged store") << QStringLiteral("damaged") << 12;
        QTest::newRow("import of an empty store file") << QStringLiteral("empty") << 13;
        QTest::newRow("import of a text file as the store") << QStringLiteral("text") << 12;
    }
    // Prepares the export that the row asks for and imports it into a new library. The import must
    // fail with a readable text and the right code, leave the library empty and leave the store
    // file byte for byte as it was.
    void exportsAndImportsThatCannotBeDone()
    {
        QFETCH(QString, kind);
        QFETCH(int, code);
        auto manager = library();
        GMManagedObjectContext *main = manager->managedObjectContext();
        DocumentTree tree(main, 2, 2);
        QVERIFY(main->save());
        // The parent folder does not exist. The export must report that with a valid error and
        // must not create the folder on its way.
        if (kind == QLatin1String("missing-folder")) {
            GMExportDatabaseOperation exporter(manager.get());
            exporter.setDestinationFileURL(
                QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("nowhere/x.glosm3export"))));
            const Result result = runOperation(exporter);
            QVERIFY(!result.success);
            QVERIFY(result.error.isValid());
            QVERIFY(!QFileInfo::exists(m_dir.filePath(QStringLiteral("nowhere"))));
            return;
        }
        // Named after the kind, so the rows keep out of each other's folders. For "no-store"
        // nothing more is written, and the import finds the folder without a Glossmere.sqlite.
        const QString exported = m_dir.filePath(kind + QStringLiteral(".glosm3export"));
        QDir().mkpath(exported);
        const QString store = exported + QStringLiteral("/Glossmere.sqlite");
        if (kind == QLatin1String("trigger")) {
            // Starts from a snapshot of a real library, so that the added table and trigger are
            // what sets this store apart. Table x is there only to give the trigger something to
            // hang on.
            QVERIFY(GMExportDatabaseOperation::snapshotDatabase(
                manager->applicationDatabaseFileURL().toLocalFile(), store));
            // Code hidden in the schema: it would run whenever the importer's writes touched it.
            QCOMPARE(QProcess::execute(
                         QStringLiteral("sqlite3"),
                         {store, QStringLiteral("CREATE TABLE x (a); CREATE TRIGGER t AFTER INSERT ON x "
                                                "BEGIN SELECT 1; END;")}),
                     0);
        } else if (kind == QLatin1String("damaged")) {
            QVERIFY(GMExportDatabaseOperation::snapshotDatabase(
                manager->applicationDatabaseFileURL().toLocalFile(), store));
            QFile file(store);
            QVERIFY(file.open(QIODevice::ReadWrite));
            // Overwrites 4096 bytes from the middle on and leaves the start of the file alone, so
            // it still begins like a database and the damage lies further in.
            file.seek(file.size() / 2);
            file.write(QByteArray(4096, '\x5a'));
        } else if (kind == QLatin1String("empty") || kind == QLatin1String("text")) {
            // Opening for writing already creates a file of no length, which is all the "empty"
            // row needs. The file object ends with this block and is closed by then, so the import
            // reads the finished content.
            QFile file(store);
            QVERIFY(file.open(QIODevice::WriteOnly));
            if (kind == QLatin1String("text"))
                file.write("Haus;house\nAuto;car\n");
        }
        auto target = library();
        GMManagedObjectContext *targetMain = target->managedObjectContext();
        const QByteArray before = fileBytes(store);
        GMImportDatabaseOperation importer(target.get());
        importer.setExportedFileURL(QUrl::fromLocalFile(exported));
        const Result result = runOperation(importer);
        QVERIFY(!result.success);
        QVERIFY2(!result.error.localizedDescription().isEmpty(), qPrintable(kind));
        QCOMPARE(result.error.code(), code);
        QCOMPARE(GMData::allObjectsInContext(targetMain).value_or(QList<GMData *>()).size(), 0);
        QCOMPARE(fileBytes(store), before);
    }
};

// The class with Q_OBJECT is declared in a source file, not a header, so the moc output has to be
// included after it.
GM_TEST_MAIN(TestLibraryExchange)
#include "TestLibraryExchange.moc"
