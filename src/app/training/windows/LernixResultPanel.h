#pragma once

#include <QDialog>
#include <QImage>
#include <QList>
#include <QString>

class LernixResultView;
class QCheckBox;
class QComboBox;
class QPushButton;

// The result of a test run: the pie chart, the box that marks the wrong words on a repetition
// with the flag or a label, and the buttons to repeat the wrong words or to finish. It ends
// with FinishCode or RepeatCode; the box and the pop-up keep the user defaults
// "markWrongWords" and "labelForWrongWords".
class LernixResultPanel : public QDialog
{
    Q_OBJECT

public:
    enum EndCode { FinishCode = 0, RepeatCode = 1 };
    struct LabelItem
    {
        QString title;
        QImage image;
    };

    explicit LernixResultPanel(QWidget *parent = nullptr);

    LernixResultView *resultView() const { return m_resultView; }
    QCheckBox *markWrongWordsBox() const { return m_markWrongWords; }
    QComboBox *labelPopUp() const { return m_labelPopUp; }
    QPushButton *retryButton() const { return m_retry; }
    QPushButton *terminateButton() const { return m_terminate; }

    // The eleven items: the flag, then labels 0 to 9.
    void setLabelItems(const QList<LabelItem> &items);
    // Without a wrong word only Finish is offered, on Return.
    void setCanRepeatWrongWords(bool canRepeat);
    // Ticks the box off (marking is chosen for each repetition) and selects the kept label.
    void readUserDefaults();

private:
    LernixResultView *m_resultView = nullptr;
    QCheckBox *m_markWrongWords = nullptr;
    QComboBox *m_labelPopUp = nullptr;
    QPushButton *m_retry = nullptr;
    QPushButton *m_terminate = nullptr;
};
