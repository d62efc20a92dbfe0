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
    // "text|b|i|rrggbb" per run as a compact dump; empty fields are left out.
    static QString dump(const QTextDocument &document)
    {
        QStringList runs;
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat format = it.fragment().charFormat();
                QString run = it.fragment().text();
                if (format.fontWeight() >= QFont::Bold)
                    run += QStringLiteral("|b");
                if (format.fontItalic())
                    run += QStringLiteral("|i");
                if (format.hasProperty(QTextFormat::ForegroundBrush) &&
                    !format.hasProperty(kGMLabelColorProperty))
                    run += QLatin1Char('|') + format.foreground().color().name().mid(1);
                runs.append(run);
            }
        }
        return runs.join(QStringLiteral(" / "));
    }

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

        const QString textColor = QGuiApplication::palette().color(QPalette::Text).name().mid(1);
        QTest::newRow("plain") << "Haus"
                               << "Haus";
        QTest::newRow("bold") << "ein **Haus**"
                              << "ein  / Haus|b";
        QTest::newRow("italic") << "_maison_ rouge"
                                << "maison|i /  rouge";
        QTest::newRow("all three") << "{#ff0000 _**ab**_}"
                                   << "ab|b|i|ff0000";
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
        QTest::newRow("ends at the first brace") << "{#00f a} b}"
                                                 << "a|0000ff /  b}";
        QTest::newRow("over lines") << "{#0f0 a\nb}"
                                    << "a|00ff00 / b|00ff00";
        QTest::newRow("unclosed markers stay") << "**a _b"
                                               << "**a _b";
        QTest::newRow("greek and cjk") << "**λόγος** _漢字_"
                                       << "λόγος|b /   / 漢字|i";
    }

    void reading()
    {
        QFETCH(QString, markup);
        QFETCH(QString, runs);
        const auto document = GMAttributedStringFromWordMarkup(markup, fontOfSize(13), {});
        QCOMPARE(dump(*document), runs);
        QCOMPARE(document->defaultFont().pointSizeF(), 13.0);
    }

    void writing()
    {
        QTextDocument document;
        QTextCursor cursor(&document);
        append(cursor, QStringLiteral("  "), false, false);
        append(cursor, QStringLiteral("ab"), true, true, QColor(255, 0, 0));
        append(cursor, QStringLiteral(" "), false, false);
        append(cursor, QStringLiteral("bold"), true, false);
        append(cursor, QStringLiteral(" "), false, false);
        append(cursor, QStringLiteral("italic"), false, true);
        append(cursor, QStringLiteral(" black"), false, false, Qt::black);
        append(cursor, QStringLiteral(" \n"), false, false);
        QCOMPARE(GMWordMarkupFromAttributedString(document),
                 QStringLiteral("{#ff0000 _**ab**_} **bold** _italic_ black"));
    }

    void labelColourIsNoColourElement()
    {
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
};

GM_GUI_TEST_MAIN(TestWordMarkupFunctions)
#include "TestWordMarkupFunctions.moc"
