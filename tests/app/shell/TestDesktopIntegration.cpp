/*
 * Checks that the files describing the program to the desktop fit each other, the program and its
 * sources. Small readers turn the desktop entry and the MIME package into maps, and the tests
 * compare these in both directions. One test installs the build under a temporary prefix and asks
 * the desktop's own tools what they make of it. The rest scans the source folder for text keys,
 * and requires that each has an entry in the string table and that no text is looked up through
 * Qt's translation instead.
 */
#include "GMTestMain.h"
#include "shell/GMApplication.h"

#include "foundation/text/GMLocalizedString.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>

namespace {

// GM_DESKTOP_DIR is a string literal set by the build; the compiler joins it with the slash, so it
// cannot be a runtime value.
QString desktopPath(const char *name)
{
    return QStringLiteral(GM_DESKTOP_DIR "/") + QLatin1String(name);
}

// The [Desktop Entry] group of a desktop file, key by key.
QMap<QString, QString> desktopEntry(const QString &path)
{
    // A file that cannot be opened gives an empty map, and the comparisons in the tests then fail
    // on empty values.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QMap<QString, QString> entry;
    bool inEntry = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Every group header switches the state, so keys of later groups, such as desktop
            // actions, cannot overwrite those of the main one.
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Blank lines have no equals sign (-1), and a line that starts with one has no key (0);
        // both are left out. Only the first sign splits the line, so a value may contain more of
        // them.
        if (inEntry && equals > 0)
            entry.insert(line.left(equals), line.mid(equals + 1));
    }
    return entry;
}

// Each declared type with its glob patterns.
QMap<QString, QStringList> mimeTypes(const QString &path, QString *problem)
{
    // Reports a failure through problem and leaves it untouched on success, so callers pass in an
    // empty string and check that it stayed empty.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *problem = file.errorString();
        return {};
    }
    // A type enters the map with its first glob. One declared without a pattern is therefore
    // missing here and from the count in everyDeclaredTypeIsOpened().
    QMap<QString, QStringList> types;
    QXmlStreamReader xml(&file);
    QString current;
    // The reader is also at its end after a parse error, so the loop stops on malformed XML; the
    // check below tells the two endings apart.
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("mime-type"))
            current = xml.attributes().value(QLatin1String("type")).toString();
        else if (xml.isStartElement() && xml.name() == QLatin1String("glob"))
            types[current].append(xml.attributes().value(QLatin1String("pattern")).toString());
    }
    if (xml.hasError())
        *problem = xml.errorString();
    return types;
}

// Every key that the sources name in a lookup (GMLocalizedString, GMLocalizedFormat) or mark
// for a later one (GMLocalizedKey): each string literal of the call's first argument.
QMap<QString, QString> localizedKeysInSources(const QString &folder)
{
    // The match includes the opening parenthesis, so its end is the first character of the
    // argument. Declarations match as well, but add no key as long as their first parameter holds
    // no literal.
    static const QRegularExpression call(QStringLiteral("GMLocalized(String|Format|Key)\\("));
    QMap<QString, QString> keys;
    QDirIterator files(folder, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        // Each call is scanned by itself from its parenthesis. The scan counts nested parentheses
        // and stops at the comma or parenthesis that ends the first argument. In
        // GMLocalizedString(QStringLiteral("Quit"), x) the depth goes to 1 and back to 0 around
        // the literal, and the comma then ends the scan.
        for (auto match = call.globalMatch(text); match.hasNext();) {
            int depth = 0;
            for (qsizetype i = match.next().capturedEnd(); i < text.size(); ++i) {
                const QChar c = text.at(i);
                if (c == QLatin1Char('"')) {
                    // Literals side by side are one key, as the compiler joins them.
                    QString literal;
                    // Each round reads one literal, starting with i on its opening quote, and goes
                    // on only if another literal follows. The literals of a conditional are
                    // separated by a colon and so become two keys.
                    for (;;) {
                        for (++i; i < text.size() && text.at(i) != QLatin1Char('"'); ++i) {
                            // The backslash is dropped and the character after it is taken as it
                            // stands, so an escaped quote neither ends the literal nor loses its
                            // place in the key.
                            if (text.at(i) == QLatin1Char('\\'))
                                ++i;
                            literal += text.at(i);
                        }
                        // Looks past spaces and line breaks without moving i, which has to stay on
                        // the closing quote if no further literal follows.
                        qsizetype next = i + 1;
                        while (next < text.size() && text.at(next).isSpace())
                            ++next;
                        if (next >= text.size() || text.at(next) != QLatin1Char('"'))
                            break;
                        // Now on the next opening quote; the inner loop steps past it before it
                        // reads.
                        i = next;
                    }
                    // A key used in several files keeps the path of the last one visited, which is
                    // enough to find it in a failure message.
                    keys.insert(literal, path);
                } else if (c == QLatin1Char('(')) {
                    ++depth;
                } else if ((c == QLatin1Char(')') || c == QLatin1Char(',')) && depth == 0) {
                    // Leaves the loop over the characters, not the one over the matches. The depth
                    // test keeps commas inside a nested call from ending the argument early.
                    break;
                } else if (c == QLatin1Char(')')) {
                    --depth;
                }
            }
        }
    }
    return keys;
}

} // namespace

