/*
 * Builds the dialog in which a word is asked and answered, and keeps it in step with a
 * LernixTesterWindowController. User actions go straight to that controller; the panel itself
 * holds no test state. In the other direction updateFromTester() copies texts, titles and button
 * states into the widgets, and updateMedia() does so for picture and movie and then lays out
 * again. While updateFromTester() runs, m_updating keeps changes to the flag and label from being
 * sent back as user input. The keyboard is kept in the answer field, or in the view that
 * setAnswerView() put in its place.
 */
#include "training/windows/LernixTestPanel.h"

#include "document/GMDocumentLabels.h"
#include "document/LernixDocument.h"
#include "document/LernixLabel.h"
#include "kit/containers/LernixColoredWindowView.h"
#include "kit/drawing/ImageFunctions.h"
#include "kit/fields/LernixTextField.h"
#include "training/windows/LernixMovieViewContainer.h"
#include "training/windows/LernixTesterImageView.h"
#include "training/windows/LernixTesterMediaView.h"
#include "training/windows/LernixTesterWindowController.h"
#include "training/windows/TesterViewFunctions.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QTextBrowser>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kQuestionRowHeight = 100;

// A read-only text area that never takes the keyboard from the answer field and lets the window's
// colour show through.
QTextBrowser *makeTextView(QWidget *parent, const QString &name)
{
    auto *view = new QTextBrowser(parent);
    view->setObjectName(name);
    view->setFrameShape(QFrame::NoFrame);
    view->setReadOnly(true);
    view->setFocusPolicy(Qt::NoFocus);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->viewport()->setAutoFillBackground(false);
    view->setAttribute(Qt::WA_TranslucentBackground);
    return view;
}

void showText(QTextBrowser *view, const GMAttributedString &text)
{
    if (!text) {
        view->clear();
        return;
    }
    // The view gets its own copy, since the formatting below, or a later clear(), would otherwise
    // change the tester's document.
    view->setDocument(text->clone(view));
    view->document()->setDefaultTextOption(QTextOption(Qt::AlignCenter));
    QTextCursor cursor(view->document());
    cursor.select(QTextCursor::Document);
    QTextBlockFormat format;
    format.setAlignment(Qt::AlignHCenter);
    // The default option only reaches blocks without an alignment of their own. Merging overrides
    // those that have one and leaves their other block properties alone.
    cursor.mergeBlockFormat(format);
}

QToolButton *makeSpeakerButton(QWidget *parent, const QString &name)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setIconSize(QSize(20, 20));
    return button;
}

QIcon speakerIcon(const QString &name, qreal devicePixelRatio)
{
    return QIcon(QPixmap::fromImage(GMNamedImage(name, devicePixelRatio)));
}

// The label chooser. At its narrow width it shows the label's picture alone, without the
// arrow that would leave no room for it; its menu still lists the titles.
class LabelPopUp : public QComboBox
{
public:
    explicit LabelPopUp(QWidget *parent) : QComboBox(parent) {}

    void setShowsTitle(bool showsTitle)
    {
        m_showsTitle = showsTitle;
        update();
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        if (m_showsTitle) {
            QComboBox::paintEvent(event);
            return;
        }
        QStylePainter painter(this);
        QStyleOptionComboBox option;
        initStyleOption(&option);
        // Only the frame is drawn: without the arrow's subcontrol and with the text cleared, the
        // whole width is left for the icon.
        option.subControls = QStyle::SC_ComboBoxFrame;
        option.currentText.clear();
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        if (option.currentIcon.isNull())
            return;
        const QSize size = iconSize();
        // Centred by hand: a 16-point icon in the 30-point chooser starts at x = 7.
        const QRect place(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
        option.currentIcon.paint(&painter, place);
    }

private:
    bool m_showsTitle = true;
};

} // namespace

