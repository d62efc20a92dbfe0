/*
 * Runs LernixAppDelegate through opening the library, launching and quitting, and checks what it
 * records, logs, stores and answers. Tests build a delegate on fresh user defaults, drive it by
 * direct calls and collect its yes or no replies in lists, while a scripted presenter stands in
 * for the user at alerts. The database manager, the log levels, the value transformers and the
 * random generator are shared by the process, so tests put back or clear what they change. The
 * damaged-library test has to run before the library's stack is open.
 */
#include "GMLogCapture.h"
#include "GMTestMain.h"
#include "app/WidgetScreenshots.h"
#include "archive/LernixNSIndexValueTransformer.h"
#include "database/GMDatabaseAndSyncManager.h"
#include "foundation/color/GMNSColorToArrayTransformer.h"
#include "foundation/threads/GMClock.h"
#include "foundation/threads/GMOperationQueue.h"
#include "foundation/values/GMRandom.h"
#include "foundation/values/GMUserDefaults.h"
#include "foundation/values/GMValueTransformer.h"
#include "foundation/values/TimerDurationTransformer.h"
#include "kit/GMAlertPresenter.h"
#include "model/ManagedObjectFunctions.h"
#include "shell/DefaultSettingsFunctions.h"
#include "shell/GMApplicationLog.h"
#include "shell/LernixAppDelegate.h"
#include "shell/LibraryStoreFunctions.h"
#include "shell/NamedValueTransformers.h"
#include "shell/startingpoint/LernixStartingPoint.h"
#include "store/GMManagedObjectContext.h"
#include "store/GMManagedObjectModel.h"
#include "store/KZManagedObject.h"

#include <QMainWindow>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimeZone>
#include <atomic>
#include <mutex>

namespace {

// One entity whose "text" must be set, so that a save can be made to fail.
std::unique_ptr<GMManagedObjectModel> noteModel()
{
    // The model is the smallest that can fail on purpose: a Note inserted without "text" cannot be
    // saved, and setting "text" cures it. The quitting tests rely on both halves.
    auto model = std::make_unique<GMManagedObjectModel>();
    auto &note = model->addEntity(QStringLiteral("Note"), QStringLiteral("KZManagedObject"));
    note.addAttribute(QStringLiteral("syncGlobalID"), GMAttributeType::String);
    note.addAttribute(QStringLiteral("text"), GMAttributeType::String).setOptional(false);
    model->setVersionIdentifiers({QStringLiteral("Notes 1")});
    QString problem;
    // A model that cannot be finished would make the library tests fail for misleading reasons, so
    // the run stops here with the cause.
    if (!model->finish(&problem))
        qFatal("%s", qPrintable(problem));
    return model;
}

// Plays the user at alerts: it shows nothing, notes what it was asked and presses the button set
// in response. The completion runs inside beginSheetModal, so code under test has its answer
// before the call returns, and tests can check results without spinning the event loop for the
// alert.
class RecordingPresenter : public GMAlertPresenter
{
public:
    void beginSheetModal(const GMAlert &alert, QWidget *window, std::function<void(int)> completion) override
    {
        Q_UNUSED(window)
        alerts.append(alert.messageText);
        lastAlert = alert;
        // Callers may pass an empty completion, and calling an empty std::function would throw.
        if (completion)
            completion(response);
    }
    // Message texts in the order shown. init() empties the list, so its size is the number of
    // alerts in the current test or data row.
    QStringList alerts;
    // Holds the newest alert in full. init() does not clear it, so it means something only after
    // alerts shows that one came up in this test.
    GMAlert lastAlert;
    // The button to press, set by a test before the step that may raise an alert. init() puts it
    // back to the first button.
    int response = GMAlertFirstButtonReturn;
};

// The exact steps a launch records before control returns to the event loop. The comparison covers
// order as well as content, so a new, removed or moved launch step needs the same change here.
// "cleanUnneededLanguages" is left out because it comes later, from the event loop.
const QStringList kLaunchSteps = {
    "upgradeUserDefaults",        "createCompanionDeviceBrowser",
    "observeCompanionDevices",    "requestSharedDatabaseManager",
    "handleGetURLEvents",         "observeSyncRegistrationFailure",
    "addSystemLogWriter",         "setLogLevel",
    "setUpCrashReportConsent",    "startCrashReporting",
    "seedRandomGenerator",        "registerValueTransformers",
    "resetUserDefaultsWhenAsked", "registerDefaultSettings",
    "setUpSoftwareUpdater",       "moveDatabaseAndRegisterSync",
    "removeShareMenuItem",        "installServicesProvider",
    "makeWordsImagesCache",       "startHTTPServer",
    "startDeviceBrowser",         "saveEveryLibraryEdit",
    "startingPointIdle",
};

} // namespace

