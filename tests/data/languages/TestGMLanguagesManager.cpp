/*
 * Loads language catalogues from SQLite files, looks languages and synonyms up by name or code,
 * writes catalogues out and reads them back. Two helpers carry most of this: dump() turns a whole
 * manager into text, so that two states compare in one step, and catalogueWith() has the manager's
 * own writer create a database and then fills it with rows written by hand. Tests on real data
 * start from builtCatalogue(). Files go into one temporary folder that the slots share, so their
 * names have to differ.
 */
#include "GMTestMain.h"
#include "languages/GMLanguagesManager.h"
#include "languages/LanguageFunctions.h"
#include "resources/GMBundle.h"
#include "sqlite/GMSQLiteDatabase.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

// A short text per language, so that a failing comparison shows what differs.
QString dump(const GMLanguagesManager &manager)
{
    // Languages come first, one per line, with the four switches as digits in the order accent,
    // case, punctuation, space, and the number of entries last:
    // "de|German|Deutsch|1001|der,die|voice.de|1". Entries follow, each with the code of the
    // language it is linked to, or "-" without one. Null and empty texts print alike, so equal
    // dumps do not show which of the two was stored.
    QStringList lines;
    for (const auto &language : manager.languages())
        lines.append(QStringLiteral("%1|%2|%3|%4%5%6%7|%8|%9|%10")
                         .arg(language->languageCode(), language->englishName(), language->name())
                         .arg(int(language->accentSensitive()))
                         .arg(int(language->caseSensitive()))
                         .arg(int(language->punctuationSensitive()))
                         .arg(int(language->spaceSensitive()))
                         .arg(language->facultativeDeterminents(), language->voiceIdentifier())
                         .arg(language->synonyms().size()));
    for (const auto &synonym : manager.synonyms())
        lines.append(
            QStringLiteral("%1>%2=%3 (%4)")
                .arg(synonym->languageCode(), synonym->synonymCode(), synonym->name(),
                     synonym->language() ? synonym->language()->languageCode() : QStringLiteral("-")));
    return lines.join(QLatin1Char('\n'));
}

} // namespace

class TestGMLanguagesManager : public QObject
{
    Q_OBJECT

private:
    // Qt removes the folder with its contents when the test object is destroyed. Until then files
    // of earlier slots stay in it.
    QTemporaryDir m_folder;

    // Makes a catalogue file holding just the rows of the given statements and returns its path,
    // or an empty string if the file cannot be opened or its tables cannot be written. A failing
    // statement gives a warning and the rest still run, so the missing row shows up later in the
    // caller's comparison.
    QString catalogueWith(const QString &name, const QStringList &statements)
    {
        const QString path = m_folder.filePath(name);
        // Rows left in a file of the same name would mix with the new ones.
        QFile::remove(path);
        GMSQLiteDatabase db;
        if (!db.open(path))
            return {};
        // Without languages or synonyms the writer leaves tables without rows.
        GMLanguagesManager empty;
        // The writer creates the tables as the catalogue has them.
        if (!empty.saveLanguagesToDatabaseAtURL(QUrl::fromLocalFile(path)))
            return {};
        for (const QString &sql : statements) {
            GMError error;
            if (!db.execute(sql, {}, &error))
                qWarning() << sql << error.description();
        }
        return path;
    }

    // Loads from the manager's default place. A failure is printed and the manager is returned all
    // the same, so callers notice it by their own checks on the contents.
    static GMLanguagesManager builtCatalogue()
    {
        GMLanguagesManager manager;
        GMError error;
        if (!manager.loadLanguagesFromDatabase(&error))
            qWarning() << error.description();
        return manager;
    }

private slots:
    void cleanup() { GMSetPreferredLanguages({}); }

