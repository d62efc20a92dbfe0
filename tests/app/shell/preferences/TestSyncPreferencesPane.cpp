#include "GMTestMain.h"
#include "data/store/StoreTestModel.h"
#include "database/GMDatabaseAndSyncManagerCloudSync.h"
#include "foundation/events/GMNotificationCenter.h"
#include "foundation/text/GMLocalizedString.h"
#include "foundation/threads/GMClock.h"
#include "foundation/values/GMUserDefaults.h"
#include "kit/GMAlertPresenter.h"
#include "shell/preferences/GMSyncLogWindow.h"
#include "shell/preferences/GMSyncPreferencesPane.h"
#include "store/GMFetchRequest.h"
#include "store/GMPredicate.h"
#include "sync/GMSyncDataSet.h"
#include "sync/GMSyncEngine.h"
#include "sync/GMSyncFileSystems.h"

#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

namespace {

// A synchronising manager whose library lies in a folder of its own.
class PaneManager : public GMDatabaseAndSyncManagerCloudSync
{
public:
    QTemporaryDir folder;
    QUrl applicationDirectoryURL() const override { return QUrl::fromLocalFile(folder.path()); }
};

// Another device's library on the same synchronisation folder, driven by the engine alone.
struct OtherDevice : GMSyncDataSetDelegate
{
    SQLiteStack stack;
    GMSyncDataSet dataSet;
    OtherDevice(const GMManagedObjectModel *model, const QString &path, const QString &folder)
        : stack(model, path),
          dataSet(kGMSyncDataSetIdentifier, QUrl::fromLocalFile(path),
                  GMSyncEngine::makeZipFileSystem(GMSyncFileSystems::makeFolderFileSystem(folder)),
                  stack.coordinator.get())
    {
        dataSet.setDelegate(this);
    }
    ~OtherDevice() override { dataSet.dismantle(); }
    void dataSetDidSaveMergedChanges(GMSyncDataSetInterface *, const GMNotification &saved) override
    {
        stack.context->mergeChangesFromContextDidSaveUserInfo(saved.userInfo);
    }
    QStringList globalIdentifiersForManagedObjects(GMSyncDataSetInterface *,
                                                   const QList<KZManagedObject *> &) override
    {
        return {};
    }
    bool shouldSaveMergedChanges(GMSyncDataSetInterface *, GMManagedObjectContext *,
                                 GMManagedObjectContext *) override
    {
        return true;
    }
    void dataSetDidDetachWithError(GMSyncDataSetInterface *, const GMError &) override {}
    GMError run(const std::function<void(const GMSyncDataSetInterface::Completion &)> &call)
    {
        bool done = false;
        GMError result;
        call([&](const GMError &error) {
            result = error;
            done = true;
        });
        QElapsedTimer timer;
        timer.start();
        while (!done && timer.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        return done ? result : GMError(QStringLiteral("test"), -1, QStringLiteral("timed out"));
    }
    QString targetOf(const QString &source)
    {
        KZManagedObject *word =
            stack.context->executeFetchRequest(request("Word", QStringLiteral("sourceWord == %@"), {source}))
                .value(0);
        return word ? word->stringValue(QStringLiteral("targetWord")) : QString();
    }
};

// Answers every alert with the button it is told, keeping what each said.
class AnsweringPresenter : public GMAlertPresenter
{
public:
    int answer = GMAlertFirstButtonReturn;
    QStringList shown;
    void beginSheetModal(const GMAlert &alert, QWidget *, std::function<void(int)> completion) override
    {
        shown.append(alert.messageText + QLatin1Char('|') + alert.informativeText);
        if (completion)
            completion(answer);
    }
};

QString text(QWidget *pane, const char *name)
{
    auto *label = pane->findChild<QLabel *>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("<no %1>").arg(QString::fromLatin1(name));
}

} // namespace

// The synchronisation pane drives a real synchronisation through a folder with another
// device's library and shows each state the manager goes through.
class TestSyncPreferencesPane : public QObject
{
    Q_OBJECT

