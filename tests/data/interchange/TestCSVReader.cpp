/*
 * Feeds CSVParser with texts and fixture files and compares the rows, line numbers, problems and
 * errors that come back. Qt Test runs a function ending in _data first and then the slot of the
 * same name once for each table row, so the column names and types in both must agree. Slots that
 * parse create their own parser, so no delimiter or encoding passes from one to another.
 * parseString gives plain rows, readString adds lines and problems, and parseURL and readFile
 * start from a path. The last slots call the encoding functions and safeJoin directly, without a
 * parser.
 */
#include "GMTestMain.h"
#include "interchange/InterchangePaths.h"
#include "interchange/csv/CSVParser.h"
#include "interchange/csv/StringEncodings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <sys/stat.h>

using Rows = QList<QStringList>;
// Lets Rows be stored in a test table and taken out again with QFETCH, as
// repeatedRowsReadEachWithItsLine does.
Q_DECLARE_METATYPE(Rows)

namespace {

QString fixture(const QString &name)
{
    // GM_FIXTURES_DIR has to be a string literal, because it is glued to "/csv/" by literal
    // concatenation before the program runs.
    return QStringLiteral(GM_FIXTURES_DIR "/csv/") + name;
}

// Rows as one line of text: (a , b) (c), so a failure reads like the table it comes from.
QString dump(const Rows &rows)
{
    QStringList out;
    // A row without fields and a row with one empty field both come out as "()". Tests that must
    // tell them apart compare field counts and isNull() instead.
    for (const QStringList &row : rows)
        out << u'(' + row.join(QStringLiteral(" , ")) + u')';
    return out.join(u' ');
}

} // namespace

