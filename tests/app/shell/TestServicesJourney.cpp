#include "GMTestMain.h"
#include "document/addword/GMAddWordController.h"
#include "document/GMMainWindowController.h"
#include "kit/fields/LernixTextField.h"
#include "JourneyStep.h"
#include "ProgramTestSupport.h"
#include "app/training/TrainingSessionSupport.h"
#include "document/GMMainWindow.h"
#include "document/LernixDocument.h"
#include "interchange/lrnx/LernixExportOperation.h"
#include "languages/GMLanguagesManager.h"
#include "model/GMData.h"
#include "model/GMWord.h"
#include "shell/GMApplication.h"
#include "shell/GMApplicationService.h"
#include "shell/services/GMScriptingAdaptor.h"
#include "shell/services/GMServicesAdaptor.h"
#include "shell/services/LernixSpotlighter.h"
#include "shell/synonyms/GMSynonymEditor.h"
#include "store/GMManagedObjectContext.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

// A user reaches the services, the vocabulary file finder, the script commands and the
// synonym editor in the real program: Edit ▸ Services by its menu and its key on a word
// chosen in the search field, another program's calls on the session bus, and Window ▸
// Synonym Editor with its Save button. The journey runs this test's own executable again as
// the program, in a home of its own; the test around looks at what the home kept.

namespace {

const char *const kServicesStepVariable = "GM_SERVICES_JOURNEY_STEP";

GMMainWindow *visibleDocumentWindow(const QString &title)
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *window = qobject_cast<GMMainWindow *>(widget);
        if (window && window->isVisible() && window->windowTitle() == title)
            return window;
    }
    return nullptr;
}

// An item of a menu of the menu bar, or of a submenu of it, the menu opened as a click opens it.
QAction *menuItem(QMainWindow *window, const QStringList &titles)
{
    QList<QAction *> items = window->menuBar()->actions();
    QAction *found = nullptr;
    for (const QString &title : titles) {
        found = nullptr;
        for (QAction *item : std::as_const(items))
            if (item->text() == title)
                found = item;
        if (!found)
            return nullptr;
        if (QMenu *menu = found->menu()) {
            emit menu->aboutToShow();
            items = menu->actions();
        }
    }
    return found;
}

// The search field with the text typed in and chosen, as a user chooses a word to look up.
QLineEdit *chooseInSearchField(GMMainWindow *window, const QString &text)
{
    auto *field = window->findChild<QLineEdit *>(QStringLiteral("searchField"));
    if (!field)
        return nullptr;
    window->activateWindow();
    field->setFocus(Qt::MouseFocusReason);
    field->clear();
    QTest::keyClicks(field, text);
    field->selectAll();
    return field;
}

// A call of another program, answered while the program's loop runs.
QDBusMessage callProgram(const QString &interface, const QString &method, const QList<QVariant> &arguments)
{
    QDBusConnection peer = QDBusConnection::connectToBus(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"),
                                                         QStringLiteral("journey peer"));
    QDBusMessage message = QDBusMessage::createMethodCall(kGMApplicationServiceName, kGMApplicationObjectPath,
                                                          interface, method);
    message.setArguments(arguments);
    QDBusPendingCall pending = peer.asyncCall(message, 30000);
    if (!QTest::qWaitFor([&] { return pending.isFinished(); }, 30000))
        return QDBusMessage::createError(QStringLiteral("org.glossmere.Test.Timeout"),
                                         QStringLiteral("no answer"));
    return pending.reply();
}

// Notes the finder window's showing, however short the search.
class FinderWatch : public QObject
{
public:
    bool shown = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<LernixSpotlighter *>(watched))
            shown = true;
        return QObject::eventFilter(watched, event);
    }
};

