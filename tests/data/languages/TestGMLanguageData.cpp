/*
 * Checks the language and synonym records and the free functions that compare names, put locale
 * identifiers into one form and hold the preferred languages. The record tests build their objects
 * by hand, with no catalogue or database, and read the outcome back through the getters. The
 * function tests are data driven: Qt runs a slot ending in _data first, then calls the slot of the
 * same name once per row. The preferred languages live outside the records, so slots that set them
 * rely on the cleanup that follows.
 */
#include "GMTestMain.h"
#include "languages/GMLanguageData.h"
#include "languages/LanguageFunctions.h"

#include <QRegularExpression>

class TestGMLanguageData : public QObject
{
    Q_OBJECT

private slots:
    // Qt calls this after each test function and each data row, failed ones included, so a list
    // set by one test does not decide the localized names of the next.
    void cleanup() { GMSetPreferredLanguages({}); }

    void synonymsAreIndexedByCode()
    {
        auto language = std::make_shared<GMLanguageData>();
        QVERIFY(language->synonyms().isEmpty());
        QVERIFY(language->synonymsByCode().isEmpty());

        // Two of the three entries share the code "fr" and one has no code at all. The list
        // therefore grows to three while the index holds a single key.
        auto french = std::make_shared<GMSynonymData>("de", "fr", "allemand");
        auto later = std::make_shared<GMSynonymData>("de", "fr", "tudesque");
        auto uncoded = std::make_shared<GMSynonymData>("de", QString(), "Teutonic");
        language->addSynonymsObject(french);
        language->addSynonymsObject(uncoded);
        language->addSynonymsObject(later);

        QCOMPARE(language->synonyms().size(), 3);
        // A later entry of the same code takes the index.
        QCOMPARE(language->synonymForCode(QStringLiteral("fr")), QStringLiteral("tudesque"));
        QCOMPARE(language->synonymsByCode().size(), 1);
        // isNull() tells "no entry" from an entry with an empty name. A null code finds nothing
        // either, although an entry without a code is in the list.
        QVERIFY(language->synonymForCode(QStringLiteral("en")).isNull());
        QVERIFY(language->synonymForCode(QString()).isNull());

        // Adding an entry again keeps one copy and gives it the index back.
        language->addSynonymsObject(french);
        QCOMPARE(language->synonyms().size(), 3);
        QCOMPARE(language->synonymForCode(QStringLiteral("fr")), QStringLiteral("allemand"));
    }

    void nativeNameIsLookedUpEachTime()
    {
        GMLanguageData language;
        language.setLanguageCode(QStringLiteral("de"));
        // The getter does not hand back this text. It looks for the entry whose code equals the
        // language's own code, and with no entries yet it gives null.
        language.setNativeName(QStringLiteral("set by hand"));
        QVERIFY(language.nativeName().isNull());
        language.addSynonymsObject(std::make_shared<GMSynonymData>("de", "de", "Deutsch"));
        QCOMPARE(language.nativeName(), QStringLiteral("Deutsch"));
        // The one entry has code "de", so the lookup for "fr" comes up empty. A getter that had
        // kept "Deutsch" from the call before would fail here.
        language.setLanguageCode(QStringLiteral("fr"));
        QVERIFY(language.nativeName().isNull());
    }

    void localizedNameIsMadeOnce()
    {
        // The region has to drop out on the way: "de-AT" must lead to the entry with code "de".
        GMSetPreferredLanguages({QStringLiteral("de-AT")});
        GMLanguageData language;
        language.setName(QStringLiteral("French"));
        language.addSynonymsObject(std::make_shared<GMSynonymData>("fr", "de", "Französisch"));
        QCOMPARE(language.localizedName(), QStringLiteral("Französisch"));

        // No entry exists at the first call, so the plain name is returned and kept. The German
        // entry added afterwards comes too late to change it; an explicit setLocalizedName() still
        // replaces the kept text.
        GMLanguageData unnamed;
        unnamed.setName(QStringLiteral("Klingon"));
        QCOMPARE(unnamed.localizedName(), QStringLiteral("Klingon"));
        unnamed.addSynonymsObject(std::make_shared<GMSynonymData>("tlh", "de", "Klingonisch"));
        QCOMPARE(unnamed.localizedName(), QStringLiteral("Klingon"));
        unnamed.setLocalizedName(QStringLiteral("given"));
        QCOMPARE(unnamed.localizedName(), QStringLiteral("given"));
    }

