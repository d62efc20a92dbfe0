/*
 * Implements the stored history entry on top of the keyed access of its base class. Relationships
 * pass through typed wrappers, while the four counters are reached by bucket number, which
 * repetitionKey turns into an attribute name. The entry itself holds no copy of these values.
 */
#include "model/history/GMHistory.h"

#include "foundation/color/ColorExtensions.h"
#include "model/GMData.h"
#include "model/history/GMHistoryInMemory.h"
#include "model/history/GMHistoryRepetition.h"

GMData *GMHistory::document() const
{
    // The cast needs the complete GMData type, which the header only declares.
    return static_cast<GMData *>(object(QStringLiteral("document")));
}

void GMHistory::setDocument(GMData *value)
{
    setObject(value, QStringLiteral("document"));
}

QList<GMHistoryRepetition *> GMHistory::repetitions() const
{
    return objectsOfClass<GMHistoryRepetition>(QStringLiteral("repetitions"));
}

void GMHistory::setRepetitions(const QList<GMHistoryRepetition *> &value)
{
    // The base takes a list of KZManagedObject pointers, so the pointers are copied into one; the
    // objects are not.
    setObjects(QList<KZManagedObject *>(value.cbegin(), value.cend()), QStringLiteral("repetitions"));
}

void GMHistory::addRepetitionsObject(GMHistoryRepetition *value)
{
    addObject(value, QStringLiteral("repetitions"));
}

void GMHistory::removeRepetitionsObject(GMHistoryRepetition *value)
{
    removeObject(value, QStringLiteral("repetitions"));
}

namespace {

// Does no range check: callers must have limited the number to 0 to 3.
const QString &repetitionKey(qint64 repetition)
{
    static const QString keys[] = {QStringLiteral("repetition0"), QStringLiteral("repetition1"),
                                   QStringLiteral("repetition2"), QStringLiteral("repetition3")};
    return keys[repetition];
}

// A value as a log line shows an object: "(null)" for nothing.
QString debugText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QStringLiteral("(null)");
    // Dates are printed in UTC to match the fixed suffix: 14:05 at UTC+2 shows as 12:05:00 +0000.
    if (value.metaType().id() == QMetaType::QDateTime)
        return value.toDateTime().toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
               QStringLiteral(" +0000");
    return value.toString();
}

} // namespace

const GMHistoryInMemory *GMHistory::noHistory()
{
    // Built at the first call and kept until the program ends; callers must not delete it.
    static const GMHistoryInMemory empty;
    return &empty;
}

void GMHistory::setNumber(qint64 count, qint64 repetition)
{
    // As unsigned, -1 becomes a huge number, so one comparison rejects both ends.
    if (quint64(repetition) > 3)
        return;
    setValue(qlonglong(count), repetitionKey(repetition));
}

qint64 GMHistory::numberOfRepetition(qint64 repetition) const
{
    if (quint64(repetition) > 3)
        return 0;
    return integerValue(repetitionKey(repetition));
}

qint64 GMHistory::total() const
{
    return repetition0() + repetition1() + repetition2() + repetition3();
}

QString GMHistory::gmDebugDescription() const
{
    // Reads the raw values, so an unset counter shows as "(null)" and not as 0. The single arg
    // call also keeps a percent sign in one value from being taken for a place marker.
    return QStringLiteral("<GMHistory: %1 - %2 - %3,%4,%5,%6>")
        .arg(debugText(value(QStringLiteral("date"))), debugText(value(QStringLiteral("mode"))),
             debugText(value(QStringLiteral("repetition0"))), debugText(value(QStringLiteral("repetition1"))),
             debugText(value(QStringLiteral("repetition2"))),
             debugText(value(QStringLiteral("repetition3"))));
}

GMColor GMHistoryProtocol::colorForRepetition(quint64 repetition)
{
    static const GMColor colors[] = {colorWithHexColor(0x66CC74), colorWithHexColor(0xDDDD22),
                                     colorWithHexColor(0xEE9955)};
    static const GMColor red = colorWithHexColor(0xEE6666);
    return repetition <= 2 ? colors[repetition] : red;
}