    AnsweringPresenter m_presenter;

private slots:
    void init()
    {
        GMUserDefaults::standardUserDefaults().removePersistentDomain();
        m_presenter = {};
        GMAlertPresenter::setShared(&m_presenter);
    }
    void cleanup() { GMAlertPresenter::setShared(nullptr); }

    void aFolderChosenInThePaneSynchronisesTwoLibraries()
    {
        PaneManager manager;
        GMManagedObjectContext *context = manager.managedObjectContext();
        KZManagedObject *word = insert(context, "Word", {{"sourceWord", "casa"}, {"targetWord", "house"}});
        manager.forceFlushUnsavedChanges();
        QTemporaryDir home;
        const QString shared = home.filePath(QStringLiteral("Shared Vocabulary"));
        QVERIFY(QDir().mkpath(shared));

        GMSyncPreferencesPane pane(&manager);
        QStringList states;
        connect(&manager, &GMDatabaseAndSyncManager::syncStateChanged, this, [&] {
            const QString now = text(&pane, "syncStatus");
            if (states.value(states.size() - 1) != now)
                states << now;
        });
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        auto *backend = pane.findChild<QComboBox *>(QStringLiteral("syncBackend"));
        QCOMPARE(backend->currentText(), QStringLiteral("Off"));
        QCOMPARE(text(&pane, "syncStatus"), QStringLiteral("Synchronisation is off"));
        QCOMPARE(text(&pane, "lastSyncDate"), QStringLiteral("Never"));
        QVERIFY(!pane.findChild<QPushButton *>(QStringLiteral("syncNow"))->isEnabled());

        // "A folder" without one chosen asks for it in the program's own dialog.
        backend->setCurrentIndex(backend->findText(QStringLiteral("A folder")));
        emit backend->activated(backend->currentIndex());
        QFileDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = pane.findChild<QFileDialog *>()) && dialog->isVisible());
        dialog->setDirectory(home.path());
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        name->setFocus();
        QTest::keyClicks(name, QStringLiteral("Shared Vocabulary"));
        QTest::keyClick(name, Qt::Key_Return);
        QTRY_VERIFY(!pane.findChild<QFileDialog *>());
        QTRY_COMPARE_WITH_TIMEOUT(text(&pane, "syncStatus"), QStringLiteral("Up to date"), 30000);
        QCOMPARE(backend->currentText(), QStringLiteral("A folder"));
        QCOMPARE(text(&pane, "syncFolderPath"), shared);
        QTRY_VERIFY_WITH_TIMEOUT(text(&pane, "lastSyncDate") != QStringLiteral("Never"), 30000);
        QVERIFY(QDir(shared + QStringLiteral("/SyncedData/devices")).count() > 2);
        // The one hint about slow transfers, once.
        QCOMPARE(m_presenter.shown.size(), 1);
        QVERIFY(GMUserDefaults::standardUserDefaults().boolForKey(kGMHintForSlowSyncShownKey));

        // The other device receives the word, changes it and sends it back.
        OtherDevice other(context->persistentStoreCoordinator()->managedObjectModel(),
                          home.filePath(QStringLiteral("other.sqlite")), shared);
        QVERIFY(!other.run([&](const auto &done) { other.dataSet.attach(done); }).isValid());
        QVERIFY(!other.run([&](const auto &done) { other.dataSet.merge(done); }).isValid());
        QCOMPARE(other.targetOf(QStringLiteral("casa")), QStringLiteral("house"));
        KZManagedObject *copy =
            other.stack.context->executeFetchRequest(request("Word", QStringLiteral("sourceWord == 'casa'")))
                .value(0);
        copy->setValue(QStringLiteral("home"), QStringLiteral("targetWord"));
        QVERIFY(other.stack.context->save());
        QVERIFY(!other.run([&](const auto &done) { other.dataSet.merge(done); }).isValid());

