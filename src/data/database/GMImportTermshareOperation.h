#pragma once

#include "foundation/threads/KZOperation.h"
#include "store/GMManagedObjectID.h"

#include <QString>

class GMDatabaseAndSyncManager;

// Fetches the words of one sharing code from the sharing service and makes them a new library
// document with one page "Lektion". The service's address and account are settings
// (GMServiceSettings); each form value is fully URL-encoded, so a code holding "&" or "="
// stays one field. Blocks its thread for the request, which runs on the main thread.
class GMImportTermshareOperation : public KZOperation
{
public:
    explicit GMImportTermshareOperation(GMDatabaseAndSyncManager *manager = nullptr);

    bool isConcurrent() const override { return false; }
    QString sharingCode() const { return m_sharingCode; }
    void setSharingCode(const QString &code) { m_sharingCode = code; }
    void main() override;
    // The new document, once the operation has succeeded.
    GMManagedObjectID documentManagedObjectID() const { return m_documentManagedObjectID; }

    // "username=…&password=…&sharingCode=…", each value percent-encoded whole.
    static QByteArray formBody(const QString &userName, const QString &password, const QString &sharingCode);
    // The service's own text for its error code.
    static QString serviceErrorText(qint64 code);

private:
    bool run(GMError *error);

    GMDatabaseAndSyncManager *m_manager;
    GMManagedObjectID m_documentManagedObjectID;
    QString m_sharingCode;
};

extern const QString GMImportTermshareDomain;  // "GMImportTermshareDomain"
extern const QString GMTermshareServiceDomain; // "TermshareDomain"