    void descriptions()
    {
        GMLanguageData language;
        language.setLanguageCode(QStringLiteral("de"));
        language.setName(QStringLiteral("German"));
        // The null name must show up as "(null)" in the text, not as nothing.
        auto synonym = std::make_shared<GMSynonymData>("de", "fr", QString());
        language.addSynonymsObject(synonym);
        // The address differs from run to run, so it is matched by a pattern. The uneven spacing
        // after the colons is part of the expected text, as is the "0x" that the language's own
        // description lacks.
        QVERIFY(QRegularExpression(QStringLiteral("^<GMSynonymData 0x[0-9a-f]+, languageCode: de, "
                                                  "synonymCode:fr, name:\\(null\\)>$"))
                    .match(synonym->description())
                    .hasMatch());
        // Kept in a variable so that a failure can print the text that did not match.
        const QString text = language.description();
        QVERIFY2(QRegularExpression(
                     QStringLiteral("^<GMLanguageData [0-9a-f]+: languageCode:de, name:German, "
                                    "englishName:\\(null\\), synonyms:\\{\\(<GMSynonymData .*>\\)\\}>$"))
                     .match(text)
                     .hasMatch(),
                 qPrintable(text));
    }

    void aSynonymDoesNotKeepItsLanguageAlive()
    {
        // Declared outside the inner block so that it outlives the language. The language holds
        // its entries, so a strong pointer back would close a cycle and language() would still
        // return an object after the block.
        auto synonym = std::make_shared<GMSynonymData>("de", "fr", "allemand");
        {
            auto language = std::make_shared<GMLanguageData>();
            language->addSynonymsObject(synonym);
            synonym->setLanguage(language);
            QCOMPARE(synonym->language(), language);
        }
        QVERIFY(!synonym->language());
    }

    void languageNamesMatchLiterally_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("match");