// Builds the widgets once and connects them. Apart from the label menu and the window title they
// stay without content until updateFromTester() and updateMedia() are called.
LernixTestPanel::LernixTestPanel(LernixTesterWindowController *tester, bool canPlayMovies, QWidget *parent)
    : QDialog(parent), m_tester(tester)
{
    setObjectName(QStringLiteral("LernixTestPanel"));
    setSizeGripEnabled(true);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_contentView = new LernixColoredWindowView(this);
    m_contentView->setObjectName(QStringLiteral("contentView"));
    outer->addWidget(m_contentView);
    auto *layout = new QVBoxLayout(m_contentView);
    m_layout = layout;
    layout->setContentsMargins(16, 16, 16, 12);
    layout->setSpacing(8);

    // The question row is laid out by the size pass: the text stretches up to the media.
    m_questionRow = new QWidget(m_contentView);
    m_questionRow->setObjectName(QStringLiteral("questionRow"));
    m_questionRow->setFixedHeight(kQuestionRowHeight);
    // The row has no QLayout, so its resizes are caught in eventFilter() to place its children
    // again.
    m_questionRow->installEventFilter(this);
    m_question = makeTextView(m_questionRow, QStringLiteral("questionView"));
    setWidthSizable(m_question, true);
    m_questionAudio = makeSpeakerButton(m_questionRow, QStringLiteral("questionAudioButton"));
    m_mediaView = new LernixTesterMediaView(m_questionRow);
    m_mediaView->setObjectName(QStringLiteral("mediaView"));
    m_imageView = new LernixTesterImageView;
    m_imageView->setObjectName(QStringLiteral("imageView"));
    m_movieContainer = new LernixMovieViewContainer(canPlayMovies);
    m_movieContainer->setObjectName(QStringLiteral("movieContainer"));
    m_mediaView->setLeftView(m_imageView);
    m_mediaView->setRightView(m_movieContainer);
    // All three start hidden; updateMedia() shows what the word has.
    m_imageView->hide();
    m_movieContainer->hide();
    m_mediaView->hide();
    layout->addWidget(m_questionRow);

    auto *commentRow = new QHBoxLayout;
    m_comment = makeTextView(m_contentView, QStringLiteral("commentView"));
    m_comment->setMaximumHeight(60);
    commentRow->addWidget(m_comment, 1);
    m_labelPopUp = new LabelPopUp(m_contentView);
    m_labelPopUp->setIconSize(QSize(16, 12));
    m_labelPopUp->setObjectName(QStringLiteral("labelPopUp"));
    m_labelPopUp->setFocusPolicy(Qt::NoFocus);
    commentRow->addWidget(m_labelPopUp);
    m_flag = new QCheckBox(m_contentView);
    m_flag->setObjectName(QStringLiteral("flagButton"));
    m_flag->setFocusPolicy(Qt::NoFocus);
    commentRow->addWidget(m_flag);
    layout->addLayout(commentRow);

    m_caption = new QLabel(m_contentView);
    m_caption->setObjectName(QStringLiteral("captionLabel"));
    layout->addWidget(m_caption);
    auto *answerRow = new QHBoxLayout;
    m_answerRow = answerRow;
    m_answerField = new LernixTextField(m_contentView);
    m_answerField->setObjectName(QStringLiteral("answerField"));
    answerRow->addWidget(m_answerField, 1);
    m_answerAudio = makeSpeakerButton(m_contentView, QStringLiteral("answerAudioButton"));
    answerRow->addWidget(m_answerAudio);
    layout->addLayout(answerRow);
    m_correctAnswer = new QLabel(m_contentView);
    m_correctAnswer->setObjectName(QStringLiteral("correctAnswerLabel"));
    m_correctAnswer->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont correctFont = m_correctAnswer->font();
    correctFont.setPointSize(16);
    correctFont.setBold(true);
    m_correctAnswer->setFont(correctFont);
    m_correctAnswer->hide();
    layout->addWidget(m_correctAnswer);

    auto *progressRow = new QHBoxLayout;
    m_progress = new QProgressBar(m_contentView);
    m_progress->setObjectName(QStringLiteral("progressBar"));
    m_progress->setTextVisible(false);
    progressRow->addWidget(m_progress, 1);
    m_progressTitle = new QLabel(m_contentView);
    m_progressTitle->setObjectName(QStringLiteral("progressTitleLabel"));
    progressRow->addWidget(m_progressTitle);
    layout->addLayout(progressRow);

    auto *buttons = new QHBoxLayout;
    m_buttons = buttons;
    const auto makeButton = [this, buttons](const QString &name) {
        auto *button = new QPushButton(m_contentView);
        button->setObjectName(name);
        // An auto-default button would take over Return whenever it has the focus; this way Return
        // stays with the verify button.
        button->setAutoDefault(false);
        // A click leaves the keyboard in the answer field; Tab still reaches the button.
        button->setFocusPolicy(Qt::TabFocus);
        buttons->addWidget(button);
        // Connected before the tester's slots below, so the focus is back in the answer field
        // before the tester acts on the click.
        connect(button, &QPushButton::clicked, this, [this] {
            if (isVisible())
                focusAnswerField();
        });
        return button;
    };
    m_finish = makeButton(QStringLiteral("finishButton"));
    m_pause = makeButton(QStringLiteral("pauseButton"));
    buttons->addStretch(1);
    m_giveAnswer = makeButton(QStringLiteral("giveAnswerButton"));
    m_accept = makeButton(QStringLiteral("acceptAnswerButton"));
    m_verify = makeButton(QStringLiteral("verifyButton"));
    m_verify->setDefault(true);
    layout->addLayout(buttons);

    connect(m_verify, &QPushButton::clicked, m_tester, &LernixTesterWindowController::verify);
    connect(m_accept, &QPushButton::clicked, m_tester, &LernixTesterWindowController::acceptAnswer);
    connect(m_giveAnswer, &QPushButton::clicked, m_tester, &LernixTesterWindowController::giveAnswer);
    connect(m_pause, &QPushButton::clicked, m_tester, &LernixTesterWindowController::pauseTestPanel);
    // The button passes false, while reject() passes true, so the tester can tell the two ways out
    // apart.
    connect(m_finish, &QPushButton::clicked, m_tester, [this] { m_tester->cancelTestPanel(false); });
    connect(m_questionAudio, &QToolButton::clicked, m_tester,
            &LernixTesterWindowController::playQuestionAudio);
    connect(m_answerAudio, &QToolButton::clicked, m_tester, &LernixTesterWindowController::playAnswerAudio);
    // textEdited comes only from typing, not from setText(), so updateFromTester() can fill the
    // field without an echo.
    connect(m_answerField, &QLineEdit::textEdited, m_tester, &LernixTesterWindowController::setAnswerText);
    connect(m_flag, &QCheckBox::toggled, this, [this](bool flagged) {
        // toggled also fires when updateFromTester() sets the check mark, which must not count as
        // the user's choice.
        if (!m_updating)
            m_tester->setFlagged(flagged);
    });
    connect(m_labelPopUp, &QComboBox::activated, this, [this](int index) {
        if (!m_updating)
            m_tester->setLabelIndex(m_labelPopUp->itemData(index).toLongLong());
    });
    // While the field has the focus, key events go to it first, so Alt is watched there too.
    m_answerField->installEventFilter(this);
    buildLabelMenu();
    setWindowTitle(m_tester->windowTitle());
    resize(620, 420);
}

