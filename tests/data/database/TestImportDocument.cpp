/*
 * Checks the import of a document into a library from exported packages, native packages, XML
 * files and a document that is already open. Each case builds a source document, takes a textual
 * dump of it where the whole content matters, runs the operation against a fresh library and
 * compares what the library's main context then holds. Progress and finish handlers record what
 * the operation reports, and the ID it gives out is used to look up the new document. The last,
 * table-driven case feeds in bad or stopped imports and expects an untouched library.
 */
#include "GMTestMain.h"
#include "data/database/DatabaseTestSupport.h"
#include "data/interchange/LernixTestSupport.h"
#include "database/ImportDocumentOperation.h"
#include "interchange/lrnx/LernixExportOperation.h"
#include "interchange/xml/XordaWriter.h"
#include "model/GMLanguage.h"

#include <QTemporaryDir>

namespace {

// A fetch that gives no result is treated as an empty list.
QList<GMData *> libraryDocuments(GMManagedObjectContext *context)
{
    return GMData::allObjectsInContext(context).value_or(QList<GMData *>());
}

// What one run reported. The defaults describe a run whose handler was never called, and the call
// count lets a case insist on exactly one finish.
struct Imported
{
    bool success = false;
    GMError error;
    GMManagedObjectID documentID;
    int calls = 0;
};

Imported runImport(const std::shared_ptr<ImportDocumentOperation> &operation)
{
    Imported result;
    // The handler has to be set before the start and writes to a local of this function, so the
    // helper relies on the operation finishing inside start().
    operation->setFinishedHandler([&result](bool success, const GMError &error) {
        ++result.calls;
        result.success = success;
        result.error = error;
    });
    operation->start();
    // The ID is read only after the run; a failed import is expected to leave it invalid.
    result.documentID = operation->documentManagedObjectID();
    return result;
}

} // namespace

class TestImportDocument : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Counts the libraries made so far. The temporary folder is shared by all cases, so this
    // number keeps their libraries apart: "library1", "library2" and so on. It also goes into the
    // name of an exported package.
    int m_libraries = 0;
    QString path(const QString &name) const { return m_dir.filePath(name); }

    // Each call gives a manager on a folder not used before, so a case starts with an empty
    // library.
    std::unique_ptr<TestDatabaseManager> library()
    {
        auto manager = std::make_unique<TestDatabaseManager>();
        manager->applicationFolder = m_dir.filePath(QStringLiteral("library%1").arg(++m_libraries));
        return manager;
    }

    // A package of a document with every kind of value, and the document's dump.
    QString package(QString *dump)
    {
        ModelStack stack;
        DocumentTree tree(stack.ctx(), 12, 5);
        tree.document->setSourceLanguage(QStringLiteral("Deutsch"));
        tree.document->setTargetLanguage(QStringLiteral("日本語"));
        // The function returns a string, so QVERIFY, which leaves with a bare return, cannot be
        // used here; a broken setup ends the run instead.
        if (!stack.ctx()->save())
            qFatal("could not save");
        // The number is the count of libraries before this case makes its own, so the first
        // package is "Tree0.lrnx". Two packages made without a library in between would share a
        // name.
        const QString file = path(QStringLiteral("Tree%1.lrnx").arg(m_libraries));
        if (!LernixExportOperation::exportDocument(tree.document, QUrl::fromLocalFile(file), false))
            qFatal("could not export");
        *dump = dumpOfPackage(file);
        return file;
    }
    // Reads the document back from the written file, so the expected text is what the package
    // holds and not what the source tree held before the export. A package without a document
    // gives an empty string.
    static QString dumpOfPackage(const QString &file)
    {
        PackageStack opened(file);
        return opened.document() ? documentDump(opened.document()) : QString();
    }

