#pragma once

#include <QDir>
#include <QStandardPaths>
#include <QTest>

// Prepares the process so that no test touches a real home or real settings.
void GMPrepareTestEnvironment();

// A test that means a time zone names it: the suite runs in whatever zone the machine has.
void GMUseTimeZone(const char *zone);

// QTest::qExec, with every Qt warning and critical message that the test function did not
// announce with QTest::ignoreMessage(QtWarningMsg, ...) counted as a failure of that function.
int GMExecTest(QObject *test, int argc, char *argv[]);

// The application's tests run in a QApplication (widgets, offscreen as CTest sets it); the data
// library's tests in a plain QCoreApplication, so that a data test that reaches for a window
// system fails. Data tests of text layout (fonts, palettes) need QGuiApplication and say so
// with GM_GUI_TEST_MAIN (and include <QGuiApplication>); no data test gets widgets. QtTest
// makes qApp a QGuiApplication: data tests ask QCoreApplication::instance().
#ifdef GM_TEST_WIDGETS
#include <QApplication>
using GMTestApplication = QApplication;
#else
#include <QCoreApplication>
using GMTestApplication = QCoreApplication;
#endif

// Like QTEST_MAIN, with a test-mode home.
#define GM_TEST_MAIN_WITH(Application, TestClass)                                                            \
    int main(int argc, char *argv[])                                                                         \
    {                                                                                                        \
        GMPrepareTestEnvironment();                                                                          \
        Application app(argc, argv);                                                                         \
        app.setApplicationName(QStringLiteral("Glossmere"));                                                 \
        app.setOrganizationName(QStringLiteral("Glossmere"));                                                \
        QTEST_SET_MAIN_SOURCE_PATH                                                                           \
        TestClass test;                                                                                      \
        return GMExecTest(&test, argc, argv);                                                                \
    }
#define GM_TEST_MAIN(TestClass) GM_TEST_MAIN_WITH(GMTestApplication, TestClass)
#define GM_GUI_TEST_MAIN(TestClass) GM_TEST_MAIN_WITH(QGuiApplication, TestClass)

// The path of a checked-in fixture under tests/fixtures/.
QString GMFixturePath(const QString &relativePath);
