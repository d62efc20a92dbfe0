/*
 * Feeds XML to a parser, from fixture files and from byte arrays, and checks the events, paths,
 * text and errors that come out. RecordingReader turns start and end events into text lines, so a
 * whole parse can be compared as a list. The expected lines pin down how state moves: a start
 * extends the path, text is gathered, an end is recorded and then shortens the path. That state
 * belongs to the reader and outlives a parse, which matters after a failure.
 */
#include "GMTestMain.h"
#include "foundation/text/KZNSXMLParserGeneric.h"

#include <QXmlStreamReader>

namespace {

// Writes one line per element end: what a subclass sees there.
class RecordingReader : public KZNSXMLParserGeneric
{
public:
    QStringList lines;

    // The attributes come from a QHash, so their lines have no fixed order; tests with attributes
    // look for single lines or count them.
    void parserDidStartElement(QXmlStreamReader &parser, const QString &elementName,
                               const QString &namespaceURI, const QString &qualifiedName,
                               const QHash<QString, QString> &attributes) override
    {
        KZNSXMLParserGeneric::parserDidStartElement(parser, elementName, namespaceURI, qualifiedName,
                                                    attributes);
        for (auto it = attributes.cbegin(); it != attributes.cend(); ++it)
            lines << QStringLiteral("attribute %1=%2").arg(it.key(), it.value());
    }

    // The line is written before the base class handles the end, because that call takes the
    // element off the path. Recorded afterwards, "/a/b" would read "/a".
    void parserDidEndElement(QXmlStreamReader &parser, const QString &elementName,
                             const QString &namespaceURI, const QString &qualifiedName) override
    {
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
        // The start of b empties the text, "x" is gathered, the end of b leaves it there and "y"
        // is appended, so a ends with "xy".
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
        // The first word holds CDATA, where markup is plain text: a tag opens no element and an
        // entity is not expanded.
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
        // The prefix stays in both the element name and the path; neither is cut to the local
        // name.
        QVERIFY(reader.lines.contains(QStringLiteral("end v:word /v:list/v:word [élève]")));
    }

    void pathDuringElement()
    {
        // The path names the element being read, the list holds the open names.
        class PathReader : public KZNSXMLParserGeneric
        {
        public:
            QStringList seen;
            // The base class runs first, so the record shows the state it leaves. Text arrives
            // before, within and after b; the last record is "a /a" again because the path shrank
            // when b ended.
            void parserFoundCharacters(QXmlStreamReader &parser, const QString &string) override
            {
                KZNSXMLParserGeneric::parserFoundCharacters(parser, string);
                seen << xmlPathArray().join(QLatin1Char('|')) + QLatin1Char(' ') + xmlPath();
            }
        } reader;
        QVERIFY(reader.parseFileAtURL(fixture(QStringLiteral("nested.xml"))));
        QCOMPARE(reader.seen,
                 QStringList({QStringLiteral("a /a"), QStringLiteral("a|b /a/b"), QStringLiteral("a /a")}));
    }

    // leftPath is what the reader holds after the failure. With the mismatched tag, b has started
    // but no valid end was handled, leaving "/a/b"; a missing file delivers no events. It also has
    // its own error domain, so a code has to be read together with its domain.
    void failures_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("domain");
        QTest::addColumn<int>("code");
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
        // The truncated file leaves "a" open. The next parse adds its own a and b below it, giving
        // "/a/a/b", and removes just those two, so "/a" remains. Use a new reader where paths must
        // begin at the root.
        QVERIFY(!reader.parseFileAtURL(fixture(QStringLiteral("truncated.xml"))));
        reader.lines.clear();
        QVERIFY(reader.parseFileAtURL(fixture(QStringLiteral("nested.xml"))));
        QCOMPARE(reader.lines,
                 QStringList({QStringLiteral("end b /a/a/b [x]"), QStringLiteral("end a /a/a [xy]")}));
        QCOMPARE(reader.xmlPath(), QStringLiteral("/a"));
        QCOMPARE(reader.xmlPathArray(), QStringList({QStringLiteral("a")}));
    }

