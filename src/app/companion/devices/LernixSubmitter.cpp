#include "companion/devices/LernixSubmitter.h"

#include "companion/devices/FTPUploader.h"
#include "companion/devices/ZIPCompresser.h"
#include "foundation/text/GMLocalizedString.h"
#include "network/GMServiceSettings.h"
#include "kit/GMAlertPresenter.h"
#include "shell/GMApplicationLog.h"

#include <QDate>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QStackedWidget>
#include <QVBoxLayout>

GMSubmissionAccount GMSubmissionAccount::fromSettings()
{
    GMSubmissionAccount account;
    account.server = GMServiceSettings::serviceBaseURL(GMServiceSettings::SubmissionBaseURLKey);
    account.ftp = QUrl(GMServiceSettings::stringForKey(GMServiceSettings::SubmissionFTPURLKey));
    if (!account.ftp.isValid() || account.ftp.host().isEmpty() || account.ftp.scheme() != QLatin1String("ftp")) {
        account.ftp = QUrl();
        account.ftp.setScheme(QStringLiteral("ftp"));
        account.ftp.setHost(account.server.host());
    }
    const QString user = GMServiceSettings::stringForKey(GMServiceSettings::SubmissionUserNameKey);
    if (!user.isEmpty())
        account.user = user;
    account.password = GMServiceSettings::stringForKey(GMServiceSettings::SubmissionPasswordKey);
    return account;
}

LernixSubmitter::LernixSubmitter(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("LernixSubmitter"));
    setWindowModality(Qt::WindowModal);
    setWindowTitle(GMLocalizedString("Send Document"));
    m_tabs = new QStackedWidget(this);

    auto *form = new QWidget;
    auto *fields = new QFormLayout;
    m_titleField = new QLineEdit;
    m_titleField->setObjectName(QStringLiteral("title"));
    m_authorField = new QLineEdit;
    m_authorField->setObjectName(QStringLiteral("author"));
    m_commentsField = new QPlainTextEdit;
    m_commentsField->setObjectName(QStringLiteral("comments"));
    m_commentsField->setTabChangesFocus(true);
    m_commentsField->setFixedHeight(80);
    fields->addRow(GMLocalizedString("Title:"), m_titleField);
    fields->addRow(GMLocalizedString("Author:"), m_authorField);
    fields->addRow(GMLocalizedString("Comments:"), m_commentsField);
    auto *formButtons = new QDialogButtonBox;
    formButtons->addButton(GMLocalizedString("Cancel"), QDialogButtonBox::RejectRole);
    m_submitButton = formButtons->addButton(GMLocalizedString("Submit"), QDialogButtonBox::AcceptRole);
    m_submitButton->setObjectName(QStringLiteral("submit"));
    m_submitButton->setDefault(true);
    m_submitButton->setEnabled(false);
    auto *formLayout = new QVBoxLayout(form);
    formLayout->addLayout(fields);
    formLayout->addWidget(formButtons);
    m_tabs->addWidget(form);

    auto *progress = new QWidget;
    m_progressLabel = new QLabel;
    m_progressLabel->setObjectName(QStringLiteral("progressLabel"));
    m_progressBar = new QProgressBar;
    m_progressBar->setRange(0, 1000);
    m_progressBar->setTextVisible(false);
    auto *progressButtons = new QDialogButtonBox;
    QPushButton *abortButton =
        progressButtons->addButton(GMLocalizedString("Abort"), QDialogButtonBox::RejectRole);
    abortButton->setObjectName(QStringLiteral("abort"));
    auto *progressLayout = new QVBoxLayout(progress);
    progressLayout->addWidget(m_progressLabel);
    progressLayout->addWidget(m_progressBar);
    progressLayout->addWidget(progressButtons);
    m_tabs->addWidget(progress);

    auto *end = new QWidget;
    auto *endLabel = new QLabel(GMLocalizedString("Submission Finished Message"));
    endLabel->setWordWrap(true);
    auto *endButtons = new QDialogButtonBox;
    QPushButton *closeButton =
        endButtons->addButton(GMLocalizedString("Close"), QDialogButtonBox::AcceptRole);
    closeButton->setObjectName(QStringLiteral("close"));
    auto *endLayout = new QVBoxLayout(end);
    endLayout->addWidget(endLabel);
    endLayout->addWidget(endButtons);
    m_tabs->addWidget(end);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    setMinimumWidth(420);

    connect(m_titleField, &QLineEdit::textEdited, this, &LernixSubmitter::setTitle);
    connect(m_authorField, &QLineEdit::textEdited, this, &LernixSubmitter::setAuthor);
    connect(m_commentsField, &QPlainTextEdit::textChanged, this,
            [this] { setComments(m_commentsField->toPlainText()); });
    connect(formButtons, &QDialogButtonBox::accepted, this, &LernixSubmitter::submit);
    connect(formButtons, &QDialogButtonBox::rejected, this, &LernixSubmitter::cancel);
    connect(progressButtons, &QDialogButtonBox::rejected, this, &LernixSubmitter::abort);
    connect(endButtons, &QDialogButtonBox::accepted, this, &LernixSubmitter::closeSheet);
    connect(this, &LernixSubmitter::canSubmitChanged, m_submitButton, &QPushButton::setEnabled);
}

