/*
 * Runs Qt tests on how languages are looked up, added, cleaned of doubles and given codes and
 * localized names, each against a database in a temporary folder. The helpers at the top insert
 * objects directly, so a test can set up doubles and odd names, and turn languages into text that
 * is compared with the expected rows. A test usually fills the library, saves it, calls one
 * operation and then checks both the live context and a second opening of the store. That second
 * opening reads what was saved, so pending changes have to be saved before it is used. The manager
 * is replaced for each data row, while the temporary folder and a running counter last for the
 * whole run.
 */
#include "GMTestMain.h"
#include "data/database/DatabaseTestSupport.h"
#include "data/model/ModelTestSupport.h"
#include "database/GMLanguagesCleanUp.h"
#include "languages/GMLanguagesManager.h"
#include "languages/LanguageFunctions.h"
#include "store/PredicateFunctions.h"

#include <QTemporaryDir>

namespace {

// The voice and the words keep a difference between null and empty: null means the attribute is
// never set on the new language, so {en, {}, "the"} gives words but no voice.
struct LanguageSpec
{
    // With a default for each parameter this is also the default constructor, which the metatype
    // declaration needs, and it lets the data rows write {en} for a language with only a name.
    LanguageSpec(const QString &name = {}, const QString &voice = {}, const QString &words = {},
                 bool caseSensitive = false)
        : name(name), voice(voice), words(words), caseSensitive(caseSensitive)
    {}
    QString name;
    QString voice;
    QString words;
    bool caseSensitive;
};

// Inserts without looking the name up first, so several languages with the same name can exist
// side by side, which the tests on doubles depend on.
GMLanguage *addLanguage(GMManagedObjectContext *context, const LanguageSpec &spec)
{
    GMLanguage *language = GMLanguage::insertNewObjectInContext(context);
    language->setName(spec.name);
    // The test is for null and not for empty, so that an empty string passed on purpose would
    // still be stored.
    if (!spec.voice.isNull())
        language->setVoiceIdentifier(spec.voice);
    if (!spec.words.isNull())
        language->setFacultativeDeterminents(spec.words);
    language->setCaseSensitive(spec.caseSensitive);
    return language;
}

// The synonym goes into the language's own context, so the helper works for whichever store the
// language lives in and both ends of the relation share one context.
GMSynonym *addSynonym(GMLanguage *language, const QString &code, const QString &name)
{
    GMSynonym *synonym = GMSynonym::insertNewObjectInContext(language->managedObjectContext());
    synonym->setLanguageCode(code);
    synonym->setName(name);
    language->addSynonymsObject(synonym);
    return synonym;
}

GMData *addDocument(GMManagedObjectContext *context, const QString &source, const QString &target)
{
    // Stored as they stand: the document's own setters look the names up, which deletes doubles.
    GMData *document = GMData::insertNewObjectInContext(context);
    document->setValue(source, QStringLiteral("sourceLanguage"));
    document->setValue(target, QStringLiteral("targetLanguage"));
    return document;
}

// One line per language: name, code, voice, optional words, the four switches, favourite.
QString dump(const QList<GMLanguage *> &languages)
{
    QStringList lines;
    for (const GMLanguage *language : languages) {
        // An unset value shows as "-" while an empty one shows as nothing, so the expected texts
        // can tell the two apart.
        const auto text = [](const QString &value) { return value.isNull() ? QStringLiteral("-") : value; };
        // The four strings are filled in by one call, then each single number takes the lowest
        // marker left, %5 to %9. A language that is only case sensitive and no favourite therefore
        // ends in 1000|0.
        lines.append(QStringLiteral("%1|%2|%3|%4|%5%6%7%8|%9")
                         .arg(text(language->name()), text(language->languageCode()),
                              text(language->voiceIdentifier()), text(language->facultativeDeterminents()))
                         .arg(int(language->isCaseSensitive()))
                         .arg(int(language->isAccentSensitive()))
                         .arg(int(language->isPunctuationSensitive()))
                         .arg(int(language->isSpaceSensitive()))
                         .arg(int(language->isFavourite())));
    }
    // An empty list gives an empty text, which is what the tests compare with when no language is
    // left.
    return lines.join(QLatin1Char('\n'));
}

// Keeps the order of the list it is given, so a comparison also checks how the languages were
// sorted.
QStringList names(const QList<GMLanguage *> &languages)
{
    QStringList result;
    for (const GMLanguage *language : languages)
        result.append(language->name());
    return result;
}

} // namespace