// The desktop's entry, the document types and the icon agree with each other and the program.
class TestDesktopIntegration : public QObject
{
    Q_OBJECT

private slots:
    // The names must agree across three places: the entry, the icon's file name and the
    // application's desktop file name, by which the desktop matches windows to the entry.
    void entryStartsTheProgramWithDocuments()
    {
        const auto entry = desktopEntry(desktopPath("org.glossmere.Glossmere.desktop"));
        QCOMPARE(entry.value("Type"), QStringLiteral("Application"));
        QCOMPARE(entry.value("Name"), QStringLiteral("Glossmere"));
        // Documents arrive as URLs on the command line; the program takes no options.
        QCOMPARE(entry.value("Exec"), QStringLiteral("Glossmere %U"));
        QCOMPARE(entry.value("Icon"), QStringLiteral("org.glossmere.Glossmere"));
        QVERIFY(QFile::exists(desktopPath("org.glossmere.Glossmere.svg")));
        QCOMPARE(GMApplication::desktopFileName() + QStringLiteral(".desktop"),
                 QStringLiteral("org.glossmere.Glossmere.desktop"));
        QVERIFY(entry.value("Categories").split(';').contains(QStringLiteral("Education")));
    }

    // Seven patterns for six types: the older package and the predecessor document share one type.
    void documentTypes_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("pattern");
        QTest::newRow("native document") << "application/x-glossmere-document"
                                         << "*.glosm";
        QTest::newRow("older package") << "application/x-lernix-vocabulary"
                                       << "*.lrnx";
        QTest::newRow("xml vocabulary") << "application/x-xorda-vocabulary"
                                        << "*.xorda";
        QTest::newRow("library export") << "application/x-glossmere-library-export"
                                        << "*.glosm3export";
        QTest::newRow("older database export") << "application/x-glossmere2-export"
                                               << "*.glosm2export";
        QTest::newRow("study archive") << "application/x-studyarch"
                                       << "*.studyarch";
        QTest::newRow("predecessor document") << "application/x-lernix-vocabulary"
                                              << "*.vocabulary";
    }

    void documentTypes()
    {
        QFETCH(QString, type);
        QFETCH(QString, pattern);
        QString problem;
        const auto types = mimeTypes(desktopPath("org.glossmere.Glossmere.xml"), &problem);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        // An undeclared type gives an empty list, so this covers both a missing type and a missing
        // pattern.
        QVERIFY(types.value(type).contains(pattern));
        // The program says it opens every type it declares.
        const auto mime = desktopEntry(desktopPath("org.glossmere.Glossmere.desktop")).value("MimeType");
        // Split before the search, so that a type which is merely the beginning of a longer name
        // does not pass.
        QVERIFY2(mime.split(';').contains(type), qPrintable(type));
    }

    // The other direction of documentTypes(): starts from what the files declare, so that a type
    // added to only one of them is noticed.
    void everyDeclaredTypeIsOpened()
    {
        QString problem;
        const auto types = mimeTypes(desktopPath("org.glossmere.Glossmere.xml"), &problem);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        const QStringList opened =
            desktopEntry(desktopPath("org.glossmere.Glossmere.desktop")).value("MimeType").split(';');
        for (const QString &type : types.keys())
            QVERIFY2(opened.contains(type), qPrintable(type));
        // Counts the types and not the patterns; a new type needs a higher number here and a row
        // in documentTypes_data().
        QCOMPARE(types.size(), 6);
        // Beyond them only the word lists that the import takes; not every text.
        const QStringList wordLists = {QStringLiteral("text/csv"),
                                       QStringLiteral("text/tab-separated-values")};
        // Desktop lists usually end with a semicolon, which leaves an empty last item after the
        // split; it is let through.
        for (const QString &type : opened)
            QVERIFY2(type.isEmpty() || types.contains(type) || wordLists.contains(type), qPrintable(type));
        for (const QString &type : wordLists)
            QVERIFY2(opened.contains(type), qPrintable(type));
        // The loop above would accept plain text if the MIME package ever declared it; this line
        // would not.
        QVERIFY(!opened.contains(QStringLiteral("text/plain")));
    }

    // What `make install` puts under a prefix is what the desktop then knows: it names our types
    // for files (by content where the name says nothing) and our program to open them.
    void installedTypesAreKnownToTheDesktop()
    {
        QTemporaryDir prefix;
        // Returns the trimmed output, or a text beginning with "failed" when the program does not
        // start, runs longer than two minutes or exits with an error. Callers test for that
        // beginning, or compare the whole text with the expected answer.
        const auto run = [](const QString &program, const QStringList &arguments,
                            const QProcessEnvironment &environment =
                                QProcessEnvironment::systemEnvironment()) {
            QProcess process;
            process.setProcessEnvironment(environment);
            process.start(program, arguments);
            if (!process.waitForFinished(120000) || process.exitCode() != 0)
                return QStringLiteral("failed: ") + program + QLatin1Char(' ') +
                       QString::fromUtf8(process.readAllStandardError());
            return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
        };
        // Installs from the build folder, so the program has to be built before this test runs.
        const QString installed =
            run(QStringLiteral("cmake"), {"--install", GM_BUILD_DIR, "--prefix", prefix.path()});
        QVERIFY2(!installed.startsWith(QLatin1String("failed")), qPrintable(installed));
        const QString share = prefix.filePath(QStringLiteral("share"));
        QVERIFY(QFile::exists(share + QStringLiteral("/mime/packages/org.glossmere.Glossmere.xml")));
        QVERIFY(QFile::exists(share + QStringLiteral("/applications/org.glossmere.Glossmere.desktop")));
        QVERIFY(QFile::exists(prefix.filePath(QStringLiteral("bin/Glossmere"))));
        // As the install target does after copying.
        for (const auto &[tool, folder] : {std::pair{"update-mime-database", "/mime"},
                                           std::pair{"update-desktop-database", "/applications"}}) {
            // These tools write the caches that type lookups read; copying the files alone would
            // not make the types known.
            const QString done = run(QLatin1String(tool), {share + QLatin1String(folder)});
            QVERIFY2(!done.startsWith(QLatin1String("failed")), qPrintable(done));
        }

        QTemporaryDir samples;
        // A failed QVERIFY in here returns from the lambda only; the test is marked as failed but
        // its remaining steps still run. The file is closed, and its bytes written out, when the
        // lambda ends.
        const auto write = [&](const QString &name, const QByteArray &bytes) {
            QFile file(samples.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        };
        // The same content is written under two names, so the .txt file can be recognised only by
        // what is in it.
        const QByteArray xml = "<?xml version=\"1.0\"?>\n<Vocabulary sourceLanguage=\"French\"/>\n";
        write(QStringLiteral("Words.xorda"), xml);
        write(QStringLiteral("Words named as text.txt"), xml);
        // The length is given because the bytes contain zeros; without it, the array would end at
        // the first one. Both archives hold the same bytes, so their names must decide between the
        // two types.
        write(QStringLiteral("Zipped.lrnx"), QByteArray("PK\x03\x04\x14\0\0\0", 8));
        write(QStringLiteral("Course.studyarch"), QByteArray("PK\x03\x04\x14\0\0\0", 8));
        write(QStringLiteral("List.csv"), "Haus,house\n");

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // xdg-mime chooses its way of asking by the running desktop. Without these variables the
        // answers depend less on the session in which the test runs.
        environment.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
        environment.remove(QStringLiteral("DESKTOP_SESSION"));
        // This folder is never created, so types and programs registered in the user's own data
        // folder do not take part.
        environment.insert(QStringLiteral("XDG_DATA_HOME"), samples.filePath(QStringLiteral("no data home")));
        // The installed prefix comes first, so its entries are found before the system's. The
        // system folder stays in the list for the general types, such as the one for CSV.
        environment.insert(QStringLiteral("XDG_DATA_DIRS"), share + QStringLiteral(":/usr/share"));
        const QList<std::pair<QString, QString>> expected = {
            {"Words.xorda", "application/x-xorda-vocabulary"},
            {"Words named as text.txt", "application/x-xorda-vocabulary"},
            {"Zipped.lrnx", "application/x-lernix-vocabulary"},
            {"Course.studyarch", "application/x-studyarch"},
            {"List.csv", "text/csv"},
        };
        for (const auto &[name, type] : expected) {
            QCOMPARE(
                run(QStringLiteral("xdg-mime"), {"query", "filetype", samples.filePath(name)}, environment),
                type);
            // Also asked for text/csv, a type that the program opens but does not declare itself.
            QCOMPARE(run(QStringLiteral("xdg-mime"), {"query", "default", type}, environment),
                     QStringLiteral("org.glossmere.Glossmere.desktop"));
        }
    }

    void everyLocalizedKeyHasAnEnglishText()
    {
        const auto keys = localizedKeysInSources(QStringLiteral(GM_DESKTOP_DIR "/../src"));
        // The walk itself works: the kit's and the data library's keys are among them.
        QVERIFY(keys.contains(QStringLiteral("Confirm Deletion")));
        QVERIFY(keys.contains(QStringLiteral("Older Than %@ Format")));
        QVERIFY(keys.contains(QStringLiteral("%ld most difficult words")));
        // A key written over two lines is one key.
        QVERIFY(keys.contains(
            QStringLiteral("Glossmere can move the damaged file aside, where it is kept as it is, "
                           "and start with a new, empty library.")));
        // All missing keys are collected with their files before the test fails, so one run shows
        // the whole list.
        QStringList missing;
        for (auto it = keys.cbegin(); it != keys.cend(); ++it) {
            if (!GMHasLocalizedString(it.key()))
                missing << it.key() + QStringLiteral(" (") + it.value() + QLatin1Char(')');
        }
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QStringLiteral(", "))));
        // The card printing window's keys are among them, now that it looks its texts up in
        // the one table too.
        QVERIFY(keys.contains(QStringLiteral("Print Learning Cards")));
        QVERIFY(keys.contains(QStringLiteral("of %d")));
    }

    // Qt's own translation lookup would pass the one string table by: every text goes
    // through GMLocalizedString.
    void noTextIsLookedUpBesideTheStringTable()
    {
        // The lookbehind keeps out names that merely end in tr, such as attr("x"), and member
        // calls through a dot or an arrow. Only calls with a literal directly after the
        // parenthesis count.
        static const QRegularExpression call(
            QStringLiteral("(?<![\\w.>])(QObject::|QCoreApplication::)?tr\\(\""));
        QStringList callers;
        QDirIterator files(QStringLiteral(GM_DESKTOP_DIR "/../src"),
                           {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (file.open(QIODevice::ReadOnly) && call.match(QString::fromUtf8(file.readAll())).hasMatch())
                callers << QFileInfo(file).fileName();
        }
        QVERIFY2(callers.isEmpty(), qPrintable(callers.join(QStringLiteral(", "))));
    }

    // Some keys are names for a text and must not be shown as they are: "Result Correct Title"
    // reads as "Correct". Others are their own English text.
    void codeKeysReadAsEnglish_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::newRow("target language") << "Default Target Language"
                                         << "Target Language";
        QTest::newRow("older than") << "Older Than %@ Format"
                                    << "older than %@";
        QTest::newRow("result title") << "Result Correct Title"
                                      << "Correct";
        QTest::newRow("sentence key") << "Confirm Deletion"
                                      << "Confirm Deletion";
        // A key without an entry comes back unchanged. A missing text would therefore look like a
        // normal one, which is why everyLocalizedKeyHasAnEnglishText() asks the table directly.
        QTest::newRow("no entry") << "No Such Key In Any Table"
                                  << "No Such Key In Any Table";
    }

    void codeKeysReadAsEnglish()
    {
        QFETCH(QString, key);
        QFETCH(QString, text);
        QCOMPARE(GMLocalizedString(key), text);
    }
};

int main(int argc, char *argv[])
{
    // Has to come before the application is made, because Qt reads parts of its environment while
    // the application object is constructed.
    GMPrepareTestEnvironment();
    // The program's own application class, so the tests see what it sets up at construction. Its
    // run() is not called, so the program does not start its normal work.
    GMApplication application(argc, argv);
    TestDesktopIntegration test;
    return GMExecTest(&test, argc, argv);
}

#include "TestDesktopIntegration.moc"
