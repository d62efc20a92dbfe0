#pragma once

#include "foundation/log/GMError.h"
#include "foundation/threads/GMCancellationFlag.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

// Caps on what one archive may make the reader do.
struct GMKeyedArchiveLimits
{
    qsizetype maximumDataSize = 128 * 1024 * 1024;
    // Nodes of the parsed property list, which bounds the parser's memory.
    quint64 maximumPropertyListNodes = 32 * 1024 * 1024;
    qsizetype maximumObjectCount = 4 * 1024 * 1024;
    int maximumDepth = 256;
    // Nesting of the property list itself; a keyed archive is about five levels deep.
    int maximumPropertyListDepth = 32;
    // Indexes in one decoded index set; a few ranges may otherwise describe billions.
    qint64 maximumIndexSetCount = 1024 * 1024;
};

// Reads keyed archives of the platform's layout, binary or XML, into QVariants (see
// GMKeyedArchiver for the value classes). Records plug in through a decoder registered
// under their class name; a decoder reads its object's keys from the unarchiver and
// answers whatever stands in the object's place.
//
// Archives are untrusted input: sizes, the number of objects and the nesting depth are
// capped, every reference is checked, and a damaged archive, a reference cycle, a value
// of the wrong kind or a class without decoder stop decoding with an error. After the
// first error every further decode answers nothing.
class GMKeyedUnarchiver
{
public:
    using Decoder = std::function<QVariant(GMKeyedUnarchiver &coder)>;

    using Limits = GMKeyedArchiveLimits;

    explicit GMKeyedUnarchiver(const QByteArray &data, const Limits &limits = Limits());
    virtual ~GMKeyedUnarchiver();
    GMKeyedUnarchiver(const GMKeyedUnarchiver &) = delete;
    GMKeyedUnarchiver &operator=(const GMKeyedUnarchiver &) = delete;

    // The object under the root key "root"; nothing, with the error, when the archive
    // cannot be read.
    static QVariant unarchiveObject(const QByteArray &data, GMError *error = nullptr);

    // Decoders for every unarchiver of the process; thread-safe.
    static void registerClass(const QString &className, const Decoder &decoder);
    static void unregisterClass(const QString &className);
    // A decoder for this unarchiver only; it wins over the registered ones.
    void setClass(const QString &className, const Decoder &decoder);

    bool containsValue(const QString &key) const;
    QVariant decodeObject(const QString &key);
    bool decodeBool(const QString &key);
    qint32 decodeInt32(const QString &key);
    qint64 decodeInt64(const QString &key);
    float decodeFloat(const QString &key);
    double decodeDouble(const QString &key);
    QByteArray decodeBytes(const QString &key);
    // decodeObject() that must give a string (or nothing).
    QString decodeString(const QString &key);
    // An inline list of references, as the collections store their members.
    QVariantList decodeArrayOfObjects(const QString &key);

    // Values without a key, in the order written.
    QVariant decodeObject();
    bool decodeBool();
    qint32 decodeInt32();
    qint64 decodeInt64();
    float decodeFloat();
    double decodeDouble();

    const Limits &limits() const { return m_limits; }

    // The class of the object being decoded, and its recorded class chain.
    QString currentClassName() const;
    QStringList currentClassChain() const;

    // Looked at before each object is decoded: once set, decoding stops with
    // GMUserCancelledError(), so that a large archive need not be read to its end.
    void setCancellationFlag(const GMCancellationFlag &flag) { m_cancel = flag; }
    // For a record's decoder that does slow work of its own (reading files): true, with
    // decoding stopped, once the flag is set.
    bool stopIfCancelled();

    // Stops decoding; a record's decoder calls it for a value it cannot accept.
    void failWithError(const QString &description);
    bool hasFailed() const { return m_error.isValid(); }
    GMError error() const { return m_error; }
    void finishDecoding();

private:
    struct State;
    std::unique_ptr<State> d;
    Limits m_limits;
    GMError m_error;
    GMCancellationFlag m_cancel;
    QHash<QString, Decoder> m_classes;

    void *valueNode(const QString &key, bool escape) const;
    QString nextGenericKey();
    QVariant objectForReference(quint64 uid);
    QVariant decodeClassObject(quint64 uid, void *node);
    QVariant objectForNode(void *node, const QString &key);
    bool numberForNode(void *node, const QString &key, double *real, qint64 *integer, bool *isReal);
    qint64 integerForNode(void *node, const QString &key, qint64 minimum, qint64 maximum);
    double realForNode(void *node, const QString &key);
    bool boolForNode(void *node, const QString &key);
    Decoder decoderFor(const QStringList &classChain) const;
};
