# Warnings are errors in our own code only; Qt's generated sources get the same flags,
# which is fine since moc output is warning-clean.
function(gm_target_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()

if(GM_SANITIZE AND GM_TSAN)
    message(FATAL_ERROR "GM_SANITIZE and GM_TSAN exclude each other")
endif()

# ThreadSanitizer, for the store's threads: `make tsan-test`.
option(GM_TSAN "Build with ThreadSanitizer" OFF)
if(GM_TSAN)
    # Line tables are all a report prints; full debug info only made the objects larger.
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -g1)
    add_link_options(-fsanitize=thread)
endif()

if(GM_SANITIZE)
    # -O0, as a debug build has it: at -O1 a file took half as much CPU again to compile.
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined -g1)
    add_link_options(-fsanitize=address,undefined)
endif()

# ccache when present: CI and every work tree rebuild the same sources many times.
find_program(GM_CCACHE ccache)
if(GM_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
    set(CMAKE_C_COMPILER_LAUNCHER ${GM_CCACHE})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${GM_CCACHE})
endif()

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
    set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "Build type" FORCE)
endif()

# Globbed sources: when the list changes (a new file), moc must look at every file again,
# or a new Q_OBJECT header is missed in an existing build folder. Autogen does not notice a
# longer header list by itself, so its stamp goes when the list differs from the last one.
function(gm_autogen_tracks_sources target)
    set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.txt)
    string(REPLACE ";" "\n" content "${ARGN}")
    set(previous "")
    if(EXISTS ${list_file})
        file(READ ${list_file} previous)
    endif()
    if(NOT previous STREQUAL "${content}\n")
        file(WRITE ${list_file} "${content}\n")
        file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
    endif()
endfunction()

# CI builds the tree twice and the store's tests a third time, mostly from a cold cache; what
# keeps that short is here (CONTRIBUTING.md, "CI time").
# lld links the ~120 test executables several times faster than the default linker.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld GM_HAVE_LLD)
if(GM_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
endif()

option(GM_UNITY_BUILD "Compile each library in batches of sources (unity build)" ON)
set(GM_UNITY_BATCH_SIZE 12 CACHE STRING "Sources per unity batch")

# The Qt headers most of our sources include, parsed once per target instead of once per file.
set(GM_PCH_CORE <QString> <QStringList> <QList> <QHash> <QSet> <QVariant> <QVariantMap> <QByteArray>
    <QDateTime> <QUrl> <QFile> <QFileInfo> <QDir> <QObject> <QPointer> <QMetaType> <QThread> <QTimer>
    <QMutex> <QCoreApplication> <QRegularExpression> <QLocale>)
set(GM_PCH_GUI <QImage> <QColor> <QFont> <QTextDocument> <QGuiApplication>)
set(GM_PCH_WIDGETS <QWidget> <QApplication> <QPainter> <QLabel> <QVBoxLayout> <QPushButton> <QKeyEvent>
    <QDialog> <QMenu> <QAction> <QLineEdit>)

# A library's own speed-ups: its unity batches and its precompiled headers (a list above).
# File-local names are unique within a library, so that batches neither clash nor overload;
# a source that cannot share a batch for another reason gets SKIP_UNITY_BUILD_INCLUSION.
function(gm_target_fast_build target)
    if(GM_UNITY_BUILD)
        set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${GM_UNITY_BATCH_SIZE})
    endif()
    target_precompile_headers(${target} PRIVATE ${ARGN})
endfunction()
