#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

// The program takes no options: every command-line argument is a document to open (a path,
// relative to the working folder) or an address (a URL with a scheme). Arguments that look
// like options are left out with a log line.
QList<QUrl> GMURLsFromArguments(const QStringList &arguments, const QString &workingDirectory);

// File URLs become paths to open; every other URL is an address handed to the program.
void GMSplitOpenURLs(const QList<QUrl> &urls, QStringList *paths, QList<QUrl> *addresses);