// Delimited text as rows: the quoting and line-end rules, the encodings of files, the byte-order
// marks, and the one join for names read from files.
class TestCSVReader : public QObject
{
    Q_OBJECT

private slots:
    void parsesText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("delimiter");
        QTest::addColumn<QString>("rows");
        // Being a QString, it turns Q + "x" + Q into string concatenation; two bare literals could
        // not be added.
        const QString Q = QStringLiteral("\"");
        QTest::newRow("two rows") << "a;b\nc;d"
                                  << ";"
                                  << "(a , b) (c , d)";
        // No rows at all dumps as an empty text, which differs from "()", the dump of one blank
        // row.
        QTest::newRow("empty text") << ""
                                    << ";"
                                    << "";
        // The line end after the last row closes that row and does not open a blank one.
        QTest::newRow("final line end") << "a;b\n"
                                        << ";"
                                        << "(a , b)";
        QTest::newRow("empty field") << "a;;b"
                                     << ";"
                                     << "(a ,  , b)";
        QTest::newRow("leading delimiter") << ";a"
                                           << ";"
                                           << "( , a)";
        // A delimiter at the end of a row closes the field before it and adds no empty one. With
        // two of them, as in the next case, the second closes one empty field.
        QTest::newRow("trailing delimiter") << "a;"
                                            << ";"
                                            << "(a)";
        QTest::newRow("two trailing delimiters") << "a;;"
                                                 << ";"
                                                 << "(a , )";
        // At the start of the text each line-end character makes a blank row of its own. The next
        // case shows this even for the CR and LF of one pair.
        QTest::newRow("leading LF LF") << "\n\na"
                                       << ";"
                                       << "() () (a)";
        QTest::newRow("leading CR LF") << "\r\na"
                                       << ";"
                                       << "() () (a)";
        // After a row with content two LF count as one line end, so the blank line between a and b
        // leaves no row.
        QTest::newRow("LF LF") << "a\n\nb"
                               << ";"
                               << "(a) (b)";
        // The first two LF end the row of a, and the third leaves one blank row.
        QTest::newRow("LF LF LF") << "a\n\n\nb"
                                  << ";"
                                  << "(a) () (b)";
        // Here the first CR LF ends the row of a and the second gives the blank row. A blank line
        // therefore survives in CR LF text, while the LF LF case above loses it.
        QTest::newRow("CRLF CRLF") << "a\r\n\r\nb"
                                   << ";"
                                   << "(a) () (b)";
        QTest::newRow("CR only") << "a;b\rc"
                                 << ";"
                                 << "(a , b) (c)";
        // A delimiter right after a line end is not swallowed with it: it closes an empty first
        // field.
        QTest::newRow("LF then delimiter") << "a\n;b"
                                           << ";"
                                           << "(a) ( , b)";
        QTest::newRow("delimiter in quotes") << Q + "x;y" + Q + ";z"
                                             << ";"
                                             << "(x;y , z)";
        QTest::newRow("quoted") << Q + "x" + Q + ";z"
                                << ";"
                                << "(x , z)";
        QTest::newRow("empty quotes") << Q + Q << ";"
                                      << "()";
        // The quoted run x;y ends at its closing quote, and the text directly behind it becomes a
        // field of its own instead of being joined on.
        QTest::newRow("text after closing quote") << Q + "x;y" + Q + "c;d"
                                                  << ";"
                                                  << "(x;y , c , d)";
        // The quote after ab does not close the field, since cd follows it before any delimiter.
        // The field runs on to the quote before f, giving ab"cd;e; and the leftover f" becomes the
        // next field with its quote kept.
        QTest::newRow("quote inside piece") << Q + "ab" + Q + "cd;e;" + Q + "f" + Q << ";"
                                            << "(ab\"cd;e; , f\")";
        // Without a closing quote the field takes the rest of the text, line ends included, and
        // loses only its opening quote.
        QTest::newRow("unclosed quote") << Q + "a\nb"
                                        << ";"
                                        << "(a\nb)";
        // Doubled quotes are not folded into one: both characters stay, and only the outermost
        // pair is removed.
        QTest::newRow("doubled quotes stay") << Q + "say" + Q + Q + "hi" + Q + Q + Q << ";"
                                             << "(say\"\"hi\"\")";
        // The page export's escapes: a backslash before a backslash or a double quote.
        QTest::newRow("escaped quote") << Q + "a\\" + Q + "b" + Q + ";c"
                                       << ";"
                                       << "(a\"b , c)";
        // The x;a puts a delimiter before the escaped quote, so the escape must also hold once the
        // field has run past a delimiter.
        QTest::newRow("escaped quote after delimiter") << Q + "x;a\\" + Q + "b" + Q + ";c"
                                                       << ";"
                                                       << "(x;a\"b , c)";
        // Escapes are taken in pairs from the left. The two backslashes after dir make one, so the
        // quote behind them is unescaped and closes the field.
        QTest::newRow("escaped backslash before closing quote") << Q + "C:\\\\dir\\\\" + Q + ";x"
                                                                << ";"
                                                                << "(C:\\dir\\ , x)";
        QTest::newRow("lone backslash stays") << Q + "a\\b" + Q + ";c"
                                              << ";"
                                              << "(a\\b , c)";
        // In a field that does not begin with a quote, the backslash and the quote both stay as
        // they are.
        QTest::newRow("unquoted escapes stay") << "a\\" + Q + "b;c"
                                               << ";"
                                               << "(a\\\"b , c)";
        // Blanks next to a delimiter are part of the field. The fields are " a " and " b", and the
        // extra blanks in the expected text come from the " , " of dump.
        QTest::newRow("white space belongs") << " a ; b"
                                             << ";"
                                             << "( a  ,  b)";
        // An apostrophe at the start of a field opens a quoted run just as a double quote does, so
        // the run takes in the delimiter and the line end up to the next apostrophe.
        QTest::newRow("apostrophe quotes") << "'tis;x\ny';z"
                                           << ";"
                                           << "(tis;x\ny , z)";
        // The Unicode line separator U+2028 ends a row like CR or LF.
        QTest::newRow("line separator") << QString::fromUtf8("a\u2028b") << ";"
                                        << "(a) (b)";
        QTest::newRow("comma") << "a,\"b,c\",d"
                               << ","
                               << "(a , b,c , d)";
        // With a tab as delimiter a blank does not split the field "b c".
        QTest::newRow("tab") << "a\tb c\td"
                             << "\t"
                             << "(a , b c , d)";
        QTest::newRow("Cyrillic Greek CJK")
            << QString::fromUtf8(u8"дом;σπίτι;家") << ";" << QString::fromUtf8(u8"(дом , σπίτι , 家)");
    }
    void parsesText()
    {
        QFETCH(QString, text);
        QFETCH(QString, delimiter);
        QFETCH(QString, rows);
        CSVParser parser;
        // Just the first character of the column is used, so each table row must give a delimiter
        // of at least one character.
        parser.setDelimiter(delimiter.at(0).unicode());
        QCOMPARE(dump(parser.parseString(text)), rows);
    }

    // Every line that a quote run takes into another row is named, so the user learns of each
    // row that will not be imported as it stands in the file.
    void reportsEveryMergedRowWithItsLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("rowLines");
        QTest::addColumn<QStringList>("problems");
        QTest::newRow("unclosed quote to the end")
            << "a;b\r\nc;d\n\"e;f\ng;h\n"
            << QList<int>{1, 2, 3}
            << QStringList{
                   "3: The quote opened on line 3 is never closed: lines 3 to 4 were read as one field."};
        // When the run stays on one line the message names that line alone, without a range.
        QTest::newRow("unclosed quote on the last line")
            << "a;b\n'e;f" << QList<int>{1, 2}
            << QStringList{"2: The quote opened on line 2 is never closed."};
        QTest::newRow("apostrophe closed three lines on")
            << "'tis;es ist\nHaus;house\nBaum;tree\nrock 'n roll;Rock\nEnde;end" << QList<int>{1, 5}
            << QStringList{
                   "1: The quote opened on line 1 closes on line 4: lines 1 to 4 were read as one row."};
        QTest::newRow("quote run over CR LF and blank lines")
            << "x;y\r\n\"Haus;house\r\n\r\nsay \"hi\";hallo\r\nz" << QList<int>{1, 2, 5}
            << QStringList{
                   "2: The quote opened on line 2 closes on line 4: lines 2 to 4 were read as one row."};
        // Two merged rows give two problems, told in the order of their lines.
        QTest::newRow("two runs") << "'a\nb'\n\"c\nd\"" << QList<int>{1, 3}
                                  << QStringList{
                                         "1: The quote opened on line 1 closes on line 2: lines 1 to 2 "
                                         "were read as one row.",
                                         "3: The quote opened on line 3 closes on line 4: lines 3 to 4 "
                                         "were read as one row."};
        // A delimiter inside quotes is no problem as long as the quote closes on the line where it
        // opened.
        QTest::newRow("quotes closed on their own line")
            << "'a;b';c\n\"d\";e" << QList<int>{1, 2} << QStringList{};
    }
    void reportsEveryMergedRowWithItsLines()
    {
        QFETCH(QString, text);
        QFETCH(QList<int>, rowLines);
        QFETCH(QStringList, problems);
        CSVParser parser;
        // No delimiter is set here, so these texts rely on a new parser starting with the
        // semicolon.
        const GMTableReadResult result = parser.readString(text);
        // lines() holds one number for each row: the line on which the row starts, not the one
        // where it ends.
        QCOMPARE(result.rows.lines(), rowLines);
        QStringList reported;
        // Line and message are folded into one text, so a single comparison shows a wrong line, a
        // wrong message or a missing problem.
        for (const GMTableReadProblem &problem : result.problems)
            reported << QString::number(problem.line) + QStringLiteral(": ") + problem.message;
        QCOMPARE(reported, problems);
    }

    void aFloodOfSeparatorsKeepsAtMostTheFieldCap()
    {
        const int most = int(CSVParser::MaximumFieldsPerRow);
        CSVParser parser;
        const GMTableReadResult result = parser.readString(
            QStringLiteral("a;b\n") + QString(100000, u';') + QStringLiteral("x\nc;") +
            QString(most - 2, u';') + QStringLiteral("d\n") + QString(100000, u'\n') + QStringLiteral("e;f"));
        const Rows rows = result.rows.toList();
        QCOMPARE(rows.first(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
        // The flood keeps the cap's worth of fields, all empty; its "x" lies past it.
        QCOMPARE(rows.at(1).size(), most);
        QVERIFY(std::all_of(rows.at(1).cbegin(), rows.at(1).cend(),
                            [](const QString &field) { return field.isEmpty(); }));
        // A row of exactly the cap keeps its last field.
        QCOMPARE(rows.at(2).size(), most);
        QCOMPARE(rows.at(2).last(), QStringLiteral("d"));
        QCOMPARE(rows.last(), (QStringList{QStringLiteral("e"), QStringLiteral("f")}));
        QCOMPARE(result.rows.line(result.rows.size() - 1), 100004);
        // A row over the cap is reported once, not once for each field left out, and the row of
        // exactly the cap is not reported.
        QCOMPARE(result.problems.size(), 1);
        QCOMPARE(result.problems.first().line, 2);
        QCOMPARE(result.problems.first().message,
                 QStringLiteral("Line 2 has more than 256 fields; the fields after them were left out."));
    }

    // Equal rows that follow each other are kept once, yet every row reads as it did, with its
    // own line, and an empty field stays apart from a missing one.
    void repeatedRowsReadEachWithItsLine_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Rows>("rows");
        QTest::addColumn<QList<int>>("lines");
        const QString Q = QStringLiteral("\"");
        const auto repeated = [](const QStringList &row, qsizetype count) { return Rows(count, row); };
        // Builds the expected line numbers: numbers(1, 3, 2) gives 1, 3, 5.
        const auto numbers = [](int from, int count, int step) {
            QList<int> lines;
            for (int i = 0; i < count; ++i)
                lines << from + i * step;
            return lines;
        };
        // Eight delimiters give x and seven empty fields, because the last delimiter closes a
        // field without opening another. The unquoted empty fields are expected as null strings.
        QTest::newRow("one line repeated")
            << QStringLiteral("x;;;;;;;;\n").repeated(5000)
            << repeated(QStringList{QStringLiteral("x"), {}, {}, {}, {}, {}, {}, {}}, 5000)
            << numbers(1, 5000, 1);
        // Blank lines from the very start of the text each give a row without fields, so nothing
        // is paired up here.
        QTest::newRow("blank lines") << QString(5000, u'\n') << repeated({}, 5000) << numbers(1, 5000, 1);
        QTest::newRow("every other line blank")
            << QStringLiteral("a\n\n").repeated(3) << repeated({QStringLiteral("a")}, 3) << numbers(1, 3, 2);
        QTest::newRow("a run broken by a blank line") << QStringLiteral("a\na\n\n\na\na")
                                                      << Rows{{QStringLiteral("a")},
                                                              {QStringLiteral("a")},
                                                              {},
                                                              {QStringLiteral("a")},
                                                              {QStringLiteral("a")}}
                                                      << QList<int>{1, 2, 4, 5, 6};
        QTest::newRow("escaped quotes repeated")
            << (Q + QStringLiteral("a\\\"b") + Q + QStringLiteral(";c\n")).repeated(3)
            << repeated({QStringLiteral("a\"b"), QStringLiteral("c")}, 3) << numbers(1, 3, 1);
        // The first fields are "", null and "" in turn. These compare as equal strings in Qt, so
        // rows joined on plain equality would lose the difference.
        QTest::newRow("an empty quoted field is no missing one")
            << Q + Q + QStringLiteral(";b\n;b\n") + Q + Q + QStringLiteral(";b")
            << Rows{{QStringLiteral(""), QStringLiteral("b")},
                    {QString(), QStringLiteral("b")},
                    {QStringLiteral(""), QStringLiteral("b")}}
            << QList<int>{1, 2, 3};
    }
    void repeatedRowsReadEachWithItsLine()
    {
        QFETCH(QString, text);
        QFETCH(Rows, rows);
        QFETCH(QList<int>, lines);
        CSVParser parser;
        const GMTableReadResult result = parser.readString(text);
        // The sizes come first: a failed comparison leaves the function, so the loop below cannot
        // index past the rows that were read.
        QCOMPARE(result.rows.size(), rows.size());
        QCOMPARE(result.rows.toList(), rows);
        QCOMPARE(result.rows.lines(), lines);
        for (qsizetype r = 0; r < rows.size(); ++r) {
            QCOMPARE(result.rows.fieldCount(r), rows[r].size());
            // QString() == "" is true in Qt, so comparing the lists above cannot tell a missing
            // field from an empty one; only isNull() can.
            for (qsizetype c = 0; c < rows[r].size(); ++c)
                QCOMPARE(result.rows.field(r, c).isNull(), rows[r][c].isNull());
        }
        QVERIFY(result.problems.isEmpty());
    }

    // A file that is nothing but problems tells the first ones and counts the rest.
    void theProblemsToldAreBounded()
    {
        CSVParser parser;
        // Delimiters number five more than the cap, so every copy of this line has too many fields
        // and causes exactly one problem.
        const QString wide =
            QStringLiteral("a") + QString(CSVParser::MaximumFieldsPerRow + 5, u';') + QStringLiteral("b\n");
        const GMTableReadResult result = parser.readString(wide.repeated(1500));
        // The limit applies to the problems told, not to the rows: all 1500 are still read.
        QCOMPARE(result.rows.size(), 1500);
        QCOMPARE(result.problems.size(), GMTableReadResult::MaximumProblems);
        QCOMPARE(result.problemsLeftOut, 1500 - GMTableReadResult::MaximumProblems);
        // Line n causes problem n, so when the first ones are kept in order, the last one told
        // carries the limit itself as its line.
        QCOMPARE(result.problems.last().line, int(GMTableReadResult::MaximumProblems));
    }

    void aNamedPipeIsNotOpened()
    {
        QTemporaryDir folder;
        const QString pipe = folder.filePath(QStringLiteral("list.csv"));
        // Opening a pipe for reading waits until somebody writes to it, and nobody does here. A
        // reader that opened the path without looking at its kind would hang the test instead of
        // failing it.
        QVERIFY(::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0);
        CSVParser parser;
        GMError error;
        QVERIFY(!parser.readFile(pipe, &error));
        QCOMPARE(error.domain(), GMCocoaErrorDomain);
        QCOMPARE(error.code(), int(GMFileReadUnknownError));
    }

    void keepsLongField()
    {
        const QString big(1024 * 1024, u'x');
        CSVParser parser;
        // The closing quote comes 1048576 characters after the opening one. The field must arrive
        // in full length, and the rows after it must still be split correctly.
        const Rows rows = parser.parseString(u'"' + big + QStringLiteral("\";b\nc"));
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].size(), 2);
        QCOMPARE(rows[0][0].size(), big.size());
        QCOMPARE(rows[1], QStringList{QStringLiteral("c")});
    }

    void readsFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<quint64>("encoding");
        QTest::addColumn<QString>("rows");
        // The German fixtures must all give this one text, whatever their encoding, byte-order
        // mark or line ends.
        const QString german = QString::fromUtf8(u8"(Haus , house; building) (Straße , street)");
        QTest::newRow("UTF-8") << "utf8.csv" << quint64(4) << german;
        // The mark must not end up in the first field, or the dump would differ from the expected
        // text before Haus.
        QTest::newRow("UTF-8 with BOM") << "utf8-bom.csv" << quint64(4) << german;
        // The number 0 asks the parser to find the encoding by itself.
        QTest::newRow("UTF-8 with BOM detected") << "utf8-bom.csv" << quint64(0) << german;
        QTest::newRow("UTF-8 detected") << "utf8.csv" << quint64(0) << german;
        // Both byte orders are read with the same number, so the mark in the file has to decide
        // the order.
        QTest::newRow("UTF-16 LE BOM") << "utf16le-bom.csv" << quint64(10) << german;
        QTest::newRow("UTF-16 BE BOM") << "utf16be-bom.csv" << quint64(10) << german;
        QTest::newRow("UTF-16 detected") << "utf16le-bom.csv" << quint64(0) << german;
        QTest::newRow("Latin-1") << "latin1.csv" << quint64(5) << german;
        QTest::newRow("Windows Latin 1") << "latin1.csv" << quint64(12) << german;
        // Not UTF-8, so detection falls back to ASCII, which reads high bytes as Latin-1.
        QTest::newRow("Latin-1 detected") << "latin1.csv" << quint64(0) << german;
        QTest::newRow("Cyrillic Windows")
            << "cp1251.csv" << quint64(11) << QString::fromUtf8(u8"(дом , house) (улица , street)");
        QTest::newRow("CRLF") << "crlf.csv" << quint64(4) << german;
        QTest::newRow("CR") << "cr.csv" << quint64(4) << german;
        QTest::newRow("no final newline") << "no-final-newline.csv" << quint64(4) << german;
    }
    void readsFiles()
    {
        QFETCH(QString, file);
        QFETCH(quint64, encoding);
        QFETCH(QString, rows);
        CSVParser parser;
        parser.setEncoding(encoding);
        GMError error;
        const auto read = parser.parseURL(fixture(file), &error);
        // Checked before read is dereferenced below; on failure the parser's own error text is
        // shown.
        QVERIFY2(read, qPrintable(error.description()));
        QCOMPARE(dump(*read), rows);
    }

    void refusesWrongEncodingAndMissingFile()
    {
        CSVParser parser;
        GMError error;
        // No encoding is set. The same file is read when detection is asked for with 0, so a new
        // parser holds a fixed encoding and refuses bytes that do not fit it.
        QVERIFY(!parser.parseURL(fixture(QStringLiteral("latin1.csv")), &error));
        QCOMPARE(error.domain(), GMCocoaErrorDomain);
        QCOMPARE(error.code(), int(GMFileReadInapplicableStringEncodingError));
        // A separate error object, so that the code checked below cannot be left over from the
        // first call.
        GMError missing;
        QVERIFY(!parser.parseURL(fixture(QStringLiteral("none.csv")), &missing));
        QCOMPARE(missing.code(), int(GMFileReadNoSuchFileError));
    }

    void encodesAndDecodesEveryListedEncoding()
    {
        for (const GMStringEncodingInfo &info : GMAvailableStringEncodings()) {
            const QString text = info.number == GMASCIIStringEncoding ? QStringLiteral("plain; text")
                                                                      : QStringLiteral("plain; text \"1\"");
            const auto bytes = GMEncodeString(text, info.number);
            QVERIFY2(bytes, info.name);
            // A failed decode turns into an empty string and so into a failed comparison, instead
            // of dereferencing an empty result.
            QCOMPARE(GMDecodeString(*bytes, info.number).value_or(QString()), text);
            QVERIFY(!GMLocalizedNameOfStringEncoding(info.number).isEmpty());
        }
        // A character without a form in the target encoding makes the whole encoding fail; it is
        // not replaced by a substitute.
        QVERIFY(!GMEncodeString(QString::fromUtf8(u8"家"), GMISOLatin1StringEncoding));
        // Half a surrogate pair has a form in no encoding; a whole pair has one in each Unicode form.
        const QString lone = QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b");
        // The leading half above is followed by b, while this trailing half has nothing before it
        // that could complete it. Both must be refused.
        const QString trailing = QStringLiteral("a") + QChar(0xDC00);
        const QString pair = QString::fromUtf8(u8"a😀b");
        for (const GMStringEncodingInfo &info : GMAvailableStringEncodings()) {
            QVERIFY2(!GMEncodeString(lone, info.number), info.name);
            QVERIFY2(!GMEncodeString(trailing, info.number), info.name);
        }
        // The emoji takes two QChars, so this shows that the check for lone halves lets a proper
        // pair through unchanged.
        for (const quint64 unicode : {GMUTF8StringEncoding, GMUnicodeStringEncoding}) {
            const auto bytes = GMEncodeString(pair, unicode);
            QVERIFY(bytes);
            QCOMPARE(GMDecodeString(*bytes, unicode).value_or(QString()), pair);
        }
    }

    void joinsNamesInsideTheFolder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("inside");
        QTest::addColumn<QString>("joined");
        QTest::newRow("plain") << "a.png" << true << "a.png";
        QTest::newRow("sub folder") << "pics/a.png" << true << "pics/a.png";
        QTest::newRow("this folder") << "./pics/./a.png" << true << "pics/a.png";
        // A name that comes down to the folder itself is refused like an empty one, since it names
        // no file inside.
        QTest::newRow("only this folder") << "./" << false << "";
        QTest::newRow("empty") << "" << false << "";
        QTest::newRow("parent") << "../a.png" << false << "";
        // pics/.. is back at the folder and the second .. leaves it, so the parts have to be
        // followed in order.
        QTest::newRow("parent inside") << "pics/../../a.png" << false << "";
        QTest::newRow("absolute") << "/etc/passwd" << false << "";
        // Nothing in this name looks wrong. It leads out only because the test makes "out" a link
        // to /etc, so links on disk have to be followed.
        QTest::newRow("link out") << "out/passwd" << false << "";
    }
    void joinsNamesInsideTheFolder()
    {
        QFETCH(QString, name);
        QFETCH(bool, inside);
        QFETCH(QString, joined);
        QTemporaryDir dir;
        QDir(dir.path()).mkdir(QStringLiteral("pics"));
        QFile::link(QStringLiteral("/etc"), dir.filePath(QStringLiteral("out")));
        const QString result = safeJoin(dir.path(), name);
        // An empty result is how safeJoin refuses a name. The accepted a.png does not exist on
        // disk, so a name need not belong to an existing file.
        QCOMPARE(!result.isEmpty(), inside);
        // The join is built on the folder's canonical path. The temporary folder may itself be
        // reached through a link, and comparing with dir.path() would then fail.
        if (inside)
            QCOMPARE(result, QFileInfo(dir.path()).canonicalFilePath() + QLatin1Char('/') + joined);
    }
};

// A class with Q_OBJECT inside a .cpp file needs its moc output included after the class, as the
// next line does.
GM_TEST_MAIN(TestCSVReader)
#include "TestCSVReader.moc"