    void theBuiltCatalogueLoads()
    {
        const GMLanguagesManager manager = builtCatalogue();
        // A lower bound, not an exact count, so the catalogue can grow without breaking the test.
        QVERIFY(manager.languages().size() > 400);
        QVERIFY(manager.synonyms().size() > manager.languages().size());

        const GMLanguageDataPtr german = manager.findLanguageWithName(QStringLiteral("German"));
        QVERIFY(german);
        QCOMPARE(german->languageCode(), QStringLiteral("de"));
        QCOMPARE(german->englishName(), QStringLiteral("German"));
        // The words are separated by commas with no spaces, and are compared as one text.
        QCOMPARE(german->facultativeDeterminents(),
                 QStringLiteral("der,die,das,den,dem,des,ein,eine,einen,einem,einer,eines"));
        QVERIFY(!german->caseSensitive());
        QVERIFY(!german->favourite());
        // Found through the entry whose code is the language's own, "de" under "de".
        QCOMPARE(german->nativeName(), QStringLiteral("Deutsch"));
        QCOMPARE(german->synonymForCode(QStringLiteral("fr")), QStringLiteral("allemand"));

        const GMLanguageDataPtr english = manager.findLanguageWithName(QStringLiteral("English"));
        QVERIFY(english);
        QCOMPARE(english->facultativeDeterminents(), QStringLiteral("the,a,an"));
        QCOMPARE(english->nativeName(), QStringLiteral("English"));
        // Every entry belongs to its language.
        for (const auto &synonym : manager.synonyms()) {
            // The link does not keep a language alive, so this also needs the manager, which owns
            // the languages, to be still in scope.
            QVERIFY(synonym->language());
            QCOMPARE(synonym->language()->languageCode(), synonym->languageCode());
        }
    }

    void catalogueLookupByName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("code");

