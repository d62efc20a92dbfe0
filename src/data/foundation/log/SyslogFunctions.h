#pragma once

#include "foundation/log/GMError.h"

#include <QDateTime>
#include <QList>
#include <QUrl>
#include <functional>

// This process's own lines of the system log, for diagnostics.

struct GMSyslogMessage
{
    QDateTime time;
    int level = 0; // 0 to 7, emergency to debug
    QString message;
};

using GMSyslogSource = std::function<QList<GMSyslogMessage>()>;

void GMDebugLoadSyslog(
    const std::function<void(const QDateTime &time, int level, const QString &message)> &block);
// One line "<time> <level name> <message>\n" per message.
QString GMDebugLoadSyslogString();
// Writes those lines as UTF-8 into the existing file at the URL.
bool GMDebugLoadSyslogToFile(const QUrl &url, GMError *error = nullptr);

// "EMCY", "ALRT", "CRIT", "ERRO", "WRNG", "NOTE", "INFO", "DEBG".
QString GMSyslogLevelName(int level);
// The journal by default; tests hand in lines of their own. An empty source restores the journal.
void GMSetSyslogSource(GMSyslogSource source);