// Qt Test runs the private slots in the order they are declared, which this class depends on: the
// damaged-library test must stay first. A slot ending in _data supplies the rows for the slot of
// the same name, and init() runs before each row.
class TestLernixAppDelegate : public QObject
{
    Q_OBJECT

private:
    // Declared before m_defaults so that it is destroyed after it: the folder has to outlive the
    // defaults object whose file lies inside.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<GMUserDefaults> m_defaults;
    RecordingPresenter m_presenter;

    // Gives a test empty defaults in a new temporary folder. The old defaults object goes before
    // its folder is replaced. The returned pointer is borrowed and dies at the next call, so no
    // delegate still in use may hold the previous one; tests that need two delegates at once pass
    // m_defaults.get() to the later ones.
    GMUserDefaults *freshDefaults()
    {
        m_defaults.reset();
        m_dir = std::make_unique<QTemporaryDir>();
        m_defaults = std::make_unique<GMUserDefaults>(m_dir->filePath(QStringLiteral("test.defaults")));
        return m_defaults.get();
    }

    // Makes the three start-up calls in the order the application would. It does not run the event
    // loop, so work the delegate puts off is still outstanding when this returns.
    static void launch(LernixAppDelegate &delegate)
    {
        delegate.awakeFromNib();
        delegate.applicationWillFinishLaunching();
        delegate.applicationDidFinishLaunching();
    }

    // Replies of one quit request: empty while the delegate has not answered.
    static std::shared_ptr<QList<bool>> requestTermination(LernixAppDelegate &delegate)
    {
        // The list is shared between the caller and the reply function because the answer may come
        // long after this function has returned. Keeping a list rather than one value also exposes
        // a request that is answered twice.
        auto replies = std::make_shared<QList<bool>>();
        delegate.applicationShouldTerminate([replies](bool terminate) { replies->append(terminate); });
        return replies;
    }

private slots:
    void initTestCase()
    {
        // Set before any test touches the library, so that its stack is built from the one-entity
        // model above.
        GMDatabaseAndSyncManager::setManagedObjectModelProvider(noteModel);
        GMAlertPresenter::setShared(&m_presenter);
    }

    void cleanupTestCase()
    {
        // The presenter is a member of this object, so the shared pointer must not outlast it.
        GMAlertPresenter::setShared(nullptr);
        // Covers a run in which a reset test ended before it could unset the variable itself.
        qunsetenv("_gm_resetUserDefaults");
    }

    void init()
    {
        m_presenter.alerts.clear();
        m_presenter.response = GMAlertFirstButtonReturn;
    }

    // First of all: the library's stack must not be open yet.
    void aDamagedLibraryIsSaidAndMayBeMovedAside_data()
    {
        // The quit row has to come first. It leaves the library unopened, which the next row
        // checks at its start, whereas the new-library row opens the shared stack for the rest of
        // the run.
        QTest::addColumn<int>("response");
        QTest::addColumn<bool>("proceeds");
        QTest::newRow("quit") << int(GMAlertSecondButtonReturn) << false;
        QTest::newRow("start with a new library") << int(GMAlertFirstButtonReturn) << true;
    }

