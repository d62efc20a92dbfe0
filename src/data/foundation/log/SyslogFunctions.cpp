/*
 * Collects log lines from a source, the systemd journal unless another is set, and hands them one
 * by one to a callback. The string form is built on that callback and the file form on the string,
 * so each adds only formatting or writing. The replaceable source is shared state behind a mutex.
 */
#include "foundation/log/SyslogFunctions.h"

#include <QFile>
#include <QMutex>
#include <systemd/sd-journal.h>
#include <unistd.h>

namespace {

QString journalField(sd_journal *journal, const char *field)
{
    const void *data = nullptr;
    size_t length = 0;
    if (sd_journal_get_data(journal, field, &data, &length) < 0)
        return {};
    // The journal hands back "FIELD=value" in memory of its own that lasts only until a later
    // journal call, so the text is copied here. Only the first equals sign splits it:
    // "MESSAGE=a=b" gives "a=b".
    const QString text = QString::fromUtf8(static_cast<const char *>(data), qsizetype(length));
    const qsizetype equals = text.indexOf(QLatin1Char('='));
    return equals < 0 ? QString() : text.mid(equals + 1);
}

QList<GMSyslogMessage> journalMessagesOfThisProcess()
{
    QList<GMSyslogMessage> messages;
    sd_journal *journal = nullptr;
    if (sd_journal_open(&journal, SD_JOURNAL_LOCAL_ONLY) < 0)
        return messages;
    // Fields that begin with an underscore are filled in by the journal, not by the sender. The
    // match must be added before the loop, since it limits which entries the loop visits.
    const QByteArray match = "_PID=" + QByteArray::number(getpid());
    sd_journal_add_match(journal, match.constData(), size_t(match.size()));
    SD_JOURNAL_FOREACH(journal)
    {
        GMSyslogMessage message;
        uint64_t microseconds = 0;
        if (sd_journal_get_realtime_usec(journal, &microseconds) >= 0)
            message.time = QDateTime::fromMSecsSinceEpoch(qint64(microseconds / 1000), Qt::UTC);
        const QString priority = journalField(journal, "PRIORITY");
        // The priority is a single digit. A missing one becomes 0, and so does a character that is
        // no digit, for which digitValue returns -1.
        message.level = priority.isEmpty() ? 0 : priority.at(0).digitValue();
        if (message.level < 0)
            message.level = 0;
        message.message = journalField(journal, "MESSAGE");
        messages.append(message);
    }
    sd_journal_close(journal);
    return messages;
}

QMutex &sourceMutex()
{
    static QMutex mutex;
    return mutex;
}

GMSyslogSource &syslogSource()
{
    static GMSyslogSource source;
    return source;
}

QString standardDateDescription(const QDateTime &time)
{
    // The conversion to UTC is what makes the fixed "+0000" correct for a time in another zone.
    return time.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" +0000");
}

} // namespace

QString GMSyslogLevelName(int level)
{
    static const char *const names[] = {"EMCY", "ALRT", "CRIT", "ERRO", "WRNG", "NOTE", "INFO", "DEBG"};
    // Keeps the index inside the eight names; a level of 9 comes back as "9".
    if (level < 0 || level > 7)
        return QString::number(level);
    return QString::fromLatin1(names[level]);
}

void GMSetSyslogSource(GMSyslogSource source)
{
    QMutexLocker locker(&sourceMutex());
    syslogSource() = std::move(source);
}

void GMDebugLoadSyslog(
    const std::function<void(const QDateTime &time, int level, const QString &message)> &block)
{
    GMSyslogSource source;
    {
        // The source is copied under the lock and called outside it, so a slow source does not
        // hold up GMSetSyslogSource, and a source may call that function itself.
        QMutexLocker locker(&sourceMutex());
        source = syslogSource();
    }
    const QList<GMSyslogMessage> messages = source ? source() : journalMessagesOfThisProcess();
    // The list is complete before the first call, so lines logged by the block do not lengthen the
    // loop.
    for (const GMSyslogMessage &message : messages)
        block(message.time, message.level, message.message);
}

QString GMDebugLoadSyslogString()
{
    QString text;
    GMDebugLoadSyslog([&text](const QDateTime &time, int level, const QString &message) {
        text += QStringLiteral("%1 %2 %3\n")
                    .arg(standardDateDescription(time), GMSyslogLevelName(level), message);
    });
    return text;
}

bool GMDebugLoadSyslogToFile(const QUrl &url, GMError *error)
{
    QFile file(url.toLocalFile());
    // Only an existing file is written to; it is cut to the new lines so that no stale
    // tail of an earlier, longer log stays behind them.
    if (!file.exists() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        GMError::set(error, QStringLiteral("NSCocoaErrorDomain"), 4,
                     QStringLiteral("The file \"%1\" couldn't be opened for writing.").arg(url.fileName()));
        return false;
    }
    const QByteArray bytes = GMDebugLoadSyslogString().toUtf8();
    // An empty log leaves the file empty and still succeeds, as 0 bytes written equals 0 asked
    // for.
    if (file.write(bytes) != bytes.size()) {
        GMError::set(error, QStringLiteral("NSCocoaErrorDomain"), 512, file.errorString());
        return false;
    }
    return true;
}
