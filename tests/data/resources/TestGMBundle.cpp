/*
 * Checks how GMBundle finds its resource folder and the files in it, and that the data files have
 * the form their readers need. Lookup takes two steps: gmBundle picks the folder, either beside
 * the data library or from an environment variable, and the bundle then turns a name and an
 * extension into a path, which is empty if nothing inside the folder matches. Each gmBundle call
 * must look at the variable anew, since one test changes it between calls. The data files are
 * checked by their first bytes, their root elements and their table statements.
 */
#include "GMTestMain.h"
#include "foundation/text/KZNSXMLParserGeneric.h"
#include "resources/GMBundle.h"

#include <QFile>
#include <QTemporaryDir>

class TestGMBundle : public QObject
{
    Q_OBJECT

private slots:
    void bundleLiesBesideTheLibrary()
    {
        const GMBundle bundle = GMBundle::gmBundle();
        QCOMPARE(QFileInfo(bundle.bundlePath()).fileName(), QStringLiteral("GlossmereResources.bundle"));
        QCOMPARE(QFileInfo(bundle.bundlePath()).absolutePath(), GMBundle::dataLibraryDirectory());
        QVERIFY(QFileInfo(bundle.bundlePath()).isDir());
    }

    void resources_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QByteArray>("beginning");

        QTest::newRow("accent table") << "Accents"
                                      << "xml" << QByteArray("<?xml");
        QTest::newRow("default presets") << "DefaultPresets"
                                         << "xml" << QByteArray("<?xml");
        // The size is passed because the signature ends in a zero byte. Without it the array would
        // stop at 15 bytes and leave that byte unchecked.
        QTest::newRow("language catalogue") << "Languages"
                                            << "sqlite" << QByteArray("SQLite format 3\0", 16);
    }

    void resources()
    {
        QFETCH(QString, name);
        QFETCH(QString, extension);
        QFETCH(QByteArray, beginning);

        const GMBundle bundle = GMBundle::gmBundle();
        const QString path = bundle.pathForResource(name, extension);
        QVERIFY2(!path.isEmpty(), qPrintable(name));
        // Both lookups must agree on the same file.
        QCOMPARE(bundle.URLForResource(name, extension), QUrl::fromLocalFile(path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.read(beginning.size()) == beginning);
    }

    // The property lists hold what their readers expect at the root.
    void propertyListRoots_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("root");

        QTest::newRow("default presets are an array") << "DefaultPresets"
                                                      << "/plist/array";
        QTest::newRow("accent table is a dictionary") << "Accents"
                                                      << "/plist/dict";
    }

    void propertyListRoots()
    {
        QFETCH(QString, name);
        QFETCH(QString, root);

        // Collects the path of every element in document order, so the structure can be checked
        // without interpreting the content.
        class PathsReader : public KZNSXMLParserGeneric
        {
        public:
            QStringList paths;
            void parserDidStartElement(QXmlStreamReader &parser, const QString &elementName,
                                       const QString &namespaceURI, const QString &qualifiedName,
                                       const QHash<QString, QString> &attributes) override
            {
                // The base class runs first so that xmlPath() already includes the element that
                // has just started.
                KZNSXMLParserGeneric::parserDidStartElement(parser, elementName, namespaceURI, qualifiedName,
                                                            attributes);
                paths << xmlPath();
            }
        } reader;
        GMError error;
        QVERIFY2(
            reader.parseFileAtURL(GMBundle::gmBundle().URLForResource(name, QStringLiteral("xml")), &error),
            qPrintable(error.description()));
        // Index 0 is the plist element itself and index 1 its first child. With fewer elements
        // value() gives an empty string, so the comparison fails without reading past the end.
        QCOMPARE(reader.paths.value(1), root);
        // Every other element must lie below that root, which rules out a second top-level child
        // of another kind.
        for (const QString &path : std::as_const(reader.paths))
            QVERIFY2(path == u"/plist" || path.startsWith(root), qPrintable(path));
    }

    void languageCatalogueHasItsSchema()
    {
        QFile file(
            GMBundle::gmBundle().pathForResource(QStringLiteral("Languages"), QStringLiteral("sqlite")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The file is searched as raw bytes, so no SQL driver is needed. The match is exact down
        // to spaces and quotes, so any change to the schema has to be repeated in these strings.
        const QByteArray content = file.readAll();
        // SQLite keeps each table's statement as written.
        QVERIFY(content.contains(
            R"(CREATE TABLE "Languages" ("languageCode" TEXT PRIMARY KEY,"englishName" TEXT,"accentSensitive" INTEGER DEFAULT 0,"caseSensitive" INTEGER DEFAULT 0,"facultativeDeterminents" TEXT,"punctuationSensitive" INTEGER DEFAULT 0,"spaceSensitive" INTEGER DEFAULT 0,"voiceIdentifier" TEXT, name text))"));
        QVERIFY(content.contains(
            R"(CREATE TABLE "Synonyms" ( "languageCode" TEXT REFERENCES "Languages"("languageCode") NOT NULL,"synonymCode" TEXT,"name" TEXT NOT NULL, PRIMARY KEY (languageCode, synonymCode)))"));
    }

    void missingAndOutsideResources_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("extension");

        QTest::newRow("missing") << "NoSuchResource"
                                 << "xml";
        QTest::newRow("wrong extension") << "Accents"
                                         << "plist";
        QTest::newRow("empty name") << ""
                                    << "xml";
        // This path leads back to Accents.xml, which does exist, so the empty result must come
        // from refusing to leave the folder.
        QTest::newRow("parent folder") << "../GlossmereResources.bundle/Accents"
                                       << "xml";
        QTest::newRow("absolute") << "/etc/passwd"
                                  << "";
        QTest::newRow("folder itself") << ".."
                                       << "";
    }

    void missingAndOutsideResources()
    {
        QFETCH(QString, name);
        QFETCH(QString, extension);
        const GMBundle bundle = GMBundle::gmBundle();
        // An empty path is the sign for "not found"; the URL form must be empty as well.
        QCOMPARE(bundle.pathForResource(name, extension), QString());
        QVERIFY(bundle.URLForResource(name, extension).isEmpty());
    }

    void environmentNamesTheBundle()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        // Remembered before the variable is set, as the value to which the lookup must return
        // later.
        const QString own = GMBundle::gmBundle().bundlePath();

        qputenv(GMBundle::BundlePathVariable, folder.path().toLocal8Bit());
        QCOMPARE(GMBundle::gmBundle().bundlePath(), folder.path());
        // The library's own bundle has this file but the temporary folder is empty. A folder named
        // by the variable thus replaces the own bundle and is not searched in addition to it.
        QCOMPARE(GMBundle::gmBundle().pathForResource(QStringLiteral("Accents"), QStringLiteral("xml")),
                 QString());

        // A name that is no folder is passed over.
        qputenv(GMBundle::BundlePathVariable, QFile::encodeName(folder.filePath(QStringLiteral("missing"))));
        QCOMPARE(GMBundle::gmBundle().bundlePath(), own);

        // The variable belongs to the whole process, so leaving it set would affect the tests that
        // run afterwards.
        qunsetenv(GMBundle::BundlePathVariable);
        QCOMPARE(GMBundle::gmBundle().bundlePath(), own);
    }

    // The first lookup passes an empty value and expects the key's text back. The second passes
    // "Written answers" and expects that text instead of the key "preset.written".
    void stringTableFallsBackToValueThenKey()
    {
        const GMBundle bundle = GMBundle::gmBundle();
        QCOMPARE(bundle.localizedStringForKey(QStringLiteral("Downloading"), QString(),
                                              QStringLiteral("SyncEngineMessages")),
                 QStringLiteral("Downloading"));
        QCOMPARE(bundle.localizedStringForKey(QStringLiteral("preset.written"),
                                              QStringLiteral("Written answers"),
                                              QStringLiteral("DefaultPresets")),
                 QStringLiteral("Written answers"));
    }
};

GM_TEST_MAIN(TestGMBundle)
#include "TestGMBundle.moc"
