#include "foundation/GMConstants.h"

// Entry points of the search-index importer; the metadata reading itself builds on the
// object store and arrives with it.
extern "C" __attribute__((visibility("default"))) const char *GlossmereImporterStoreFileName()
{
    static const QByteArray name = kGMDocumentStoreFileName.toUtf8();
    return name.constData();
}
