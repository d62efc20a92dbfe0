#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <deque>
#include <vector>

// A change file or a baseline of another device, read straight from its bytes: a first merge
// reads hundreds of thousands of records, and a document of them costs more than the merge
// does with them. Every text and value is a view into the file's bytes (or, for a text with
// escapes, into texts the file keeps), valid as long as the file. Whatever is not valid JSON
// is refused whole, as a damaged file.
class GMSyncChangeFile
{
public:
    // A value as the file holds it: the bytes of one JSON value, unchanged.
    struct Value
    {
        QByteArrayView key;
        QByteArrayView raw;
    };
    // A baseline's value, with the clock and device that wrote it.
    struct VersionedValue
    {
        QByteArrayView key;
        QByteArrayView raw;
        QByteArrayView clock;
        QByteArrayView device;
    };
    // Fields a record names with a value of another kind read as absent.
    struct Record
    {
        QByteArrayView gid;
        QByteArrayView entity;
        QByteArrayView device;
        QByteArrayView clock;
        bool deleted = false;
        std::vector<Value> values;
        std::vector<VersionedValue> versioned;
    };

    // False, with the reason, for bytes that are not one JSON object.
    bool read(const QByteArray &bytes, QString *problem = nullptr);

    int format() const { return m_format; }
    QString device() const { return m_device; }
    QString generation() const { return m_generation; }
    QStringList covers() const { return m_covers; }
    const std::vector<Record> &records() const { return m_records; }

    // The value the raw bytes of a valid file stand for.
    static QJsonValue toJson(QByteArrayView raw);
    // The texts of a string value's bytes, or a null string for any other value.
    static QString toText(QByteArrayView raw);
    // Whether the raw bytes are a value in exactly the form the JSON writer gives it (no
    // spaces, no escapes, printable ASCII texts), so that they can be kept as they are.
    static bool isWritersForm(QByteArrayView raw);

private:
    QByteArray m_bytes;
    // Texts with escapes, decoded: views point into them, so they never move.
    std::deque<QByteArray> m_decoded;
    int m_format = 0;
    QString m_device;
    QString m_generation;
    QStringList m_covers;
    std::vector<Record> m_records;

    friend class ChangeFileParser;
};