// Refills the menu with labels 0 to 9, each with its number as item data, which updateFromTester()
// searches for. Without document labels the number serves as the title and there is no picture.
void LernixTestPanel::buildLabelMenu()
{
    m_labelPopUp->clear();
    GMDocumentLabels *labels = m_tester->document() ? m_tester->document()->labels() : nullptr;
    for (int label = 0; label <= 9; ++label) {
        const QString title = labels ? labels->stringForLabel(label) : QString::number(label);
        const QImage image = labels ? labels->imageForLabel(label) : QImage();
        m_labelPopUp->addItem(image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image)), title, label);
    }
}

void LernixTestPanel::setLabelPopUpShowsTitle(bool showsTitle)
{
    // The cast holds because the constructor always creates a LabelPopUp here.
    static_cast<LabelPopUp *>(m_labelPopUp)->setShowsTitle(showsTitle);
    m_labelPopUp->setFixedWidth(showsTitle ? 150 : 30);
    // The list keeps room for the titles however narrow the chooser is.
    m_labelPopUp->view()->setMinimumWidth(m_labelPopUp->view()->sizeHintForColumn(0) + 8);
}

// Copies the tester's whole state except picture and movie into the widgets. It can be called
// after any change, but only while the tester has an engine.
void LernixTestPanel::updateFromTester()
{
    LernixTester *engine = m_tester->tester();
    m_updating = true;
    showText(m_question, m_tester->questionText());
    const bool hideComment = engine->hideComment();
    // A null text makes showText() clear the view, so a hidden comment leaves nothing of the
    // previous word behind.
    showText(m_comment, hideComment ? GMAttributedString() : m_tester->commentText());
    const bool hideLabel = m_tester->hideLabel();
    m_labelPopUp->setVisible(!hideLabel);
    m_flag->setVisible(!hideLabel);
    m_flag->setChecked(engine->isFlagged());
    // findData gives -1 for a label that isn't in the menu, and the chooser then shows no
    // selection.
    const int labelRow = m_labelPopUp->findData(engine->labelIndex());
    m_labelPopUp->setCurrentIndex(labelRow);
    m_contentView->setColor(m_tester->windowColor());

    m_caption->setText(m_tester->translationCaption());
    const QFont answerFont = m_tester->answerFont();
    if (m_answerField->font() != answerFont)
        m_answerField->setFont(answerFont);
    m_answerField->setLayoutDirection(m_tester->answerWritingDirection() == 1 ? Qt::RightToLeft
                                                                              : Qt::LeftToRight);
    if (m_answerField->gmLanguageCode() != m_tester->answerLanguageCode())
        m_answerField->setGmLanguageCode(m_tester->answerLanguageCode());
    // Setting an equal text would still move the cursor to the end and drop the undo history while
    // the user types.
    if (m_answerField->text() != engine->answerText())
        m_answerField->setText(engine->answerText());
    // Read-only instead of disabled, so that the field can keep the keyboard focus.
    m_answerField->setReadOnly(!engine->canGiveAnswer());
    const bool correct = engine->displayCorrectAnswer();
    m_correctAnswer->setVisible(correct);
    m_correctAnswer->setText(correct ? engine->correctAnswer() : QString());

    m_progress->setMinimum(0);
    // With minimum and maximum both 0 a progress bar turns into a busy indicator, hence at least
    // 1. A maximum of 0 gives an empty bar from 0 to 1, and a value of 12 out of 10 is shown as
    // 10.
    m_progress->setMaximum(int(std::max<qint64>(1, engine->progressMax())));
    m_progress->setValue(int(std::clamp<qint64>(engine->progressValue(), 0, m_progress->maximum())));
    m_progressTitle->setText(engine->progressTitle());

    m_verify->setText(m_tester->verifyTitle());
    m_verify->setEnabled(engine->currentEntry() && !engine->isRunEnded());
    m_giveAnswer->setText(m_tester->giveAnswerTitle());
    m_giveAnswer->setEnabled(engine->canGiveAnswer());
    m_accept->setText(m_tester->acceptTitle());
    // Accepting is offered only while the correct answer is on display.
    m_accept->setVisible(correct);
    m_pause->setText(m_tester->pauseTitle());
    m_finish->setText(m_tester->abortTitle());

    m_questionAudio->setVisible(engine->canPlayQuestionAudio());
    m_questionAudio->setIcon(speakerIcon(m_tester->questionAudioImage(), devicePixelRatioF()));
    m_questionAudio->setToolTip(m_tester->questionAudioImage());
    // With an answer view in place the speaker stays hidden, as setAnswerView() left it.
    m_answerAudio->setVisible(!m_answerView && engine->canPlayAnswerAudio());
    m_answerAudio->setIcon(speakerIcon(m_tester->answerAudioImage(), devicePixelRatioF()));
    m_answerAudio->setToolTip(m_tester->answerAudioImage());
    m_updating = false;
}

