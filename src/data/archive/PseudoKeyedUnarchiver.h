#pragma once

#include "foundation/log/GMError.h"

#include <QByteArray>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariant>

// Reads a sequential archive by position, ignoring the keys. Every read checks the type code
// and the bounds: a value of another type, a truncated value or an oversized one stops
// reading with an error, and every further decode answers an empty value.
class PseudoKeyedUnarchiver
{
public:
    struct Limits
    {
        qsizetype maxBytes = 64 * 1024 * 1024; // one byte block or text
        int maxDepth = 64;                     // nesting of lists and maps
        qsizetype maxElements = 1000000;       // entries in all lists and maps together
    };

    explicit PseudoKeyedUnarchiver(const QByteArray &data);
    PseudoKeyedUnarchiver(const QByteArray &data, const Limits &limits);

    bool allowsKeyedCoding() const { return false; }

    bool decodeBool(const QString &key);
    qint32 decodeInt(const QString &key);
    float decodeFloat(const QString &key);
    double decodeDouble(const QString &key);
    QVariant decodeObject(const QString &key);
    QByteArray decodeBytes(const QString &key);
    QPointF decodePoint(const QString &key);
    QSizeF decodeSize(const QString &key);
    QRectF decodeRect(const QString &key);

    bool hasError() const { return m_error.isValid(); }
    GMError error() const { return m_error; }
    // Whether every stored value has been read.
    bool atEnd() const { return m_position == m_data.size(); }

    static const QString ErrorDomain; // "GMSequentialArchiveErrorDomain"
    enum ErrorCode { NotAnArchive = 1, Truncated = 2, WrongType = 3, TooLarge = 4 };

private:
    bool expect(char typeCode);
    bool take(qsizetype count, const char **bytes);
    bool readLength(qsizetype *length);
    double readDouble();
    QVariant readObject(int depth);
    void fail(ErrorCode code, const QString &description);

    QByteArray m_data;
    Limits m_limits;
    qsizetype m_position = 0;
    qsizetype m_elements = 0;
    GMError m_error;
};
