#pragma once

#include <QDialog>
#include <QPointer>
#include <QUrl>
#include <QVariantMap>

class FTPUploader;
class QLabel;
class QNetworkAccessManager;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class ZIPCompresser;

// Where public submissions go: the service settings (GMServiceSettings "Submission/…"), with
// no built-in server or password.
struct GMSubmissionAccount
{
    QUrl server; // HTTPS, or HTTP to this machine
    QUrl ftp;    // else ftp:// on the server's host
    QString user = QStringLiteral("lxpublic");
    QString password;
    static GMSubmissionAccount fromSettings();
    bool isSet() const { return server.isValid() && !server.host().isEmpty(); }
};

// The sheet that sends one exported vocabulary file somewhere: a form (title, author,
// comments), the progress of packing and uploading, and the end. Its own steps are the public
// submission's (check, FTP upload, confirmation); a variant replaces them. The archive is
// removed when the sheet closes.
class LernixSubmitter : public QDialog
{
    Q_OBJECT
public:
    explicit LernixSubmitter(QWidget *parent = nullptr);
    ~LernixSubmitter() override;

    // Gets the texts and numbers the form sends along: "Title", "Author", "Comments",
    // "SourceLanguage", "TargetLanguage".
    std::function<void(const QVariantMap &)> updateSubmissionInfo;

    void submitFile(const QString &file, const QString &sourceLanguage, const QString &targetLanguage,
                    const QVariantMap &info, QWidget *window);

    QString title() const { return m_title; }
    void setTitle(const QString &title);
    QString author() const { return m_author; }
    void setAuthor(const QString &author);
    QString comments() const { return m_comments; }
    void setComments(const QString &comments);
    bool canSubmit() const { return !m_title.isEmpty(); }

    QString progressLabel() const { return m_progressLabelText; }
    float progress() const { return m_progress; }
    bool isAborting() const { return m_aborting; }
    int currentTab() const;
    const QVariantMap &info() const { return m_info; }

    virtual void submit();
    void cancel();
    void abort();
    void closeSheet();
    void selectTabViewItemAtIndex(int index);
    // Made once per sheet: a random name, so that no user or folder name leaves the machine.
    QString submissionIdentifier();
    QString compressedDestination();
    void error(const QString &message);
    // What describes the submission to the server, made once.
    QString confirmationString();
    void setAccount(const GMSubmissionAccount &account) { m_account = account; }

    // How long a request to the submission server may take.
    static constexpr int kRequestTimeoutMilliseconds = 30000;

signals:
    void canSubmitChanged(bool canSubmit);

protected:
    // Answers whether the server can be reached.
    virtual void checkInternetConnection(std::function<void(bool reachable)> answer);
    virtual void compresserDidFinishWithCode(int code);
    void uploaderDidFinishWithCode(qint64 code);
    void setProgressLabel(const QString &text);
    void setProgress(float progress);
    void setIndeterminateProgress(bool indeterminate);
    void endSheet();
    QVariantMap &mutableInfo() { return m_info; }
    QString file() const { return m_file; }

private:
    QStackedWidget *m_tabs = nullptr;
    QLineEdit *m_titleField = nullptr;
    QLineEdit *m_authorField = nullptr;
    QPlainTextEdit *m_commentsField = nullptr;
    QPushButton *m_submitButton = nullptr;
    QLabel *m_progressLabel = nullptr;
    QProgressBar *m_progressBar = nullptr;
    void startSubmission();
    QNetworkAccessManager *network();

    QPointer<ZIPCompresser> m_compresser;
    QPointer<FTPUploader> m_uploader;
    QNetworkAccessManager *m_network = nullptr;
    GMSubmissionAccount m_account = GMSubmissionAccount::fromSettings();
    QString m_confirmation;
    QString m_file;
    QString m_title;
    QString m_author;
    QString m_comments;
    QString m_progressLabelText;
    float m_progress = 0;
    bool m_aborting = false;
    bool m_ended = false;
    QString m_identifier;
    QString m_destination;
    QVariantMap m_info;
};
