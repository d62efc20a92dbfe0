#pragma once

#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTest>

// Prepares the process so that no test touches a real home or real settings.
void GMPrepareTestEnvironment();

// Like QTEST_MAIN, with a test-mode home. Widgets need QApplication; offscreen is set by CTest.
#define GM_TEST_MAIN(TestClass)                                                                              \
    int main(int argc, char *argv[])                                                                         \
    {                                                                                                        \
        GMPrepareTestEnvironment();                                                                          \
        QApplication app(argc, argv);                                                                        \
        app.setApplicationName(QStringLiteral("Glossmere"));                                                 \
        app.setOrganizationName(QStringLiteral("Glossmere"));                                                \
        QTEST_SET_MAIN_SOURCE_PATH                                                                           \
        TestClass test;                                                                                      \
        return QTest::qExec(&test, argc, argv);                                                              \
    }

// The path of a checked-in fixture under tests/fixtures/.
QString GMFixturePath(const QString &relativePath);
