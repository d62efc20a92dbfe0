/*
 * Posts a sharing code with the account settings to the sharing service, reads the delimited text
 * that comes back and stores its words as a new document. main() leaves the work to run(), which
 * goes through download, check of the reply, and build and save in that order, and returns at the
 * first step that fails. The document is built and saved in a background context; only after that
 * save is the manager asked to flush, and only then does the operation finish without an error.
 */
#include "database/GMImportTermshareOperation.h"

#include "database/GMDatabaseAndSyncManager.h"
#include "model/GMChapter.h"
#include "model/GMData.h"
#include "model/GMPage.h"
#include "model/GMWord.h"
#include "network/GMServiceSettings.h"
#include "network/KZRequestOperation.h"
#include "store/GMManagedObjectContext.h"

#include <QUrl>

const QString GMImportTermshareDomain = QStringLiteral("GMImportTermshareDomain");
const QString GMTermshareServiceDomain = QStringLiteral("TermshareDomain");

namespace {

// A reply is words, not a file: this keeps a broken server from filling the memory.
constexpr qint64 kTermshareMaximumReplySize = qint64(32) << 20;

// Fills the error and returns false, so a failing branch of run() can report and leave in one
// return statement. The underlying error goes into the info map only when it is valid.
bool failTermshare(GMError *error, int code, const QString &description,
                   const GMError &underlying = GMError())
{
    QVariantMap info;
    if (underlying.isValid())
        info.insert(GMError::UnderlyingErrorKey, QVariant::fromValue(underlying));
    GMError::set(error, GMImportTermshareDomain, code, description, info);
    return false;
}

// The leading digits after an optional sign; 0 without any.
qint64 termshareLeadingInteger(QStringView text)
{
    // At most one sign is skipped: "-12abc" gives -12, while "+-5" gives 0 because the second sign
    // is no digit.
    qsizetype at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == u'-' || text[at] == u'+'))
        negative = text[at++] == u'-';
    qint64 value = 0;
    for (; at < text.size() && text[at] >= u'0' && text[at] <= u'9'; ++at) {
        // Stops before the next step could overflow: a value that passes this test still fits
        // after being multiplied by 10 with a 9 added. A longer number therefore yields the digits
        // read so far.
        if (value > (std::numeric_limits<qint64>::max() - 9) / 10)
            break;
        value = value * 10 + (text[at].unicode() - u'0');
    }
    return negative ? -value : value;
}

} // namespace

GMImportTermshareOperation::GMImportTermshareOperation(GMDatabaseAndSyncManager *manager)
    : m_manager(manager ? manager : GMDatabaseAndSyncManager::sharedInstance())
{}

QByteArray GMImportTermshareOperation::formBody(const QString &userName, const QString &password,
                                                const QString &sharingCode)
{
    // Only the unreserved characters stay: "&", "=", "+" and "%" in a value are encoded, so
    // no value can add a field of its own.
    const auto encoded = [](const QString &value) { return QUrl::toPercentEncoding(value); };
    // The field names and separators are literal and only the values are encoded: the code "a&b"
    // is sent as "sharingCode=a%26b".
    return "username=" + encoded(userName) + "&password=" + encoded(password) +
           "&sharingCode=" + encoded(sharingCode);
}

QString GMImportTermshareOperation::serviceErrorText(qint64 code)
{
    // A reply without digits arrives here as 0 and, like any number outside 1 to 8, gets the
    // default text.
    switch (code) {
    case 1:
        return QStringLiteral("account out of date");
    case 2:
        return QStringLiteral("sync already in progress");
    case 3:
        return QStringLiteral("user not found or password not correct");
    case 4:
        return QStringLiteral("no sync in progress");
    case 5:
        return QStringLiteral("no sync date supplied");
    case 6:
        return QStringLiteral("could not commit");
    case 7:
        return QStringLiteral("could not safe files (random propably not random enough)");
    case 8:
        return QStringLiteral("sharingCode not found");
    default:
        return QStringLiteral("unknown error");
    }
}

