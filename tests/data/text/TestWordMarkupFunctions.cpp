/*
 * Checks the conversion between word markup and QTextDocument in both directions. Reading tests
 * reduce a document to a short string of runs, so that formats can be compared as text; writing
 * tests build documents with a cursor or edit one that was read. Round trips join the two: markup
 * is read, written and compared, and where the row asks for it the result is read again and its
 * runs compared. Colours that merely stand for normal text must not turn into colour elements.
 */
#include "GMTestMain.h"

#include "text/WordMarkupFunctions.h"

#include <QGuiApplication>
#include <QPalette>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

// Word texts as attributed text and back: "**bold**", "_italic_", "{#code coloured}".
class TestWordMarkupFunctions : public QObject
{
    Q_OBJECT

private:
    static QFont fontOfSize(double size)
    {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSizeF(size);
        return font;
    }
    // "text|b|i|rrggbb" per run as a compact dump; empty fields are left out. Neighbouring
    // runs that look alike are one run, as the reader sees them.
    static QString dump(const QTextDocument &document)
    {
        QStringList runs;
        QString lastLook;
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            // A look is empty or starts with a bar, so the dash matches none and the first run of
            // a block is not joined to the block before.
            lastLook = QStringLiteral("-");
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat format = it.fragment().charFormat();
                QString look;
                if (format.fontWeight() >= QFont::Bold)
                    look += QStringLiteral("|b");
                if (format.fontItalic())
                    look += QStringLiteral("|i");
                // A foreground that carries the label property is the default text colour, so it
                // is left out of the dump.
                if (format.hasProperty(QTextFormat::ForegroundBrush) &&
                    !format.hasProperty(kGMLabelColorProperty))
                    look += QLatin1Char('|') + format.foreground().color().name().mid(1);
                // The text goes in front of the look already at the end of the run: "ab|b"
                // followed by a bold "c" becomes "abc|b".
                if (look == lastLook && !runs.isEmpty())
                    runs.last().insert(runs.last().size() - look.size(), it.fragment().text());
                else
                    runs.append(it.fragment().text() + look);
                lastLook = look;
            }
        }
        return runs.join(QStringLiteral(" / "));
    }

    // Builds the format from nothing, so a run takes over no property from the text before the
    // cursor. Without a colour argument no foreground is set at all.
    static void append(QTextCursor &cursor, const QString &text, bool bold, bool italic,
                       const QColor &color = {})
    {
        QTextCharFormat format;
        if (bold)
            format.setFontWeight(QFont::Bold);
        format.setFontItalic(italic);
        if (color.isValid())
            format.setForeground(color);
        cursor.insertText(text, format);
    }