LernixSubmitter::~LernixSubmitter()
{
    if (m_compresser)
        m_compresser->cancelCompress();
    if (!m_destination.isEmpty())
        QFile::remove(m_destination);
}

void LernixSubmitter::setTitle(const QString &title)
{
    if (title == m_title)
        return;
    m_title = title;
    if (m_titleField->text() != title)
        m_titleField->setText(title);
    emit canSubmitChanged(canSubmit());
}

void LernixSubmitter::setAuthor(const QString &author)
{
    if (author == m_author)
        return;
    m_author = author;
    if (m_authorField->text() != author)
        m_authorField->setText(author);
}

void LernixSubmitter::setComments(const QString &comments)
{
    if (comments == m_comments)
        return;
    m_comments = comments;
    if (m_commentsField->toPlainText() != comments)
        m_commentsField->setPlainText(comments);
}

void LernixSubmitter::submitFile(const QString &file, const QString &sourceLanguage,
                                 const QString &targetLanguage, const QVariantMap &info, QWidget *window)
{
    m_info.clear();
    if (!sourceLanguage.isEmpty())
        m_info.insert(QStringLiteral("Source"), sourceLanguage);
    if (!targetLanguage.isEmpty())
        m_info.insert(QStringLiteral("Target"), targetLanguage);
    for (auto it = info.constBegin(); it != info.constEnd(); ++it)
        m_info.insert(it.key(), it.value());
    m_file = file;
    const QVariantMap submission = info.value(QStringLiteral("Submission Info")).toMap();
    const QString title = submission.value(QStringLiteral("Title")).toString();
    setTitle(title.isEmpty() ? QFileInfo(file).completeBaseName() : title);
    setAuthor(submission.value(QStringLiteral("Author")).toString());
    setComments(submission.value(QStringLiteral("Comments")).toString());
    emit canSubmitChanged(canSubmit());
    selectTabViewItemAtIndex(0);
    if (window && parentWidget() != window)
        setParent(window, windowFlags());
    show();
    m_titleField->setFocus();
}

int LernixSubmitter::currentTab() const
{
    return m_tabs->currentIndex();
}

void LernixSubmitter::selectTabViewItemAtIndex(int index)
{
    m_tabs->setCurrentIndex(index);
    // The sheet fits the tab it shows, its top edge where it was.
    for (int i = 0; i < m_tabs->count(); ++i)
        m_tabs->widget(i)->setSizePolicy(i == index ? QSizePolicy::Preferred : QSizePolicy::Ignored,
                                         i == index ? QSizePolicy::Preferred : QSizePolicy::Ignored);
    adjustSize();
}