    void attributeFloodsStopTheParse_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<int>("attributes"); // read, or -1 when the parse is refused
        const int most = KZNSXMLParserGeneric::MaximumAttributesPerElement;
        // Builds one empty element; a count of 2 gives it the attributes a0 and a1. The names are
        // numbered because XML forbids the same attribute twice in a tag, which would fail the
        // parse for another reason.
        const auto element = [](int count, const QByteArray &name = "w") {
            QByteArray xml = "<" + name;
            for (int i = 0; i < count; ++i)
                xml += " a" + QByteArray::number(i) + "=\"v\"";
            return xml + "/>";
        };
        QTest::newRow("as many as allowed") << QByteArray("<r>" + element(most) + "</r>") << most;
        QTest::newRow("one more") << QByteArray("<r>" + element(most + 1) + "</r>") << -1;
        QTest::newRow("200,000 on one element") << QByteArray("<r>" + element(200000) + "</r>") << -1;
        // Quotes outside tags are no attributes: text, comments, CDATA sections, processing
        // instructions and the declarations of the document type.
        const QByteArray quotes = QByteArray("'\"<x y='z'> ").repeated(most);
        QTest::newRow("quotes outside tags")
            << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE r [<!-- " + QByteArray("'\"").repeated(most) +
                          " --><!ATTLIST other " + QByteArray("k CDATA \"'\" ").repeated(most) + "><?pi " +
                          quotes + "?>]><r>" + QByteArray("\"'").repeated(most) + "<!-- " + quotes +
                          " --><![CDATA[" + quotes + "]]><?pi " + quotes + "?>" + element(2) + "</r>")
            << 2;
        const QString flood = QString::fromLatin1("<r>" + element(200000) + "</r>");
        // The bytes FF FE are the little-endian byte order mark. Each UTF-16 unit takes two bytes,
        // hence the size times 2, and the flood has to be noticed in that encoding too.
        QByteArray utf16("\xff\xfe");
        utf16 += QByteArray(reinterpret_cast<const char *>(flood.utf16()), flood.size() * 2);
        QTest::newRow("200,000 in UTF-16") << utf16 << -1;
    }

    void attributeFloodsStopTheParse()
    {
        QFETCH(QByteArray, xml);
        QFETCH(int, attributes);
        RecordingReader reader;
        GMError error;
        const bool parsed = reader.parseData(xml, &error);
        // Counts the attributes handed to the subclass. For a refused element this must be 0: the
        // limit acts before the start event, not after the flood was passed on.
        const int read =
            int(std::count_if(reader.lines.cbegin(), reader.lines.cend(), [](const QString &line) {
                return line.startsWith(QStringLiteral("attribute "));
            }));
        if (attributes < 0) {
            QVERIFY(!parsed);
            QCOMPARE(error.domain(), QStringLiteral("NSXMLParserErrorDomain"));
            QVERIFY2(error.localizedDescription().contains(QStringLiteral("more than 256 attributes")),
                     qPrintable(error.localizedDescription()));
            QCOMPARE(read, 0);
        } else {
            QVERIFY2(parsed, qPrintable(error.description()));
            QCOMPARE(read, attributes);
        }
    }

    void externalEntitiesAreNotResolved()
    {
        RecordingReader reader;
        // Whether the parse succeeds is left open; the rule is that no text of the entity's target
        // turns up in a recorded line.
        reader.parseFileAtURL(fixture(QStringLiteral("external-entity.xml")));
        for (const QString &line : std::as_const(reader.lines))
            QVERIFY2(!line.contains(QStringLiteral("SECRET")), qPrintable(line));
    }
};

GM_TEST_MAIN(TestKZNSXMLParserGeneric)
#include "TestKZNSXMLParserGeneric.moc"