private slots:
    void reading_data()
    {
        QTest::addColumn<QString>("markup");
        QTest::addColumn<QString>("runs");

        // Taken from the running palette because the expected colour differs between desktop
        // themes; mid(1) drops the leading "#" as the dump does.
        const QString textColor = QGuiApplication::palette().color(QPalette::Text).name().mid(1);
        QTest::newRow("plain") << "Haus"
                               << "Haus";
        QTest::newRow("bold") << "ein **Haus**"
                              << "ein  / Haus|b";
        QTest::newRow("italic") << "_maison_ rouge"
                                << "maison|i /  rouge";
        QTest::newRow("all three") << "{#ff0000 _**ab**_}"
                                   << "ab|b|i|ff0000";
        // Both codes mean white and both show as black, so the two elements fall into one run in
        // the dump.
        QTest::newRow("white shows black") << "{#fff x}{#FFFFFF y}"
                                           << "xy|000000";
        QTest::newRow("keyword") << "{#red дом}"
                                 << "дом|ff0000";
        QTest::newRow("unknown code") << "{#nocolour text}"
                                      << "text|" + textColor;
        QTest::newRow("no space after code") << "{#ff0000}"
                                             << "{#ff0000}";
        QTest::newRow("nothing after the space") << "{#ff0000 }"
                                                 << "{#ff0000 }";
        // The element closes at the first brace, which leaves " b}" as plain text; its own space
        // follows the one of the separator.
        QTest::newRow("ends at the first brace") << "{#00f a} b}"
                                                 << "a|0000ff /  b}";
        QTest::newRow("over lines") << "{#0f0 a\nb}"
                                    << "a|00ff00 / b|00ff00";
        QTest::newRow("unclosed markers stay") << "**a _b"
                                               << "**a _b";
        // The middle run is a single space, which with the separators on both sides gives three
        // spaces in a row.
        QTest::newRow("greek and cjk") << "**λόγος** _漢字_"
                                       << "λόγος|b /   / 漢字|i";
    }

    void reading()
    {
        QFETCH(QString, markup);
        QFETCH(QString, runs);
        const auto document = GMAttributedStringFromWordMarkup(markup, fontOfSize(13), {});
        QCOMPARE(dump(*document), runs);
        // The dump holds no font size, so it is checked here separately.
        QCOMPARE(document->defaultFont().pointSizeF(), 13.0);
        // What answers are compared with is what the reader shows.
        QCOMPARE(GMPlainTextFromWordMarkup(markup), document->toPlainText());
    }

    void writing()
    {
        QTextDocument document;
        QTextCursor cursor(&document);
        // The blanks here and the blank with the line break at the end must vanish, since the
        // writer trims both ends of the text.
        append(cursor, QStringLiteral("  "), false, false);
        // A run with all three looks is nested in a fixed order: colour outermost, then italic,
        // then bold.
        append(cursor, QStringLiteral("ab"), true, true, QColor(255, 0, 0));
        append(cursor, QStringLiteral(" "), false, false);
        append(cursor, QStringLiteral("bold"), true, false);
        append(cursor, QStringLiteral(" "), false, false);
        append(cursor, QStringLiteral("italic"), false, true);
        // Black set straight on the format gets no colour element. A black code that was typed is
        // different and is kept, as a round trip row below shows.
        append(cursor, QStringLiteral(" black"), false, false, Qt::black);
        append(cursor, QStringLiteral(" \n"), false, false);
        QCOMPARE(GMWordMarkupFromAttributedString(document),
                 QStringLiteral("{#ff0000 _**ab**_} **bold** _italic_ black"));
    }

    void labelColourIsNoColourElement()
    {
        // The label colour is one that no other text uses; if the writer took it for a real
        // colour, "a" and "b" would come back inside {#010203 …}.
        const auto document = GMAttributedStringFromWordMarkup(QStringLiteral("**a** b {#00ff00 c}"),
                                                               fontOfSize(12), QColor(1, 2, 3));
        QCOMPARE(GMWordMarkupFromAttributedString(*document), QStringLiteral("**a** b {#00ff00 c}"));
    }

    void writtenMarkupReadsBack_data()
    {
        QTest::addColumn<QString>("markup");
        QTest::newRow("mixed") << "Haus {#ff0000 _**rot**_} und **fett**";
        QTest::newRow("colour and italic") << "{#336699 _blau_} Kreis";
        QTest::newRow("cyrillic") << "_дом_ **кот**";
    }

    void writtenMarkupReadsBack()
    {
        QFETCH(QString, markup);
        const auto document = GMAttributedStringFromWordMarkup(markup, fontOfSize(13), {});
        QCOMPARE(GMWordMarkupFromAttributedString(*document), markup);
    }

    // Markup read and written back: the same text for every form the writer makes and for
    // typed codes, and nothing lost from malformed input.
    void roundTrip_data()
    {
        QTest::addColumn<QString>("markup");
        QTest::addColumn<QString>("written");
        QTest::addColumn<bool>("sameRuns");

        // For rows whose markup must come back character by character and also give the same runs
        // when read again.
        const auto same = [](const char *name, const QString &markup) {
            QTest::newRow(name) << markup << markup << true;
        };
        same("plain", "Haus");
        same("bold", "**Haus**");
        same("italic", "_Haus_");
        same("bold italic", "_**Haus**_");
        same("colour", "{#ff0000 rot}");
        same("colour italic bold", "{#ff0000 _**ab**_}");
        same("colour around faces", "{#336699 a _b_ **c** _**d**_}");
        same("italic around bold", "_a **b** c_");
        same("two colours side by side", "{#ff0000 a}{#00ff00 b}");
        same("colour over lines", "{#00ff00 a\nb\nc}");
        same("italic over lines", "_a\nb_");
        // The empty line has no fragment to carry the colour, yet the writer must not close the
        // element there and open a second one after it.
        same("colour over a blank line", "{#00ff00 a\n\nb}");
        same("lines without elements", "a\n**b**\nc");
        // The code comes back as typed and is not widened to #00ff00. The next rows ask the same
        // for white, which shows as black, for keywords and for a code that names no colour.
        same("three-digit code", "{#0f0 grün}");
        same("white code", "{#fff weiß}{#FFFFFF Weiß}");
        same("keyword code", "{#Red rot}");
        same("rgb code", "{#rgb(0,128,255) blau}");
        same("code naming no colour", "{#nocolour text}");
        // Just one space separates the code from the text; the further two belong to the text and
        // must survive.
        same("spaces inside the colour", "{#ff0000   a  b}");
        same("cyrillic", "{#ff0000 _дом_} **кот**");
        same("greek and cjk", "**λόγος** {#0000ff 漢字}");
        same("arabic", "_كتاب_ {#ff0000 قلم}");
        same("unclosed brace", "{#ff0000 offen");
        same("no space after the code", "{#ff0000}");
        same("nothing after the space", "{#ff0000 }");
        same("unclosed bold", "**a _b");
        same("lone markers", "a * b _ c } d {");
        same("marker inside colour", "{#ff0000 **a}**");
        same("brace inside colour", "{#ff0000 a {#00ff00 b} c}");
        same("empty", "");
        // Neighbours with the same code become one element with the bold part inside it, while two
        // different colours side by side stay apart.
        QTest::newRow("fragments of one colour merge") << "{#f00 a}{#f00 **b**}"
                                                       << "{#f00 a**b**}" << true;
        same("black code as typed", "{#000 a} b");
        // The trimmed blanks are missing from the second reading, so the runs differ and are not
        // compared.
        QTest::newRow("blank ends trimmed") << "  \n**a** \n"
                                            << "**a**" << false;
        QTest::newRow("adjacent italics merge") << "_a__b_"
                                                << "_ab_" << true;
    }

    void roundTrip()
    {
        QFETCH(QString, markup);
        QFETCH(QString, written);
        QFETCH(bool, sameRuns);
        // Passes the label colour, unlike the reading tests, so uncoloured text must still come
        // back without a colour element.
        const auto document = GMAttributedStringFromWordMarkup(markup, fontOfSize(13), GMLabelTextColor());
        QCOMPARE(GMWordMarkupFromAttributedString(*document), written);
        // What is written reads back as the same runs.
        if (sameRuns) {
            const auto again = GMAttributedStringFromWordMarkup(written, fontOfSize(13), GMLabelTextColor());
            QCOMPARE(dump(*again), dump(*document));
        }
    }

    void longTextsRoundTrip_data()
    {
        QTest::addColumn<QString>("markup");
        QString mixed;
        // The %1 stands twice in the pattern, and a single arg call fills both places.
        for (int i = 0; i < 2000; ++i)
            mixed += QStringLiteral("{#ff0000 _**rot%1**_} слово %1 ").arg(i);
        // Trimmed because the writer drops blanks at the ends; the last element's trailing space
        // would make the comparison fail.
        QTest::newRow("many elements") << mixed.trimmed();
        // No brace ever closes these 20000 openings in about 120000 characters. Searching to the
        // end of the text for each one would pass over some 1.2 billion characters.
        QTest::newRow("many unclosed openings")
            << QString(QStringLiteral("{#a b ")).repeated(20000).trimmed();
        QTest::newRow("openings before one brace")
            << QString(QStringLiteral("{#ab")).repeated(20000) + QStringLiteral(" x }");
        // No space follows any of the codes, so the closing brace completes no element and the
        // text stays literal.
        QTest::newRow("openings without a space")
            << QString(QStringLiteral("{#ab")).repeated(20000) + QStringLiteral("}");
    }

    void longTextsRoundTrip()
    {
        QFETCH(QString, markup);
        const auto document = GMAttributedStringFromWordMarkup(markup, fontOfSize(13), GMLabelTextColor());
        QCOMPARE(GMWordMarkupFromAttributedString(*document), markup);
    }

    void editedRunTakesHexCode()
    {
        const auto document = GMAttributedStringFromWordMarkup(QStringLiteral("{#red a} b"), fontOfSize(13),
                                                               GMLabelTextColor());
        QTextCursor cursor(document.get());
        // Positions count the characters of the document, where the markup is gone, so 0 to 1
        // selects the "a".
        cursor.setPosition(0);
        cursor.setPosition(1, QTextCursor::KeepAnchor);
        QTextCharFormat blue;
        blue.setForeground(QColor(0, 0, 255));
        // Merging replaces the foreground and leaves the run's other properties in place. The
        // writer therefore has to notice that the typed "red" no longer fits the colour and write
        // the hex code of the new one.
        cursor.mergeCharFormat(blue);
        QCOMPARE(GMWordMarkupFromAttributedString(*document), QStringLiteral("{#0000ff a} b"));
    }

    void defaultTextColourIsNotWritten()
    {
        QTextDocument document;
        QTextCursor cursor(&document);
        append(cursor, QStringLiteral("a"), false, false, QGuiApplication::palette().color(QPalette::Text));
        // Neither run carries the label property, so both colours have to be recognised by their
        // value. With no colour element between them the two runs are written next to each other.
        append(cursor, QStringLiteral("b"), true, false, GMLabelTextColor());
        QCOMPARE(GMWordMarkupFromAttributedString(document), QStringLiteral("a**b**"));
    }
};

// Fonts and the palette need a QGuiApplication, so the main function of a plain console test would
// not do.
GM_GUI_TEST_MAIN(TestWordMarkupFunctions)
#include "TestWordMarkupFunctions.moc"