        auto *now = pane.findChild<QPushButton *>(QStringLiteral("syncNow"));
        QVERIFY(now->isEnabled());
        states.clear();
        now->click();
        QTRY_COMPARE_WITH_TIMEOUT(word->stringValue(QStringLiteral("targetWord")), QStringLiteral("home"),
                                  30000);
        QTRY_COMPARE_WITH_TIMEOUT(text(&pane, "syncStatus"), QStringLiteral("Up to date"), 30000);
        // It showed the synchronisation under way before it was up to date again.
        QVERIFY2(states.size() >= 2 && states.last() == QStringLiteral("Up to date"),
                 qPrintable(states.join(QStringLiteral(" / "))));

        // Cancelled, the reset changes nothing; confirmed, the folder's data goes and sync is off.
        m_presenter.shown.clear();
        m_presenter.answer = GMAlertFirstButtonReturn;
        pane.findChild<QPushButton *>(QStringLiteral("resetCloudData"))->click();
        QCOMPARE(m_presenter.shown, QStringList{QStringLiteral("Reset Cloud Data|") +
                                                GMLocalizedString("cloud.reset.infotext")});
        QVERIFY(QFileInfo::exists(shared + QStringLiteral("/SyncedData")));
        QCOMPARE(backend->currentText(), QStringLiteral("A folder"));
        m_presenter.answer = GMAlertSecondButtonReturn;
        pane.findChild<QPushButton *>(QStringLiteral("resetCloudData"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(shared + QStringLiteral("/SyncedData")), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(backend->currentText(), QStringLiteral("Off"), 30000);
        QTRY_VERIFY(m_presenter.shown.contains(QStringLiteral("|Reset successful")));
        QTRY_COMPARE(text(&pane, "syncStatus"), QStringLiteral("Synchronisation is off"));
        QVERIFY(!manager.isSyncEnabled());
    }

    // A WebDAV address that is none is refused before anything is switched or kept.
    void anInvalidWebDAVAddressIsRefused()
    {
        PaneManager manager;
        GMSyncPreferencesPane pane(&manager);
        auto *backend = pane.findChild<QComboBox *>(QStringLiteral("syncBackend"));
        backend->setCurrentIndex(backend->findText(QStringLiteral("A WebDAV server")));
        emit backend->activated(backend->currentIndex());
        pane.findChild<QLineEdit *>(QStringLiteral("webDAVAddress"))
            ->setText(QStringLiteral("ftp://example.org"));
        pane.findChild<QPushButton *>(QStringLiteral("connectWebDAV"))->click();
        QCOMPARE(m_presenter.shown.size(), 1);
        QVERIFY(m_presenter.shown.first().startsWith(
            QStringLiteral("Synchronisation could not be switched on|")));
        QVERIFY(!manager.isSyncEnabled());
        QVERIFY(!GMUserDefaults::standardUserDefaults().hasPersistentValueForKey(kGMSyncWebDAVURLKey));
    }

    // The password goes to the credentials store; the settings file gets the address alone,
    // without the user information typed into it.
    void theWebDAVPasswordStaysOutOfTheSettingsFile()
    {
        PaneManager manager;
        GMSyncPreferencesPane pane(&manager);
        auto *backend = pane.findChild<QComboBox *>(QStringLiteral("syncBackend"));
        backend->setCurrentIndex(backend->findText(QStringLiteral("A WebDAV server")));
        emit backend->activated(backend->currentIndex());
        pane.findChild<QLineEdit *>(QStringLiteral("webDAVAddress"))
            ->setText(QStringLiteral("https://ana:inline-secret@127.0.0.1:9/dav/"));
        pane.findChild<QLineEdit *>(QStringLiteral("webDAVUser"))->setText(QStringLiteral("ana"));
        pane.findChild<QLineEdit *>(QStringLiteral("webDAVPassword"))->setText(QStringLiteral("s3cret-Pa55"));
        pane.findChild<QPushButton *>(QStringLiteral("connectWebDAV"))->click();
        QVERIFY(pane.findChild<QLineEdit *>(QStringLiteral("webDAVPassword"))->text().isEmpty());
        GMUserDefaults &defaults = GMUserDefaults::standardUserDefaults();
        QVERIFY(defaults.synchronize());
        QFile file(defaults.filePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QVERIFY2(text.contains("SyncWebDAVURL=https://127.0.0.1:9/dav/"), text.constData());
        QVERIFY(!text.contains("s3cret-Pa55"));
        QVERIFY(!text.contains("inline-secret"));
        // Nothing answers there; switched off by the user.
        backend->setCurrentIndex(backend->findText(QStringLiteral("Off")));
        emit backend->activated(backend->currentIndex());
        QTRY_VERIFY_WITH_TIMEOUT(!manager.isSyncEnabled(), 30000);
    }

    // The latest six errors, oldest first, each its sentence in bold and its time beneath; copied
    // whole; closed by its button. Without errors the log is empty.
    void theLogShowsTheLatestErrors()
    {
        PaneManager manager;
        GMSyncPreferencesPane pane(&manager);
        pane.show();
        pane.showSyncLog();
        auto *log = pane.findChild<GMSyncLogWindow *>(QStringLiteral("syncLogWindow"));
        QVERIFY(log && log->isVisible());
        QVERIFY(log->textView()->toPlainText().isEmpty());
        log->findChild<QPushButton *>(QStringLiteral("closeSyncLog"))->click();
        QTRY_VERIFY(!log->isVisible());
        QCOMPARE(log->result(), -1);

        GMClock::setFixed(QDateTime(QDate(2026, 12, 27), QTime(9, 30), Qt::UTC));
        for (int code = 201; code <= 208; ++code)
            manager.appendMergeError(GMError(QStringLiteral("GMSyncEngineDomain"), code));
        GMClock::reset();
        QStringList expected;
        const QList<GMError> errors = manager.lastLogErrors();
        for (const GMError &error : errors.mid(errors.size() - 6))
            expected << error.localizedDescription()
                     << QLocale().toString(
                            QDateTime(QDate(2026, 12, 27), QTime(9, 30), Qt::UTC).toLocalTime(),
                            QLocale::ShortFormat);
        pane.findChild<QPushButton *>(QStringLiteral("showSyncLog"))->click();
        QTRY_VERIFY(log->isVisible());
        QCOMPARE(log->textView()->toPlainText().split(QLatin1Char('\n')), expected);
        QTextBlock first = log->textView()->document()->firstBlock();
        QCOMPARE(first.begin().fragment().charFormat().fontWeight(), int(QFont::Bold));
        QCOMPARE(first.next().begin().fragment().charFormat().fontPointSize(), 10.0);
        QCOMPARE(first.next().blockFormat().bottomMargin(), 6.0);
        log->findChild<QPushButton *>(QStringLiteral("copySyncLog"))->click();
        QCOMPARE(QGuiApplication::clipboard()->text().split(QLatin1Char('\n')), expected);
    }

    // Back ends that are not in the program yet are listed but cannot be chosen.
    void unavailableBackEndsCannotBeChosen()
    {
        PaneManager manager;
        GMSyncPreferencesPane pane(&manager);
        auto *backend = pane.findChild<QComboBox *>(QStringLiteral("syncBackend"));
        QStringList offered, listed;
        for (int i = 0; i < backend->count(); ++i) {
            listed << backend->itemText(i);
            if (backend->model()->flags(backend->model()->index(i, 0)) & Qt::ItemIsEnabled)
                offered << backend->itemText(i);
        }
        QCOMPARE(offered, (QStringList{"Off", "A folder", "A WebDAV server", "Dropbox", "Nearby computers"}));
        QCOMPARE(listed.size(), 6);
    }
};

GM_TEST_MAIN(TestSyncPreferencesPane)
#include "TestSyncPreferencesPane.moc"