        QTest::newRow("same") << "English"
                              << "English" << true;
        // Case is ignored on both sides, in this row and in the Cyrillic and Greek ones below.
        QTest::newRow("case") << "english"
                              << "ENGLISH" << true;
        QTest::newRow("accents") << "Francais"
                                 << "Français" << true;
        // A plain c followed by the combining cedilla U+0327, against the single letter ç. The
        // literal is split because a hex escape takes in every hex digit after it, and the "a" of
        // "ais" is one.
        QTest::newRow("decomposed accents") << QString::fromUtf8("Franc\xcc\xa7"
                                                                 "ais")
                                            << "français" << true;
        QTest::newRow("cyrillic case") << "РУССКИЙ"
                                       << "русский" << true;
        QTest::newRow("cyrillic breve") << "Русскии"
                                        << "Русский" << true;
        QTest::newRow("greek tonos") << "ΕΛΛΗΝΙΚΑ"
                                     << "Ελληνικά" << true;
        QTest::newRow("cjk") << "日本語"
                             << "日本語" << true;
        QTest::newRow("cjk differs") << "中文"
                                     << "日本語" << false;
        QTest::newRow("star is literal") << "Eng*"
                                         << "English" << false;
        QTest::newRow("star matches a star") << "Eng*"
                                             << "eng*" << true;
        QTest::newRow("question mark is literal") << "Englis?"
                                                  << "English" << false;
        QTest::newRow("prefix") << "Eng"
                                << "English" << false;
        // A leading space and a trailing tab are dropped before comparing; a space inside the
        // name, as in the next row, is not.
        QTest::newRow("the ends do not count") << " English\t"
                                               << "English" << true;
        QTest::newRow("inner spaces count") << "Eng lish"
                                            << "English" << false;
        // The two texts differ in length, so comparing letter by letter after a case change is not
        // enough: ß has to become "ss" first.
        QTest::newRow("sharp s is ss") << "DEUTSCH (SCHWEIZ, STRASSE)"
                                       << "Deutsch (Schweiz, Straße)" << true;
        QTest::newRow("capital sharp s") << "GROẞ"
                                         << "gross" << true;
        QTest::newRow("empty with empty") << ""
                                          << "" << true;
        // A null text does not match an empty one, while two empty texts do match.
        QTest::newRow("absent") << QString() << "" << false;
    }

    void languageNamesMatchLiterally()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QFETCH(bool, match);
        QCOMPARE(GMLanguageNamesMatch(typed, stored), match);
        // Run both ways round, since the match must not depend on which side was typed.
        QCOMPARE(GMLanguageNamesMatch(stored, typed), match);
    }

    void isEqualTreatsTwoAbsentValuesAsEqual_data()
    {
        QTest::addColumn<QVariant>("first");
        QTest::addColumn<QVariant>("second");
        QTest::addColumn<bool>("equal");

        QTest::newRow("both absent") << QVariant() << QVariant() << true;
        // A null string inside a QVariant counts as absent, just like an invalid QVariant, whereas
        // the empty text further down counts as a value.
        QTest::newRow("null text and absent") << QVariant(QString()) << QVariant() << true;
        QTest::newRow("absent and value") << QVariant() << QVariant(1) << false;
        QTest::newRow("value and absent") << QVariant(QStringLiteral("a")) << QVariant() << false;
        QTest::newRow("empty text is a value") << QVariant(QStringLiteral("")) << QVariant() << false;
        QTest::newRow("equal numbers") << QVariant(1) << QVariant(1) << true;
        // A switch set as a bool and one read back from the store as a number.
        QTest::newRow("switch as bool and number") << QVariant(true) << QVariant(qlonglong(1)) << true;
        QTest::newRow("switch off and on") << QVariant(false) << QVariant(qlonglong(1)) << false;
        // Text is not converted to a number, though QVariant could do so.
        QTest::newRow("text and number") << QVariant(QStringLiteral("1")) << QVariant(1) << false;
        QTest::newRow("different texts")
            << QVariant(QStringLiteral("a")) << QVariant(QStringLiteral("b")) << false;
    }

    void isEqualTreatsTwoAbsentValuesAsEqual()
    {
        QFETCH(QVariant, first);
        QFETCH(QVariant, second);
        QFETCH(bool, equal);
        QCOMPARE(GMIsEqual(first, second), equal);
        // The same rows also go through the string form, but just where both sides are text or
        // absent. An invalid QVariant becomes a null string, so absence carries over. Numbers must
        // stay out: toString() would turn 1 into "1" and make the "text and number" row equal.
        if (first.typeId() <= QMetaType::QString && second.typeId() <= QMetaType::QString &&
            (first.typeId() == QMetaType::QString || !first.isValid()) &&
            (second.typeId() == QMetaType::QString || !second.isValid()))
            QCOMPARE(GMIsEqual(first.toString(), second.toString()), equal);
    }

    void canonicalLocaleIdentifier_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("identifier");

        QTest::newRow("language") << "de"
                                  << "de";
        QTest::newRow("upper case") << "DE"
                                    << "de";
        QTest::newRow("region with hyphen") << "de-ch"
                                            << "de_CH";
        QTest::newRow("region with underscore") << "en_GB"
                                                << "en_GB";
        QTest::newRow("three-letter code") << "eng"
                                           << "en";
        // Each part has its own case: language lower, script with a capital, region upper, joined
        // by underscores.
        QTest::newRow("script and region") << "zh-hant-tw"
                                           << "zh_Hant_TW";
        QTest::newRow("language name") << "English" << QString();
        QTest::newRow("native name") << "Deutsch" << QString();
        QTest::newRow("unknown code") << "qq" << QString();
        QTest::newRow("unknown region") << "de-QQ" << QString();
        QTest::newRow("too many parts") << "de-CH-x-y" << QString();
        // Two letters are not enough to pass as a code; these are Cyrillic.
        QTest::newRow("cyrillic letters") << "ру" << QString();
        QTest::newRow("empty") << "" << QString();
    }

    void canonicalLocaleIdentifier()
    {
        QFETCH(QString, text);
        QFETCH(QString, identifier);
        // QCOMPARE takes a null and an empty QString as equal, so a row expecting QString()
        // accepts either form of "no identifier".
        QCOMPARE(GMCanonicalLocaleIdentifier(text), identifier);
    }

    void preferredLanguageCode_data()
    {
        QTest::addColumn<QStringList>("preferred");
        QTest::addColumn<QString>("code");

        QTest::newRow("region") << QStringList{"de-CH"} << "de";
        // The first language of the list decides, and an underscore separates the region as well
        // as a hyphen does.
        QTest::newRow("underscore") << QStringList{"pt_BR", "en"} << "pt";
        QTest::newRow("plain") << QStringList{"ja"} << "ja";
    }

    void preferredLanguageCode()
    {
        QFETCH(QStringList, preferred);
        QFETCH(QString, code);
        GMSetPreferredLanguages(preferred);
        // The list comes back as it was set, region included; the cut to a bare code belongs to
        // GMPreferredLanguageCode().
        QCOMPARE(GMPreferredLanguages(), preferred);
        QCOMPARE(GMPreferredLanguageCode(), code);
    }
};

GM_TEST_MAIN(TestGMLanguageData)
#include "TestGMLanguageData.moc"
