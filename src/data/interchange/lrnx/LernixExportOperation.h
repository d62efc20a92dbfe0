#pragma once

#include "foundation/threads/KZOperation.h"

#include <QUrl>
#include <functional>

class GMData;
struct LernixPackageContents;

// Writes one document as an older ".lrnx" package: the package folder, or a zip archive
// holding it under "<title>.lrnx/". Either is written beside the destination and then put in
// its place, so a failed or stopped export leaves the destination as it was. The document's
// objects are read on their context's thread, the files are written on the running one.
class LernixExportOperation : public KZOperation
{
public:
    // Asked after each file written; answering false stops the export.
    using ProgressHandler = std::function<bool(qint64 done, qint64 total)>;

    bool isConcurrent() const override { return false; }

    GMData *gmData() const { return m_gmData; }
    void setGmData(GMData *data) { m_gmData = data; }
    QUrl destinationURL() const { return m_destinationURL; }
    void setDestinationURL(const QUrl &url) { m_destinationURL = url; }
    bool zipFile() const { return m_zipFile; }
    void setZipFile(bool zipFile) { m_zipFile = zipFile; }
    void setProgressHandler(ProgressHandler handler) { m_progressHandler = std::move(handler); }

    // Runs the export and calls the finished handler once, on this thread.
    void main() override;

    // The export as one call, for a caller that runs it on the document's thread or waits.
    static bool exportDocument(GMData *data, const QUrl &destination, bool zipFile, GMError *error = nullptr,
                               const ProgressHandler &progress = {});
    // The package's archives and media of a document; on the document's context's thread.
    static bool packageContents(GMData *data, LernixPackageContents *contents, GMError *error = nullptr);

private:
    GMData *m_gmData = nullptr;
    QUrl m_destinationURL;
    bool m_zipFile = false;
    ProgressHandler m_progressHandler;
};
