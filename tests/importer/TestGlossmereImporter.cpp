/*
 * Loads the importer module at run time and checks it through its C entry points and its COM-style
 * function table. Importer wraps the module; the helpers above the test class build packages,
 * damage their stores with SQL and snapshot folders. A test makes a package, imports it through
 * Importer, then compares the attributes, the captured log lines and the folder snapshot. The test
 * functions share one Importer, so its log is cleared before it is checked, and instance counts
 * return to zero only if each earlier import gave back its references.
 */
#include "GMTestMain.h"
#include "GlossmereImporter.h"
#include "data/model/ModelTestSupport.h"
#include "foundation/values/GMConstants.h"

#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <dlfcn.h>
#include <sqlite3.h>

namespace {

// The importer as a host sees it: the module loaded on its own, entries found by name.
struct Importer
{
    // Stays loaded once opened; the destructor only takes back the log handler.
    void *module = nullptr;
    // Answers an instance that already holds one reference for the caller, or null for a type it
    // does not make.
    void *(*factory)(void *, GMUUIDRef) = nullptr;
    GMUUIDRef (*create)(const char *) = nullptr;
    void (*release)(GMUUIDRef) = nullptr;
    GMUUIDBytes (*bytes)(GMUUIDRef) = nullptr;
    int (*instances)(const char *) = nullptr;
    void (*setLog)(void (*)(void *, const char *), void *) = nullptr;
    // Filled by the handler set in the constructor and emptied by the tests, so that a count
    // covers a single import.
    QStringList log;

    Importer()
    {
        // RTLD_NOW makes an unresolved symbol fail here and not in the middle of a test.
        // RTLD_LOCAL keeps the module's symbols out of the global lookup, so they do not satisfy
        // references from libraries loaded later.
        module = dlopen(GM_IMPORTER_PATH, RTLD_NOW | RTLD_LOCAL);
        if (!module)
            qFatal("importer: %s", dlerror());
        // Each cast takes its type from the field, so a changed signature is edited in one place.
        // The lookup uses plain names, so the module has to export these entries unmangled.
        factory = reinterpret_cast<decltype(factory)>(dlsym(module, "MetadataImporterPluginFactory"));
        create = reinterpret_cast<decltype(create)>(dlsym(module, "GMUUIDCreateFromString"));
        release = reinterpret_cast<decltype(release)>(dlsym(module, "GMUUIDRelease"));
        bytes = reinterpret_cast<decltype(bytes)>(dlsym(module, "GMUUIDGetBytes"));
        instances = reinterpret_cast<decltype(instances)>(dlsym(module, "GlossmereImporterInstanceCount"));
        setLog = reinterpret_cast<decltype(setLog)>(dlsym(module, "GlossmereImporterSetLogHandler"));
        // The lambda captures nothing, because only then does it convert to a plain function
        // pointer; the object travels as the context argument instead. The module keeps this
        // address, so an Importer must stay where it was built.
        setLog([](void *self,
                  const char *line) { static_cast<Importer *>(self)->log << QString::fromUtf8(line); },
               this);
    }
    // The handler points at this object, so it is taken back before the log goes away.
    ~Importer() { setLog(nullptr, nullptr); }

    // An instance begins with a pointer to its function table, hence the double indirection: the
    // cast views the instance as a pointer to that pointer.
    static MDImporterInterfaceStruct *table(void *instance)
    {
        return *static_cast<MDImporterInterfaceStruct **>(instance);
    }

