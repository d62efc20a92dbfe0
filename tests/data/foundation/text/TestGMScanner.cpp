#include "GMTestMain.h"
#include "foundation/text/GMScanner.h"

// Readable fixtures: ⇥ tab, ↵ line feed, ␣ space, ″ double quote.
static QString expand(QString text)
{
    text.replace(QStringLiteral("⇥"), QStringLiteral("\t"));
    text.replace(QStringLiteral("↵"), QStringLiteral("\n"));
    text.replace(QStringLiteral("␣"), QStringLiteral(" "));
    text.replace(QStringLiteral("″"), QStringLiteral("\""));
    return text;
}

// Every line the scanner gives, fields joined by "|", lines by "/"; "NO" once it gives NO.
static QString scanAll(const QString &text, bool csv)
{
    GMScanner scanner(expand(text));
    QStringList lines;
    // Ten lines are more than the fixtures hold; the limit ends the loop should the scanner
    // succeed without moving on.
    for (int i = 0; i < 10; ++i) {
        QStringList fields;
        const bool read =
            csv ? scanner.scanLineOfCSVWords(&fields) : scanner.scanLineOfTabSeparatedWords(&fields);
        if (!read) {
            lines.append(QStringLiteral("NO"));
            break;
        }
        lines.append(fields.join(QLatin1Char('|')));
    }
    return lines.join(QLatin1Char('/'));
}