// Kept apart from updateFromTester(), so a refresh of texts and buttons doesn't set the movie
// again.
void LernixTestPanel::updateMedia()
{
    const QImage image = m_tester->image();
    m_imageView->setImage(image);
    m_imageView->setVisible(!image.isNull());
    const QUrl movie = m_tester->movie();
    m_movieContainer->setMovieURL(m_tester->nonNilMovie());
    // A movie needs both a URL and a view to play in; without the view the container stays hidden.
    m_movieContainer->setVisible(!movie.isEmpty() && m_movieContainer->movieView());
    // Comes last, because the layout reads which of the media views are hidden.
    adjustViews();
}

// The question row is placed first, then the size pass goes over the whole content view.
void LernixTestPanel::adjustViews()
{
    layOutQuestionRow();
    GMAdjustSize(m_contentView);
}

void LernixTestPanel::layOutQuestionRow()
{
    // The text spans the row; the media row, right-justified by its own pass, takes its share.
    const QSize size = m_questionRow->size();
    // isHidden() tells whether the button was hidden on purpose; isVisible() would be false for
    // everything until the panel is on screen. The 28 points are the 24-point button and a gap of
    // 4.
    const int speaker = m_questionAudio->isHidden() ? 0 : 28;
    m_questionAudio->setGeometry(0, (size.height() - 24) / 2, 24, 24);
    // In a row 588 wide the text starts at 28 and is 560 wide beside a speaker, or takes all 588
    // without one.
    m_question->setGeometry(speaker, 0, std::max(0, size.width() - speaker), size.height());
    QRect media = m_mediaView->geometry();
    // Keeps the media's width and moves its right edge to the row's: 200 wide in a row of 588
    // starts at 388. A negative width counts as 0.
    media.setRect(size.width() - std::max(0, media.width()), 0, std::max(0, media.width()), size.height());
    m_mediaView->setGeometry(media);
    if (!m_imageView->isHidden() || !m_movieContainer->isHidden())
        m_mediaView->show();
    m_mediaView->adjustSize();
}

