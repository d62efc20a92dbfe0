/*
 * Checks how key presses travel between running tests, menu shortcuts and the focused field,
 * whether a media back end is found, and that closing the last window ends the event loop with
 * code 0. init() gives each case a fresh window with a focused line edit, and cleanup() drops it.
 * Testers register in the shared GMRunningTesters list and take themselves out when destroyed, so
 * no case leaves one behind. The quitting case has to stay the last slot, because Qt Test runs
 * slots in the order they are declared.
 */
#include "GMTestMain.h"
#include "shell/GMApplication.h"
#include "shell/GMRunningTesters.h"
#include "shell/MediaBackendFunctions.h"

#include <QAction>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

namespace {

// A running test that takes the keys it is told to and notes every key event it is offered.
class RecordingTester : public GMKeyDownHandler
{
public:
    explicit RecordingTester(QString consumed = {}) : m_consumed(std::move(consumed)) {}
    // Leaving the list here also covers a failed QCOMPARE, which returns from the case early: the
    // list never keeps a pointer to a dead stack object.
    ~RecordingTester() override { GMRunningTesters::remove(this); }

    bool handleKeyDownEvent(QKeyEvent *event) override
    {
        // Anything but a press leaves a marker, so a release that got through would break the
        // comparison with the expected list.
        offered.append(event->type() == QEvent::KeyPress ? event->text() : QStringLiteral("<not a press>"));
        // The empty check matters because contains() finds an empty text in any string: a key
        // without text would otherwise count as taken.
        return !event->text().isEmpty() && m_consumed.contains(event->text());
    }

    QStringList offered;

private:
    QString m_consumed;
};

} // namespace

class TestGMApplication : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QWidget> m_window;
    // Owned by m_window, so it is valid only between init() and cleanup().
    QLineEdit *m_field = nullptr;

