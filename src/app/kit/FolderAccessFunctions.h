#pragma once

#include "kit/GMAlertPresenter.h"

#include <QString>
#include <QStringList>
#include <functional>

// What the program means to do in a folder.
enum class GMFolderAccess { Read, Write };

// Whether the folder lets the program do it: reading needs the folder and each named file that
// is there readable (a name that is missing is the reader's own problem), writing needs a
// folder it may make files in.
bool GMFolderAllows(const QString &folder, GMFolderAccess access, const QStringList &fileNames = {});
// Stands in for the file system's answer; empty puts it back. The tests need it: a process of
// the superuser may read and write everything.
using GMFolderAccessCheck =
    std::function<bool(const QString &folder, GMFolderAccess access, const QStringList &fileNames)>;
void GMSetFolderAccessCheck(GMFolderAccessCheck check);

// The alert for a folder the program may not use: it names the folder and offers to choose
// another (the first button) or to go on without it (the second).
GMAlert GMFolderAccessAlert(const QString &folder, GMFolderAccess access, const QString &withoutTitle);