    // The UUID is needed only during the factory call and is released right after it. The caller
    // owns the one reference of the answered instance.
    void *make(const char *type = kMDImporterTypeID)
    {
        GMUUIDRef uuid = create(type);
        void *instance = factory(nullptr, uuid);
        release(uuid);
        return instance;
    }
    // On success the instance gains a reference, which the caller must release; on refusal the out
    // pointer is set to null and nothing is owed.
    GMHResult query(void *instance, const char *iid, void **out)
    {
        GMUUIDRef uuid = create(iid);
        const GMHResult result = table(instance)->QueryInterface(instance, bytes(uuid), out);
        release(uuid);
        return result;
    }
    // Follows the life a host gives an importer: make, ask for the importer interface, drop the
    // first reference, import, drop the last.
    bool import(const QString &path, QVariantMap *attributes,
                const QString &type = kGMNativeDocumentTypeIdentifier)
    {
        // The references run 1 after make, 2 after the query and 1 after the first Release, so the
        // importer is still alive for the import. The last Release brings it to 0.
        void *instance = make();
        void *importer = nullptr;
        query(instance, kMDImporterInterfaceID, &importer);
        table(instance)->Release(instance);
        // The temporary byte arrays behind both constData() calls live until the end of this full
        // expression, which covers the whole call.
        const bool result = table(importer)->ImporterImportData(
            importer, attributes, type.toUtf8().constData(), QFile::encodeName(path).constData());
        table(importer)->Release(importer);
        return result;
    }
};

// The one place that knows the store's position inside a package; the tests damage and compare the
// same file that makePackage writes.
QString storePath(const QString &package)
{
    return package + QStringLiteral("/StoreContent.nosync/persistentStore");
}

// A native package whose store our own store wrote, with the given metadata.
QString makePackage(const QString &folder, const QString &name, const QVariantMap &metadata)
{
    // The name becomes both the file name and the object's title, so names must differ within one
    // folder or two tests would share a store.
    const QString package = folder + u'/' + name + QStringLiteral(".glosm");
    QDir().mkpath(package + QStringLiteral("/StoreContent.nosync"));
    ModelStack stack(storePath(package));
    GMPersistentStore *store = stack.coordinator->persistentStores().constFirst();
    // Set before the save below, which is what writes the metadata into the store file.
    stack.coordinator->setMetadata(metadata, store);
    GMData::insertNewObjectInContext(stack.ctx())->setTitle(name);
    GMError error;
    if (!stack.ctx()->save(&error))
        qFatal("save: %s", qPrintable(error.description()));
    return package;
}

// Changes a store behind the program's back over a connection of its own. The text may hold
// several statements separated by semicolons, as the view case does. A failing statement ends the
// whole test run.
void execute(const QString &path, const char *sql)
{
    sqlite3 *db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    char *message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK)
        qFatal("sql: %s", message);
    sqlite3_close(db);
}

// Maps each path below the folder to its modification time, so comparing two listings shows added,
// removed and rewritten files. Subfolders are listed too: a file created and deleted again beside
// the store can still show in its folder's time. Hidden entries are included so that none goes
// unnoticed.
QMap<QString, QDateTime> listing(const QString &folder)
{
    QMap<QString, QDateTime> files;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        files.insert(it.filePath(), it.fileInfo().lastModified());
    }
    return files;
}

} // namespace

// The search-index importer, loaded as an indexing host loads it: what a package's store
// metadata yields, what it refuses, and its instance life.
class TestGlossmereImporter : public QObject
{
    Q_OBJECT

