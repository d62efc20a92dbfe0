/*
 * Checks accent removal on plain text, both through the free functions that use the shared table
 * and through tables loaded from fixture files. Fixed word pairs show what changes and what stays,
 * then a sweep over the 16-bit code range compares the shared table with Qt's canonical
 * decomposition. Tables built from missing or malformed files must come out empty and leave text
 * alone. The threaded case depends on no earlier slot having touched the shared table.
 */
#include "GMTestMain.h"
#include "text/AnswerTextFunctions.h"
#include "text/GMAccentTable.h"

#include <thread>
#include <vector>

// Qt Test runs the private slots in the order of their declaration, so a slot added above the
// first one would break its precondition.
class TestGMAccentTable : public QObject
{
    Q_OBJECT

private slots:
    // Must run first: the shared table is made on first use.
    void firstUseFromManyThreads()
    {
        // Sized before the threads start: every thread writes its own element, so no lock is
        // needed and no reallocation can move the strings.
        std::vector<QString> results(8);
        std::vector<std::thread> threads;
        for (size_t i = 0; i < results.size(); ++i)
            threads.emplace_back(
                [&results, i] { results[i] = stringByRemovingAccents(QStringLiteral("élève")); });
        // Joining comes before the comparisons because a failing QCOMPARE returns from the slot,
        // and destroying a thread that is still joinable ends the program.
        for (auto &thread : threads)
            thread.join();
        for (const QString &result : results)
            QCOMPARE(result, QStringLiteral("eleve"));
    }

    void bundleTable_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");

        QTest::newRow("french") << "élève à la forêt"
                                << "eleve a la foret";
        QTest::newRow("capitals") << "ÇA ÉTÉ"
                                  << "CA ETE";
        QTest::newRow("german") << "Grüße"
                                << "Gruße";
        // ế carries two marks, circumflex and acute, and one replacement has to drop both.
        QTest::newRow("vietnamese stacked marks") << "Tiếng Việt"
                                                  << "Tieng Viet";
        QTest::newRow("no decomposition stays") << "øłđ"
                                                << "øłđ";
        QTest::newRow("russian") << "ёжик и йод"
                                 << "ежик и иод";
        QTest::newRow("greek tonos") << "άλφα, Ωμέγα, ῥήτωρ"
                                     << "αλφα, Ωμεγα, ρητωρ";
        QTest::newRow("arabic hamza") << "أمل إلى آخر"
                                      << "امل الى اخر";
        QTest::newRow("chinese unchanged") << "漢字和汉字"
                                           << "漢字和汉字";
        QTest::newRow("japanese voiced kana") << "がっこう"
                                              << "かっこう";
        // Hangul syllables decompose too, but into letters and not into marks, so they must stay
        // whole.
        QTest::newRow("korean syllables stay") << "한국어"
                                               << "한국어";
        // Combining marks are not in the table: a decomposed text keeps them.
        QTest::newRow("decomposed stays") << "e\u0301le\u0300ve"
                                          << "e\u0301le\u0300ve";
        QTest::newRow("symbols stay") << "≠ ≮"
                                      << "≠ ≮";
        QTest::newRow("empty") << ""
                               << "";
    }

    void bundleTable()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);

        QCOMPARE(stringByRemovingAccents(text), expected);
        QString inPlace = text;
        removeAccents(inPlace);
        QCOMPARE(inPlace, expected);
        // One UTF-16 unit replaces one unit, so positions in the text stay valid.
        QCOMPARE(inPlace.size(), text.size());
    }

    // The generated table must agree with the Unicode data Qt uses for normalisation.
    void bundleTableFollowsDecompositions()
    {
        const GMAccentTable &table = GMAccentTable::sharedTable();
        // Without a lower bound an empty table would pass, since the loop would skip every code.
        QVERIFY(table.count() > 900);
        int checked = 0;
        // The counter is wider than 16 bits; a char16_t would wrap from 0xFFFF to 0 and the loop
        // would never end.
        for (char32_t code = 0; code <= 0xFFFF; ++code) {
            const QChar accented = QChar(char16_t(code));
            if (!table.isAccentedCharacter(accented))
                continue;
            const QString decomposed = QString(accented).normalized(QString::NormalizationForm_D);
            QVERIFY2(accented.isLetter(), qPrintable(QString::number(code, 16)));
            QVERIFY2(decomposed.size() >= 2, qPrintable(QString::number(code, 16)));
            QCOMPARE(decomposed.at(0), table.plainCharacter(accented));
            for (qsizetype i = 1; i < decomposed.size(); ++i)
                QCOMPARE(decomposed.at(i).category(), QChar::Mark_NonSpacing);
            ++checked;
        }
        // Equal numbers mean that no entry escaped the sweep.
        QCOMPARE(checked, table.count());
    }

    void fixtureTable()
    {
        const GMAccentTable table =
            GMAccentTable::tableWithContentsOfFile(GMFixturePath(QStringLiteral("text/accents-e.xml")));
        QString text = QStringLiteral("élève êtes ö ü");
        table.removeAccents(text);
        // é and è are listed; ê is not; only a key's first character counts; an empty key
        // and a value that is not text add nothing.
        QCOMPARE(text, QStringLiteral("eleve êtes o ü"));
        // The three entries are é, è and ö, the characters that changed above.
        QCOMPARE(table.count(), 3);
        QCOMPARE(table.plainCharacter(QChar(u'x')), QChar(u'x'));
    }

    void unreadableTablesAreEmpty_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("missing") << "text/no-such-table.xml";
        QTest::newRow("array root") << "text/accents-array.xml";
        QTest::newRow("truncated") << "text/accents-truncated.xml";
        QTest::newRow("not a property list") << "resources/nested.xml";
    }

    void unreadableTablesAreEmpty()
    {
        QFETCH(QString, file);
        const GMAccentTable table = GMAccentTable::tableWithContentsOfFile(GMFixturePath(file));
        QVERIFY(table.isEmpty());
        QString text = QStringLiteral("élève");
        table.removeAccents(text);
        QCOMPARE(text, QStringLiteral("élève"));
    }
};

GM_TEST_MAIN(TestGMAccentTable)
#include "TestGMAccentTable.moc"
