/*
 * Shows the result chart with the options for repeating wrong words, and ends the dialog with a
 * code that says whether to repeat or finish. The controls write the user's choices straight to
 * the user defaults, with no separate saving step. The label items must be set before the defaults
 * are read, since the kept label is checked against the number of items.
 */
#include "training/windows/LernixResultPanel.h"

#include "foundation/text/GMLocalizedString.h"
#include "foundation/values/GMUserDefaults.h"
#include "training/windows/LernixResultView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kMarkWrongWordsKey = QStringLiteral("markWrongWords");
const QString kLabelForWrongWordsKey = QStringLiteral("labelForWrongWords");

} // namespace

LernixResultPanel::LernixResultPanel(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("GMResultPanel"));
    setWindowTitle(GMLocalizedString("Result Panel Title"));
    auto *column = new QVBoxLayout(this);
    m_resultView = new LernixResultView(this);
    m_resultView->setMinimumSize(320, 260);
    column->addWidget(m_resultView, 1);

    auto *marking = new QHBoxLayout;
    m_markWrongWords = new QCheckBox(GMLocalizedString("Mark Wrong Words Checkbox Title"), this);
    m_markWrongWords->setObjectName(QStringLiteral("markWrongWordsBox"));
    m_labelPopUp = new QComboBox(this);
    m_labelPopUp->setObjectName(QStringLiteral("labelPopUp2"));
    marking->addWidget(m_markWrongWords);
    marking->addWidget(m_labelPopUp);
    marking->addStretch(1);
    column->addLayout(marking);

    auto *buttons = new QHBoxLayout;
    m_retry = new QPushButton(GMLocalizedString("Repeat Wrong Words Button Title"), this);
    m_retry->setObjectName(QStringLiteral("retryButton"));
    m_terminate = new QPushButton(GMLocalizedString("Finish Button Title"), this);
    m_terminate->setObjectName(QStringLiteral("terminateButton"));
    buttons->addStretch(1);
    buttons->addWidget(m_retry);
    buttons->addWidget(m_terminate);
    column->addLayout(buttons);

    // toggled fires for changes made by code too, which is why readUserDefaults() blocks it.
    connect(m_markWrongWords, &QCheckBox::toggled, this,
            [](bool on) { GMUserDefaults::standardUserDefaults().setBool(on, kMarkWrongWordsKey); });
    // activated fires only when the user picks an item, so refilling the pop-up or selecting the
    // kept label does not overwrite the stored index.
    connect(m_labelPopUp, &QComboBox::activated, this, [](int index) {
        GMUserDefaults::standardUserDefaults().setInteger(index, kLabelForWrongWordsKey);
    });
    // The codes match QDialog's own: Escape rejects with 0, which is FinishCode, so leaving the
    // dialog that way never starts a repetition.
    connect(m_retry, &QPushButton::clicked, this, [this] { done(RepeatCode); });
    connect(m_terminate, &QPushButton::clicked, this, [this] { done(FinishCode); });
}

// Replaces the items, so the selection is lost; readUserDefaults() restores it. The position of an
// item is the value that gets stored, so the order must not change.
void LernixResultPanel::setLabelItems(const QList<LabelItem> &items)
{
    m_labelPopUp->clear();
    for (const LabelItem &item : items)
        m_labelPopUp->addItem(item.image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(item.image)),
                              item.title);
}

// Moves Return between the two buttons. The auto-default flag changes along with the default one,
// because an auto-default button takes over Return when it gets the focus.
void LernixResultPanel::setCanRepeatWrongWords(bool canRepeat)
{
    m_retry->setVisible(canRepeat);
    m_retry->setDefault(canRepeat);
    m_retry->setAutoDefault(canRepeat);
    m_terminate->setDefault(!canRepeat);
    m_terminate->setAutoDefault(!canRepeat);
    m_markWrongWords->setEnabled(canRepeat);
    m_labelPopUp->setEnabled(canRepeat);
}

// Resets the marking in the defaults and in the box, so a tick from an earlier run does not carry
// over, whereas the label is kept.
void LernixResultPanel::readUserDefaults()
{
    GMUserDefaults &defaults = GMUserDefaults::standardUserDefaults();
    defaults.setBool(false, kMarkWrongWordsKey);
    // The default is already written, so the box changes without writing it again.
    const QSignalBlocker blocker(m_markWrongWords);
    m_markWrongWords->setChecked(false);
    const qint64 label = defaults.integerForKey(kLabelForWrongWordsKey);
    // An index outside the list falls back to the first item: with eleven items 10 is kept, while
    // 11 or -1 gives 0.
    m_labelPopUp->setCurrentIndex(label >= 0 && label < m_labelPopUp->count() ? int(label) : 0);
}