// Its own errors are -1 when no reply arrived, -2 when the service answered with an error code and
// -3 when the reply starts with neither known mark. A failed save reports through the same
// pointer.
bool GMImportTermshareOperation::run(GMError *error)
{
    const QUrl base = GMServiceSettings::serviceBaseURL(GMServiceSettings::TermshareBaseURLKey);
    QByteArray reply;
    // Set apart from the reply because an empty body can still be an answer: that one goes on to
    // the -3 branch, not to -1.
    bool received = false;
    GMError connectionError;
    // Without a base address no request is made; the bad URL error becomes the underlying error of
    // the -1 below.
    if (base.isEmpty()) {
        connectionError = GMURLConnection::errorWithCode(GMURLErrorBadURL, base,
                                                         QStringLiteral("No secure address of the sharing "
                                                                        "service is set."));
    } else {
        QUrl address = base;
        // The script name is appended to the path of the base, so a base path "/api" becomes
        // "/api/download_shared.php".
        address.setPath(base.path() + QStringLiteral("/download_shared.php"));
        auto request = KZRequestOperation::create(
            address,
            [&reply, &received](const GMHTTPURLResponse &, qint64, const QByteArray &data) {
                reply = data;
                received = true;
            },
            [&connectionError](const GMError &failure) { connectionError = failure; });
        request->setHTTPMethod(QStringLiteral("POST"));
        request->setHTTPBodyContentType(QStringLiteral("application/x-www-form-urlencoded"));
        request->setMaximumContentLength(kTermshareMaximumReplySize);
        request->setHTTPBody(formBody(
            GMServiceSettings::stringForKey(GMServiceSettings::TermshareUserNameKey),
            GMServiceSettings::stringForKey(GMServiceSettings::TermsharePasswordKey), m_sharingCode));
        request->start();
        // The callbacks write into locals of this function by reference, so it has to wait here
        // before it reads them or returns.
        request->waitUntilFinished();
    }
    if (!received)
        return failTermshare(error, -1, QStringLiteral("Download failed"), connectionError);

    const QString text = QString::fromUtf8(reply);
    static const QString errorMark = QStringLiteral("errorcode:");
    static const QString vocabularyMark = QStringLiteral("vocab:");
    if (text.startsWith(errorMark)) {
        // "errorcode:3" gives 3, which selects the text about the user or password. The number
        // itself is kept in the underlying error, clamped to the range of int before the cast.
        const qint64 code = termshareLeadingInteger(QStringView(text).mid(errorMark.size()));
        return failTermshare(
            error, -2, QStringLiteral("Download failed: %1").arg(serviceErrorText(code)),
            GMError(GMTermshareServiceDomain, int(std::clamp<qint64>(code, INT_MIN, INT_MAX))));
    }
    if (!text.startsWith(vocabularyMark))
        return failTermshare(error, -3, QStringLiteral("Unsupported response"));

    // "vocab:Haus|#|house|#|noun||##||Baum|#|tree" gives two records, the first with three fields
    // and the second with two.
    const QStringList records = text.mid(vocabularyMark.size()).split(QStringLiteral("||##||"));
    std::unique_ptr<GMManagedObjectContext> context = m_manager->createBackgroundManagedObjectContext();
    bool saved = false;
    context->performAndWait([&] {
        GMManagedObjectContext *target = context.get();
        GMData *document = GMData::insertNewObjectInContext(target);
        document->addDefaultDataWithSamplePage(false);
        document->setComments(QStringLiteral("Imported from Termshare. Sharing code: %1").arg(m_sharingCode));
        GMPage *page = GMPage::insertNewObjectInContext(target);
        page->setTitle(QStringLiteral("Lektion"));
        document->rootChapter()->addChild(page);
        // Collected first and added to the page in one call, in the order of the reply.
        QList<GMWord *> words;
        for (const QString &record : records) {
            const QStringList fields = record.split(QStringLiteral("|#|"));
            // Skips what cannot form a pair, such as the empty piece after a trailing "||##||". If
            // no record is left, the document is still saved, with a page that got no words.
            if (fields.size() < 2)
                continue;
            GMWord *word = GMWord::insertNewObjectInContext(target);
            word->setSourceWord(fields.at(0));
            word->setTargetWord(fields.at(1));
            // The comment is optional, and fields after the third are ignored.
            if (fields.size() > 2)
                word->setComment(fields.at(2));
            words.append(word);
        }
        page->addOrderedWords(words);
        // A save that fails is the download's failure: the words did not reach the library.
        target->obtainPermanentIDsForObjects({document});
        // The ID is stored only after a successful save, so a failed import leaves
        // documentManagedObjectID() unset.
        saved = target->save(error);
        if (saved)
            m_documentManagedObjectID = document->objectID();
        else
            target->rollback();
    });
    if (!saved)
        return false;
    m_manager->performBlockAndWait([this](GMManagedObjectContext *) { m_manager->flushUnsavedChanges({}); });
    return true;
}

void GMImportTermshareOperation::main()
{
    GMError error;
    if (run(&error))
        finish();
    else
        finishWithError(error);
}