    QTemporaryDir m_folder;
    // Loaded when the test object is built, so a module that cannot be opened ends the run before
    // the first test.
    Importer m_importer;

private slots:
    // Each row pairs the store's metadata with the attributes the import must add; the row name
    // also names the package.
    void yieldsTheThreeAttributesOnly_data()
    {
        QTest::addColumn<QVariantMap>("metadata");
        QTest::addColumn<QVariantMap>("expected");
        const QVariantMap all{
            {QStringLiteral("kMDItemDisplayName"), QStringLiteral("Russisch \u0443\u0440\u043e\u043a")},
            {QStringLiteral("kMDItemAuthors"), QStringList{QStringLiteral("Ann"), QStringLiteral("Bo")}},
            {QStringLiteral("kMDItemLanguages"), QStringList{QStringLiteral("de"), QStringLiteral("ru")}}};
        QTest::newRow("all three") << all << all;
        // Adds a key that looks like a metadata attribute and one of another kind: neither may
        // reach the result.
        QVariantMap withOthers = all;
        withOthers.insert(QStringLiteral("kMDItemTitle"), QStringLiteral("not copied"));
        withOthers.insert(QStringLiteral("GMSomething"), 12);
        QTest::newRow("others ignored") << withOthers << all;
        const QVariantMap authors{{QStringLiteral("kMDItemAuthors"), QStringList{QStringLiteral("Ann")}}};
        QTest::newRow("only authors") << authors << authors;
        QTest::newRow("none") << QVariantMap{{QStringLiteral("other"), true}} << QVariantMap();
        // A key that is present with a null value counts as absent, while the languages beside it
        // still come through.
        QTest::newRow("null name skipped")
            << QVariantMap{{QStringLiteral("kMDItemDisplayName"), QVariant()},
                           {QStringLiteral("kMDItemLanguages"), QStringList{QStringLiteral("fr")}}}
            << QVariantMap{{QStringLiteral("kMDItemLanguages"), QStringList{QStringLiteral("fr")}}};
    }
    void yieldsTheThreeAttributesOnly()
    {
        QFETCH(QVariantMap, metadata);
        QFETCH(QVariantMap, expected);
        const QString package =
            makePackage(m_folder.path(), QString::fromLatin1(QTest::currentDataTag()), metadata);
        // An entry that is there beforehand shows that the import adds to the caller's map and
        // does not replace it.
        QVariantMap attributes{{QStringLiteral("kept"), 1}};
        m_importer.log.clear();
        QVERIFY2(m_importer.import(package, &attributes), qPrintable(m_importer.log.join(u'\n')));
        QCOMPARE(attributes.take(QStringLiteral("kept")), QVariant(1));
        // Compared as JSON so that a string list and a variant list with the same strings count as
        // equal.
        QCOMPARE(QJsonDocument::fromVariant(attributes), QJsonDocument::fromVariant(expected));
        QVERIFY(m_importer.log.value(0).startsWith(QStringLiteral("metadata for URL:") +
                                                   QUrl::fromLocalFile(storePath(package)).toString() +
                                                   QStringLiteral(" : {")));
        // One line for the metadata and one for each attribute added: the row with all three gives
        // 4 lines, the one with none gives 1.
        QCOMPARE(m_importer.log.size(), 1 + expected.size());
        for (const QString &line : m_importer.log.mid(1))
            QVERIFY2(line.startsWith(QStringLiteral("add object:")), qPrintable(line));
    }

