#pragma once

#include "document/GMWindowController.h"
#include "kit/media/LernixImageView.h"

#include <QByteArray>
#include <QImage>
#include <QPointer>
#include <memory>

class GMWord;
class GMWordsController;
class LernixTextField;
class QCheckBox;
class QComboBox;
class QDialog;
class QLineEdit;
class QPushButton;
class QToolButton;

// The add-word panel of a document window: the user types a word's source, target and comment,
// picks its label and flag, drops or pastes its picture and records its sounds; Add (or Return)
// puts the word at the end of the sidebar's current page, one undo step, and empties the panel
// for the next word. Label and flag stay for the next word; closing the panel keeps everything.
class GMAddWordController : public GMWindowController, public LernixImageViewDelegate
{
    Q_OBJECT
    Q_PROPERTY(bool flagged READ flagged WRITE setFlagged)
    Q_PROPERTY(qint64 labelIndex READ labelIndex WRITE setLabelIndex)

public:
    // The panel is a tool window of the parent window.
    explicit GMAddWordController(QWidget *parentWindow, QObject *parent = nullptr);
    ~GMAddWordController() override;

    QDialog *window() const { return m_window; }
    LernixTextField *sourceTextField() const { return m_sourceTextField; }
    LernixTextField *targetTextField() const { return m_targetTextField; }
    QLineEdit *commentsTextView() const { return m_commentsTextView; }
    LernixImageView *imageView() const { return m_imageView; }
    QPushButton *addWordButton() const { return m_addWordButton; }
    QComboBox *labelPopupButton() const { return m_labelPopupButton; }
    QCheckBox *flagCheckBox() const { return m_flagCheckBox; }
    QToolButton *recordButton(qint64 part) const
    {
        return part == 1 ? m_sourceRecordButton : m_targetRecordButton;
    }

    // The word list new words are listed in: the main window's.
    GMWordsController *wordsController() const;
    // The document's language codes go to the fields, its labels to the pop-up.
    void setDocument(LernixDocument *document);
    void showWindow();

    void setSourceText(const QString &text);
    void makeSourceFirstResponder();
    void makeTargetFirstResponder();

    bool flagged() const { return m_flagged; }
    void setFlagged(bool flagged);
    qint64 labelIndex() const { return m_labelIndex; }
    void setLabelIndex(qint64 label);
    void flag() { setFlagged(!m_flagged); }

    QByteArray sourceAudio() const { return m_sourceAudio; }
    QByteArray targetAudio() const { return m_targetAudio; }
    // "lowvolume" while the side holds a recording, else "microphone".
    QString sourceRecordButtonTitle() const;
    QString targetRecordButtonTitle() const;

    // Adds the word the panel holds; an empty target flashes its field red and adds nothing,
    // and without a current page nothing is added. The new word when one was added.
    GMWord *addNewWord();
    // The recorder for side 1 (source) or 2 (target), offering the side's recording.
    void openAudioRecorder(qint64 part);
    // A recording for side 1 or 2; empty bytes drop it. Any other side is ignored.
    void soundRecorderRecordedAudio(qint64 part, const QByteArray &audio);
    // The picture the next word gets: a picture file or pasted picture bytes.
    bool setImageFile(const QString &path);
    void setImage(const QImage &image);
    bool hasImage() const { return !m_imageBytes.isEmpty(); }

    void imageViewDidReceiveDraggedImageFile(LernixImageView *imageView, const QString &path) override;
    void removeImage(QObject *sender) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildWindow();
    void fillLabels();
    void updateRecordButtons();
    void flashEmptyTarget();
    void clear();
    void setImageBytes(const QByteArray &bytes);

    // The parent window owns the panel and may take it along first.
    QPointer<QDialog> m_window;
    LernixTextField *m_sourceTextField = nullptr;
    LernixTextField *m_targetTextField = nullptr;
    QLineEdit *m_commentsTextView = nullptr;
    LernixImageView *m_imageView = nullptr;
    QPushButton *m_addWordButton = nullptr;
    QComboBox *m_labelPopupButton = nullptr;
    QCheckBox *m_flagCheckBox = nullptr;
    QToolButton *m_sourceRecordButton = nullptr;
    QToolButton *m_targetRecordButton = nullptr;
    QByteArray m_sourceAudio;
    QByteArray m_targetAudio;
    // The picture as it is stored: PNG.
    QByteArray m_imageBytes;
    bool m_flagged = false;
    qint64 m_labelIndex = 0;
    bool m_flashing = false;
};
