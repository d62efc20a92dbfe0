// Change files come from other computers: any bytes must be read or refused whole, never read
// past their end, and what is read must be what the JSON reader makes of the same bytes.
#include "sync/GMSyncChangeFile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstddef>
#include <cstdint>

namespace {

void check(bool holds)
{
    if (!holds)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A copy of its own, so that a read past the end is one past the fuzzer's buffer.
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    GMSyncChangeFile file;
    QString problem;
    if (!file.read(bytes, &problem)) {
        check(!problem.isEmpty() && file.records().empty());
        return 0;
    }
    QJsonParseError parsed;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parsed);
    check(parsed.error == QJsonParseError::NoError && document.isObject());
    const QJsonObject top = document.object();
    // Half a surrogate pair alone is read as the replacement character, where the JSON reader
    // keeps the half: such texts are not compared.
    const bool halfPairs = bytes.contains("\\ud") || bytes.contains("\\uD");
    check(halfPairs || file.device() == (top.value(QStringLiteral("device")).isString()
                                             ? top.value(QStringLiteral("device")).toString()
                                             : QString()));
    // Records as the document has them: objects only, in order; each value the same.
    const QJsonArray records = top.value(QStringLiteral("records")).toArray();
    qsizetype at = 0;
    for (const QJsonValue &record : records) {
        if (!record.isObject())
            continue;
        check(at < qsizetype(file.records().size()));
        const GMSyncChangeFile::Record &read = file.records().at(size_t(at++));
        const QJsonObject object = record.toObject();
        const QJsonValue gid = object.value(QStringLiteral("g"));
        check(halfPairs || QString::fromUtf8(read.gid) == (gid.isString() ? gid.toString() : QString()));
        const QJsonObject values = object.value(QStringLiteral("v")).toObject();
        for (const GMSyncChangeFile::Value &value : read.values) {
            if (halfPairs)
                break;
            const QJsonValue json = GMSyncChangeFile::toJson(value.raw);
            check(json == values.value(QString::fromUtf8(value.key)) ||
                  values.size() != qsizetype(read.values.size()));
            if (GMSyncChangeFile::isWritersForm(value.raw))
                check(QJsonDocument(QJsonArray{json}).toJson(QJsonDocument::Compact) ==
                      "[" + value.raw.toByteArray() + "]");
        }
    }
    check(at == qsizetype(file.records().size()));
    return 0;
}
