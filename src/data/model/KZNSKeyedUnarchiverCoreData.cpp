/*
 * Decodes the root object of a keyed archive while carrying the context that decoders of managed
 * objects insert into.
 */
#include "model/KZNSKeyedUnarchiverCoreData.h"

#include "archive/KeyedArchiveFormat.h"

KZNSKeyedUnarchiverCoreData::KZNSKeyedUnarchiverCoreData(const QByteArray &data,
                                                         GMManagedObjectContext *context)
    : GMKeyedUnarchiver(data), m_context(context)
{}

QVariant KZNSKeyedUnarchiverCoreData::unarchiveObject(const QByteArray &data, GMManagedObjectContext *context,
                                                      GMError *error)
{
    KZNSKeyedUnarchiverCoreData unarchiver(data, context);
    const QVariant root = unarchiver.decodeObject(GMKeyedArchiveFormat::kRootKey);
    unarchiver.finishDecoding();
    // Asked after finishDecoding(), so a failure at any stage discards the root and yields an
    // invalid QVariant.
    if (unarchiver.hasFailed()) {
        GMError::set(error, unarchiver.error());
        return {};
    }
    return root;
}
