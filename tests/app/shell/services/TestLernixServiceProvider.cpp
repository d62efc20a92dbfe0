#include "GMTestMain.h"
#include "app/shell/ProgramTestSupport.h"
#include "app/training/windows/WindowSessionSupport.h"
#include "document/LernixDocumentController.h"
#include "foundation/values/GMUserDefaults.h"
#include "interchange/lrnx/LernixExportOperation.h"
#include "model/GMPage.h"
#include "shell/GMApplicationService.h"
#include "shell/services/GMScriptingAdaptor.h"
#include "shell/services/GMServicesAdaptor.h"
#include "shell/services/LernixServiceProvider.h"
#include "interchange/WordFileImportFunctions.h"
#include "text/AnswerTextFunctions.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QFile>

// The services and the script commands as another program calls them: over a session bus of
// the test's own, on the object the program offers, with a library document as the current
// document.

namespace {

struct Answer
{
    bool ok = false;
    QString errorName;
    QString errorText;
    QList<QVariant> values;
};

// An older package of one document holding the pairs ("source=target"), as another copy of
// the program exported it.
QString writeOlderPackage(const QString &path, const QStringList &pairs)
{
    TrainingLibrary library;
    library.document->setSourceLanguage(QStringLiteral("English"));
    library.document->setTargetLanguage(QStringLiteral("French"));
    library.addWords(pairs);
    library.save();
    GMError error;
    if (!LernixExportOperation::exportDocument(library.document, QUrl::fromLocalFile(path), false, &error))
        qFatal("fixture: %s", qPrintable(error.description()));
    return path;
}

} // namespace

class TestLernixServiceProvider : public QObject
{
    Q_OBJECT

private:
    // A call from a second peer, answered while this process's loop runs.
    Answer call(const QString &interface, const QString &method, const QList<QVariant> &arguments)
    {
        QDBusMessage message = QDBusMessage::createMethodCall(kGMApplicationServiceName,
                                                              kGMApplicationObjectPath, interface, method);
        message.setArguments(arguments);
        QDBusPendingCall pending = m_bus->secondConnection().asyncCall(message, 20000);
        [&] { QTRY_VERIFY_WITH_TIMEOUT(pending.isFinished(), 20000); }();
        const QDBusMessage reply = pending.reply();
        Answer answer;
        answer.ok = reply.type() == QDBusMessage::ReplyMessage;
        answer.errorName = reply.errorName();
        answer.errorText = reply.errorMessage();
        answer.values = reply.arguments();
        return answer;
    }
    Answer translate(const QString &text)
    {
        return call(kGMServicesInterface, QStringLiteral("translate"), {text});
    }

    std::unique_ptr<PrivateSessionBus> m_bus;
    std::unique_ptr<WindowLibrary> m_library;
    std::unique_ptr<LernixDocumentController> m_documents;
    std::unique_ptr<LernixServiceProvider> m_provider;
    std::unique_ptr<GMApplicationService> m_service;
    QTemporaryDir m_files;
    QStringList m_finderAsked;

private slots:
    void initTestCase()
    {
        m_bus = std::make_unique<PrivateSessionBus>();
        QVERIFY2(m_bus->isRunning(), "dbus-daemon did not start");
    }

    void init()
    {
        GMUserDefaults &defaults = GMUserDefaults::standardUserDefaults();
        defaults.removeObjectForKey(kLXPrefSynonymSeparator);
        m_library = std::make_unique<WindowLibrary>();
        m_library->data()->setTargetLanguage(QStringLiteral("French"));
        m_library->addWords({QStringLiteral("house=maison"), QStringLiteral("tree=arbre"),
                             QStringLiteral("home=maison"), QStringLiteral("house=domicile"),
                             QStringLiteral("house=maison")});
        m_library->open();
        m_documents = std::make_unique<LernixDocumentController>(&defaults);
        m_provider = std::make_unique<LernixServiceProvider>(m_documents.get(), &defaults);
        m_finderAsked.clear();
        m_provider->setFileFinder([this](const QString &text) {
            m_finderAsked.append(text);
            return std::optional<QStringList>(QStringList());
        });
        m_service = std::make_unique<GMApplicationService>();
        QCOMPARE(m_service->registerService(m_bus->connection()), GMApplicationService::Registered);
        new GMServicesAdaptor(m_service.get(), m_provider.get());
        new GMScriptingAdaptor(m_service.get(), [](const QList<GMWordFileItem> &items, bool) {
            GMImportWordsFromFiles(LernixDocument::currentDocument()->gmData(), items);
        });
    }