    void aDamagedLibraryIsSaidAndMayBeMovedAside()
    {
        QFETCH(int, response);
        QFETCH(bool, proceeds);
        GMDatabaseAndSyncManager *manager = GMDatabaseAndSyncManager::sharedInstance();
        // Once the stack is open, a damaged file put in its place would no longer be met by
        // openLibrary, and the test would prove nothing.
        QVERIFY(!manager->isManagedObjectContextInitialized());
        const QString store = manager->applicationDatabaseFileURL().toLocalFile();
        // Whatever an earlier run left in the library's folder goes first.
        QDir databaseFolder = QFileInfo(store).dir();
        // Copies moved aside by an earlier run would match the "damaged" pattern below and spoil
        // the count of one.
        for (const QString &name : databaseFolder.entryList(QDir::Files))
            QVERIFY(databaseFolder.remove(name));
        // The length is given because the text holds a zero byte, at which a plain C string would
        // end. The header's 15 characters, the zero and the 44 characters after it make 60. The
        // start looks like an SQLite file, so the damage shows only when the rest is read.
        const QByteArray damaged("SQLite format 3\0 but then nothing that a database would hold", 60);
        {
            // The inner block closes the file, and so writes it out, before the delegate tries to
            // open it.
            QFile file(store);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(damaged);
        }
        LernixAppDelegate delegate(freshDefaults());
        m_presenter.response = response;
        QList<bool> answers;
        delegate.openLibrary([&answers](bool proceed) { answers.append(proceed); });
        // Compared without waiting: the presenter answers at once, so openLibrary must have called
        // back exactly once by now.
        QCOMPARE(answers, QList<bool>{proceeds});
        QCOMPARE(m_presenter.alerts, QStringList{"Your library could not be opened."});
        QCOMPARE(m_presenter.lastAlert.buttonTitles, (QStringList{"Start with a New Library", "Quit"}));
        QVERIFY(m_presenter.lastAlert.informativeText.contains(QStringLiteral("kept")));

        const QDir folder = QFileInfo(store).dir();
        const QStringList aside =
            folder.entryList({QStringLiteral("Glossmere (damaged *).sqlite")}, QDir::Files);
        if (!proceeds) {
            // Nothing was touched, and quitting saves nothing (which would open the library).
            QVERIFY(aside.isEmpty());
            // Declining the new library ends the program with a failure code, while accepting it
            // leaves the code at 0.
            QCOMPARE(delegate.exitCode(), 1);
            // Nor does a new document asked for over the session bus meanwhile.
            delegate.newDocument();
            QVERIFY(!manager->isManagedObjectContextInitialized());
            const auto replies = requestTermination(delegate);
            // With no library open there is nothing to save, so the reply is expected within the
            // call itself. The check after it proves that quitting did not open the library
            // either.
            QCOMPARE(*replies, QList<bool>{true});
            QVERIFY(!manager->isManagedObjectContextInitialized());
            return;
        }
        // The damaged file keeps its bytes beside the new library.
        QCOMPARE(aside.size(), 1);
        QFile kept(folder.filePath(aside.first()));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), damaged);
        // Moving the file aside leaves the store's path empty. The new store is looked for only at
        // the end, after quitting has saved.
        QVERIFY(!QFileInfo::exists(store));
        QCOMPARE(delegate.exitCode(), 0);
        QVERIFY(delegate.managedObjectContext());
        // The note gives the quit something to save, and its "text" is set because the model
        // requires it.
        insertNewObjectInContext(QStringLiteral("Note"), delegate.managedObjectContext())
            ->setValue(QStringLiteral("neu"), QStringLiteral("text"));
        const auto replies = requestTermination(delegate);
        QTRY_COMPARE(*replies, QList<bool>{true});
        QVERIFY(QFileInfo::exists(store));
    }

    // Only a store whose contents are bad is offered to be moved aside for a new library.
    void onlyADamagedStoreIsMovedAside_data()
    {
        // A sqliteCode of -1 means that the error carries no SQLite code at all, and wrapped puts
        // the error inside another one.
        QTest::addColumn<int>("sqliteCode");
        QTest::addColumn<bool>("wrapped");
        QTest::addColumn<bool>("damaged");
        QTest::newRow("not a database") << 26 << false << true;
        QTest::newRow("corrupt") << 11 << false << true;
        // An extended SQLite code keeps the primary code in its low byte: 11 | 256 is 267, and 267
        // & 255 is 11 again, so it must be judged like plain 11. The read-only row does the same
        // with 8, giving 264.
        QTest::newRow("corrupt, extended code") << (11 | (1 << 8)) << false << true;
        QTest::newRow("no SQLite code: damaged in its structure") << -1 << false << true;
        QTest::newRow("in use by another program") << 5 << false << false;
        // Here the code sits only in the inner error. The outer one has no SQLite code, so the
        // judgement has to look through to the cause or it would take the store for damaged, like
        // the row without a code.
        QTest::newRow("locked, under the coordinator's error") << 6 << true << false;
        QTest::newRow("read-only folder") << 8 << false << false;
        QTest::newRow("read-only, extended code") << (8 | (1 << 8)) << false << false;
        QTest::newRow("no rights") << 3 << false << false;
        QTest::newRow("cannot open") << 14 << false << false;
        QTest::newRow("disk full") << 13 << false << false;
        QTest::newRow("input or output") << 10 << false << false;
    }
    void onlyADamagedStoreIsMovedAside()
    {
        QFETCH(int, sqliteCode);
        QFETCH(bool, wrapped);
        QFETCH(bool, damaged);
        QVariantMap info;
        if (sqliteCode >= 0)
            info.insert(QStringLiteral("NSSQLiteErrorDomain"), sqliteCode);
        // Domain, code and message are the same for all rows, so only the SQLite code can make the
        // difference.
        GMError error(QStringLiteral("NSCocoaErrorDomain"), 259,
                      QStringLiteral("The file is not a valid store"), info);
        if (wrapped)
            error = GMError(QStringLiteral("GMPersistentStoreCoordinator"), 1, QStringLiteral("no store"),
                            {{GMError::UnderlyingErrorKey, QVariant::fromValue(error)}});
        QCOMPARE(GMLibraryStoreIsDamaged(error), damaged);
    }

    // The two alerts a library that does not open gets, as the user sees them.
    void theLibraryAlertsSayWhatCanBeDone_data()
    {
        QTest::addColumn<int>("sqliteCode");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<QString>("screenshot");
        // A damaged store offers a new library, but one in use holds good data, so its only button
        // is Quit.
        QTest::newRow("damaged") << 26 << "file is not a database"
                                 << QStringList{"Start with a New Library", "Quit"} << "library-damaged";
        QTest::newRow("in use") << 5 << "database is locked" << QStringList{"Quit"} << "library-in-use";
    }
    void theLibraryAlertsSayWhatCanBeDone()
    {
        QFETCH(int, sqliteCode);
        QFETCH(QString, reason);
        QFETCH(QStringList, buttons);
        QFETCH(QString, screenshot);
        const GMError error(QStringLiteral("NSCocoaErrorDomain"), 259,
                            QStringLiteral("The file is not a valid store: ") + reason,
                            {{QStringLiteral("NSSQLiteErrorDomain"), sqliteCode}});
        // The alert is built from the error alone, so no delegate or broken library is needed to
        // see it.
        const GMAlert alert = LernixAppDelegate::libraryOpenFailureAlert(error);
        QCOMPARE(alert.buttonTitles, buttons);
        QVERIFY(alert.informativeText.contains(reason));
        QWidget window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // A real presenter, used directly, puts up an actual message box. The shared recording one
        // stays in place and shows nothing.
        GMAlertPresenter standard;
        standard.beginSheetModal(alert, &window, {});
        QMessageBox *box = window.findChild<QMessageBox *>();
        QVERIFY(box);
        QTRY_VERIFY(box->isVisible());
        // QMessageBox adds a button of its own when there is detailed text. A damaged store with
        // details therefore has 2 + 1 = 3 buttons.
        QCOMPARE(box->buttons().size(), buttons.size() + (alert.detailedText.isEmpty() ? 0 : 1));
        QVERIFY(GMSaveScreenshotsAtScales(box, screenshot));
        // Closing the box need not delete it at once, so its disappearance is polled while events
        // run. It has to be gone before window, its parent, is destroyed.
        box->done(0);
        QTRY_VERIFY(!window.findChild<QMessageBox *>());
    }

    void aSecondCopyIsKeptOutByTheLock()
    {
        // Held by pointer so that the test can destroy it midway and thereby release the lock.
        auto first = std::make_unique<LernixAppDelegate>(freshDefaults());
        QList<bool> answers;
        first->openLibrary([&answers](bool proceed) { answers.append(proceed); });
        QCOMPARE(answers, QList<bool>{true});
        QVERIFY(m_presenter.alerts.isEmpty());
        {
            // Uses the same defaults on purpose: freshDefaults() would delete the object the first
            // delegate still holds.
            LernixAppDelegate second(m_defaults.get());
            second.openLibrary([&answers](bool proceed) { answers.append(proceed); });
            QCOMPARE(answers, (QList<bool>{true, false}));
            QCOMPARE(m_presenter.alerts, QStringList{"Glossmere is already open."});
            // Both delegates live in this test process, so the holder of the lock named in the
            // alert is this very process.
            QVERIFY(m_presenter.lastAlert.informativeText.contains(
                QString::number(QCoreApplication::applicationPid())));
            QCOMPARE(second.exitCode(), 1);
        }
        // Once the first lets go, the next copy opens the library.
        first.reset();
        // The lock must not outlive its delegate, or this one would be refused like the second.
        LernixAppDelegate third(m_defaults.get());
        third.openLibrary([&answers](bool proceed) { answers.append(proceed); });
        QCOMPARE(answers.last(), true);
    }

    // A lock cut off while it was written names no process: it keeps nobody out for ever. One
    // just made may still be being written by a copy that is starting.
    void aLockThatNamesNoProcessIsTakenOver_data()
    {
        // age is in seconds and is subtracted from the current time to date the lock file. Only
        // the unreadable locks a minute old may be taken over.
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("age");
        QTest::addColumn<bool>("opens");
        QTest::newRow("empty, a minute old") << QByteArray() << 60 << true;
        QTest::newRow("garbage, a minute old") << QByteArray("\x01\x02 not a lock") << 60 << true;
        QTest::newRow("empty, just made") << QByteArray() << 0 << false;
    }
    void aLockThatNamesNoProcessIsTakenOver()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, age);
        QFETCH(bool, opens);
        LernixAppDelegate delegate(freshDefaults());
        const QString lock =
            GMLibraryLockPath(delegate.databaseManager()->applicationDatabaseFileURL().toLocalFile());
        // On a new machine the library's folder may not exist yet, and opening a file does not
        // create its folder.
        QVERIFY(QDir().mkpath(QFileInfo(lock).path()));
        QFile file(lock);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        // The bytes must reach the file before its time is set. Written later, on close, they
        // would make the modification time current again and the old lock would look new.
        file.flush();
        QVERIFY(
            file.setFileTime(QDateTime::currentDateTime().addSecs(-age), QFileDevice::FileModificationTime));
        file.close();
        QList<bool> answers;
        delegate.openLibrary([&answers](bool proceed) { answers.append(proceed); });
        QCOMPARE(answers, QList<bool>{opens});
        // An alert is expected exactly when the library is refused: opens is true for an empty
        // list and false for one with an entry.
        QCOMPARE(m_presenter.alerts.isEmpty(), opens);
        // The refused delegate does not own this file, so it is removed here; left behind, it
        // could keep later tests out of the library.
        if (!opens)
            QFile::remove(lock);
    }

    void launchesInItsOrder()
    {
        GMUserDefaults *defaults = freshDefaults();
        // An old setting for the upgrade step to carry over: it must turn up under
        // "sourceFontSize" after the launch.
        defaults->setObject(14.0f, QStringLiteral("fontSize"));
        // Transformers are registered for the whole process. Any left by an earlier launch or by
        // static set-up would let the checks below pass even if this launch registered none.
        for (const QString &name : GMValueTransformer::valueTransformerNames())
            GMValueTransformer::setValueTransformer(nullptr, name);

        LernixAppDelegate delegate(defaults);
        launch(delegate);
        // Checked before the event loop runs, so a step that should be put off but runs at once
        // fails here.
        QCOMPARE(delegate.launchSteps(), kLaunchSteps);
        // The language clean-up waits for the event loop.
        QTRY_COMPARE(delegate.launchSteps(), kLaunchSteps + QStringList{"cleanUnneededLanguages"});

        // The upgrade ran before the table was registered, and the table is there.
        QCOMPARE(defaults->floatForKey(QStringLiteral("sourceFontSize")), 14.0f);
        QVERIFY(defaults->boolForKey(QStringLiteral("Upgraded to v4.0")));
        QCOMPARE(defaults->registeredDefaults(), GMDefaultSettingsDictionary());
        QCOMPARE(defaults->arrayForKey(QStringLiteral("Labels")), GMDefaultLabels());

        // The manager is one shared object, so each launch has to make its own delegate the
        // current one.
        QCOMPARE(GMDatabaseAndSyncManager::sharedInstance()->delegate(), &delegate);
        QVERIFY(std::dynamic_pointer_cast<TimerDurationTransformer>(
            GMValueTransformer::valueTransformerForName(QStringLiteral("TimerDurationTransformer"))));
        QVERIFY(std::dynamic_pointer_cast<LernixNSIndexValueTransformer>(
            GMValueTransformer::valueTransformerForName(QStringLiteral("NSIndexTransformer"))));
        QVERIFY(std::dynamic_pointer_cast<GMNSColorToArrayTransformer>(
            GMValueTransformer::valueTransformerForName(QStringLiteral("NSColorToArrayTransformer"))));
        // All eleven, in their order, through the one registration.
        const QStringList eleven{"PercentTransformer",
                                 "SizeTransformer",
                                 "SearchFontSizeTransformer",
                                 "InputFontSizeTransformer",
                                 "WritingDirectionToAlignmentTransformer",
                                 "EnabledTextColorTransformer",
                                 "TimerDurationTransformer",
                                 "NSIndexTransformer",
                                 "NSColorToArrayTransformer",
                                 "GMTestDirectionProbabilityHiddenTransformer",
                                 "GMTrainingTypeIsMCQTransformer"};
        QCOMPARE(GMNamedValueTransformerNames(), eleven);
        for (const QString &name : eleven)
            QVERIFY2(GMValueTransformer::valueTransformerForName(name), qPrintable(name));
        QVERIFY(delegate.wordsImagesCache());
        QVERIFY(delegate.startingPoint()->isWindowVisible());
    }

    void logLevel_data()
    {
        QTest::addColumn<QVariant>("stored");
        // The mask has one bit per level and a level includes those before it: error 1, warn 1 + 2
        // = 3, info 7, debug 15, verbose 31. A stored name also logs a line, while a number sets
        // the mask silently.
        QTest::addColumn<quint32>("mask");
        QTest::addColumn<QString>("line");

        QTest::newRow("absent") << QVariant() << 1u << "";
        QTest::newRow("off") << QVariant("off") << 0u << "";
        QTest::newRow("error") << QVariant("error") << 1u << "Log level: error";
        QTest::newRow("warn") << QVariant("warn") << 3u << "Log level: warn";
        // "warning" is a second spelling of "warn", and the log line uses the short form.
        QTest::newRow("warning") << QVariant("warning") << 3u << "Log level: warn";
        QTest::newRow("info") << QVariant("info") << 7u << "Log level: info";
        QTest::newRow("debug") << QVariant("debug") << 15u << "Log level: debug";
        QTest::newRow("verbose") << QVariant("verbose") << 31u << "Log level: verbose";
        QTest::newRow("number") << QVariant(15) << 15u << "";
        QTest::newRow("number as text") << QVariant("7") << 7u << "";
        // Names must match exactly. An unknown text gives mask 0, which turns logging off instead
        // of falling back to the error level of an absent setting.
        QTest::newRow("capitals are no name") << QVariant("DEBUG") << 0u << "";
        QTest::newRow("blanks are no name") << QVariant(" info ") << 0u << "";
        // 100 is 64 + 32 + 4. Of these bits only the 4 lies within the five level flags, since 100
        // & 31 is 4.
        QTest::newRow("only the flags of a number") << QVariant("100") << 4u << "";
    }

    void logLevel()
    {
        QFETCH(QVariant, stored);
        QFETCH(quint32, mask);
        QFETCH(QString, line);

        GMUserDefaults *defaults = freshDefaults();
        defaults->setObject(stored, kGMLogLevelKey);
        // Has to exist before the launch, which writes the lines examined below.
        LogCapture log;
        LernixAppDelegate delegate(defaults);
        launch(delegate);

        QCOMPARE(GMApplicationLogLevel(), mask);
        QCOMPARE(GMDataLogLevel(), mask);
        const QStringList lines = log.lines();
        const auto levelLines = lines.filter(QStringLiteral("Log level: "));
        if (line.isEmpty()) {
            QVERIFY2(levelLines.isEmpty(), qPrintable(levelLines.join('\n')));
        } else {
            QCOMPARE(levelLines.size(), 1);
            QVERIFY(levelLines.first().endsWith(line));
        }
        // This line must appear exactly once whatever the level, even where the mask is 0 and info
        // messages are otherwise off.
        QCOMPARE(lines.filter(QStringLiteral("[info] log level setting ")).size(), 1);
        QVERIFY(lines.filter(QStringLiteral("[info] log level setting "))
                    .first()
                    .endsWith(QStringLiteral("mask %1").arg(mask)));
        // Both levels belong to the process, so they go back to error before the next test.
        GMApplicationSetLogLevel(GMLogLevelError);
        GMDataSetLogLevel(GMLogLevelError);
    }

    void resetUserDefaults_data()
    {
        QTest::addColumn<QString>("variable");
        QTest::addColumn<bool>("cleared");
        // Only the exact text "true" asks for a reset; other capitals or words leave the settings
        // alone.
        QTest::newRow("true") << "true" << true;
        QTest::newRow("capitals") << "TRUE" << false;
        QTest::newRow("other value") << "yes" << false;
        QTest::newRow("unset") << QString() << false;
    }

    void resetUserDefaults()
    {
        QFETCH(QString, variable);
        QFETCH(bool, cleared);
        // A null string stands for a variable that is not set, which differs from one set to an
        // empty value.
        if (variable.isNull())
            qunsetenv("_gm_resetUserDefaults");
        else
            qputenv("_gm_resetUserDefaults", variable.toUtf8());

        GMUserDefaults *defaults = freshDefaults();
        // Differs from the registered default "/", so the value read after the launch tells
        // whether the stored one was cleared.
        defaults->setObject(QStringLiteral("|"), QStringLiteral("LXPrefSynonymSeparator"));
        LernixAppDelegate delegate(defaults);
        launch(delegate);
        // Unset before the checks, because a failing check leaves the function at once and later
        // launches would then clear their defaults too.
        qunsetenv("_gm_resetUserDefaults");

        QCOMPARE(defaults->stringForKey(QStringLiteral("LXPrefSynonymSeparator")),
                 cleared ? QStringLiteral("/") : QStringLiteral("|"));
        // Cleared before the upgrade mark could survive, and the labels are stored afresh.
        QCOMPARE(defaults->hasPersistentValueForKey(QStringLiteral("Upgraded to v4.0")), !cleared);
        QVERIFY(defaults->hasPersistentValueForKey(QStringLiteral("Labels")));
    }

    void randomGeneratorIsSeededFromTheTime()
    {
        // The seed is the time in seconds modulo 32000.
        const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'123, Qt::UTC);
        GMRandom::reset();
        {
            // The clock is fixed only inside this block and must cover the whole launch, as the
            // seed is taken there.
            GMScopedClock clock(now);
            LernixAppDelegate delegate(freshDefaults());
            launch(delegate);
        }
        // The braces fix the order of the two draws. They must be the first since seeding, so a
        // launch step that used the generator afterwards would shift them and fail the test.
        const QList<int> launched = {GMRandom::next(), GMRandom::next()};
        // 32000 goes into 1,800,000,000 exactly 56,250 times, so the seed is the remaining 123.
        GMRandom::seed(1'800'000'123 % 32000);
        QCOMPARE(launched, (QList<int>{GMRandom::next(), GMRandom::next()}));
        // The neighbouring seed 124 must give other numbers; otherwise a generator that ignored
        // its seed would pass the check above.
        GMRandom::seed(1'800'000'123 % 32000 + 1);
        QVERIFY(launched != (QList<int>{GMRandom::next(), GMRandom::next()}));
    }

    void quittingWaitsForTheEndOfLaunching()
    {
        LernixAppDelegate delegate(freshDefaults());
        launch(delegate);
        const auto replies = requestTermination(delegate);
        // The language clean-up has not run yet, so the request must be held back and not answered
        // or refused.
        QVERIFY(replies->isEmpty());
        QTRY_COMPARE(*replies, QList<bool>{true});
        QCOMPARE(delegate.launchSteps().last(), QStringLiteral("cleanUnneededLanguages"));
    }

    void quittingWithNothingToSaveRepliesAtOnce()
    {
        // This delegate is never launched, so no step is outstanding, and the shared library has
        // no changes from earlier tests. The reply therefore comes within the call.
        LernixAppDelegate delegate(freshDefaults());
        const auto replies = requestTermination(delegate);
        QCOMPARE(*replies, QList<bool>{true});
    }

    void quittingSavesTheLibrary()
    {
        LernixAppDelegate delegate(freshDefaults());
        GMManagedObjectContext *context = delegate.managedObjectContext();
        // Text outside ASCII goes through the save as well.
        insertNewObjectInContext(QStringLiteral("Note"), context)
            ->setValue(QStringLiteral("текст"), QStringLiteral("text"));
        const auto replies = requestTermination(delegate);
        QTRY_COMPARE(*replies, QList<bool>{true});
        QVERIFY(!context->hasChanges());
        QVERIFY(m_presenter.alerts.isEmpty());
    }

    void failedSaveKeepsTheProgramOpen()
    {
        LernixAppDelegate delegate(freshDefaults());
        GMManagedObjectContext *context = delegate.managedObjectContext();
        // No "text" is set, so the save on quitting must fail.
        KZManagedObject *note = insertNewObjectInContext(QStringLiteral("Note"), context);

        // The second button is Cancel, which answers the quit request with false and keeps the
        // unsaved note in the context.
        m_presenter.response = GMAlertSecondButtonReturn;
        auto replies = requestTermination(delegate);
        QTRY_COMPARE(*replies, QList<bool>{false});
        QCOMPARE(m_presenter.alerts, QStringList{"Your library could not be saved."});
        QVERIFY(context->hasChanges());

        // Once the data can be saved, quitting goes ahead.
        note->setValue(QStringLiteral("fixed"), QStringLiteral("text"));
        // A new request gets a new list, so the earlier refusal does not mix with this reply.
        replies = requestTermination(delegate);
        QTRY_COMPARE(*replies, QList<bool>{true});
        QVERIFY(!context->hasChanges());
    }

    void failedSaveOffersToTryAgainOrQuitAnyway_data()
    {
        QTest::addColumn<int>("response");
        QTest::addColumn<int>("alerts");
        QTest::addColumn<QList<bool>>("replies");
        // Both choices show the alert once and differ only in the reply. Trying again has its own
        // test, since with nothing mended the save would fail anew.
        QTest::newRow("quit anyway") << int(GMAlertThirdButtonReturn) << 1 << QList<bool>{true};
        QTest::newRow("cancel") << int(GMAlertSecondButtonReturn) << 1 << QList<bool>{false};
    }

    void failedSaveOffersToTryAgainOrQuitAnyway()
    {
        QFETCH(int, response);
        QFETCH(int, alerts);
        QFETCH(QList<bool>, replies);
        LernixAppDelegate delegate(freshDefaults());
        insertNewObjectInContext(QStringLiteral("Note"), delegate.managedObjectContext());
        m_presenter.response = response;
        const auto answered = requestTermination(delegate);
        QTRY_COMPARE(*answered, replies);
        QCOMPARE(m_presenter.alerts.size(), alerts);
        // The order matters: the delegate receives a position, so first, second and third must
        // stay Try Again, Cancel and Quit Anyway.
        QCOMPARE(m_presenter.lastAlert.buttonTitles, (QStringList{"Try Again", "Cancel", "Quit Anyway"}));
        QVERIFY(m_presenter.lastAlert.informativeText.contains(QStringLiteral("are lost")));
        // The error reads as a sentence; its domain and code only behind the details button.
        QVERIFY(!m_presenter.lastAlert.informativeText.contains(QStringLiteral("Error Domain")));
        QVERIFY(m_presenter.lastAlert.detailedText.contains(QStringLiteral("Error Domain")));
        // The library is shared by the tests: the unsaveable note goes again.
        delegate.managedObjectContext()->rollback();
    }

    void tryAgainSavesOnceMore()
    {
        LernixAppDelegate delegate(freshDefaults());
        GMManagedObjectContext *context = delegate.managedObjectContext();
        KZManagedObject *note = insertNewObjectInContext(QStringLiteral("Note"), context);
        // The user mends the cause and tries again: the second save succeeds and quits.
        struct MendingPresenter : GMAlertPresenter
        {
            // Borrowed from the context and set before this presenter becomes the shared one.
            KZManagedObject *note = nullptr;
            int shown = 0;
            void beginSheetModal(const GMAlert &, QWidget *, std::function<void(int)> completion) override
            {
                ++shown;
                // The note is mended before the answer is given, because the completion may start
                // the second save at once.
                note->setValue(QStringLiteral("mended"), QStringLiteral("text"));
                completion(GMAlertFirstButtonReturn);
            }
        } mending;
        mending.note = note;
        GMAlertPresenter::setShared(&mending);
        const auto replies = requestTermination(delegate);
        QTRY_COMPARE(*replies, QList<bool>{true});
        GMAlertPresenter::setShared(&m_presenter);
        // One alert means that the first save failed and the second succeeded without asking
        // again.
        QCOMPARE(mending.shown, 1);
        QVERIFY(!context->hasChanges());
    }

    void quittingDoesNotWaitForeverForBackgroundWork()
    {
        LernixAppDelegate delegate(freshDefaults());
        // A short limit keeps the test quick; the block below would otherwise hold the quit back.
        delegate.setBackgroundWaitLimit(200);
        // Shared with the block, which runs on another thread and may still read the flag after
        // this function has ended.
        auto release = std::make_shared<std::atomic<bool>>(false);
        delegate.databaseManager()->backgroundQueue()->addOperationWithBlock([release] {
            while (!release->load())
                QThread::msleep(5);
        });
        const auto replies = requestTermination(delegate);
        // The flag is still false here, so the reply can only come from the limit running out.
        QTRY_COMPARE(*replies, QList<bool>{true});
        release->store(true);
        // The queue belongs to the shared manager. A block still running would delay quitting in
        // the tests that follow.
        QTRY_COMPARE(delegate.databaseManager()->backgroundQueue()->operationCount(), 0);
    }

    void quittingWaitsForRunningImports()
    {
        // The wait limit is left as it is here, in contrast to the test before, so the quit has to
        // hold on for the block.
        LernixAppDelegate delegate(freshDefaults());
        GMManagedObjectContext *context = delegate.managedObjectContext();
        auto release = std::make_shared<std::atomic<bool>>(false);
        delegate.databaseManager()->backgroundQueue()->addOperationWithBlock([release] {
            while (!release->load())
                QThread::msleep(5);
        });
        // The change is made while the block still runs. It must be neither saved early nor lost
        // when the quit finally goes ahead.
        insertNewObjectInContext(QStringLiteral("Note"), context)
            ->setValue(QStringLiteral("late"), QStringLiteral("text"));

        const auto replies = requestTermination(delegate);
        // qWait keeps the event loop running, so a reply sent too early would arrive and be caught
        // by the next check.
        QTest::qWait(300);
        QVERIFY(replies->isEmpty());
        QVERIFY(context->hasChanges());
        release->store(true);
        QTRY_COMPARE(*replies, QList<bool>{true});
        QVERIFY(!context->hasChanges());
    }
};

GM_TEST_MAIN(TestLernixAppDelegate)
#include "TestLernixAppDelegate.moc"