class ServicesJourneyProgram : public QObject
{
    Q_OBJECT

private slots:
    void useTheServicesAndTheSynonymEditor()
    {
        QVERIFY(QTest::qWaitFor([] { return QApplication::activeWindow() != nullptr; }, 10000));
        QTest::keyClick(QApplication::activeWindow(), Qt::Key_N, Qt::ControlModifier);
        GMMainWindow *window = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((window = visibleDocumentWindow(QStringLiteral("Untitled"))) &&
                                     QApplication::activeWindow() == window,
                                 10000);
        QTest::qWait(200);

        // Edit ▸ Services ▸ Translate Selection by its key: the chosen word becomes its
        // translation from the open document, and the translation is on the clipboard.
        QLineEdit *field = chooseInSearchField(window, QStringLiteral("Example Source"));
        QVERIFY(field);
        QTest::keyClick(field, Qt::Key_Y, Qt::ControlModifier | Qt::ShiftModifier);
        QTRY_COMPARE(field->text(), QStringLiteral("Example Target"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Example Target"));

        // A word of no open document: the finder window searches the user's folders and finds
        // the package in Documents that holds it.
        field = chooseInSearchField(window, QStringLiteral("Baum"));
        QAction *translate = menuItem(window, {QStringLiteral("Edit"), QStringLiteral("Services"),
                                               QStringLiteral("Translate Selection")});
        QVERIFY2(translate && translate->isEnabled(), "Edit ▸ Services ▸ Translate Selection is not offered");
        FinderWatch finder;
        qApp->installEventFilter(&finder);
        translate->trigger();
        qApp->removeEventFilter(&finder);
        QCOMPARE(field->text(), QStringLiteral("tree"));
        QVERIFY2(finder.shown, "the finder window was not shown");

        // Edit ▸ Services ▸ Add Selection as Word: the add-word panel with the chosen text; a
        // target typed and Return add the word.
        window->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), window);
        field = chooseInSearchField(window, QStringLiteral("Apfel"));
        QAction *addWord = menuItem(window, {QStringLiteral("Edit"), QStringLiteral("Services"),
                                             QStringLiteral("Add Selection as Word")});
        QVERIFY(addWord && addWord->isEnabled());
        addWord->trigger();
        GMAddWordController *panel = nullptr;
        QTRY_VERIFY((panel = GMMainWindowController::of(LernixDocument::currentDocument())->addWordController()) &&
                    panel->targetTextField()->isVisible());
        QCOMPARE(panel->sourceTextField()->text(), QStringLiteral("Apfel"));
        QTRY_VERIFY(QApplication::activeWindow() == panel->targetTextField()->window() &&
                    QApplication::focusWidget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTRY_VERIFY(panel->targetTextField()->hasFocus());
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("apple"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(GMWord::allObjectsInContext(LernixDocument::libraryContext())->size() == 2);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);

        // Another program asks the same on the session bus, and sends a script's text to import
        // as a new document, which opens in its own window.
        const QDBusMessage answer = callProgram(kGMServicesInterface, QStringLiteral("translate"),
                                                {QStringLiteral("Example Target")});
        QCOMPARE(answer.type(), QDBusMessage::ReplyMessage);
        QCOMPARE(answer.arguments().value(0).toString(), QStringLiteral("Example Source"));
        const QDBusMessage imported =
            callProgram(kGMScriptingInterface, QStringLiteral("LernixImportTextCommand"),
                        {QStringLiteral("# Fruit\nApple\tApfel\nPear\tBirne"),
                         QVariantMap{{QStringLiteral("NewDocument"), true}}});
        QCOMPARE(imported.type(), QDBusMessage::ReplyMessage);
        QTRY_VERIFY_WITH_TIMEOUT(QApplication::topLevelWidgets().size() > 0 &&
                                     GMWord::allObjectsInContext(LernixDocument::libraryContext())->size() ==
                                         4,
                                 10000);
        const QDBusMessage exported = callProgram(
            kGMScriptingInterface, QStringLiteral("LernixExportFileCommand"), {QString(), QVariantMap()});
        QCOMPARE(exported.type(), QDBusMessage::ReplyMessage);
        QVERIFY(!exported.arguments().value(0).toString().isEmpty());

        // Window ▸ Synonym Editor: a name typed into a cell, then Save.
        window->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), window);
        QAction *synonyms = menuItem(window, {QStringLiteral("Window"), QStringLiteral("Synonym Editor")});
        QVERIFY(synonyms && synonyms->isEnabled());
        // The catalogue names languages in their own scripts; the test's fonts (DejaVu only)
        // have no Bengali, and each of the four families and the fallback says so once.
        for (int i = 0; i < 7; ++i)
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression(QStringLiteral("OpenType support missing for")));
        synonyms->trigger();
        GMSynonymEditor *editor = nullptr;
        QTRY_VERIFY((editor = QApplication::activeWindow()
                                  ? qobject_cast<GMSynonymEditor *>(QApplication::activeWindow())
                                  : nullptr));
        QTableView *table = editor->tableView();
        QVERIFY(table->model()->rowCount() > 0 && table->model()->columnCount() > 1);
        table->setFocus();
        table->setCurrentIndex(table->model()->index(0, 1));
        QTest::keyClick(table, Qt::Key_F2);
        auto *cell = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(cell);
        cell->selectAll();
        QTest::keyClicks(cell, QStringLiteral("Journeyish"));
        QTest::keyClick(cell, Qt::Key_Return);
        QTRY_COMPARE(table->model()->index(0, 1).data().toString(), QStringLiteral("Journeyish"));
        QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
        QVERIFY(editor->statusLabel()->text().startsWith(QStringLiteral("Saved to: ")));
        editor->close();
        window->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), window);

        QVERIFY(GMQuitByKey(window));
    }
};