// Used after each button click as well, so it must find whichever widget currently takes the
// answer.
void LernixTestPanel::focusAnswerField()
{
    if (m_answerView)
        m_answerView->setFocus(Qt::OtherFocusReason);
    else
        m_answerField->setFocus(Qt::OtherFocusReason);
}

// Replaces caption, answer field and speaker by another widget for good; nothing here brings them
// back. The layout makes the view a child of the content view, which then owns it.
void LernixTestPanel::setAnswerView(QWidget *view)
{
    m_answerView = view;
    m_caption->hide();
    m_answerField->hide();
    m_answerAudio->hide();
    // The caption and the field are kept but never shown; the view takes their place.
    m_caption->setMaximumHeight(0);
    m_answerField->setMaximumHeight(0);
    const int at = m_layout->indexOf(m_answerRow);
    // Placed right below the emptied answer row, with a stretch of 1 so that it takes up spare
    // height.
    m_layout->insertWidget(at + 1, view, 1);
}

// Adds a button without a title, which the caller sets and connects. Each one goes directly before
// the verify button, so two calls with A and B give the order accept, A, B, verify.
QPushButton *LernixTestPanel::addButton(const QString &name)
{
    auto *button = new QPushButton(m_contentView);
    button->setObjectName(name);
    button->setAutoDefault(false);
    button->setFocusPolicy(Qt::TabFocus);
    m_buttons->insertWidget(m_buttons->indexOf(m_verify), button);
    connect(button, &QPushButton::clicked, this, [this] {
        if (isVisible())
            focusAnswerField();
    });
    return button;
}

// Escape and the window's close button end up here. The base method isn't called, so the panel
// doesn't close by itself; the tester decides what happens.
void LernixTestPanel::reject()
{
    m_tester->cancelTestPanel(true);
}

void LernixTestPanel::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Alt)
        m_tester->flagsChanged(event->modifiers() | Qt::AltModifier);
    QDialog::keyPressEvent(event);
}

void LernixTestPanel::keyReleaseEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Alt)
        m_tester->flagsChanged(event->modifiers() & ~Qt::AltModifier);
    QDialog::keyReleaseEvent(event);
}

bool LernixTestPanel::eventFilter(QObject *watched, QEvent *event)
{
    // The row can change size without the panel doing so, for instance when the outer layout is
    // redone.
    if (watched == m_questionRow && event->type() == QEvent::Resize)
        layOutQuestionRow();
    if (watched == m_answerField &&
        (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Only Alt is reported, with the same correction as in keyPressEvent() and
        // keyReleaseEvent(). The event isn't swallowed, so the field still handles its keys as
        // usual.
        if (key->key() == Qt::Key_Alt) {
            const bool press = event->type() == QEvent::KeyPress;
            m_tester->flagsChanged(press ? key->modifiers() | Qt::AltModifier
                                         : key->modifiers() & ~Qt::AltModifier);
        }
    }
    return QDialog::eventFilter(watched, event);
}

void LernixTestPanel::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // The question row's contents are placed by hand, so each new panel size needs another pass.
    adjustViews();
}