private slots:
    void init()
    {
        m_window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(m_window.get());
        m_field = new QLineEdit(m_window.get());
        layout->addWidget(m_field);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        m_window->activateWindow();
        m_field->setFocus();
        // Focus arrives asynchronously after activation, and a key sent earlier could miss the
        // field, so this polls.
        QTRY_VERIFY(m_field->hasFocus());
    }

    void cleanup()
    {
        m_window.reset();
        // The testers are locals of the cases and are gone by now; one still listed would be asked
        // in the next case too.
        QVERIFY(GMRunningTesters::currentTesters().isEmpty());
    }

    void applicationObjectIsOurs()
    {
        QVERIFY(GMApplication::instance());
        // Qt Multimedia plays movies with the back end the program chose: the test panel has its
        // movie view.
        QVERIFY(GMApplication::hasQTKit());
        // Set by GMSelectMediaBackend() in main(), so this fails if that call is dropped.
        QCOMPARE(qgetenv("QT_MEDIA_BACKEND"), QByteArray("ffmpeg"));
    }

    // A back end is there when its plug-in is: without one no player may be made.
    void mediaBackendIsThere_data()
    {
        QTest::addColumn<QByteArray>("backend");
        QTest::addColumn<bool>("there");
        QTest::newRow("the chosen one") << QByteArray("ffmpeg") << true;
        QTest::newRow("Qt's own choice") << QByteArray() << true;
        QTest::newRow("none of that name") << QByteArray("nosuch") << false;
        QTest::newRow("not a name") << QByteArray("../ffmpeg") << false;
    }

    void mediaBackendIsThere()
    {
        QFETCH(QByteArray, backend);
        QFETCH(bool, there);
        const QByteArray chosen = qgetenv("QT_MEDIA_BACKEND");
        qputenv("QT_MEDIA_BACKEND", backend);
        const bool found = GMHasMediaBackend();
        // Restored before the comparison, since a failing QCOMPARE returns at once and would leave
        // the row's value to later cases.
        qputenv("QT_MEDIA_BACKEND", chosen);
        QCOMPARE(found, there);
    }

    void keyReachesFocusWithoutTests()
    {
        QTest::keyClicks(m_field, QStringLiteral("ab"));
        QCOMPARE(m_field->text(), QStringLiteral("ab"));
    }

    void testersAreAskedInOrder_data()
    {
        QTest::addColumn<QString>("firstTakes");
        QTest::addColumn<QString>("secondTakes");
        QTest::addColumn<QStringList>("secondOffered");
        QTest::addColumn<QString>("fieldText");

        // The first tester takes "y", so the second is offered nothing and the field stays empty.
        QTest::newRow("first takes it") << "y"
                                        << "y" << QStringList{} << "";
        QTest::newRow("second takes it") << ""
                                         << "y" << QStringList{"y"} << "";
        // Both testers are offered "y" and decline, so it goes on to the field.
        QTest::newRow("nobody takes it") << ""
                                         << "" << QStringList{"y"} << "y";
    }

    void testersAreAskedInOrder()
    {
        QFETCH(QString, firstTakes);
        QFETCH(QString, secondTakes);
        QFETCH(QStringList, secondOffered);
        QFETCH(QString, fieldText);

        RecordingTester first(firstTakes);
        RecordingTester second(secondTakes);
        // The order of adding is the order of asking.
        GMRunningTesters::add(&first);
        GMRunningTesters::add(&second);

        // A press and a release: only the press is ever offered.
        QTest::keyClick(m_field, Qt::Key_Y);
        QCOMPARE(first.offered, QStringList{"y"});
        QCOMPARE(second.offered, secondOffered);
        QCOMPARE(m_field->text(), fieldText);
    }

    void keyThroughTheWindowIsOfferedOnce()
    {
        RecordingTester tester(QStringLiteral("n"));
        GMRunningTesters::add(&tester);

        // Sent to the window handle, the key passes through the window before it reaches the
        // focused field, so one press could be seen twice on its way. The list must still be "a",
        // "n", with only the untaken "a" typed.
        QTest::keyClick(m_window->windowHandle(), Qt::Key_A);
        QTest::keyClick(m_window->windowHandle(), Qt::Key_N);
        QCOMPARE(tester.offered, (QStringList{"a", "n"}));
        QCOMPARE(m_field->text(), QStringLiteral("a"));
    }

    // F1 to F4 and the answer keys reach a running test before a menu shortcut of the same key.
    void testersComeBeforeShortcuts_data()
    {
        QTest::addColumn<QString>("consumed");
        QTest::addColumn<int>("shortcutRuns");
        QTest::newRow("the test takes the key") << QStringLiteral("*") << 0;
        QTest::newRow("the test leaves it") << QString() << 1;
    }

    void testersComeBeforeShortcuts()
    {
        QFETCH(QString, consumed);
        QFETCH(int, shortcutRuns);
        // Takes F1 (no text) when told to take "*".
        class FunctionKeyTester : public GMKeyDownHandler
        {
        public:
            // "*" is just a flag in the data: any text that is not empty makes the tester take F1.
            explicit FunctionKeyTester(bool takes) : m_takes(takes) {}
            ~FunctionKeyTester() override { GMRunningTesters::remove(this); }
            bool handleKeyDownEvent(QKeyEvent *event) override
            {
                if (event->key() != Qt::Key_F1)
                    return false;
                ++offered;
                return m_takes;
            }
            int offered = 0;

        private:
            bool m_takes;
        } tester(!consumed.isEmpty());
        GMRunningTesters::add(&tester);
        auto *action = new QAction(m_window.get());
        action->setShortcut(Qt::Key_F1);
        // The shortcut works only once the action is added to a widget; the window also owns the
        // action, so cleanup() removes both.
        m_window->addAction(action);
        QSignalSpy triggered(action, &QAction::triggered);
        QTest::keyClick(m_field, Qt::Key_F1);
        // One offer in both rows: a declined key goes on to the shortcut without the tester being
        // asked again.
        QCOMPARE(tester.offered, 1);
        QCOMPARE(triggered.count(), shortcutRuns);
    }

    void endedTestIsNoLongerAsked()
    {
        RecordingTester tester(QStringLiteral("y"));
        GMRunningTesters::add(&tester);
        QTest::keyClick(m_field, Qt::Key_Y);
        // The destructor calls remove() again at the end of the case, so removing a tester that is
        // no longer listed has to be harmless.
        GMRunningTesters::remove(&tester);
        QTest::keyClick(m_field, Qt::Key_Y);
        QCOMPARE(tester.offered, QStringList{"y"});
        QCOMPARE(m_field->text(), QStringLiteral("y"));
    }

    // Last: the program quits here.
    void closingTheLastWindowQuitsThroughTheDelegate()
    {
        QSignalSpy confirmed(GMApplication::instance(), &GMApplication::terminationConfirmed);
        // Runs once exec() has started the loop; closing earlier would come before there is a loop
        // to quit.
        QTimer::singleShot(0, m_window.get(), [this] { m_window->close(); });
        // Should quitting never come, the loop still ends, with another code.
        QTimer::singleShot(20000, GMApplication::instance(), [] { GMApplication::exit(1); });
        QCOMPARE(GMApplication::exec(), 0);
        QCOMPARE(confirmed.size(), 1);
    }
};

int main(int argc, char *argv[])
{
    GMPrepareTestEnvironment();
    // As the program starts.
    GMSelectMediaBackend();
    // Declared before the test object, so it is destroyed after it: widgets must not outlive the
    // application.
    GMApplication application(argc, argv);
    TestGMApplication test;
    return GMExecTest(&test, argc, argv);
}

#include "TestGMApplication.moc"
