#pragma once

#include "archive/GMKeyedUnarchiver.h"

class GMManagedObjectContext;

// A keyed unarchiver that carries the context into which decoded managed objects are
// inserted; their decoders find it through context().
class KZNSKeyedUnarchiverCoreData : public GMKeyedUnarchiver
{
public:
    KZNSKeyedUnarchiverCoreData(const QByteArray &data, GMManagedObjectContext *context);

    // The object under the root key "root", decoded into the context.
    static QVariant unarchiveObject(const QByteArray &data, GMManagedObjectContext *context,
                                    GMError *error = nullptr);

    // Not owned: the context outlives the decoding it is used for.
    GMManagedObjectContext *context() const { return m_context; }
    void setContext(GMManagedObjectContext *context) { m_context = context; }

private:
    GMManagedObjectContext *m_context = nullptr;
};