class TestGMScanner : public QObject
{
    Q_OBJECT

private slots:
    void tabSeparatedLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("lines");
        QTest::newRow("two lines") << "a⇥b↵c⇥d"
                                   << "a|b/c|d/NO";
        QTest::newRow("empty middle field") << "a⇥⇥b↵"
                                            << "a||b/NO";
        // A tab before a line break opens one more, empty field. In the next row the same tab
        // stands at the end of the text and adds none.
        QTest::newRow("tab before line break") << "a⇥b⇥↵"
                                               << "a|b|/NO";
        QTest::newRow("tab before end of text") << "a⇥b⇥"
                                                << "a|b/NO";
        QTest::newRow("leading spaces skipped, trailing kept") << "␣␣a␣⇥b"
                                                               << "a␣|b/NO";
        // Line breaks in a row count as one, so blank lines give no empty result.
        QTest::newRow("blank lines passed over") << "a↵↵↵b"
                                                 << "a/b/NO";
        QTest::newRow("crlf") << "a⇥b\r\nc"
                              << "a|b/c/NO";
        QTest::newRow("empty text") << ""
                                    << "NO";
        QTest::newRow("only spaces") << "␣␣␣"
                                     << "NO";
        QTest::newRow("cyrillic and cjk") << "дом⇥房子↵σπίτι⇥家"
                                          << "дом|房子/σπίτι|家/NO";
        QTest::newRow("semicolon is text") << "a;b⇥c"
                                           << "a;b|c/NO";
    }

    void tabSeparatedLines()
    {
        QFETCH(QString, text);
        QFETCH(QString, lines);
        QCOMPARE(scanAll(text, false), expand(lines));
    }

    void csvLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("lines");
        QTest::newRow("two lines") << "″a″,″b″↵″c″,″d″"
                                   << "a|b/c|d/NO";
        // After C++ escaping and expand(), the first field holds \" twice, each read as a plain
        // quote, and the second holds two backslashes, read as one.
        QTest::newRow("escapes") << "″say \\″hi\\″″,″x\\\\y″"
                                 << "say ″hi″|x\\y/NO";
        // A backslash just makes the next character literal, so there is no escape for a line
        // feed. A real line break may stand inside the quotes, as the next row shows.
        QTest::newRow("backslash n is the letter n") << "″a\\nb″"
                                                     << "anb/NO";
        QTest::newRow("line break inside quotes") << "″a↵b″,″c″"
                                                  << "a↵b|c/NO";
        // The fields read before the broken one still count as a line. The following call starts
        // at the broken field, finds nothing complete and gives NO.
        QTest::newRow("no closing quote") << "″a″,″b"
                                          << "a/NO";
        QTest::newRow("lone unterminated field") << "″b"
                                                 << "NO";
        // White space is skipped before the first field of a line but not after a comma, where the
        // opening quote must follow directly.
        QTest::newRow("space after comma") << "″a″,␣″b″"
                                           << "a/NO";
        // A closing quote must be followed by a comma, a line break or the end of the text.
        // Anything else, here a second quote or in the next row a space, fails the whole line,
        // even though a field was already read.
        QTest::newRow("doubled quote") << "″a″″b″"
                                       << "NO";
        QTest::newRow("space before comma") << "″a″␣,″b″"
                                            << "NO";
        QTest::newRow("leading white space before first field") << "␣␣″a″,″b″"
                                                                << "a|b/NO";
        QTest::newRow("backslash last") << "″a\\"
                                        << "NO";
        QTest::newRow("unquoted field") << "a,b"
                                        << "NO";
        QTest::newRow("greek") << "″λέξη″,″word″"
                               << "λέξη|word/NO";
    }

    void csvLines()
    {
        QFETCH(QString, text);
        QFETCH(QString, lines);
        QCOMPARE(scanAll(text, true), expand(lines));
    }

    void csvFailureRestoresLocation()
    {
        GMScanner scanner(expand(QStringLiteral("″a″␣,″b″")));
        QStringList fields;
        QVERIFY(!scanner.scanLineOfCSVWords(&fields));
        // The field "a" was complete when the stray space made the line fail, so the scanner has
        // to go back to where the call began.
        QCOMPARE(scanner.scanLocation(), 0);
    }

    void csvBreakOffLeavesScannerAtField()
    {
        GMScanner scanner(expand(QStringLiteral("″a″,″b")));
        QStringList fields;
        QVERIFY(scanner.scanLineOfCSVWords(&fields));
        QCOMPARE(fields, QStringList{QStringLiteral("a")});
        // Offsets 0 to 2 hold the quoted a and 3 the comma, so 4 is the opening quote of the
        // unfinished field. The call succeeded, hence no return to 0.
        QCOMPARE(scanner.scanLocation(), 4);
    }

    void quotedWordLeavesSkipSetEmpty()
    {
        GMScanner scanner(expand(QStringLiteral("″a″␣x")));
        QString word;
        QVERIFY(scanner.scanQuotedWord(&word));
        QCOMPARE(word, QStringLiteral("a"));
        // The scanner now stands on the space at offset 3. With an empty skip set it does not pass
        // over it, so the x behind is not found. Code that scans on after a quoted word must allow
        // for this.
        QVERIFY(!scanner.scanString(QStringLiteral("x")));
    }

    void hexNumbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("read");
        QTest::addColumn<quint64>("value");
        QTest::addColumn<int>("location");
        QTest::newRow("0x1F") << "0x1F" << true << quint64(31) << 4;
        QTest::newRow("0X1F") << "0X1F" << true << quint64(31) << 4;
        QTest::newRow("1f") << "1f" << true << quint64(31) << 2;
        // Two skipped spaces and two digits put the location at 4; the value is 15*16+15 = 255.
        QTest::newRow("leading space") << "  ff rest" << true << quint64(255) << 4;
        QTest::newRow("stops at non-digit") << "12g" << true << quint64(18) << 2;
        QTest::newRow("no digits") << "xyz" << false << quint64(0) << 0;
        // The 0 alone would be a valid digit, but once the prefix is seen digits must follow, and
        // the location returns to 0.
        QTest::newRow("prefix without digits") << "0xg" << false << quint64(0) << 0;
        // A 1 and sixteen f make 17 digits, one more than 64 bits hold. The result has all 64 bits
        // set, and every digit is consumed.
        QTest::newRow("wraps on overflow")
            << "1ffffffffffffffff" << true << quint64(0xffffffffffffffffULL) << 17;
        QTest::newRow("empty") << "" << false << quint64(0) << 0;
    }

    void hexNumbers()
    {
        QFETCH(QString, text);
        QFETCH(bool, read);
        QFETCH(quint64, value);
        QFETCH(int, location);
        GMScanner scanner(text);
        // Rows that fail expect 0, so a failed scan must not leave a partial number here.
        quint64 result = 0;
        QCOMPARE(scanner.scanHexLongLong(&result), read);
        QCOMPARE(result, value);
        QCOMPARE(scanner.scanLocation(), location);
    }

    void characterFromSetSkipsNothing()
    {
        GMScanner scanner(QStringLiteral(" \t"));
        // Location 0 holds a space. Other scans may skip it to reach the tab, but this one looks
        // only at the current character.
        QVERIFY(!scanner.scanCharacterFromSet(GMCharacterSet::tabCharacterSet()));
        scanner.setScanLocation(1);
        QChar character;
        QVERIFY(scanner.scanCharacterFromSet(GMCharacterSet::tabCharacterSet(), &character));
        QCOMPARE(character, QChar(u'\t'));
        // The tab was the last character, so at the end of the text the call has to fail rather
        // than read on.
        QVERIFY(!scanner.scanCharacterFromSet(GMCharacterSet::tabCharacterSet()));
    }

    void characterSets()
    {
        QVERIFY(GMCharacterSet::spaceCharacterSet().contains(QChar(0x3000))); // ideographic space
        QVERIFY(GMCharacterSet::spaceCharacterSet().contains(QChar(0x00A0)));
        // Tab is kept out of the space set, so code that skips by this set stops at a tab and does
        // not swallow a field boundary.
        QVERIFY(!GMCharacterSet::spaceCharacterSet().contains(QChar(u'\t')));
        QVERIFY(GMCharacterSet::newlineCharacterSet().contains(QChar(0x2028)));
        QVERIFY(GMCharacterSet::separatorCharacterSet().contains(QChar(u';')));
        QVERIFY(GMCharacterSet::separatorCharacterSet().contains(QChar(u'\r')));
        // Line feed is not in the word separators, while the separator set above does hold a
        // line-break character, so the two sets cannot be swapped for each other.
        QVERIFY(!GMCharacterSet::wordSeparatorCharacterSet().contains(QChar(u'\n')));
        QVERIFY(!GMCharacterSet::emptyCharacterSet().contains(QChar(u' ')));
    }

    void description()
    {
        GMScanner scanner(QStringLiteral("abc def"));
        scanner.scanString(QStringLiteral("abc"));
        // What remains starts right after the scanned "abc", including the space.
        QVERIFY(scanner.description().endsWith(QStringLiteral(" (remaining: ' def')")));
    }
};

GM_TEST_MAIN(TestGMScanner)
#include "TestGMScanner.moc"
