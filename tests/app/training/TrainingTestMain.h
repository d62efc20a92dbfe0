#pragma once

#include "GMTestMain.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <QTest>

// Like GM_TEST_MAIN, without widgets: the tester engine links none. CTest gives each test a
// home of its own; test mode keeps a run by hand away from real data too.
#define GM_TRAINING_TEST_MAIN(TestClass)                                                                     \
    int main(int argc, char *argv[])                                                                         \
    {                                                                                                        \
        QStandardPaths::setTestModeEnabled(true);                                                            \
        QCoreApplication app(argc, argv);                                                                    \
        app.setApplicationName(QStringLiteral("Glossmere"));                                                 \
        app.setOrganizationName(QStringLiteral("Glossmere"));                                                \
        QTEST_SET_MAIN_SOURCE_PATH                                                                           \
        TestClass test;                                                                                      \
        return GMExecTest(&test, argc, argv);                                                                \
    }
