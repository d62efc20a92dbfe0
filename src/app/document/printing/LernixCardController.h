#pragma once

#include <QDialog>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QVariant>
#include <functional>

class GMUserDefaults;
class GMWord;
class LernixCardPreview;
class LernixDocument;
class QAbstractButton;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QSlider;

// The card printing dialog: card size and format, unit, paper sides, margins, text size,
// colours, frames, pictures, comments and tags, with a live preview of one word's card. Every
// control writes straight to the user defaults, which the printing reads: cancelling keeps
// the settings and only skips the printing.
class LernixCardController : public QDialog
{
    Q_OBJECT
    Q_PROPERTY(int wordIndex READ wordIndex WRITE setWordIndex NOTIFY wordIndexChanged)
    Q_PROPERTY(int wordCount READ wordCount CONSTANT)
    Q_PROPERTY(bool containComments READ containComments NOTIFY containCommentsChanged)
    Q_PROPERTY(bool containImages READ containImages NOTIFY containImagesChanged)
    Q_PROPERTY(float cardWidth READ cardWidth WRITE setCardWidth NOTIFY cardSizeChanged)
    Q_PROPERTY(float cardHeight READ cardHeight WRITE setCardHeight NOTIFY cardSizeChanged)

public:
    static constexpr float kMinimumCardSize = 40;
    static const QString kWindowFrameKey;

    // The defaults are the standard ones unless given; they stay the caller's.
    LernixCardController(LernixDocument *document, const QList<GMWord *> &words,
                         GMUserDefaults *defaults = nullptr, QWidget *parent = nullptr);
    ~LernixCardController() override;

    // Runs the dialog; answers whether the user confirmed.
    bool runModal();
    // What runModal does before and after the modal run, for callers that open the dialog
    // themselves.
    void prepareToRun();
    bool finishRun(int response);
    // Ends the modal run with the tag as its response (the print button's is 1).
    void confirm(int tag);

    int wordIndex() const { return m_wordIndex; }
    void setWordIndex(int index);
    int wordCount() const { return int(m_words.size()); }
    bool containComments() const { return m_containComments; }
    bool containImages() const { return m_containImages; }
    float cardWidth() const;
    void setCardWidth(float width);
    float cardHeight() const;
    void setCardHeight(float height);

    // Every other setting by its user-defaults key: reading gives the stored value, setting
    // stores it and redraws the preview. Nothing stores the number 0, except for a colour,
    // whose key is removed so that the registered colour applies again.
    QVariant valueForKey(const QString &key) const;
    void setValueForKey(const QVariant &value, const QString &key);

    void formatDidChange();
    void sizeUnitDidChange();
    // The word index field's editing filter: a text of an index from 1 to the word count.
    bool acceptsWordIndexText(const QString &text) const;

    LernixCardPreview *preview() const { return m_preview; }

signals:
    void wordIndexChanged();
    void containCommentsChanged();
    void containImagesChanged();
    void cardSizeChanged();
    // A size setting is to be shown again (in a new unit).
    void sizesChanged();

private:
    GMUserDefaults &defaults() const;
    void buildInterface();
    void showWord();
    void refreshControls();
    QDoubleSpinBox *sizeBox(const QString &key);
    QComboBox *choiceBox(const QString &key, const QStringList &titles, const QList<int> &values);
    QSlider *fractionSlider(const QString &key, double minimum, double maximum);
    QAbstractButton *colorButton(const QString &key);

    QPointer<LernixDocument> m_document;
    QList<GMWord *> m_words;
    GMUserDefaults *m_defaults;
    int m_wordIndex = 1;
    bool m_containComments = false;
    bool m_containImages = false;
    LernixCardPreview *m_preview = nullptr;
    QLineEdit *m_indexField = nullptr;
    QList<std::function<void()>> m_refreshers;
    bool m_refreshing = false;
};