QString LernixSubmitter::submissionIdentifier()
{
    if (m_identifier.isEmpty())
        m_identifier = QStringLiteral("Lernix_") +
                       QString::number(QRandomGenerator::system()->generate64(), 16).toUpper();
    return m_identifier;
}

QString LernixSubmitter::compressedDestination()
{
    if (m_destination.isEmpty())
        m_destination = QStringLiteral("%1/%2.zip").arg(QDir::tempPath(), submissionIdentifier());
    return m_destination;
}

void LernixSubmitter::setProgressLabel(const QString &text)
{
    m_progressLabelText = text;
    m_progressLabel->setText(text);
}

void LernixSubmitter::setProgress(float progress)
{
    m_progress = progress;
    m_progressBar->setValue(int(progress * 1000));
}

void LernixSubmitter::setIndeterminateProgress(bool indeterminate)
{
    m_progressBar->setRange(0, indeterminate ? 0 : 1000);
}

QNetworkAccessManager *LernixSubmitter::network()
{
    if (!m_network) {
        m_network = new QNetworkAccessManager(this);
        m_network->setTransferTimeout(kRequestTimeoutMilliseconds);
    }
    return m_network;
}

void LernixSubmitter::checkInternetConnection(std::function<void(bool)> answer)
{
    if (!m_account.isSet()) {
        answer(false);
        return;
    }
    QUrl url = m_account.server;
    url.setPath(url.path() + QStringLiteral("/~lernix/submission/check.php"));
    url.setQuery(QStringLiteral("action=check"));
    QNetworkReply *reply = network()->get(QNetworkRequest(url));
    connect(reply, &QNetworkReply::finished, this, [reply, answer = std::move(answer)] {
        reply->deleteLater();
        answer(reply->error() == QNetworkReply::NoError &&
               QString::fromUtf8(reply->readAll()) == QLatin1String("OK"));
    });
}

void LernixSubmitter::submit()
{
    if (!canSubmit())
        return;
    m_submitButton->setEnabled(false);
    QPointer<LernixSubmitter> self(this);
    checkInternetConnection([self](bool reachable) {
        if (!self)
            return;
        self->m_submitButton->setEnabled(self->canSubmit());
        if (!reachable) {
            GMAlertPresenter::shared().beginSheetModal(
                {GMAlert::Warning,
                 GMLocalizedString("Submission Connection Error Title"),
                 GMLocalizedString("Submission Connection Error Message"),
                 {GMLocalizedString("OK")},
                 {}},
                self, {});
            return;
        }
        self->startSubmission();
    });
}

void LernixSubmitter::startSubmission()
{
    setProgressLabel(GMLocalizedString("Compressing"));
    setIndeterminateProgress(true);
    selectTabViewItemAtIndex(1);
    QString author = m_author;
    if (const qsizetype slash = author.indexOf(u'/'); slash >= 0)
        author = author.left(slash);
    if (updateSubmissionInfo)
        updateSubmissionInfo({{QStringLiteral("Title"), m_title},
                              {QStringLiteral("Author"), author},
                              {QStringLiteral("Comments"), m_comments},
                              {QStringLiteral("SourceLanguage"), m_info.value(QStringLiteral("Source"))},
                              {QStringLiteral("TargetLanguage"), m_info.value(QStringLiteral("Target"))}});
    const QString destination = compressedDestination();
    QFile::remove(destination);
    m_compresser = ZIPCompresser::make(m_file, destination, this);
    if (!m_compresser) {
        error(QStringLiteral("Could not compress file"));
        return;
    }
    connect(m_compresser, &ZIPCompresser::didFinishWithCode, this,
            &LernixSubmitter::compresserDidFinishWithCode);
    m_compresser->startCompress();
}

