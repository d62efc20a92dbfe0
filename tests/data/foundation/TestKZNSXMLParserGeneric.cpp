/*
 * Runs the generic XML reader over small fixture documents and checks the path, the list of open
 * names, the collected text and the error it leaves behind. The observations come from inside the
 * parse: subclasses override the element and character callbacks, forward each call to the base
 * class and store what the accessors return at that moment. The tests then compare those records
 * and the reader's state after the parse. Each test builds its own reader, because path and open
 * names outlive a failed parse and would carry over into the next one.
 */
#include "GMTestMain.h"
#include "foundation/KZNSXMLParserGeneric.h"

#include <QXmlStreamReader>

namespace {

// Writes one line per element end: what a subclass sees there.
class RecordingReader : public KZNSXMLParserGeneric
{
public:
    // Filled in event order and not emptied by a parse, so a test that parses twice has to clear
    // it itself.
    QStringList lines;

    void parserDidStartElement(QXmlStreamReader &parser, const QString &elementName,
                               const QString &namespaceURI, const QString &qualifiedName,
                               const QHash<QString, QString> &attributes) override
    {
        KZNSXMLParserGeneric::parserDidStartElement(parser, elementName, namespaceURI, qualifiedName,
                                                    attributes);
        // QHash has no fixed iteration order, so the lines of an element with several attributes
        // may come in any order; look for them with contains() rather than by position.
        for (auto it = attributes.cbegin(); it != attributes.cend(); ++it)
            lines << QStringLiteral("attribute %1=%2").arg(it.key(), it.value());
    }

    void parserDidEndElement(QXmlStreamReader &parser, const QString &elementName,
                             const QString &namespaceURI, const QString &qualifiedName) override
    {
        // Taken before the base class handles the end, while the path still names the ending
        // element: for b inside a it is "/a/b". The three-argument arg() substitutes in one pass,
        // so a percent sign and digit inside the text are left as they are.
        lines << QStringLiteral("end %1 %2 [%3]").arg(elementName, xmlPath(), elementContent());
        KZNSXMLParserGeneric::parserDidEndElement(parser, elementName, namespaceURI, qualifiedName);
    }
};

QUrl fixture(const QString &name)
{
    return QUrl::fromLocalFile(GMFixturePath(QStringLiteral("resources/") + name));
}

} // namespace

class TestKZNSXMLParserGeneric : public QObject
{
    Q_OBJECT

private slots:
    void newReaderIsEmpty()
    {
        const KZNSXMLParserGeneric reader;
        QCOMPARE(reader.xmlPath(), QString());
        QVERIFY(reader.xmlPathArray().isEmpty());
        QCOMPARE(reader.elementContent(), QString());
        QVERIFY(reader.url().isEmpty());
    }

    void contentOfNestedElements()
    {
        RecordingReader reader;
        GMError error;
        QVERIFY(reader.parseFileAtURL(fixture(QStringLiteral("nested.xml")), &error));
        QVERIFY(!error.isValid());
        // The text before the inner element is lost; the outer one ends with the inner
        // element's text followed by its own.
        QCOMPARE(reader.lines,
                 QStringList({QStringLiteral("end b /a/b [x]"), QStringLiteral("end a /a [xy]")}));
        QCOMPARE(reader.xmlPath(), QString());
        QVERIFY(reader.xmlPathArray().isEmpty());
        QCOMPARE(reader.url(), fixture(QStringLiteral("nested.xml")));
    }

    void trimmedTextWithCDATAInSeveralScripts()
    {
        RecordingReader reader;
        QVERIFY(reader.parseFileAtURL(fixture(QStringLiteral("trimmed.xml"))));
        QCOMPARE(reader.lines, QStringList({
                                   QStringLiteral("end word /vocabulary/word [hello <b>&amp; world]"),
                                   QStringLiteral("end word /vocabulary/word [слово]"),
                                   QStringLiteral("end word /vocabulary/word [λέξη]"),
                                   QStringLiteral("end word /vocabulary/word [كلمة]"),
                                   QStringLiteral("end word /vocabulary/word [單語]"),
                                   // Not emptied at an end: the last word's text and the
                                   // white space after it, trimmed.
                                   QStringLiteral("end vocabulary /vocabulary [單語]"),
                               }));
    }