private slots:
    void anOlderPackageBecomesALibraryDocument()
    {
        QString expected;
        const QString file = package(&expected);
        auto manager = library();
        GMManagedObjectContext *main = manager->managedObjectContext();
        QList<std::pair<int, int>> steps;
        auto operation = std::make_shared<ImportDocumentOperation>(QUrl::fromLocalFile(file), QVariantMap(),
                                                                   manager.get());
        // Returning true lets the import go on; false would stop it, as the "stopped" row below
        // shows.
        operation->setProgressHandler([&steps](int step, int count) {
            steps.append({step, count});
            return true;
        });
        const Imported result = runImport(operation);
        QVERIFY2(result.success, qPrintable(result.error.description()));
        QCOMPARE(result.calls, 1);
        QCOMPARE(steps.size(), 3);
        // The ID has to be a permanent one, since the next step looks the document up by it in the
        // library's main context.
        QVERIFY(!result.documentID.isTemporaryID());
        auto *document = dynamic_cast<GMData *>(main->existingObjectWithID(result.documentID));
        QVERIFY(document);
        QCOMPARE(documentDump(document), expected);
        QCOMPARE(document->fileName(), QFileInfo(file).fileName());
        QCOMPARE(document->languages(), QStringLiteral("Deutsch - 日本語"));
        // Every outline node and preset belongs to the new document.
        QList<GMSource *> pending{document->rootChapter()};
        int nodes = 0;
        while (!pending.isEmpty()) {
            GMSource *source = pending.takeLast();
            QCOMPARE(source->value(QStringLiteral("document")).value<KZManagedObject *>(), document);
            ++nodes;
            if (auto *chapter = dynamic_cast<GMChapter *>(source))
                pending.append(chapter->children());
        }
        // Guards against a walk that passes because it hardly met a node.
        QVERIFY(nodes > 3);
        for (GMPreset *preset : document->presets())
            QCOMPARE(preset->document(), document);
        // Saved into the library: a new manager on the same folder finds it.
        QTRY_VERIFY(!main->hasChanges());
        // The folder name is copied first because reset() destroys the manager that holds it.
        // Dropping that manager before opening the next one means the document can only come from
        // the files.
        const QString folder = manager->applicationFolder;
        manager.reset();
        TestDatabaseManager reopened;
        reopened.applicationFolder = folder;
        QCOMPARE(libraryDocuments(reopened.managedObjectContext()).size(), 1);
        QCOMPARE(documentDump(libraryDocuments(reopened.managedObjectContext()).first()), expected);
    }

    // The package's own language settings become the library's when it has no language of the
    // name; a language it has keeps the switches the user gave it there.
    void thePackagesLanguageSettingsComeAlong()
    {
        // The source has both languages with settings unlike those of a new language, so it shows
        // in the library whose settings were taken.
        ModelStack stack;
        GMLanguage *german = GMLanguage::insertNewObjectInContext(stack.ctx());
        german->setName(QStringLiteral("Deutsch"));
        german->setCaseSensitive(true);
        german->setPunctuationSensitive(true);
        german->setFacultativeDeterminents(QStringLiteral("der|die|das"));
        GMLanguage *latin = GMLanguage::insertNewObjectInContext(stack.ctx());
        latin->setName(QStringLiteral("Latein"));
        latin->setAccentSensitive(true);
        latin->setFacultativeDeterminents(QStringLiteral("-"));
        DocumentTree tree(stack.ctx(), 2, 2);
        tree.document->setSourceLanguage(QStringLiteral("Deutsch"));
        tree.document->setTargetLanguage(QStringLiteral("Latein"));
        QVERIFY(stack.ctx()->save());
        const QString file = path(QStringLiteral("Languages.lrnx"));
        QVERIFY(LernixExportOperation::exportDocument(tree.document, QUrl::fromLocalFile(file), false));

        // One line per language: name, then case, punctuation and accent switches as 0 or 1, then
        // the determinents. Sorting removes any dependence on fetch order.
        const auto settings = [](GMManagedObjectContext *context) {
            QStringList result;
            for (const GMLanguage *language : GMLanguage::languagesInContext(context))
                result << QStringLiteral("%1 %2%3%4 %5")
                              .arg(language->name())
                              .arg(int(language->isCaseSensitive()))
                              .arg(int(language->isPunctuationSensitive()))
                              .arg(int(language->isAccentSensitive()))
                              .arg(language->facultativeDeterminents());
            result.sort(Qt::CaseInsensitive);
            return result;
        };
        auto manager = library();
        GMManagedObjectContext *main = manager->managedObjectContext();
        // The library gets its own "Latein" before the import, with no switch set and other
        // determinents than the package's.
        GMLanguage *own = GMLanguage::insertNewObjectInContext(main);
        own->setName(QStringLiteral("Latein"));
        own->setFacultativeDeterminents(QStringLiteral("mine"));
        QVERIFY(main->save());
        const Imported result = runImport(std::make_shared<ImportDocumentOperation>(
            QUrl::fromLocalFile(file), QVariantMap(), manager.get()));
        QVERIFY2(result.success, qPrintable(result.error.description()));
        // "Deutsch" was new to the library and arrives with case and punctuation on, accents off:
        // 110. "Latein" keeps 000 and "mine", although the package had its accent switch on and
        // "-" as determinents.
        QCOMPARE(settings(main),
                 (QStringList{QStringLiteral("Deutsch 110 der|die|das"), QStringLiteral("Latein 000 mine")}));
    }

    void anXMLFileAndAnOpenDocumentImportToo()
    {
        ModelStack stack;
        DocumentTree tree(stack.ctx(), 4, 2);
        // A name unlike any file's, to show which import takes the file's name and which keeps the
        // document's own.
        tree.document->setFileName(QStringLiteral("kept.name"));
        QVERIFY(stack.ctx()->save());
        // The upper-case ending checks that the kind of file is recognised whatever its case.
        const QString xml = path(QStringLiteral("words.XORDA"));
        QVERIFY(XordaWriteDocument(tree.document, xml));
        auto manager = library();
        GMManagedObjectContext *main = manager->managedObjectContext();
        // The map passes values that replace those read from the file: the title becomes "Neu".
        // The author is given as an explicit null, which is a valid QVariant and differs from
        // leaving the key out.
        const Imported fromXML = runImport(std::make_shared<ImportDocumentOperation>(
            QUrl::fromLocalFile(xml),
            QVariantMap{{QStringLiteral("title"), QStringLiteral("Neu")},
                        {QStringLiteral("author"), QVariant::fromValue(nullptr)}},
            manager.get()));
        QVERIFY2(fromXML.success, qPrintable(fromXML.error.description()));
        auto *imported = dynamic_cast<GMData *>(main->existingObjectWithID(fromXML.documentID));
        QCOMPARE(imported->title(), QStringLiteral("Neu"));
        // The name comes from the imported file, not from the "kept.name" set on the source
        // document.
        QCOMPARE(imported->fileName(), QStringLiteral("words.XORDA"));
        QCOMPARE(imported->allWords().size(), 4);
        // An open document: its objects come through a child of its own context.
        const Imported fromOpen =
            runImport(std::make_shared<ImportDocumentOperation>(tree.document, manager.get()));
        QVERIFY2(fromOpen.success, qPrintable(fromOpen.error.description()));
        auto *copy = dynamic_cast<GMData *>(main->existingObjectWithID(fromOpen.documentID));
        QCOMPARE(copy->fileName(), QStringLiteral("kept.name"));
        QCOMPARE(copy->allWords().size(), 4);
        // The copy must have an outline of its own rather than share the one of the document still
        // open.
        QVERIFY(copy->rootChapter() != tree.document->rootChapter());
        // One document from the XML file and one from the open document; the second import did not
        // replace the first.
        QCOMPARE(libraryDocuments(main).size(), 2);
    }

    void aNativePackageIsReadFromAPrivateSnapshot()
    {
        // Both folders: "StoreContent" is the one read.
        const QString package = path(QStringLiteral("Native.GLOSM"));
        QDir().mkpath(package + QStringLiteral("/StoreContent"));
        QDir().mkpath(package + QStringLiteral("/StoreContent.nosync"));
        QString expected;
        {
            // Both stacks live in this scope only, so the stores are released before the bytes are
            // read and the import starts.
            ModelStack stack(package + QStringLiteral("/StoreContent/persistentStore"));
            DocumentTree tree(stack.ctx(), 6, 3);
            tree.document->setTitle(QStringLiteral("Nativ"));
            QVERIFY(stack.ctx()->save());
            expected = documentDump(tree.document);
            // The decoy has one word and another title, so reading the wrong folder would give a
            // different dump.
            ModelStack other(package + QStringLiteral("/StoreContent.nosync/persistentStore"));
            DocumentTree ignored(other.ctx(), 1, 1);
            ignored.document->setTitle(QStringLiteral("nosync"));
            QVERIFY(other.ctx()->save());
        }
        // Taken before the import and compared at the end: the user's store must come out byte for
        // byte the same, so the import may not work on it in place.
        const QByteArray before = fileBytes(package + QStringLiteral("/StoreContent/persistentStore"));
        auto manager = library();
        GMManagedObjectContext *main = manager->managedObjectContext();
        const Imported result = runImport(std::make_shared<ImportDocumentOperation>(
            QUrl::fromLocalFile(package), QVariantMap(), manager.get()));
        QVERIFY2(result.success, qPrintable(result.error.description()));
        auto *document = dynamic_cast<GMData *>(main->existingObjectWithID(result.documentID));
        QCOMPARE(documentDump(document), expected);
        QCOMPARE(document->fileName(), QStringLiteral("Native.GLOSM"));
        QCOMPARE(fileBytes(package + QStringLiteral("/StoreContent/persistentStore")), before);
    }

    // A document of a size users have, with its media, outline, presets and histories, arrives
    // whole, and the progress was told at each step.
    void aThousandWordNativePackageArrivesWhole()
    {
        const QString package = path(QStringLiteral("Thousand.glosm"));
        QDir().mkpath(package + QStringLiteral("/StoreContent"));
        QString expected;
        {
            ModelStack stack(package + QStringLiteral("/StoreContent/persistentStore"));
            // The dump further down is taken from this tree after the save, since a native package
            // is the store itself and no export lies in between.
            DocumentTree tree(stack.ctx(), 1000, 40);
            tree.document->setTitle(QStringLiteral("Thousand"));
            QVERIFY(stack.ctx()->save());
            expected = documentDump(tree.document);
        }
        auto manager = library();
        GMManagedObjectContext *main = manager->managedObjectContext();
        auto operation = std::make_shared<ImportDocumentOperation>(QUrl::fromLocalFile(package),
                                                                   QVariantMap(), manager.get());
        // Filled by reference from the handler, so it has to outlive the run.
        QList<int> steps;
        operation->setProgressHandler([&steps](int step, int) {
            steps.append(step);
            return true;
        });
        const Imported result = runImport(operation);
        QVERIFY2(result.success, qPrintable(result.error.description()));
        QCOMPARE(steps.size(), 3);
        // Step numbers may repeat but not go back.
        QVERIFY(std::is_sorted(steps.begin(), steps.end()));
        auto *document = dynamic_cast<GMData *>(main->existingObjectWithID(result.documentID));
        QVERIFY(document);
        QCOMPARE(document->allWords().size(), 1000);
        QCOMPARE(documentDump(document), expected);
    }

    void importingTwiceGivesTwoDocuments()
    {
        QString expected;
        const QString file = package(&expected);
        auto manager = library();
        GMManagedObjectContext *main = manager->managedObjectContext();
        // Each round uses a new operation on the same file and the same library.
        for (int i = 0; i < 2; ++i)
            QVERIFY(runImport(std::make_shared<ImportDocumentOperation>(QUrl::fromLocalFile(file),
                                                                        QVariantMap(), manager.get()))
                        .success);
        const QList<GMData *> documents = libraryDocuments(main);
        QCOMPARE(documents.size(), 2);
        // Equal titles and file names show that the second import neither merged with the first
        // nor was renamed to avoid a clash.
        QCOMPARE(documents.at(0)->title(), documents.at(1)->title());
        QCOMPARE(documents.at(0)->fileName(), documents.at(1)->fileName());
    }

    void aFailedImportLeavesTheLibraryUnchanged_data()
    {
        // The kind is both the file's name and the key by which the test chooses what to write.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("domain");
        QTest::addColumn<int>("code");
        QTest::newRow("unknown kind")
            << QStringLiteral("words.txt") << QStringLiteral("LernixDocumentErrorDomain") << 510;
        QTest::newRow("damaged package")
            << QStringLiteral("damaged.lrnx") << QStringLiteral("GlossmereDataDomain") << 401;
        // A code of -1 means that only the domain is compared, as the parser's own number is not
        // pinned down.
        QTest::newRow("malformed XML")
            << QStringLiteral("bad.xorda") << QStringLiteral("NSXMLParserErrorDomain") << -1;
        QTest::newRow("no document") << QStringLiteral("empty.xorda")
                                     << QStringLiteral("LernixDocumentErrorDomain") << 511;
        // The root chapter inside its own sub-chapter: walking the outline would never end.
        QTest::newRow("cyclic outline")
            << QStringLiteral("cyclic.glosm") << QStringLiteral("LernixDocumentErrorDomain") << 512;
        QTest::newRow("stopped") << QStringLiteral("stopped") << QStringLiteral("LernixDocumentErrorDomain")
                                 << 513;
    }
    void aFailedImportLeavesTheLibraryUnchanged()
    {
        QFETCH(QString, kind);
        QFETCH(QString, domain);
        QFETCH(int, code);
        QString file = path(kind);
        if (kind == QLatin1String("words.txt")) {
            writeBytes(file, QByteArrayLiteral("a;b"));
        } else if (kind == QLatin1String("damaged.lrnx")) {
            // The package is a folder, and the damage lies in its "Data" entry.
            writeBytes(file + QStringLiteral("/Data"), QByteArrayLiteral("bplist00 damaged"));
        } else if (kind == QLatin1String("bad.xorda")) {
            // The tags are never closed, so the parser itself must fail.
            writeBytes(file, QByteArrayLiteral("<Vocabulary><Root>"));
        } else if (kind == QLatin1String("empty.xorda")) {
            // Well-formed XML with a foreign root element: parsing succeeds, and the error has to
            // come from finding no document.
            writeBytes(file, QByteArrayLiteral("<NotAVocabulary/>"));
        } else if (kind == QLatin1String("cyclic.glosm")) {
            QDir().mkpath(file + QStringLiteral("/StoreContent"));
            ModelStack stack(file + QStringLiteral("/StoreContent/persistentStore"));
            DocumentTree tree(stack.ctx(), 4, 2);
            GMChapter *inner = nullptr;
            // Picks the first child that is a chapter; later ones are passed over once it is
            // found.
            for (GMSource *child : tree.root->orderedChildren())
                if (!inner)
                    inner = dynamic_cast<GMChapter *>(child);
            QVERIFY(inner);
            // Past the outline's own guard, as a damaged or crafted store has it.
            QVERIFY(tree.root->setObject(inner, QStringLiteral("parent")));
            QVERIFY(stack.ctx()->save());
        } else {
            // The "stopped" row needs a sound package, so that stopping is the only reason for it
            // to fail. It replaces the path made from the kind.
            QString ignored;
            file = package(&ignored);
        }
        auto manager = library();
        GMManagedObjectContext *main = manager->managedObjectContext();
        auto operation = std::make_shared<ImportDocumentOperation>(QUrl::fromLocalFile(file), QVariantMap(),
                                                                   manager.get());
        // Steps below 2 go on and step 2 answers false, so the import is broken off after it has
        // begun.
        if (kind == QLatin1String("stopped"))
            operation->setProgressHandler([](int step, int) { return step < 2; });
        const Imported result = runImport(operation);
        QVERIFY(!result.success);
        QCOMPARE(result.calls, 1);
        // Some failures come wrapped in an outer error. A missing key gives a default GMError,
        // which is not valid, and then the outer error itself is compared.
        const GMError underlying =
            result.error.userInfo().value(GMError::UnderlyingErrorKey).value<GMError>();
        const GMError &reported = underlying.isValid() ? underlying : result.error;
        QCOMPARE(reported.domain(), domain);
        if (code != -1)
            QCOMPARE(reported.code(), code);
        // No ID may be handed out for a document that did not arrive.
        QVERIFY(!result.documentID.isValid());
        QCOMPARE(libraryDocuments(main).size(), 0);
        // Objects left pending in the main context would slip into the library with the user's
        // next save, so an empty document list alone is not enough.
        QVERIFY(!main->hasChanges());
    }
};

GM_TEST_MAIN(TestImportDocument)
#include "TestImportDocument.moc"