void LernixSubmitter::compresserDidFinishWithCode(int code)
{
    if (m_compresser)
        m_compresser->deleteLater();
    m_compresser = nullptr;
    if (code != 0 || m_aborting) {
        error(QStringLiteral("Error while compressing file"));
        return;
    }
    const QFileInfo archive(compressedDestination());
    if (archive.exists())
        m_info.insert(QStringLiteral("FileSize"), archive.size());
    setProgress(0);
    setIndeterminateProgress(false);
    setProgressLabel(GMLocalizedString("Uploading"));
    m_uploader = FTPUploader::make(m_account.user, m_account.password, m_account.ftp,
                                   QStringLiteral("/web/vocabulary"), compressedDestination(), this);
    if (!m_uploader) {
        error(QStringLiteral("Could not upload file"));
        return;
    }
    connect(m_uploader, &FTPUploader::progress, this, &LernixSubmitter::setProgress);
    connect(m_uploader, &FTPUploader::didFinishWithCode, this, &LernixSubmitter::uploaderDidFinishWithCode);
    m_uploader->startUpload();
}

void LernixSubmitter::uploaderDidFinishWithCode(qint64 code)
{
    if (m_uploader)
        m_uploader->deleteLater();
    m_uploader = nullptr;
    if (code != 0 || m_aborting) {
        error(QStringLiteral("Error while uploading file"));
        return;
    }
    QUrl url = m_account.server;
    url.setPath(url.path() + QStringLiteral("/~lernix/submission/submit.php"));
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/plain; charset=utf-8"));
    QNetworkReply *reply = network()->post(request, confirmationString().toUtf8());
    QPointer<LernixSubmitter> self(this);
    connect(reply, &QNetworkReply::finished, this, [self, reply] {
        reply->deleteLater();
        if (!self)
            return;
        if (reply->error() != QNetworkReply::NoError &&
            reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isNull())
            GMLogError(QStringLiteral("*** LernixSubmitter Error: request failed with error %1")
                           .arg(reply->errorString()));
        if (QString::fromUtf8(reply->readAll()) == QLatin1String("OK"))
            self->selectTabViewItemAtIndex(2);
        else
            self->error(QStringLiteral("Confirmation failed"));
    });
}

QString LernixSubmitter::confirmationString()
{
    if (!m_confirmation.isEmpty())
        return m_confirmation;
    m_confirmation = QStringLiteral("User:%1\nIdentifier:%2\nTitle:%3\nAuthor:%4\nDate:%5\nComments:%6\n")
                         .arg(m_account.user, submissionIdentifier(), m_title, m_author,
                              QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")), m_comments);
    for (auto it = m_info.constBegin(); it != m_info.constEnd(); ++it) {
        const QString value =
            it.value().typeId() == QMetaType::QVariantMap
                ? QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(it.value().toMap()))
                                        .toJson(QJsonDocument::Compact))
                : it.value().toString();
        m_confirmation += QStringLiteral("%1:%2\n").arg(it.key(), value);
    }
    return m_confirmation;
}

void LernixSubmitter::cancel()
{
    endSheet();
}

void LernixSubmitter::closeSheet()
{
    endSheet();
}

void LernixSubmitter::abort()
{
    if (m_compresser)
        m_compresser->cancelCompress();
    if (m_uploader)
        m_uploader->cancelUpload();
    m_aborting = true;
}

void LernixSubmitter::error(const QString &message)
{
    if (!m_aborting)
        GMAlertPresenter::shared().beginSheetModal(
            {GMAlert::Warning,
             GMLocalizedString("Submission Error Title"),
             GMLocalizedFormat("Submission Error Message (%@)", {message}),
             {GMLocalizedString("OK")},
             {}},
            parentWidget() ? parentWidget() : this, {});
    endSheet();
}

void LernixSubmitter::endSheet()
{
    if (!m_ended) {
        m_ended = true;
        hide();
    }
    if (!m_destination.isEmpty())
        QFile::remove(m_destination);
}