    void cleanup()
    {
        m_service.reset();
        m_provider.reset();
        m_documents->clearRecentDocuments();
        m_documents.reset();
        m_library.reset();
        GMUserDefaults::standardUserDefaults().removeObjectForKey(kLXPrefSynonymSeparator);
    }

    void translatesBothWaysInTheCurrentDocument_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("translations");
        QTest::newRow("source to target") << "house"
                                          << "maison/domicile";
        QTest::newRow("target to source") << "maison"
                                          << "house/home";
        // The test's own comparison: case and surrounding space as the language allows.
        QTest::newRow("one pair") << "tree"
                                  << "arbre";
    }
    void translatesBothWaysInTheCurrentDocument()
    {
        QFETCH(QString, text);
        QFETCH(QString, translations);
        const Answer answer = translate(text);
        QVERIFY2(answer.ok, qPrintable(answer.errorText));
        // Each translation once, although "house=maison" is in the document twice.
        QCOMPARE(answer.values.value(0).toString(), translations);
        QVERIFY(m_finderAsked.isEmpty());
    }

    void aChangedSeparatorJoinsTheTranslations()
    {
        GMUserDefaults::standardUserDefaults().setObject(QStringLiteral(" ; "), kLXPrefSynonymSeparator);
        const Answer answer = translate(QStringLiteral("house"));
        QVERIFY(answer.ok);
        QCOMPARE(answer.values.value(0).toString(), QStringLiteral("maison ; domicile"));
    }

    void aHitInTheCurrentDocumentEndsTheSearch()
    {
        const QString package =
            writeOlderPackage(m_files.filePath(QStringLiteral("Recent.lrnx")),
                              {QStringLiteral("house=logis"), QStringLiteral("cat=chat")});
        m_documents->noteNewRecentDocumentURL(QUrl::fromLocalFile(package));
        // Found in the current document: the recent file and the finder are never asked.
        QCOMPARE(translate(QStringLiteral("house")).values.value(0).toString(),
                 QStringLiteral("maison/domicile"));
        QVERIFY(m_finderAsked.isEmpty());
        // Not in it: the recent file answers, still before the finder.
        const Answer cat = translate(QStringLiteral("cat"));
        QVERIFY2(cat.ok, qPrintable(cat.errorText));
        QCOMPARE(cat.values.value(0).toString(), QStringLiteral("chat"));
        QCOMPARE(translate(QStringLiteral("chat")).values.value(0).toString(), QStringLiteral("cat"));
        QVERIFY(m_finderAsked.isEmpty());
    }

    void aDamagedRecentFileIsSkipped()
    {
        const QString damaged = m_files.filePath(QStringLiteral("Damaged.lrnx"));
        QDir().mkpath(damaged);
        for (const QString &name : {QStringLiteral("Data"), QStringLiteral("PublicSettings")}) {
            QFile file(QDir(damaged).filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray("bplist00") + QByteArray(200, '\xff'));
        }
        const QString good =
            writeOlderPackage(m_files.filePath(QStringLiteral("Good.lrnx")), {QStringLiteral("dog=chien")});
        m_documents->noteNewRecentDocumentURL(QUrl::fromLocalFile(good));
        m_documents->noteNewRecentDocumentURL(QUrl::fromLocalFile(damaged));
        const Answer answer = translate(QStringLiteral("dog"));
        QVERIFY2(answer.ok, qPrintable(answer.errorText));
        QCOMPARE(answer.values.value(0).toString(), QStringLiteral("chien"));
    }

    void theErrorsSayWhatWentWrong_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("withDocument");
        QTest::addColumn<QString>("errorName");
        QTest::addColumn<QString>("errorText");
        QTest::newRow("translate nothing")
            << "translate"
            << "  " << true << kGMServicesInvalidInputError << "There is no text to translate.";
        QTest::newRow("translate unknown") << "translate"
                                           << "Baum" << true << kGMServicesNoTranslationError
                                           << "No translation was found in your vocabularies.";
        QTest::newRow("add nothing") << "addWord"
                                     << "" << true << kGMServicesInvalidInputError
                                     << "There is no text to add as a word.";
        QTest::newRow("add without a document") << "addWord"
                                                << "Baum" << false << kGMServicesFailedError
                                                << "The word could not be added: open a vocabulary first.";
    }
    void theErrorsSayWhatWentWrong()
    {
        QFETCH(QString, method);
        QFETCH(QString, text);
        QFETCH(bool, withDocument);
        QFETCH(QString, errorName);
        QFETCH(QString, errorText);
        if (!withDocument)
            LernixDocument::setCurrentDocument(nullptr);
        const Answer answer = call(kGMServicesInterface, method, {text});
        QVERIFY(!answer.ok);
        QCOMPARE(answer.errorName, errorName);
        QCOMPARE(answer.errorText, errorText);
        // The last step of a translation asks the finder with the text.
        QCOMPARE(m_finderAsked, method == QLatin1String("translate") && !text.trimmed().isEmpty()
                                    ? QStringList{text}
                                    : QStringList());
    }

    void exportFileCommandGivesTheTextAndWritesIt()
    {
        m_library->words.at(1)->setComment(QStringLiteral("a plant"));
        m_library->page->setTitle(QStringLiteral("Nature"));
        const QString path = m_files.filePath(QStringLiteral("export.txt"));
        const Answer plain = call(kGMScriptingInterface, QStringLiteral("LernixExportFileCommand"),
                                  {QString(), QVariantMap{{QStringLiteral("IncludeComments"), false}}});
        QVERIFY2(plain.ok, qPrintable(plain.errorText));
        // Tab-separated, each field in quotes, without the comment column.
        QStringList lines = plain.values.value(0).toString().split(u'\n', Qt::SkipEmptyParts);
        lines.sort();
        QCOMPARE(lines,
                 (QStringList{"\"home\"\t\"maison\"", "\"house\"\t\"domicile\"", "\"house\"\t\"maison\"",
                              "\"house\"\t\"maison\"", "\"tree\"\t\"arbre\""}));
        QCOMPARE(plain.values.value(1).toBool(), false);
        QVERIFY(!QFile::exists(path));

        // Numbers stand for yes and no as a script sends them.
        const Answer written = call(kGMScriptingInterface, QStringLiteral("LernixExportFileCommand"),
                                    {path, QVariantMap{{QStringLiteral("IncludeNames"), 1}}});
        QVERIFY(written.ok);
        QVERIFY(written.values.value(0).toString().startsWith(QStringLiteral("# Nature\n")));
        QVERIFY(written.values.value(0).toString().contains(
            QStringLiteral("\"tree\"\t\"arbre\"\t\"Nature\"\t\"a plant\"\n")));
        QCOMPARE(written.values.value(1).toBool(), true);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(file.readAll()), written.values.value(0).toString());

        // A file that cannot be written is said so.
        const Answer refused =
            call(kGMScriptingInterface, QStringLiteral("LernixExportFileCommand"),
                 {m_files.filePath(QStringLiteral("no/such/folder/export.txt")), QVariantMap()});
        QVERIFY(refused.ok);
        QCOMPARE(refused.values.value(1).toBool(), false);

        LernixDocument::setCurrentDocument(nullptr);
        const Answer none = call(kGMScriptingInterface, QStringLiteral("LernixExportFileCommand"),
                                 {QString(), QVariantMap()});
        QVERIFY(none.ok);
        QCOMPARE(none.values.value(0).toString(), QString());
    }

    void importCommandsAddPagesToTheCurrentDocument()
    {
        const QString existing = m_files.filePath(QStringLiteral("Animals.txt"));
        QFile file(existing);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("cat\tchat\n# Birds\nowl\thibou\tat night\n");
        file.close();
        const QStringList paths{existing, m_files.filePath(QStringLiteral("missing.txt"))};
        QVERIFY(call(kGMScriptingInterface, QStringLiteral("LernixImportFileCommand"),
                     {QVariant::fromValue(QDBusVariant(paths)), QVariantMap()})
                    .ok);
        QVERIFY(call(kGMScriptingInterface, QStringLiteral("LernixImportTextCommand"),
                     {QStringLiteral("dog\tchien"), QVariantMap{{QStringLiteral("NewDocument"), 0}}})
                    .ok);
        QStringList pages;
        for (GMPage *page : m_library->data()->allPages()) {
            QStringList words;
            for (GMWord *word : page->orderedWords())
                words.append(word->sourceWord() + u'=' + word->targetWord());
            pages.append(page->title() + u':' + words.join(u','));
        }
        // The missing file gave nothing; the existing one its two pages, the text its own.
        QCOMPARE(pages.mid(1),
                 (QStringList{QStringLiteral("Animals:cat=chat"), QStringLiteral("Birds:owl=hibou"),
                              QStringLiteral("Imported Lesson:dog=chien")}));
        // The imported words are translated at once.
        QCOMPARE(translate(QStringLiteral("hibou")).values.value(0).toString(), QStringLiteral("owl"));
    }
};

GM_TEST_MAIN(TestLernixServiceProvider)
#include "TestLernixServiceProvider.moc"
