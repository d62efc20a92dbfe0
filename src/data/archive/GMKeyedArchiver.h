#pragma once

#include "foundation/log/GMError.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

// Writes keyed archives in the platform's layout ("$archiver" "NSKeyedArchiver",
// "$version" 100000, "$top", "$objects" with "$null" first, UID references and
// "$class" dictionaries), so that the platform's unarchiver reads what we write.
//
// Values a QVariant can hold are written as the platform's standard classes: strings,
// numbers and booleans, QByteArray as data, QDateTime as NSDate, lists as arrays, maps as
// dictionaries, GMVariantSet as a set, GMIndexSet, GMColor as NSColor, the null value as
// NSNull. Records write themselves through GMCoding (a GMCodingPointer in the QVariant).
class GMKeyedArchiver
{
public:
    enum OutputFormat { BinaryFormat, XMLFormat };

    GMKeyedArchiver();
    ~GMKeyedArchiver();
    GMKeyedArchiver(const GMKeyedArchiver &) = delete;
    GMKeyedArchiver &operator=(const GMKeyedArchiver &) = delete;

    // The archive of the object under the root key "root"; empty with the error when a
    // value cannot be archived.
    static QByteArray archivedData(const QVariant &rootObject, GMError *error = nullptr,
                                   OutputFormat format = BinaryFormat);

    void setOutputFormat(OutputFormat format) { m_format = format; }
    // How deep objects may nest; by default what the unarchiver reads, so that nothing is
    // written that could not be read back. Only a writer of archives for other readers sets it.
    void setMaximumDepth(int depth) { m_maximumDepth = depth; }
    OutputFormat outputFormat() const { return m_format; }

    // Keyed values of the object being written; at the top level, entries of "$top".
    void encodeObject(const QVariant &object, const QString &key);
    // Stored only when the same object is also written unconditionally somewhere in the
    // archive (records by pointer, strings by value); otherwise the key holds nil.
    void encodeConditionalObject(const QVariant &object, const QString &key);
    void encodeBool(bool value, const QString &key);
    void encodeInt32(qint32 value, const QString &key);
    void encodeInt64(qint64 value, const QString &key);
    void encodeFloat(float value, const QString &key);
    void encodeDouble(double value, const QString &key);
    void encodeBytes(const QByteArray &bytes, const QString &key);
    // An inline list of references, as the collections store their members.
    void encodeArrayOfObjects(const QVariantList &objects, const QString &key);

    // Values without a key, read back in the order written: the platform stores them
    // under the generated keys "$0", "$1", ... of the object being written.
    void encodeObject(const QVariant &object);
    void encodeBool(bool value);
    void encodeInt32(qint32 value);
    void encodeInt64(qint64 value);
    void encodeFloat(float value);
    void encodeDouble(double value);

    // Stops the archive; a record's encoder calls it for a value it cannot write.
    void failWithError(const QString &description);
    bool hasFailed() const { return m_error.isValid(); }
    GMError error() const { return m_error; }

    // Completes the archive; afterwards nothing more can be encoded.
    void finishEncoding();
    // The archive's bytes after finishEncoding(); empty when encoding failed.
    QByteArray encodedData() const { return m_data; }

private:
    struct State;
    std::unique_ptr<State> d;
    OutputFormat m_format = BinaryFormat;
    int m_maximumDepth;
    GMError m_error;
    QByteArray m_data;
    bool m_finished = false;

    QString nextGenericKey();
    void setValue(const QString &key, bool escape, void *node);
    quint64 encodeValue(const QVariant &value);
    quint64 encodeString(const QString &string);
    // Writes one object of a class: reserves its place, runs the body with the object as
    // the one being written, then records its class.
    quint64 writeClassObject(const QStringList &classChain, const std::function<void()> &body);
    quint64 classReference(const QStringList &classChain);
    bool canEncode();
};
