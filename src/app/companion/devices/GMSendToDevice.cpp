/*
 * Sends a document to a device or submits it, both by way of an exported package in the temporary
 * folder. Each entry point first makes sure there are words to send, then queues the export and
 * returns. When the export finishes, the main thread gathers the counts and calls the entry
 * point's own callback, which opens the matching sheet. Document, window and device are held by
 * guarded pointers meanwhile, since each may go away before the export ends.
 */
#include "companion/devices/GMSendToDevice.h"

#include "companion/devices/IPhoneManager.h"
#include "companion/devices/IPhoneSubmitter.h"
#include "document/LernixDocument.h"
#include "foundation/text/GMLocalizedString.h"
#include "foundation/threads/GMMainThread.h"
#include "foundation/threads/GMOperationQueue.h"
#include "interchange/lrnx/LernixExportOperation.h"
#include "kit/GMAlertPresenter.h"
#include "model/GMData.h"
#include "model/GMWord.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

namespace {

// Callers return right after this; nothing depends on how the sheet is closed.
void inform(QWidget *window, const QString &message, const QString &informative)
{
    GMAlertPresenter::shared().beginSheetModal(
        {GMAlert::Informational, message, informative, {GMLocalizedString("OK")}, {}}, window, {});
}

} // namespace

namespace {

// Exports the document as a package folder into the temporary folder on the queue, then, on
// the main thread, counts its words and media and hands the path and the sheet's info on.
void exportForSubmission(LernixDocument *document, QWidget *window, GMOperationQueue *queue,
                         std::function<void(GMData *, const QString &, const QVariantMap &)> ready)
{
    // Both callers run hasWords first, which ensures that the document and its data exist.
    GMData *data = document->gmData();
    QString title = data->title();
    // The title is one file name in the temporary folder, never a way out of it.
    title.replace(u'/', u'-');
    // A title "A/B" becomes "A-B.lrnx", and an empty one "Unnamed.lrnx".
    if (title.isEmpty() || title == QLatin1String(".") || title == QLatin1String(".."))
        title = QStringLiteral("Unnamed");
    const QString path = QDir(QDir::tempPath()).filePath(title + QStringLiteral(".lrnx"));
    // Clears whatever an earlier export left under this name, folder or plain file, so old
    // contents don't mix with the new package.
    if (QFileInfo(path).isDir())
        QDir(path).removeRecursively();
    else
        QFile::remove(path);
    auto operation = std::make_shared<LernixExportOperation>();
    operation->setGmData(data);
    operation->setDestinationURL(QUrl::fromLocalFile(path));
    operation->setZipFile(false);
    QPointer<LernixDocument> guardedDocument(document);
    QPointer<QWidget> guardedWindow(window);
    // Set before the operation is queued, or a quick export could finish with no handler. It
    // captures copies, because this function has returned by the time it runs.
    operation->setFinishedHandler([=](bool, const GMError &) {
        GMPerformOnMainThread([=] {
            // The document or window may have been closed during the export; then no sheet opens.
            if (!guardedDocument || !guardedDocument->gmData() || !guardedWindow)
                return;
            // Read again from the document rather than kept from before the export, so the counts
            // describe its data as it is now.
            GMData *shown = guardedDocument->gmData();
            const QList<GMWord *> words = shown->allWords();
            qint64 audio = 0;
            qint64 images = 0;
            qint64 movies = 0;
            for (GMWord *word : words) {
                // Counts recordings, not words: two words with both source and target audio and
                // one with source only give 5.
                audio += (word->hasSourceAudio() ? 1 : 0) + (word->hasTargetAudio() ? 1 : 0);
                images += word->hasImage() ? 1 : 0;
                movies += word->hasMovie() ? 1 : 0;
            }
            // The next submission from this window replaces the last one's sheet.
            for (auto *old :
                 guardedWindow->findChildren<LernixSubmitter *>(QString(), Qt::FindDirectChildrenOnly))
                old->deleteLater();
            // Comes after the loop above, which would otherwise also find a new sheet parented to
            // this window and delete it.
            ready(shown, path,
                  {{QStringLiteral("Words"), qint64(words.size())},
                   {QStringLiteral("Audio"), audio},
                   {QStringLiteral("Images"), images},
                   {QStringLiteral("Movies"), movies},
                   {QStringLiteral("Submission Info"), shown->submissionInfo()}});
        });
    });
    queue->addOperation(operation);
}

bool hasWords(LernixDocument *document, QWidget *window)
{
    // A missing document or missing data is treated like a document without words: the user is
    // told and the caller stops.
    GMData *data = document ? document->gmData() : nullptr;
    if (data && !data->allWords().isEmpty())
        return true;
    inform(window, GMLocalizedString("No Word To Submit Title"),
           GMLocalizedString("No Word To Submit Message"));
    return false;
}

} // namespace

void GMSendDocumentToDevice(LernixDocument *document, LernixIOSDevice *device, QWidget *window,
                            GMOperationQueue *queue)
{
    // Checked before any export starts, so nothing is written to the temporary folder when there
    // is no device.
    if (!IPhoneManager::sharedManager()->foundIPhone() || !device) {
        inform(window, GMLocalizedString("Error"),
               GMLocalizedString("Could not find iPhone! Go to add vocabulary page on iPhone."));
        return;
    }
    if (!hasWords(document, window))
        return;
    QPointer<LernixIOSDevice> guardedDevice(device);
    QPointer<QWidget> guardedWindow(window);
    exportForSubmission(
        document, window, queue,
        [guardedDevice, guardedWindow](GMData *data, const QString &path, const QVariantMap &info) {
            // The device can disappear while the export runs. The window needs no second check, as
            // exportForSubmission tested it just before this call on the same thread.
            if (!guardedDevice)
                return;
            auto *sheet = new iPhoneSubmitter(guardedDevice->service(), guardedWindow);
            sheet->submitFile(path, data->sourceLanguage(), data->targetLanguage(), info, guardedWindow);
        });
}

void GMSubmitDocument(LernixDocument *document, QWidget *window, GMOperationQueue *queue)
{
    if (!hasWords(document, window))
        return;
    QPointer<QWidget> guardedWindow(window);
    QPointer<LernixDocument> guardedDocument(document);
    exportForSubmission(
        document, window, queue,
        [guardedWindow, guardedDocument](GMData *data, const QString &path, const QVariantMap &info) {
            auto *sheet = new LernixSubmitter(guardedWindow);
            // What the form says goes back into the document.
            sheet->updateSubmissionInfo = [guardedDocument](const QVariantMap &submitted) {
                // The form can be sent long after the export, when the document may already be
                // closed; its info is then dropped.
                if (guardedDocument && guardedDocument->gmData())
                    guardedDocument->gmData()->setSubmissionInfo(submitted);
            };
            sheet->submitFile(path, data->sourceLanguage(), data->targetLanguage(), info, guardedWindow);
        });
}
