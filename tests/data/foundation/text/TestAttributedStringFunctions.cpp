/*
 * Checks the text, colours and font that appendValueAndLabel() puts into a document, on a light
 * and on a dark background.
 */
#include "GMTestMain.h"
#include "foundation/text/AttributedStringFunctions.h"

#include <QTextBlock>
#include <QTextDocument>

// "text[#rrggbb]" per run of one format.
static QString dump(const QTextDocument &document)
{
    QStringList runs;
    // Walks the first block only; text in a later paragraph would not show up.
    for (auto it = document.begin().begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        runs.append(fragment.text() + QLatin1Char('[') + fragment.charFormat().foreground().color().name() +
                    QLatin1Char(']'));
    }
    return runs.join(QString());
}

class TestAttributedStringFunctions : public QObject
{
    Q_OBJECT

private slots:
    void valueStandsOutFromLabel()
    {
        QTextDocument document;
        QTextCursor cursor(&document);
        const QFont font(QStringLiteral("Sans"), 11);
        appendValueAndLabel(cursor, QStringLiteral("12 words"), QStringLiteral(", "), font, false);
        // The label goes in front although it is passed second. In the value "12 words" just the
        // digits get the stronger colour; the unit keeps the label's grey.
        QCOMPARE(dump(document), QStringLiteral(", [#808080]12[#555555] words[#808080]"));

        QTextDocument dark;
        QTextCursor darkCursor(&dark);
        appendValueAndLabel(darkCursor, QStringLiteral("7"), QString(), font, true);
        QCOMPARE(dump(dark), QStringLiteral("7[#ffffff]"));
        // The given font must reach the inserted text.
        QCOMPARE(dark.begin().begin().fragment().charFormat().font().pointSize(), 11);
    }
};

GM_TEST_MAIN(TestAttributedStringFunctions)
#include "TestAttributedStringFunctions.moc"