    void namesAreReportedAsWritten()
    {
        RecordingReader reader;
        QVERIFY(reader.parseFileAtURL(fixture(QStringLiteral("namespaced.xml"))));
        QVERIFY(reader.lines.contains(QStringLiteral("attribute lang=fr")));
        QVERIFY(reader.lines.contains(QStringLiteral("end v:word /v:list/v:word [élève]")));
    }

    void pathDuringElement()
    {
        // The path names the element being read, the list holds the open names.
        class PathReader : public KZNSXMLParserGeneric
        {
        public:
            QStringList seen;
            void parserFoundCharacters(QXmlStreamReader &parser, const QString &string) override
            {
                KZNSXMLParserGeneric::parserFoundCharacters(parser, string);
                // One entry per text run: the open names joined with a bar, a space, then the
                // path. In nested.xml the text inside b gives "a|b /a/b", and the text after it is
                // back at "a /a".
                seen << xmlPathArray().join(QLatin1Char('|')) + QLatin1Char(' ') + xmlPath();
            }
        } reader;
        QVERIFY(reader.parseFileAtURL(fixture(QStringLiteral("nested.xml"))));
        QCOMPARE(reader.seen,
                 QStringList({QStringLiteral("a /a"), QStringLiteral("a|b /a/b"), QStringLiteral("a /a")}));
    }

    void failures_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("domain");
        QTest::addColumn<int>("code");
        // Path expected after the failure: elements whose end was not reached stay open, so the
        // mismatched tag leaves "/a/b", the early end leaves "/a", and a file that does not exist
        // leaves nothing.
        QTest::addColumn<QString>("leftPath");

        QTest::newRow("mismatched end tag") << "malformed.xml"
                                            << "NSXMLParserErrorDomain" << 1 << "/a/b";
        QTest::newRow("premature end") << "truncated.xml"
                                       << "NSXMLParserErrorDomain" << 5 << "/a";
        QTest::newRow("missing file") << "no-such-file.xml"
                                      << "NSCocoaErrorDomain" << 260 << "";
    }

    void failures()
    {
        QFETCH(QString, file);
        QFETCH(QString, domain);
        QFETCH(int, code);
        QFETCH(QString, leftPath);

        RecordingReader reader;
        GMError error;
        QVERIFY(!reader.parseFileAtURL(fixture(file), &error));
        QCOMPARE(error.domain(), domain);
        QCOMPARE(error.code(), code);
        QVERIFY(!error.localizedDescription().isEmpty());
        // What the events collected until the failure stays in the reader.
        QCOMPARE(reader.xmlPath(), leftPath);
        QVERIFY(!reader.parseFileAtURL(fixture(file)));
    }

    void stateCarriesOverToTheNextParse()
    {
        RecordingReader reader;
        QVERIFY(!reader.parseFileAtURL(fixture(QStringLiteral("truncated.xml"))));
        // Drops what the failed parse recorded, so the comparison below sees the second document
        // alone. The path is not reset by this: the "a" left open by truncated.xml stays in front,
        // turning "/a/b" into "/a/a/b".
        reader.lines.clear();
        QVERIFY(reader.parseFileAtURL(fixture(QStringLiteral("nested.xml"))));
        QCOMPARE(reader.lines,
                 QStringList({QStringLiteral("end b /a/a/b [x]"), QStringLiteral("end a /a/a [xy]")}));
        QCOMPARE(reader.xmlPath(), QStringLiteral("/a"));
        QCOMPARE(reader.xmlPathArray(), QStringList({QStringLiteral("a")}));
    }

    void externalEntitiesAreNotResolved()
    {
        RecordingReader reader;
        // The result is ignored, since the test accepts both a failed and a completed parse; what
        // counts is that the marker text does not turn up in a recorded attribute or element text.
        reader.parseFileAtURL(fixture(QStringLiteral("external-entity.xml")));
        for (const QString &line : std::as_const(reader.lines))
            QVERIFY2(!line.contains(QStringLiteral("SECRET")), qPrintable(line));
    }
};

GM_TEST_MAIN(TestKZNSXMLParserGeneric)
#include "TestKZNSXMLParserGeneric.moc"
