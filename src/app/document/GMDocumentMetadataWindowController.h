#pragma once

#include <QDialog>
#include <QPointer>

class GMManagedObjectContext;
class LernixDocument;
class GMVoicePopUp;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The document info sheet: the title, author, languages and comments of one document, with
// its counts of words, pictures and sounds. The fields are written into the document when the
// sheet is confirmed, as one undo step; Cancel leaves the document as it was.
class GMDocumentMetadataWindowController : public QDialog
{
    Q_OBJECT

public:
    explicit GMDocumentMetadataWindowController(QWidget *parent = nullptr);

    // Fills the fields from the document (and the language choices from the catalogue).
    void setDocument(LernixDocument *document);
    LernixDocument *document() const { return m_document; }

    QString sourceLanguageName() const;
    QString targetLanguageName() const;

    QLineEdit *titleField() const { return m_titleField; }
    QLineEdit *authorField() const { return m_authorField; }
    QComboBox *sourceLanguageCombo() const { return m_sourceLanguageCombo; }
    QComboBox *targetLanguageCombo() const { return m_targetLanguageCombo; }
    GMVoicePopUp *sourceVoicePopup() const { return m_sourceVoicePopup; }
    GMVoicePopUp *targetVoicePopup() const { return m_targetVoicePopup; }
    QPlainTextEdit *commentsField() const { return m_commentsField; }
    QLabel *statisticsLabel() const { return m_statisticsLabel; }
    QPushButton *doneButton() const { return m_doneButton; }

    // Confirms the sheet: what changed goes into the document, one undo step.
    void accept() override;

    // Deletes the context's language of that name when no document of the context names it as
    // its source or target language; true when it did.
    static bool eventuallyDeleteLanguageWithName(const QString &name, GMManagedObjectContext *context);

private:
    void writeChanges();
    // The pop-up shows the voice of the language of that name, when one of its items is it.
    void selectVoiceOfLanguage(GMVoicePopUp *popUp, const QString &languageName);
    // The voice the user chose goes to the language of that name, in the document and in the
    // library; a pop-up the user left alone changes nothing, but a newly chosen language
    // without a voice finds one.
    void writeVoice(GMVoicePopUp *popUp, const QString &shownVoice, const QString &languageName,
                    bool languageChanged);

    QPointer<LernixDocument> m_document;
    QLineEdit *m_titleField = nullptr;
    QLineEdit *m_authorField = nullptr;
    QComboBox *m_sourceLanguageCombo = nullptr;
    QComboBox *m_targetLanguageCombo = nullptr;
    GMVoicePopUp *m_sourceVoicePopup = nullptr;
    GMVoicePopUp *m_targetVoicePopup = nullptr;
    // The voices the pop-ups showed for their languages: only a change by the user is written.
    QString m_shownSourceVoice;
    QString m_shownTargetVoice;
    QPlainTextEdit *m_commentsField = nullptr;
    QLabel *m_statisticsLabel = nullptr;
    QPushButton *m_doneButton = nullptr;
};