    // The damage word selects the branch in the test and ends the package's name. Only the wrong
    // type is refused without a log line.
    void refusesWhatIsNotAReadableStore_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<bool>("logged");
        QTest::newRow("another type") << "type" << false;
        QTest::newRow("no store") << "absent" << true;
        QTest::newRow("not sqlite") << "text" << true;
        QTest::newRow("truncated") << "truncated" << true;
        QTest::newRow("metadata not json") << "garbage" << true;
        QTest::newRow("metadata an array") << "array" << true;
        QTest::newRow("metadata over a megabyte") << "huge" << true;
        QTest::newRow("metadata table a view") << "view" << true;
        QTest::newRow("store a symlink") << "symlink" << true;
        QTest::newRow("deep nesting") << "deep" << true;
    }
    void refusesWhatIsNotAReadableStore()
    {
        QFETCH(QString, damage);
        QFETCH(bool, logged);
        // Every case starts from a good store with a display name, so a refusal comes from the
        // damage and not from missing metadata.
        const QString package =
            makePackage(m_folder.path(), QStringLiteral("damaged-") + damage,
                        {{QStringLiteral("kMDItemDisplayName"), QStringLiteral("Hidden")}});
        const QString store = storePath(package);
        QString type = kGMNativeDocumentTypeIdentifier;
        if (damage == QLatin1String("type")) {
            // The package stays intact here; only the type identifier passed to the import
            // differs.
            type = QStringLiteral("org.glossmere.glossmere.lrnx");
        } else if (damage == QLatin1String("absent")) {
            QVERIFY(QFile::remove(store));
        } else if (damage == QLatin1String("text") || damage == QLatin1String("truncated")) {
            QFile file(store);
            QVERIFY(file.open(QIODevice::ReadOnly));
            // An SQLite header takes 100 bytes, so 200 bytes keep a valid header but cut the first
            // page short.
            const QByteArray head = file.read(200);
            file.close();
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(damage == QLatin1String("text") ? QByteArray("kMDItemDisplayName = Hidden\n") : head);
        } else if (damage == QLatin1String("garbage")) {
            // Lacks the closing brace, so the text does not parse as JSON.
            execute(store, "UPDATE Z_METADATA SET Z_PLIST = '{\"kMDItemDisplayName\": \"Hidden\"'");
        } else if (damage == QLatin1String("array")) {
            // Parses as JSON, but its top level is not an object with keys.
            execute(store, "UPDATE Z_METADATA SET Z_PLIST = '[\"kMDItemDisplayName\", \"Hidden\"]'");
        } else if (damage == QLatin1String("huge")) {
            // Valid JSON, refused for its size: hex() writes two digits a byte, so 600,000 zero
            // bytes become 1,200,000 characters, more than the 1,048,576 of a megabyte.
            execute(store, "UPDATE Z_METADATA SET Z_PLIST = '{\"kMDItemDisplayName\": \"' || "
                           "hex(zeroblob(600000)) || '\"}'");
        } else if (damage == QLatin1String("deep")) {
            // 50,000 zero bytes give 100,000 digits, and each pair becomes one bracket: 50,000
            // nested arrays in a text that stays far below a megabyte.
            execute(store, "UPDATE Z_METADATA SET Z_PLIST = '{\"kMDItemDisplayName\": ' || "
                           "replace(hex(zeroblob(50000)), '00', '[') || '}'");
        } else if (damage == QLatin1String("view")) {
            // The view answers the same rows as the table did, so only the kind of schema object
            // can cause the refusal.
            execute(
                store,
                "ALTER TABLE Z_METADATA RENAME TO Z_REAL; CREATE VIEW Z_METADATA AS SELECT * FROM Z_REAL");
        } else if (damage == QLatin1String("symlink")) {
            // The link leads to the intact store, so an importer that followed links would succeed
            // here.
            QVERIFY(QFile::rename(store, store + QStringLiteral(".real")));
            QVERIFY(QFile::link(store + QStringLiteral(".real"), store));
        }
        // Taken after the damage, so that only changes made by the import can show.
        const auto before = listing(package);
        QVariantMap attributes;
        m_importer.log.clear();
        QVERIFY(!m_importer.import(package, &attributes, type));
        QVERIFY(attributes.isEmpty());
        // Debug lines may vary in number, so they are dropped before the count.
        m_importer.log.removeIf(
            [](const QString &line) { return line.startsWith(QLatin1String("[debug] ")); });
        QCOMPARE(m_importer.log.size(), logged ? 1 : 0);
        if (logged)
            QVERIFY2(m_importer.log[0].endsWith(QStringLiteral(" : (null)")), qPrintable(m_importer.log[0]));
        QCOMPARE(listing(package), before);
    }

    // Read-only and immutable: a store the program left in write-ahead mode gets no log or
    // shared-memory file beside it, and nothing in the package changes.
    void neverWritesBesideTheStore()
    {
        const QString package =
            makePackage(m_folder.path(), QStringLiteral("untouched"),
                        {{QStringLiteral("kMDItemAuthors"), QStringList{QStringLiteral("Ann")}}});
        // The journal mode is kept in the database file itself, so it outlasts this connection,
        // and the importer meets a store in write-ahead mode.
        execute(storePath(package), "PRAGMA journal_mode=WAL");
        // Taken once the connection is closed, so files that SQLite made for the switch are not
        // blamed on the importer.
        const auto before = listing(package);
        QVariantMap attributes;
        QVERIFY(m_importer.import(package, &attributes));
        QCOMPARE(attributes.value(QStringLiteral("kMDItemAuthors")).toStringList(),
                 QStringList{QStringLiteral("Ann")});
        QCOMPARE(listing(package), before);
    }

    void countsReferencesAsAnInstanceOfItsFactory()
    {
        // A type the factory does not make yields null and must leave the instance count at zero.
        QVERIFY(!m_importer.make("11111111-2222-3333-4444-555555555555"));
        QCOMPARE(m_importer.instances(kGlossmereImporterFactoryID), 0);

        void *instance = m_importer.make();
        QVERIFY(instance);
        QCOMPARE(m_importer.instances(kGlossmereImporterFactoryID), 1);
        void *importer = nullptr;
        QCOMPARE(m_importer.query(instance, kMDImporterInterfaceID, &importer), kGMSOK);
        // Both interfaces are served by the same object, so the pointers are equal and the
        // references are counted together.
        QCOMPARE(importer, instance);
        // The query added one: the next reference is the third.
        QCOMPARE(Importer::table(instance)->AddRef(instance), 3u);
        QCOMPARE(Importer::table(instance)->Release(instance), 2u);

        void *unknown = nullptr;
        QCOMPARE(m_importer.query(instance, kIUnknownInterfaceID, &unknown), kGMSOK);
        QCOMPARE(unknown, instance);
        // The IUnknown query had raised the count to 3, so this gives back its reference.
        QCOMPARE(Importer::table(instance)->Release(instance), 2u);

        // Starts out non-null, so the null found afterwards was written by the failed query.
        void *other = instance;
        QCOMPARE(m_importer.query(instance, "DEADBEEF-0000-0000-0000-000000000000", &other), kGMENoInterface);
        QCOMPARE(other, nullptr);

        // Still 2 before this call, which shows that the failed query added no reference.
        QCOMPARE(Importer::table(instance)->Release(instance), 1u);
        QCOMPARE(m_importer.instances(kGlossmereImporterFactoryID), 1);
        // The last reference ends the instance: the factory's count falls with it, and the pointer
        // must not be used again.
        QCOMPARE(Importer::table(instance)->Release(instance), 0u);
        QCOMPARE(m_importer.instances(kGlossmereImporterFactoryID), 0);

        // Two live instances count separately, so the factory does not hand out one shared object.
        void *first = m_importer.make();
        void *second = m_importer.make();
        QCOMPARE(m_importer.instances(kGlossmereImporterFactoryID), 2);
        Importer::table(first)->Release(first);
        Importer::table(second)->Release(second);
        QCOMPARE(m_importer.instances(kGlossmereImporterFactoryID), 0);
    }

    // The host tool, as a user or an indexer runs it.
    void hostPrintsTheAttributesAsJSON()
    {
        const QVariantMap metadata{
            {QStringLiteral("kMDItemDisplayName"), QStringLiteral("Kanji \u6f22\u5b57")},
            {QStringLiteral("kMDItemLanguages"), QStringList{QStringLiteral("ja")}}};
        const QString package = makePackage(m_folder.path(), QStringLiteral("hosted"), metadata);
        QProcess host;
        // With --log the log lines go to standard error, which leaves standard output as pure JSON
        // to parse.
        host.start(QStringLiteral(GM_IMPORTER_HOST_PATH), {QStringLiteral("--log"), package});
        QVERIFY(host.waitForFinished(30000));
        QCOMPARE(host.exitCode(), 0);
        QCOMPARE(QJsonDocument::fromJson(host.readAllStandardOutput()), QJsonDocument::fromVariant(metadata));
        QVERIFY(host.readAllStandardError().contains("metadata for URL:"));

        // A package that cannot be imported gives exit code 1 and prints nothing, not even an
        // empty object.
        host.start(QStringLiteral(GM_IMPORTER_HOST_PATH),
                   {m_folder.path() + QStringLiteral("/missing.glosm")});
        QVERIFY(host.waitForFinished(30000));
        QCOMPARE(host.exitCode(), 1);
        QVERIFY(host.readAllStandardOutput().isEmpty());

        // A module that cannot be loaded has its own exit code, 2, even though the package is
        // good.
        host.start(QStringLiteral(GM_IMPORTER_HOST_PATH),
                   {QStringLiteral("--plugin"), QStringLiteral("/nonexistent.so"), package});
        QVERIFY(host.waitForFinished(30000));
        QCOMPARE(host.exitCode(), 2);
    }
};

// The class with Q_OBJECT is declared in a source file, so its moc output has to be included below
// it.
GM_TEST_MAIN(TestGlossmereImporter)
#include "TestGlossmereImporter.moc"
