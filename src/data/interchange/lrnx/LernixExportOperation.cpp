/*
 * Builds the package contents from a live document and hands them to a folder or zip writer.
 * main() runs exportDocument(), which calls packageContents() on the context's thread, then writes
 * on its own thread from plain bytes. The contents must therefore be complete before the first
 * file is written, since the managed objects are not touched again.
 */
#include "interchange/lrnx/LernixExportOperation.h"

#include "foundation/threads/GMMainThread.h"
#include "interchange/lrnx/LernixPackage.h"
#include "model/GMData.h"
#include "model/GMLanguage.h"
#include "model/GMWord.h"
#include "store/GMManagedObjectContext.h"

bool LernixExportOperation::packageContents(GMData *data, LernixPackageContents *contents, GMError *error)
{
    LernixSettingsOptions options;
    options.withParameters = true;
    // Source comes before target in the list; a language the document lacks is skipped.
    for (GMLanguage *language : {data->sourceLanguageObject(), data->targetLanguageObject()}) {
        if (language)
            options.languages.append(LernixLanguageDictionary(LernixObject(language)));
    }
    if (!LernixArchiveDocument(LernixObject(data), options, contents, error))
        return false;
    QList<LernixObject> words;
    // A word with neither source nor target text is passed over, so its media do not reach the
    // package.
    for (const GMWord *word : data->allWords()) {
        if (!word->sourceWord().isEmpty() || !word->targetWord().isEmpty())
            words.append(LernixObject(word));
    }
    contents->media = LernixMediaFiles(words);
    return true;
}

bool LernixExportOperation::exportDocument(GMData *data, const QUrl &destination, bool zipFile,
                                           GMError *error, const ProgressHandler &progress)
{
    if (!data || !data->managedObjectContext() || !destination.isLocalFile()) {
        GMError::set(error, LernixAtomicStoreDomain, 1,
                     QStringLiteral("There is no document or no destination."));
        return false;
    }
    LernixPackageContents contents;
    bool built = false;
    QString title;
    // The document's objects are read on their context's thread; the files are written here.
    auto build = [&] {
        built = packageContents(data, &contents, error);
        title = data->title();
    };
    // Both branches wait for build, which is why it may capture locals by reference. A main-queue
    // context called from another thread goes through the main thread; otherwise the context runs
    // the block itself.
    GMManagedObjectContext *context = data->managedObjectContext();
    if (context->concurrencyType() == GMManagedObjectContext::MainQueueConcurrencyType && !GMIsMainThread())
        GMPerformOnMainThreadAndWait(build);
    else
        context->performAndWait(build);
    if (!built)
        return false;
    if (zipFile)
        return LernixWritePackageZip(destination.toLocalFile(),
                                     LernixPackageFileName(title) + QStringLiteral(".lrnx"), contents, error,
                                     progress);
    return LernixWritePackageFolder(destination.toLocalFile(), contents, error, progress);
}

void LernixExportOperation::main()
{
    GMError error;
    const bool success =
        exportDocument(m_gmData, m_destinationURL, m_zipFile, &error, [this](qint64 done, qint64 total) {
            // Cancellation is noticed here, between files, and ends the writing through the same
            // false answer as a handler that declines.
            return !isCancelled() && (!m_progressHandler || m_progressHandler(done, total));
        });
    finishWithError(success ? GMError() : error);
}