int runServicesJourney(int argc, char *argv[])
{
    static QByteArray programName = argv[0];
    static char *programArgv[] = {programName.data(), nullptr};
    static int programArgc = 1;
    Q_UNUSED(argc)
    return GMRunJourneyStep<ServicesJourneyProgram>(programArgc, programArgv, qgetenv(kServicesStepVariable));
}

} // namespace

class TestServicesJourney : public QObject
{
    Q_OBJECT

    std::unique_ptr<PrivateSessionBus> m_bus;

private slots:
    void initTestCase()
    {
        m_bus = std::make_unique<PrivateSessionBus>();
        QVERIFY2(m_bus->isRunning(), "dbus-daemon did not start");
    }

    void cleanupTestCase() { m_bus.reset(); }

    void servicesAndTheSynonymEditorAreReachedFromTheMenus()
    {
        QTemporaryDir home;
        {
            // An older package the user keeps in Documents.
            TrainingLibrary package;
            package.document->setSourceLanguage(QStringLiteral("German"));
            package.document->setTargetLanguage(QStringLiteral("English"));
            package.addWords({QStringLiteral("Baum=tree")});
            package.save();
            QVERIFY(QDir().mkpath(home.filePath(QStringLiteral("Documents/German"))));
            QVERIFY(LernixExportOperation::exportDocument(
                package.document,
                QUrl::fromLocalFile(home.filePath(QStringLiteral("Documents/German/Trees.lrnx"))), false));
        }
        QProcessEnvironment environment = GMProgramEnvironment(home.path(), m_bus->address());
        environment.insert(QString::fromLatin1(kServicesStepVariable),
                           QStringLiteral("useTheServicesAndTheSynonymEditor"));
        QVERIFY(GMRunProgramStep(home.path(), environment));

        HomeLibrary library(home.path());
        const auto words = GMWord::allObjectsInContext(library.managedObjectContext());
        QVERIFY(words);
        QStringList sources;
        for (const GMWord *word : *words)
            sources.append(word->sourceWord());
        sources.sort();
        QCOMPARE(sources, (QStringList{"Apfel", "Apple", "Example Source", "Pear"}));
        GMLanguagesManager saved;
        QVERIFY(saved.loadLanguagesFromDatabaseAtPath(
            home.filePath(QStringLiteral("Documents/Languages.sqlite"))));
        bool typed = false;
        for (const GMSynonymDataPtr &synonym : saved.synonyms())
            typed = typed || synonym->name() == QLatin1String("Journeyish");
        QVERIFY(typed);
    }
};

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsSet(kServicesStepVariable))
        return runServicesJourney(argc, argv);
    GMPrepareTestEnvironment();
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Glossmere"));
    app.setOrganizationName(QStringLiteral("Glossmere"));
    QTEST_SET_MAIN_SOURCE_PATH
    TestServicesJourney test;
    return GMExecTest(&test, argc, argv);
}

#include "TestServicesJourney.moc"