        QTest::newRow("as written") << "English"
                                    << "en";
        QTest::newRow("other case") << "ENGLISH"
                                    << "en";
        QTest::newRow("native name") << "Deutsch"
                                     << "de";
        // The French name of German, stored as an entry and not as the name of the language: the
        // lookup has to search the entries too.
        QTest::newRow("name in another language") << "Allemand"
                                                  << "de";
        QTest::newRow("without accents") << "Francais"
                                         << "fr";
        QTest::newRow("greek") << "Ελληνικά"
                               << "el";
        QTest::newRow("greek without accent, upper case") << "ΕΛΛΗΝΙΚΑ"
                                                          << "el";
        QTest::newRow("cyrillic") << "Русский"
                                  << "ru";
        QTest::newRow("cjk") << "日本語"
                             << "ja";
        // The brackets, the dot and the hyphen belong to the name and are compared as they stand.
        QTest::newRow("three-letter code only") << "Old English (ca. 450-1100)"
                                                << "ang";
        QTest::newRow("star is no wildcard") << "Engl*"
                                             << "";
        QTest::newRow("question mark is no wildcard") << "?nglish"
                                                      << "";
        QTest::newRow("part of a name") << "Engl"
                                        << "";
        // Empty and null texts find no language, even though GMLanguageNamesMatch() calls two
        // empty texts a match.
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("absent") << QString() << "";
    }

    void catalogueLookupByName()
    {
        QFETCH(QString, name);
        QFETCH(QString, code);

        // Static, so the catalogue is loaded for the first row and shared by the rest. The lookups
        // do not change it, and const keeps it that way.
        static const GMLanguagesManager manager = builtCatalogue();
        const GMLanguageDataPtr language = manager.findLanguageWithName(name);
        // An empty code in the row stands for "no language found".
        QCOMPARE(language ? language->languageCode() : QString(), code.isEmpty() ? QString() : code);
    }

    void localizedNameFollowsThePreferredLanguage_data()
    {
        QTest::addColumn<QStringList>("preferred");
        QTest::addColumn<QString>("localizedName");

        // The first preferred language decides and its region is ignored; the "en" behind it is
        // not reached.
        QTest::newRow("german with region") << QStringList{"de-CH", "en"} << "Französisch";
        QTest::newRow("english") << QStringList{"en-GB"} << "French";
        QTest::newRow("japanese") << QStringList{"ja"} << "フランス語";
        // No catalogue entry in that language: the catalogue's own name.
        QTest::newRow("no entry") << QStringList{"tlh"} << "French";
    }

    void localizedNameFollowsThePreferredLanguage()
    {
        QFETCH(QStringList, preferred);
        QFETCH(QString, localizedName);

        GMSetPreferredLanguages(preferred);
        // Loaded afresh for each row, after the preferred languages are set. A record keeps the
        // localized name of its first request, so a shared catalogue would give the second row the
        // name made for the first.
        const GMLanguagesManager manager = builtCatalogue();
        const GMLanguageDataPtr french = manager.findLanguageWithName(QStringLiteral("French"));
        QVERIFY(french);
        QCOMPARE(french->localizedName(), localizedName);
        // Kept for the record's life.
        GMSetPreferredLanguages({QStringLiteral("it")});
        QCOMPARE(french->localizedName(), localizedName);
    }

    void rowsAsTheLoaderReadsThem()
    {
        // A switch is on for any value but zero: the 2, 0, 0 and -1 of the first row come out as
        // 1001 in the dump.
        const QString path = catalogueWith(
            QStringLiteral("rows.sqlite"),
            {QStringLiteral(
                 "INSERT INTO Languages VALUES ('de', 'German', 2, 0, 'der,die', 0, -1, 'voice.de', "
                 "'Deutsch')"),
             // The first row of an English name wins.
             QStringLiteral(
                 "INSERT INTO Languages VALUES ('de_AT', 'German', 0, 0, NULL, 0, 0, NULL, 'Austrian')"),
             // Rows without code or English name stay, unindexed.
             QStringLiteral("INSERT INTO Languages (englishName, name) VALUES ('Nocode', 'Nocode')"),
             QStringLiteral("INSERT INTO Languages (languageCode, name) VALUES ('xx', 'Noenglish')"),
             QStringLiteral("INSERT INTO Languages (languageCode, name) VALUES ('yy', 'Noenglish2')"),
             QStringLiteral("INSERT INTO Synonyms VALUES ('de', 'fr', 'allemand')"),
             QStringLiteral("INSERT INTO Synonyms VALUES ('de_AT', 'de', 'Österreichisch')"),
             QStringLiteral("INSERT INTO Synonyms VALUES ('xx', 'en', 'Ex')")});
        QVERIFY(!path.isEmpty());

        GMLanguagesManager manager;
        QVERIFY(manager.loadLanguagesFromDatabaseAtPath(path));
        // Five language rows leave four lines, as the second "German" is dropped. Its entry stays
        // in the list but has no language to belong to, hence "(-)". The two rows without an
        // English name both survive, so a missing English name does not count as a duplicate. The
        // "xx" row still gets its entry, since entries are joined by language code.
        QCOMPARE(dump(manager), QStringLiteral("de|German|Deutsch|1001|der,die|voice.de|1\n"
                                               "|Nocode|Nocode|0000|||0\n"
                                               "xx||Noenglish|0000|||1\n"
                                               "yy||Noenglish2|0000|||0\n"
                                               "de>fr=allemand (de)\n"
                                               "de_AT>de=Österreichisch (-)\n"
                                               "xx>en=Ex (xx)"));
        // An entry of a skipped row finds no language.
        QVERIFY(!manager.findLanguageWithName(QStringLiteral("Österreichisch")));
        // The language is reached by way of its entry "Ex", in another case, and its own name
        // comes back.
        QCOMPARE(manager.findLanguageWithName(QStringLiteral("ex"))->name(), QStringLiteral("Noenglish"));
    }

    void aCatalogueThatCannotBeReadChangesNothing_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<int>("code");

        // Null content means that no file is made, while the empty text of the last row makes a
        // file of zero bytes. The code -1 comes from the manager and is not an SQLite result.
        QTest::newRow("missing file") << QString() << -1;
        // 26 is SQLITE_NOTADB: the file opens, but its header is not that of a database.
        QTest::newRow("not a database") << QString(4096, QLatin1Char('x')) << 26;
        // SQLite takes an empty file for a database without tables, so the failure comes with the
        // query, as the general SQLITE_ERROR, 1.
        QTest::newRow("no tables") << QStringLiteral("") << 1;
    }

    void aCatalogueThatCannotBeReadChangesNothing()
    {
        QFETCH(QString, content);
        QFETCH(int, code);

        // Named after the row, so that the missing-file row does not meet a file another row has
        // made.
        const QString path = m_folder.filePath(QStringLiteral("bad-%1.sqlite").arg(QTest::currentDataTag()));
        if (!content.isNull()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content.toUtf8());
        }
        // Starts from a full catalogue: a loader that cleared its lists before reading would pass
        // with an empty one.
        GMLanguagesManager manager = builtCatalogue();
        const QString before = dump(manager);

        GMError error;
        QVERIFY(!manager.loadLanguagesFromDatabaseAtPath(path, &error));
        QCOMPARE(error.domain(), QStringLiteral("GMLanguagesDomain"));
        QCOMPARE(error.code(), code);
        if (code == -1)
            QVERIFY(!error.userInfo().contains(GMError::DescriptionKey));
        QCOMPARE(dump(manager), before);
        // Opening a database can create the file, and a failed load must not leave one behind.
        if (content.isNull())
            QVERIFY(!QFile::exists(path));
    }

    void writtenCatalogueReadsBackTheSame()
    {
        const GMLanguagesManager manager = builtCatalogue();
        const QString path = m_folder.filePath(QStringLiteral("written.sqlite"));
        GMError error;
        QVERIFY2(manager.saveLanguagesToDatabaseAtURL(QUrl::fromLocalFile(path), &error),
                 qPrintable(error.description()));

        GMLanguagesManager reread;
        QVERIFY(reread.loadLanguagesFromDatabaseAtPath(path));
        // Besides the values this checks the order, since the dump lists languages and entries as
        // the manager holds them.
        QCOMPARE(dump(reread), dump(manager));

        // Absent texts are written as NULL, not as empty texts.
        GMSQLiteDatabase db;
        QVERIFY(db.open(path, GMSQLiteDatabase::OpenMode::ReadOnly));
        // An empty text is not NULL to SQLite and would be missing from this count. No language of
        // the built catalogue has a voice, so the count must equal the number of languages.
        GMSQLiteStatement statement =
            db.prepare(QStringLiteral("SELECT count(*) FROM Languages WHERE voiceIdentifier IS NULL"));
        QCOMPARE(statement.step(), GMSQLiteStatement::StepResult::Row);
        QCOMPARE(statement.intValue(0), manager.languages().size());
    }

    void writingStopsAtTheFirstFailingRow()
    {
        auto language = std::make_shared<GMLanguageData>();
        language->setLanguageCode(QStringLiteral("de"));
        language->setName(QStringLiteral("German"));
        language->setCaseSensitive(true);
        auto other = std::make_shared<GMLanguageData>();
        other->setLanguageCode(QStringLiteral("fr"));
        GMLanguagesManager manager;
        manager.setLanguages({language, other});
        // The third entry repeats the code pair "de" and "fr" of the first, which the table does
        // not allow. The fourth is valid but stands behind it and so is not written.
        manager.setSynonyms({std::make_shared<GMSynonymData>("de", "fr", "allemand"),
                             std::make_shared<GMSynonymData>("de", "en", "German"),
                             std::make_shared<GMSynonymData>("de", "fr", "allemand encore"),
                             std::make_shared<GMSynonymData>("fr", "de", "Französisch")});

        const QString path = m_folder.filePath(QStringLiteral("constraint.sqlite"));
        GMError error;
        QVERIFY(!manager.saveLanguagesToDatabaseAtURL(QUrl::fromLocalFile(path), &error));
        QCOMPARE(error.domain(), QStringLiteral("GMLanguagesDomain"));
        QCOMPARE(error.code(), 19); // SQLITE_CONSTRAINT
        QVERIFY2(error.localizedDescription().contains(QStringLiteral("UNIQUE constraint failed")),
                 qPrintable(error.localizedDescription()));

        // No transaction: what came before the failing row is in the file.
        GMLanguagesManager reread;
        QVERIFY(reread.loadLanguagesFromDatabaseAtPath(path));
        // Both languages are there because they are written before the entries. Of the entries the
        // two ahead of the repeated pair remain, which gives "de" its count of 2 and "fr" its 0.
        QCOMPARE(dump(reread), QStringLiteral("de||German|0100|||2\n"
                                              "fr|||0000|||0\n"
                                              "de>fr=allemand (de)\n"
                                              "de>en=German (de)"));
    }

    void writingWhereNoFileCanBeMadeFails()
    {
        GMLanguagesManager manager;
        GMError error;
        // SQLite creates a missing file but not the folders above it, so the file cannot be
        // opened.
        QVERIFY(!manager.saveLanguagesToDatabaseAtURL(
            QUrl::fromLocalFile(m_folder.filePath(QStringLiteral("no/such/folder/Languages.sqlite"))),
            &error));
        QCOMPARE(error.domain(), QStringLiteral("GMLanguagesDomain"));
        QCOMPARE(error.code(), -1);
        QVERIFY(!error.localizedDescription().isEmpty());
    }

    void synonymsByLanguageCode()
    {
        // No languages are set: these lookups work on the list of entries alone.
        GMLanguagesManager manager;
        manager.setSynonyms({std::make_shared<GMSynonymData>("de", "fr", "allemand"),
                             std::make_shared<GMSynonymData>("fr", "de", "Französisch"),
                             std::make_shared<GMSynonymData>("de", "en", "German"),
                             std::make_shared<GMSynonymData>("de", "en", "German again"),
                             std::make_shared<GMSynonymData>(QString(), "en", "Nothing")});
        const auto german = manager.findSynonymsWithLanguageCode(QStringLiteral("de"));
        // Entries come back in the order they were set, both "en" ones included.
        QCOMPARE(german.size(), 3);
        QCOMPARE(german.at(0)->name(), QStringLiteral("allemand"));
        QCOMPARE(german.at(2)->name(), QStringLiteral("German again"));
        // Codes are compared exactly, unlike names, so "DE" finds nothing.
        QVERIFY(manager.findSynonymsWithLanguageCode(QStringLiteral("DE")).isEmpty());
        // The first of two entries with the same pair of codes wins. The index inside a
        // GMLanguageData does the opposite and lets the later one win.
        QCOMPARE(manager.findSynonymWithLanguageCode(QStringLiteral("de"), QStringLiteral("en"))->name(),
                 QStringLiteral("German"));
        QVERIFY(!manager.findSynonymWithLanguageCode(QStringLiteral("fr"), QStringLiteral("en")));
        // A null language code is searched for like any other and finds the entry that has none.
        QCOMPARE(manager.findSynonymWithLanguageCode(QString(), QStringLiteral("en"))->name(),
                 QStringLiteral("Nothing"));

        // The same pair found nothing a moment ago, so an appended entry has to be visible to the
        // lookup at once.
        manager.appendSynonym(std::make_shared<GMSynonymData>("fr", "en", "French"));
        QCOMPARE(manager.findSynonymWithLanguageCode(QStringLiteral("fr"), QStringLiteral("en"))->name(),
                 QStringLiteral("French"));
    }

    void synonymsFromJSON()
    {
        // The text at the end is skipped, as it is not a dictionary, which leaves three records
        // out of four elements. A dictionary with missing or unusable values still makes a record.
        const QVariantList json{
            QVariantMap{{"languageCode", "de"}, {"synonymCode", "fr"}, {"name", "allemand"}},
            QVariantMap{
                {"languageCode", "de"}, {"synonymCode", "en"}, {"name", QVariant::fromValue(nullptr)}},
            QVariantMap{{"languageCode", 7}},
            QStringLiteral("not a dictionary"),
        };
        const auto synonyms = GMLanguagesManager::synonymsFromJSON(json);
        QCOMPARE(synonyms.size(), 3);
        // Cutting at the first comma removes the class name and the address, which changes between
        // runs. The space after the comma stays in the expected text.
        QCOMPARE(synonyms.at(0)->description().section(QLatin1Char(','), 1),
                 QStringLiteral(" languageCode: de, synonymCode:fr, name:allemand>"));
        // A JSON null becomes a null string, and so does the number 7 given as a language code
        // below.
        QVERIFY(synonyms.at(1)->name().isNull());
        QCOMPARE(synonyms.at(1)->synonymCode(), QStringLiteral("en"));
        QVERIFY(synonyms.at(2)->languageCode().isNull());
        // Only entries are read here, so there is no language to link them to.
        QVERIFY(!synonyms.at(0)->language());
    }

    void theSharedCatalogueIsTheBundlesOne()
    {
        GMLanguagesManager &shared = GMLanguagesManager::sharedInstance();
        // Both calls must return the same object, not two equal ones.
        QCOMPARE(&shared, &GMLanguagesManager::sharedInstance());
        QCOMPARE(dump(shared), dump(builtCatalogue()));
    }
};

GM_TEST_MAIN(TestGMLanguagesManager)
#include "TestGMLanguagesManager.moc"
