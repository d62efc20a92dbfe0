/*
 * Feeds short XML texts to the synonym and language readers and compares what comes out with
 * literal expectations. The synonym tests turn the reader's groups into text with dump, so that
 * codes, languages, names and their order are checked in one comparison. Parsing from memory and
 * from a file share one reader object, which shows that a parse replaces the earlier result. The
 * first two tests need no XML: they build groups directly and check name lookup and sorting.
 */
#include "GMTestMain.h"
#include "languages/LanguagesXMLReader.h"
#include "languages/SynonymGroup.h"
#include "languages/SynonymsXMLReader.h"

#include <QTemporaryDir>
#include <algorithm>

namespace {

// Gives one line per group, in list order. A group without entries still shows up, as its code, a
// colon and a trailing space.
QString dump(const QList<SynonymGroup> &groups)
{
    QStringList lines;
    for (const SynonymGroup &group : groups) {
        QStringList entries;
        for (const Synonym &synonym : group.synonyms())
            entries.append(synonym.lang() + QLatin1Char('=') + synonym.name());
        lines.append(group.code() + QLatin1String(": ") + entries.join(QLatin1String(", ")));
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace

class TestSynonymSources : public QObject
{
    Q_OBJECT

private:
    // Shared by the tests and removed with the test object, so each test that writes here uses a
    // file name of its own.
    QTemporaryDir m_folder;

private slots:
    // The two languages are treated differently: among several entries of the requested language
    // the last one wins, while the English fallback takes the first. Asking for "es" with German
    // and Teutonic gives German, but asking for "fr" with Allemand and Tudesque gives Tudesque.
    void nameOfAGroupInALanguage_data()
    {
        QTest::addColumn<QList<Synonym>>("entries");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("name");

        const QList<Synonym> german{{"en", "German"}, {"fr", "Allemand"}};
        QTest::newRow("in that language") << german << "fr"
                                          << "Allemand";
        QTest::newRow("english") << german << "en"
                                 << "German";
        QTest::newRow("no entry: english") << german << "es"
                                           << "German";
        QTest::newRow("no english entry") << QList<Synonym>{{"fr", "Allemand"}} << "es" << QString();
        QTest::newRow("requested before english")
            << QList<Synonym>{{"fr", "Allemand"}, {"en", "German"}} << "fr"
            << "Allemand";
        QTest::newRow("the later of one language")
            << QList<Synonym>{{"fr", "Allemand"}, {"fr", "Tudesque"}} << "fr"
            << "Tudesque";
        QTest::newRow("the first english") << QList<Synonym>{{"en", "German"}, {"en", "Teutonic"}} << "es"
                                           << "German";
        QTest::newRow("empty group") << QList<Synonym>{} << "en" << QString();
    }

    void nameOfAGroupInALanguage()
    {
        QFETCH(QList<Synonym>, entries);
        QFETCH(QString, lang);
        QFETCH(QString, name);
        // QCOMPARE treats a null and an empty QString as equal, so the rows expecting QString()
        // accept either.
        QCOMPARE(SynonymGroup(QStringLiteral("de"), entries).synonymForLanguage(lang), name);
    }

    void groupsSortByTheirNamesWithoutCase()
    {
        QList<SynonymGroup> groups{SynonymGroup("b", {{"en", "b"}, {"de", "Z"}}),
                                   SynonymGroup("a", {{"en", "A"}, {"de", "y"}})};
        // Without a translation of "SynonymLanguage", the English names decide.
        QVERIFY(groups.at(1).caseInsensitiveCompare(groups.at(0)) < 0);
        std::sort(groups.begin(), groups.end(), [](const SynonymGroup &a, const SynonymGroup &b) {
            return a.caseInsensitiveCompare(b) < 0;
        });
        QCOMPARE(groups.at(0).code(), QStringLiteral("a"));

        // Only this comparison depends on ignoring case: "y" comes before "Z" as letters, but by
        // character code "Z" would come first. The English names "A" and "b" sort the same both
        // ways.
        QCOMPARE(groups.at(0).caseInsensitiveCompare(groups.at(1), QStringLiteral("de")), -1);
        QCOMPARE(
            SynonymGroup("x", {{"en", "Same"}}).caseInsensitiveCompare(SynonymGroup("y", {{"en", "SAME"}})),
            0);
    }

    void readingSynonymsXML()
    {
        // The line breaks around German must be trimmed, the CDATA text must arrive like plain
        // text, and the element named other must leave no entry.
        const QByteArray xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<synonyms>
  <language lang="xx">before any group</language>
  <group code="de">
    <language lang="en">
        German
    </language>
    <language lang="fr">allemand</language>
    <language lang="ru"><![CDATA[немецкий]]></language>
  </group>
  <language lang="it">Tedesco</language>
  <group code="el">
    <language lang="en">Greek</language>
    <language lang="el">Ελληνικά</language>
    <other lang="zz">ignored</other>
  </group>
  <group code="empty"/>
</synonyms>)";
        SynonymsXMLReader reader;
        GMError error;
        QVERIFY(reader.parseXMLFromData(xml, &error));
        QVERIFY(!error.isValid());
        // An entry after a group's end joins that group; one before the first group is dropped.
        QCOMPARE(dump(reader.synonymGroups()),
                 QStringLiteral("de: en=German, fr=allemand, ru=немецкий, it=Tedesco\n"
                                "el: en=Greek, el=Ελληνικά\n"
                                "empty: "));

        // Every parse starts afresh; reading a file gives the same.
        const QString path = m_folder.filePath(QStringLiteral("synonyms.xml"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(xml);
        // Closing flushes the buffered text to disk before the reader opens the file.
        file.close();
        QVERIFY(reader.parseXMLFromURL(QUrl::fromLocalFile(path), &error));
        // A reader that kept the groups of the first parse would report six here.
        QCOMPARE(reader.synonymGroups().size(), 3);
    }

    void malformedSynonymsXMLKeepsWhatWasRead()
    {
        SynonymsXMLReader reader;
        GMError error;
        // The closing tag of the second group is missing. Its French entry was complete, yet the
        // group is not reported, because the error comes before the group ends.
        QVERIFY(!reader.parseXMLFromData(R"(<s><group code="de"><language lang="en">German</language></group>
<group code="fr"><language lang="en">French</language></s>)",
                                         &error));
        QVERIFY(error.isValid());
        QCOMPARE(dump(reader.synonymGroups()), QStringLiteral("de: en=German"));

        // The error object still holds the earlier failure, so only the return value tells
        // anything about the absent file.
        QVERIFY(!reader.parseXMLFromURL(QUrl::fromLocalFile(m_folder.filePath(QStringLiteral("missing.xml"))),
                                        &error));
    }

    void externalEntitiesAreNotRead()
    {
        const QByteArray xml =
            "<?xml version=\"1.0\"?>\n"
            "<!DOCTYPE s [<!ENTITY secret SYSTEM \"file:///etc/passwd\">]>\n"
            "<s><group code=\"de\"><language lang=\"en\">German&secret;</language></group></s>";
        SynonymsXMLReader reader;
        // Whether the parse succeeds is left open; what counts is that no name contains text from
        // the file the entity points to.
        reader.parseXMLFromData(xml);
        for (const SynonymGroup &group : reader.synonymGroups())
            for (const Synonym &synonym : group.synonyms())
                QVERIFY(!synonym.name().contains(QStringLiteral("root")));
    }

    void readingALanguageList()
    {
        const QString path = m_folder.filePath(QStringLiteral("languages.xml"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The third element sits one level deeper and has spaces around its text: depth does not
        // matter, and nothing is trimmed, unlike with synonym names.
        file.write(R"(<languages>
  <language>en</language>
  <language>fr</language>
  <deeper><language> Deutsch </language></deeper>
</languages>)");
        file.close();

        LanguagesXMLReader reader;
        GMError error;
        QVERIFY(reader.parseXMLFileAtURL(QUrl::fromLocalFile(path), &error));
        // The text inside each element as it stands.
        QCOMPARE(reader.languages(), (QStringList{"en", "fr", " Deutsch "}));

        // WriteOnly empties the existing file, so the broken text replaces the good one under the
        // same path.
        QFile broken(path);
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("<languages><language>en</language><language>fr");
        broken.close();
        QVERIFY(!reader.parseXMLFileAtURL(QUrl::fromLocalFile(path), &error));
        QVERIFY(error.isValid());
        // The unfinished fr is left out, and the three languages of the previous parse are gone.
        QCOMPARE(reader.languages(), QStringList{"en"});
    }
};

GM_TEST_MAIN(TestSynonymSources)
#include "TestSynonymSources.moc"