// Has to stand at global scope and before the class, since the test data there keeps a QList of
// this type in a column and fetches it again through the meta type system.
Q_DECLARE_METATYPE(LanguageSpec)

// Languages of a library database in a temporary home: found, added and cleaned up, and
// what the store holds afterwards.
class TestGMLanguage : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Counted up before each test function and each data row, so each gets its own folder,
    // library1, library2 and so on, and finds nothing left by an earlier one.
    int m_libraries = 0;
    // Declared after the temporary folder, so that it would also be destroyed before it: members
    // go in reverse order.
    std::unique_ptr<TestDatabaseManager> m_manager;

    // Belongs to the current manager, so neither the context nor its objects may be kept beyond
    // cleanup().
    GMManagedObjectContext *library() { return m_manager->managedObjectContext(); }
    QString storePath() const { return m_manager->applicationDatabaseFileURL().toLocalFile(); }

    // Logs the reason before returning false, because QVERIFY(save()) alone would report no more
    // than the failed expression.
    bool save()
    {
        GMError error;
        if (!library()->save(&error)) {
            qWarning() << error.description();
            return false;
        }
        return true;
    }
    // What a second opening of the saved library finds, in name order.
    QString stored() const
    {
        // A separate stack on the same file sees what has been written to the store and none of
        // the pending changes of library().
        ModelStack reopened(storePath());
        QStringList lines = dump(GMLanguage::languagesInContext(reopened.ctx())).split(QLatin1Char('\n'));
        // Sorts whole lines by character code, which puts capitals before small letters: "German"
        // comes before "english", and "Eng*" before "English". Lines with the same name are
        // ordered by the rest of their fields. The expected texts have to follow this order.
        lines.sort();
        return lines.join(QLatin1Char('\n'));
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void init()
    {
        // Qt Test calls this before each data row as well, not just once for each test function.
        // The folder is set before anything asks the new manager for its context.
        m_manager = std::make_unique<TestDatabaseManager>();
        m_manager->applicationFolder = m_dir.filePath(QStringLiteral("library%1").arg(++m_libraries));
    }

    void cleanup()
    {
        m_manager.reset();
        // The preferred languages are not part of the manager, so a test that sets them would
        // otherwise influence the localized names seen by later tests.
        GMSetPreferredLanguages({});
    }

    void findingMatchesCaseAndAccentsButNoWildcards_data()
    {
        QTest::addColumn<QString>("lookup");
        // A null text here means that the lookup must find no language.
        QTest::addColumn<QString>("found");

        QTest::newRow("as written") << "Français"
                                    << "Français";
        QTest::newRow("without accent") << "FRANCAIS"
                                        << "Français";
        QTest::newRow("cyrillic case") << "РУССКИЙ"
                                       << "Русский";
        QTest::newRow("greek without tonos") << "ελληνικα"
                                             << "Ελληνικά";
        QTest::newRow("cjk") << "日本語"
                             << "日本語";
        // The lookup text matches the synonym Englisch, yet the result is the language that owns
        // it, whose name is English.
        QTest::newRow("through a synonym") << "englisch"
                                           << "English";
        // The library holds both "C*" and "Chinese". Read as a pattern, "c*" would match the two
        // of them; read as plain text it matches the first alone.
        QTest::newRow("a star in the name") << "c*"
                                            << "C*";
        QTest::newRow("a star is no wildcard") << "Fr*" << QString();
        QTest::newRow("a star alone") << "*" << QString();
        QTest::newRow("a question mark is no wildcard") << "?nglish" << QString();
        QTest::newRow("part of a name") << "Engl" << QString();
        QTest::newRow("absent") << QString() << QString();
        // This row and the next check that ß and ss count as equal in both directions, whichever
        // of them is stored and whichever is typed.
        QTest::newRow("sharp s typed as ss") << "WEISSRUSSISCH"
                                             << "Weißrussisch";
        QTest::newRow("ss typed as sharp s") << "Preußisch"
                                             << "Preussisch";
        QTest::newRow("ends trimmed") << "  Français\n"
                                      << "Français";
    }

    void findingMatchesCaseAndAccentsButNoWildcards()
    {
        QFETCH(QString, lookup);
        QFETCH(QString, found);

        for (const char *name : {"English", "Français", "Русский", "Ελληνικά", "日本語", "C*", "Chinese",
                                 "Weißrussisch", "Preussisch"})
            addLanguage(library(), {QString::fromUtf8(name)});
        // Found by name and not by a kept pointer, since the languages are inserted in a loop.
        addSynonym(GMLanguage::findLanguageWithName(QStringLiteral("English"), library()),
                   QStringLiteral("de"), QStringLiteral("Englisch"));
        // Saved before the lookup, so that any change the context reports afterwards comes from
        // the lookup itself.
        QVERIFY(save());

        GMLanguage *language = GMLanguage::findLanguageWithName(lookup, library());
        // A missing language is turned into a null text, which lets one comparison serve both the
        // rows that find something and those that do not.
        QCOMPARE(language ? language->name() : QString(), found);
        // A lookup that matches many names would have deleted all but one of them.
        QVERIFY(!library()->hasChanges());
        QCOMPARE(GMLanguage::countOfObjectsInContext(library()), 9);
    }

    void findingDeletesTheOtherLanguagesOfTheName()
    {
        // The first three names differ only in case and accents, so a lookup of one matches all
        // three. German is there to show that other names are left alone.
        addLanguage(library(), {QStringLiteral("English"), QStringLiteral("voice.en")});
        addLanguage(library(), {QStringLiteral("english")});
        addLanguage(library(), {QStringLiteral("Énglish")});
        addLanguage(library(), {QStringLiteral("German")});
        QVERIFY(save());

        // Of several, one with exactly the name asked for stays.
        GMLanguage *found = GMLanguage::findLanguageWithName(QStringLiteral("english"), library());
        QVERIFY(found);
        QCOMPARE(found->name(), QStringLiteral("english"));
        // Three languages matched and one stays, which leaves two deletions pending in the context
        // until the save.
        QCOMPARE(library()->deletedObjects().size(), 2);
        QVERIFY(save());
        // The exact spelling outweighs the settings: the language with the voice is deleted, and
        // its voice is not carried over to the one that stays.
        QCOMPARE(stored(), QStringLiteral("German|-|-|-|0000|0\n"
                                          "english|-|-|-|0000|0"));

        // The next lookup is unambiguous and deletes nothing.
        QCOMPARE(GMLanguage::findLanguageWithName(QStringLiteral("ENGLISH"), library()), found);
        QVERIFY(!library()->hasChanges());
    }

    void addingALanguage_data()
    {
        QTest::addColumn<QString>("name");
        // Tells whether a language other than the existing English must come back. The last column
        // is the complete content of the store after the save, in the order stored() produces.
        QTest::addColumn<bool>("isNew");
        QTest::addColumn<QString>("library");

        // English has the user's own settings; Englisch is its German name.
        const QString german = QStringLiteral("German|de|-|der,die,das,den,dem,des,ein,eine,einen,einem,"
                                              "einer,eines|0000|1");
        // The switches 1000 come from the case sensitivity set in the test, and the final 0 shows
        // that an existing language is not made a favourite by being added again.
        const QString english = QStringLiteral("English|en|voice.en|the|1000|0");
        QTest::newRow("the same name") << "English" << false << english;
        QTest::newRow("another case") << "english" << false << english;
        QTest::newRow("accents") << "Énglish" << false << english;
        // A synonym does not count as the language already being there. A second language is made
        // under the typed name, which takes code, voice, words and switches from English but is a
        // favourite.
        QTest::newRow("a synonym") << "Englisch" << true
                                   << QStringLiteral("Englisch|en|voice.en|the|1000|1\n"
                                                     "English|en|voice.en|the|1000|0");
        QTest::newRow("from the catalogue") << "German" << true << english + QStringLiteral("\n") + german;
        // The catalogue supplies the code and the words although the case differs, while the name
        // stays as it was typed.
        QTest::newRow("catalogue name in another case")
            << "GERMAN" << true
            << english + QStringLiteral("\nGERMAN|de|-|der,die,das,"
                                        "den,dem,des,ein,eine,einen,"
                                        "einem,einer,eines|0000|1");
        // The name is itself used as the code here, with the region kept, and no words are filled
        // in.
        QTest::newRow("a locale identifier")
            << "pt_BR" << true << english + QStringLiteral("\npt_BR|pt_BR|-|-|0000|1");
        QTest::newRow("unknown") << "Klingonish" << true
                                 << english + QStringLiteral("\nKlingonish|-|-|-|0000|1");
        QTest::newRow("the ends are trimmed") << "  English " << false << english;
        // As a pattern "Eng*" would match the existing English; as plain text it is unknown, so a
        // new language without a code is made.
        QTest::newRow("a star is a letter")
            << "Eng*" << true << QStringLiteral("Eng*|-|-|-|0000|1\n") + english;
    }

    void addingALanguage()
    {
        QFETCH(QString, name);
        QFETCH(bool, isNew);
        QFETCH(QString, library);

        // The fetched column is also called library and hides the method of that name, hence the
        // this-> in front of the calls.
        GMLanguage *english =
            addLanguage(this->library(),
                        {QStringLiteral("English"), QStringLiteral("voice.en"), QStringLiteral("the"), true});
        // Set separately because LanguageSpec carries no code.
        english->setLanguageCode(QStringLiteral("en"));
        addSynonym(english, QStringLiteral("de"), QStringLiteral("Englisch"));
        QVERIFY(save());

        GMLanguage *language = GMLanguage::eventuallyAddLanguage(name, this->library());
        QVERIFY(language);
        QCOMPARE(language != english, isNew);
        // A new language bears the typed name unchanged. The row with spaces around its name is
        // not affected, as it finds the existing English.
        QCOMPARE(language->name(), isNew ? name : QStringLiteral("English"));
        QVERIFY(save());
        QCOMPARE(stored(), library);

        // The next lookup of the name finds the same language and deletes nothing.
        QCOMPARE(GMLanguage::findLanguageWithName(name, this->library()), language);
        // In the synonym row two languages now answer to "Englisch", one by its name and one by
        // its synonym. The lookup must prefer the name and must not treat the other as a double.
        QVERIFY(!this->library()->hasChanges());
    }

    void addingNothing()
    {
        // A language with an empty name really exists, so the null results below show that an
        // empty name is turned down and not merely unmatched.
        addLanguage(library(), {QStringLiteral("")});
        QVERIFY(save());
        QVERIFY(!GMLanguage::eventuallyAddLanguage(QString(), library()));
        QVERIFY(!GMLanguage::eventuallyAddLanguage(QStringLiteral(""), library()));
        QVERIFY(!library()->hasChanges());
        // Without a context the call has to return null, even for a name that could be added.
        QVERIFY(!GMLanguage::eventuallyAddLanguage(QStringLiteral("English"), nullptr));
    }

    void languagesByCodeAndInNameOrder()
    {
        // The codes "de" and "de_CH" share their beginning, so the checks below show that a lookup
        // by code compares the whole code.
        addLanguage(library(), {QStringLiteral("German")})->setLanguageCode(QStringLiteral("de"));
        addLanguage(library(), {QStringLiteral("Deutsch (Schweiz)")})
            ->setLanguageCode(QStringLiteral("de_CH"));
        addLanguage(library(), {QStringLiteral("Klingonish")});
        QVERIFY(save());

        QCOMPARE(GMLanguage::findLanguageByCode(QStringLiteral("de"), library())->name(),
                 QStringLiteral("German"));
        QCOMPARE(GMLanguage::findLanguageByCode(QStringLiteral("de_CH"), library())->name(),
                 QStringLiteral("Deutsch (Schweiz)"));
        QVERIFY(!GMLanguage::findLanguageByCode(QStringLiteral("fr"), library()));
        // A language without a code is not the language of an absent code.
        QVERIFY(!GMLanguage::findLanguageByCode(QString(), library()));
        // German was inserted first, so this order can only come from sorting by name.
        QCOMPARE(names(GMLanguage::languagesInContext(library())),
                 (QStringList{"Deutsch (Schweiz)", "German", "Klingonish"}));
    }

    void cleaningDoubles_data()
    {
        QTest::addColumn<QList<LanguageSpec>>("languages");
        QTest::addColumn<QString>("kept");
        // The number of languages removed, not the number of groups: three alike give 2, and two
        // separate pairs also give 2.
        QTest::addColumn<int>("doubles");

        const QString en = QStringLiteral("English");
        QTest::newRow("alike") << QList<LanguageSpec>{{en}, {en}} << "English|-|-|-|0000|0" << 1;
        QTest::newRow("three alike") << QList<LanguageSpec>{{en}, {en}, {en}} << "English|-|-|-|0000|0" << 2;
        // Here and in the rows on word lists, both insertion orders are tried, so the choice must
        // rest on the content and not on which language came first.
        QTest::newRow("the one with a voice stays")
            << QList<LanguageSpec>{{en}, {en, QStringLiteral("v")}} << "English|-|v|-|0000|0" << 1;
        QTest::newRow("the one with a voice stays, either order")
            << QList<LanguageSpec>{{en, QStringLiteral("v")}, {en}} << "English|-|v|-|0000|0" << 1;
        QTest::newRow("the longer list stays")
            << QList<LanguageSpec>{{en, {}, QStringLiteral("the,a,an")}, {en, {}, QStringLiteral("the")}}
            << "English|-|-|the,a,an|0000|0" << 1;
        QTest::newRow("the longer list stays, either order")
            << QList<LanguageSpec>{{en, {}, QStringLiteral("the")}, {en, {}, QStringLiteral("the,a,an")}}
            << "English|-|-|the,a,an|0000|0" << 1;
        // Languages that differ in a switch are not doubles, so both stay and the count is 0.
        QTest::newRow("other switches") << QList<LanguageSpec>{{en}, {en, {}, {}, true}}
                                        << "English|-|-|-|0000|0\nEnglish|-|-|-|1000|0" << 0;
        // Unlike a lookup by name, this clean-up compares the case too: "English" and "english"
        // both stay.
        QTest::newRow("other case") << QList<LanguageSpec>{{en}, {QStringLiteral("english")}}
                                    << "English|-|-|-|0000|0\nenglish|-|-|-|0000|0" << 0;
        // Equal names do not stand next to each other here, so comparing neighbours in insertion
        // order would miss them. One English and one French go, which makes 2.
        QTest::newRow("others between")
            << QList<LanguageSpec>{{en}, {QStringLiteral("French")}, {en}, {QStringLiteral("French")}}
            << "English|-|-|-|0000|0\nFrench|-|-|-|0000|0" << 2;
        QTest::newRow("none") << QList<LanguageSpec>{} << "" << 0;
    }

    void cleaningDoubles()
    {
        QFETCH(QList<LanguageSpec>, languages);
        QFETCH(QString, kept);
        QFETCH(int, doubles);

        for (const LanguageSpec &spec : languages)
            addLanguage(library(), spec);
        QVERIFY(save());
        // Set up before the clean-up because the count is checked through the message the clean-up
        // logs. The message is expected with 0 as well.
        LogCapture log;
        GMLanguage::cleanLanguageDoublesInContext(library());
        QVERIFY(log.lines().contains(QStringLiteral("Found %1 doubles").arg(doubles)));
        QVERIFY(save());
        QCOMPARE(stored(), kept);
    }

    void cleaningUpLanguagesNoDocumentNames()
    {
        // Documents refer to this language as "English", which also matches the "ENGLISH" added
        // next. One of the two goes, and the one with the voice stays.
        addLanguage(library(), {QStringLiteral("English"), QStringLiteral("voice.en")});
        addLanguage(library(), {QStringLiteral("ENGLISH")});
        // No document says "German"; it is kept because a document's target is its synonym
        // "Deutsch".
        addSynonym(addLanguage(library(), {QStringLiteral("German")}), QStringLiteral("de"),
                   QStringLiteral("Deutsch"));
        addLanguage(library(), {QStringLiteral("Français")});
        addLanguage(library(), {QStringLiteral("C*")});
        addLanguage(library(), {QStringLiteral("Chinese")});
        addLanguage(library(), {QStringLiteral("Spanish")});
        addLanguage(library(), {QStringLiteral("Latin")});
        // The text "(null)" stands for an absent name in the derived text below, so a language of
        // that name must not count as needed.
        addLanguage(library(), {QStringLiteral("(null)")});
        addDocument(library(), QStringLiteral("English"), QStringLiteral("Deutsch"));
        // Only the derived text names these.
        addDocument(library(), QString(), QString())->setLanguages(QStringLiteral("(null) - latin"));
        // Written without the accent and in small letters, this still has to keep "Français".
        addDocument(library(), QStringLiteral("francais"), QString());
        // If the star were a wildcard, "C*" would keep "Chinese" as well. "Klingonish" has no
        // language in the library, and the clean-up must not create one.
        addDocument(library(), QStringLiteral("C*"), QStringLiteral("Klingonish"));
        QVERIFY(save());

        GMCleanUnneededLanguages(m_manager.get());
        // Deleted in the main context; the store has them until its next save.
        QCOMPARE(names(GMLanguage::languagesInContext(library())),
                 (QStringList{"C*", "English", "Français", "German", "Latin"}));
        // The synonym of the kept German must survive along with it.
        QCOMPARE(GMSynonym::countOfObjectsInContext(library()), 1);
        QCOMPARE(
            ModelStack(storePath()).ctx()->countForFetchRequest(GMFetchRequest(QStringLiteral("Language"))),
            9);
        // Nine languages were stored and four go: ENGLISH, Chinese, Spanish and (null). That
        // leaves the five compared below.
        QVERIFY(save());
        QCOMPARE(stored(), QStringLiteral("C*|-|-|-|0000|0\n"
                                          "English|-|voice.en|-|0000|0\n"
                                          "Français|-|-|-|0000|0\n"
                                          "German|-|-|-|0000|0\n"
                                          "Latin|-|-|-|0000|0"));

        // With no documents at all, no language is needed.
        const QList<GMData *> documents = GMData::allObjectsInContext(library()).value();
        for (GMData *document : documents)
            library()->deleteObject(document);
        QVERIFY(save());
        GMCleanUnneededLanguages(m_manager.get());
        QVERIFY(save());
        QCOMPARE(stored(), QString());
    }

    void synonymForACode_data()
    {
        // The codes are added in the order given, so rows with the same codes in another order
        // check that the order does not decide.
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<QString>("lookup");
        QTest::addColumn<QString>("found");

        const QStringList both{"de", "de_ch"};
        QTest::newRow("region wins") << both << "de_ch"
                                     << "de_ch";
        QTest::newRow("region wins, other order") << QStringList{"de_ch", "de"} << "de_ch"
                                                  << "de_ch";
        // The code is compared without regard to case, but the synonym keeps its own spelling, so
        // "de_CH" comes back for "de_ch".
        QTest::newRow("region in other case") << QStringList{"de", "de_CH"} << "de_ch"
                                              << "de_CH";
        QTest::newRow("language for a region") << QStringList{"de"} << "de_ch"
                                               << "de";
        // No synonym has "de_at", so the part before the region is tried and "de" is found. The
        // synonym of the other region, "de_ch", is not a substitute.
        QTest::newRow("another region") << both << "de_at"
                                        << "de";
        QTest::newRow("language alone") << QStringList{"de_ch", "de"} << "de"
                                        << "de";
        // The fallback goes one way: a region may fall back to its language, but a plain "de" does
        // not pick up "de_ch".
        QTest::newRow("no region for the language") << QStringList{"de_ch"} << "de" << QString();
        QTest::newRow("none") << both << "fr_ch" << QString();
        QTest::newRow("absent") << both << QString() << QString();
    }

    void synonymForACode()
    {
        QFETCH(QStringList, codes);
        QFETCH(QString, lookup);
        QFETCH(QString, found);

        GMLanguage *german = addLanguage(library(), {QStringLiteral("German")});
        for (const QString &code : codes)
            addSynonym(german, code, QStringLiteral("name ") + code);
        QVERIFY(save());
        const GMSynonym *synonym = german->findSynonymForCode(lookup);
        QCOMPARE(synonym ? synonym->languageCode() : QString(), found);
    }

    void localizedNameIsTheNameInThePreferredLanguage()
    {
        GMLanguage *german = addLanguage(library(), {QStringLiteral("German")});
        addSynonym(german, QStringLiteral("de"), QStringLiteral("Deutsch"));
        addSynonym(german, QStringLiteral("de_CH"), QStringLiteral("Tüütsch"));
        addSynonym(german, QStringLiteral("fr"), QStringLiteral("allemand"));
        GMLanguage *klingonish = addLanguage(library(), {QStringLiteral("Klingonish")});
        QVERIFY(save());

        // The preference is written with a hyphen and the synonym's code with an underscore, and
        // the two must still match. The exact region wins over the plain "de".
        GMSetPreferredLanguages({QStringLiteral("de-CH"), QStringLiteral("en")});
        QCOMPARE(german->localizedName(), QStringLiteral("Tüütsch"));
        // Has no synonyms at all, so its own name is the result.
        QCOMPARE(klingonish->localizedName(), QStringLiteral("Klingonish"));
        // Made once: a later change of preference is not seen by this object.
        GMSetPreferredLanguages({QStringLiteral("fr")});
        QCOMPARE(german->value(QStringLiteral("localizedName")).toString(), QStringLiteral("Tüütsch"));

        // Opening the store again gives a new object that has not made its localized name yet, so
        // it follows the preference now in force, "fr".
        ModelStack reopened(storePath());
        GMLanguage *again = GMLanguage::findLanguageWithName(QStringLiteral("German"), reopened.ctx());
        QCOMPARE(again->localizedName(), QStringLiteral("allemand"));
    }

    void languagesAndSynonymsInAnOutline()
    {
        GMLanguage *german = addLanguage(library(), {QStringLiteral("German")});
        GMSynonym *synonym = addSynonym(german, QStringLiteral("de"), QStringLiteral("Deutsch"));
        // Languages and synonyms both answer the keys "isLeaf" and "synonyms", so an outline can
        // ask either kind of row the same questions.
        QCOMPARE(german->value(QStringLiteral("isLeaf")), QVariant(false));
        // The list is read as one of the base class; fetched as a type the value cannot convert
        // to, it would come back empty and fail the size check.
        QCOMPARE(german->value(QStringLiteral("synonyms")).value<QList<KZManagedObject *>>().size(), 1);
        QCOMPARE(synonym->value(QStringLiteral("isLeaf")), QVariant(true));
        QVERIFY(synonym->value(QStringLiteral("synonyms")).isNull());
        QVERIFY(synonym->synonyms().isEmpty());
    }

    void findingTheLanguageCode_data()
    {
        QTest::addColumn<QString>("name");
        // A null text leaves the code unset, while an empty one is really stored; both starting
        // points are tried.
        QTest::addColumn<QString>("storedCode");
        QTest::addColumn<QString>("code");

        QTest::newRow("a locale identifier") << "DE"
                                             << ""
                                             << "de";
        QTest::newRow("from the catalogue") << "French" << QString() << "fr";
        // A code that is already there does not stop the search: "xx" is replaced by the "de"
        // found through the synonym.
        QTest::newRow("catalogue through a synonym") << "Allemand"
                                                     << "xx"
                                                     << "de";
        QTest::newRow("from the library") << "Klingonish" << QString() << "tlh";
        QTest::newRow("library has an empty code, the catalogue one") << "Chinese" << QString() << "zh";
        // The library's code for this name is "elvish", which is not accepted. With nothing from
        // the catalogue either, the old "qq" is cleared instead of being kept.
        QTest::newRow("library code too long, catalogue has none") << "Elvish"
                                                                   << "qq" << QString();
        QTest::newRow("nowhere") << "Unheard-of"
                                 << "zz" << QString();
        // A short name is a code only when the catalogue says so.
        QTest::newRow("a name that is also a code") << "Hat" << QString() << QString();
        // The code differs from the name here, so a short name is not simply taken over as its own
        // code.
        QTest::newRow("a short name the catalogue knows") << "Ewe" << QString() << "ee";
        QTest::newRow("a short code the catalogue has") << "fon" << QString() << "fon";
    }

    void findingTheLanguageCode()
    {
        QFETCH(QString, name);
        QFETCH(QString, storedCode);
        QFETCH(QString, code);

        // The library's own languages are those of the application's library.
        auto *shared = static_cast<TestDatabaseManager *>(
            GMDatabaseAndSyncManager::sharedInstanceOf<TestDatabaseManager>());
        // The shared manager outlives the data rows, unlike m_manager, so it is filled in the
        // first row only. Without this check each row would add the three languages again.
        if (!shared->isManagedObjectContextInitialized()) {
            shared->applicationFolder = m_dir.filePath(QStringLiteral("shared"));
            addLanguage(shared->managedObjectContext(), {QStringLiteral("Klingonish")})
                ->setLanguageCode(QStringLiteral("tlh"));
            addLanguage(shared->managedObjectContext(), {QStringLiteral("Elvish")})
                ->setLanguageCode(QStringLiteral("elvish"));
            // An empty code, not a missing one: the search must pass over it and go on to the
            // catalogue's "zh".
            addLanguage(shared->managedObjectContext(), {QStringLiteral("Chinese")})
                ->setLanguageCode(QStringLiteral(""));
        }

        // A file document's own store.
        ModelStack document;
        GMLanguage *language = addLanguage(document.ctx(), {name});
        if (!storedCode.isNull())
            language->setLanguageCode(storedCode);
        language->findLanguageCode();
        QCOMPARE(language->languageCode(), code);
        // QString treats null and empty as equal, so the comparison above cannot tell them apart.
        // This one checks that a code that was not found is stored as null.
        QCOMPARE(GMValueIsNull(language->value(QStringLiteral("languageCode"))), code.isNull());
        // Searching the shared library must neither add to it nor delete from it.
        QCOMPARE(GMLanguage::countOfObjectsInContext(shared->managedObjectContext()), 3);
    }
};

// The moc output is included after this because the class with Q_OBJECT is defined in this source
// file and not in a header.
GM_TEST_MAIN(TestGMLanguage)
#include "TestGMLanguage.moc"
