/*
 * Draws a recorder as a popup and turns button presses into calls on it, keeping hardly any state
 * of its own. Presses go straight to the recorder's slots; its change signals come back to four
 * update methods, which read the current values from it again, so the widgets follow the recorder
 * and not the click. Importing and exporting are only passed on as signals for the owner to
 * handle. The recorder is held by plain pointer and must outlive the view's use of it.
 */
#include "kit/media/GMAudioRecorderView.h"

#include "foundation/text/GMLocalizedString.h"
#include "kit/media/GMAudioRecorder.h"

#include <QActionGroup>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The meter's scale: 20 is full scale; tenths keep the bar smooth.
constexpr int kRecorderLevelSteps = 200;

} // namespace

// Builds the widgets first, then the layouts, then the connections, and ends by calling the update
// methods, which need the widgets to exist. The object names give style sheets and findChild a
// fixed handle on each widget, so renaming one can break code that looks it up.
GMAudioRecorderView::GMAudioRecorderView(GMAudioRecorder *recorder, QWidget *parent)
    : QFrame(parent, Qt::Popup), m_recorder(recorder)
{
    setObjectName(QStringLiteral("audioRecorder"));
    setFrameShape(QFrame::StyledPanel);
    m_titleLabel = new QLabel(this);
    m_titleLabel->setObjectName(QStringLiteral("audioRecorderTitle"));
    m_titleLabel->setAlignment(Qt::AlignCenter);
    QFont titleFont = m_titleLabel->font();
    titleFont.setBold(true);
    m_titleLabel->setFont(titleFont);
    m_countDownLabel = new QLabel(this);
    m_countDownLabel->setObjectName(QStringLiteral("audioRecorderCountDown"));
    m_countDownLabel->setAlignment(Qt::AlignCenter);
    QFont countFont = m_countDownLabel->font();
    countFont.setPointSizeF(countFont.pointSizeF() * 2.5);
    countFont.setBold(true);
    m_countDownLabel->setFont(countFont);
    // The digits' room stays when they hide, so the buttons do not jump.
    QSizePolicy keepRoom = m_countDownLabel->sizePolicy();
    // A hidden widget normally gives up its place in a layout; this flag makes the layout go on
    // counting it.
    keepRoom.setRetainSizeWhenHidden(true);
    m_countDownLabel->setSizePolicy(keepRoom);
    // Twice the width of "GO" in the enlarged font leaves room at the sides, and the popup's width
    // does not follow the text from "3" to "GO".
    m_countDownLabel->setMinimumWidth(QFontMetrics(countFont).horizontalAdvance(QStringLiteral("GO")) * 2);
    m_timeLabel = new QLabel(this);
    m_timeLabel->setObjectName(QStringLiteral("audioRecorderTime"));
    m_timeLabel->setAlignment(Qt::AlignCenter);
    m_levelIndicator = new QProgressBar(this);
    m_levelIndicator->setObjectName(QStringLiteral("audioRecorderLevel"));
    m_levelIndicator->setRange(0, kRecorderLevelSteps);
    m_levelIndicator->setTextVisible(false);
    // Half the clock's text height plus two pixels: a text height of 16 gives a bar of at most 10.
    m_levelIndicator->setMaximumHeight(m_timeLabel->fontMetrics().height() / 2 + 2);

    m_deleteButton = new QPushButton(GMLocalizedString("Delete"), this);
    m_deleteButton->setObjectName(QStringLiteral("audioRecorderDelete"));
    m_recordPlayButton = new QPushButton(GMLocalizedString("Record"), this);
    m_recordPlayButton->setObjectName(QStringLiteral("audioRecorderRecordPlay"));
    m_recordPlayButton->setDefault(true);
    m_stopButton = new QPushButton(GMLocalizedString("Stop"), this);
    m_stopButton->setObjectName(QStringLiteral("audioRecorderStop"));
    m_soundInputButton = new QToolButton(this);
    m_soundInputButton->setObjectName(QStringLiteral("audioRecorderInput"));
    m_soundInputButton->setText(GMLocalizedString("Input"));
    m_soundInputButton->setPopupMode(QToolButton::InstantPopup);
    // The button does not take ownership of a menu given to setMenu, so the menu is made its child
    // here and is deleted with it.
    m_soundInputDeviceMenu = new QMenu(m_soundInputButton);
    m_soundInputDeviceMenu->setObjectName(QStringLiteral("audioRecorderInputMenu"));
    m_soundInputButton->setMenu(m_soundInputDeviceMenu);

    m_importButton = new QPushButton(GMLocalizedString("Import…"), this);
    m_importButton->setObjectName(QStringLiteral("audioRecorderImport"));
    m_importButton->setAutoDefault(false);
    m_exportButton = new QPushButton(GMLocalizedString("Export…"), this);
    m_exportButton->setObjectName(QStringLiteral("audioRecorderExport"));
    m_exportButton->setAutoDefault(false);

    auto *files = new QHBoxLayout;
    files->addWidget(m_importButton);
    files->addWidget(m_exportButton);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_deleteButton);
    buttons->addWidget(m_recordPlayButton);
    buttons->addWidget(m_stopButton);
    auto *clock = new QHBoxLayout;
    clock->addWidget(m_timeLabel, 1);
    clock->addWidget(m_soundInputButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_titleLabel);
    layout->addWidget(m_countDownLabel);
    layout->addLayout(clock);
    layout->addWidget(m_levelIndicator);
    layout->addLayout(buttons);
    layout->addLayout(files);

    connect(m_deleteButton, &QPushButton::clicked, m_recorder, &GMAudioRecorder::deleteAudio);
    connect(m_recordPlayButton, &QPushButton::clicked, m_recorder, &GMAudioRecorder::playRecordPause);
    connect(m_stopButton, &QPushButton::clicked, m_recorder, &GMAudioRecorder::stop);
    // Signal to signal: the view neither opens a file dialog nor touches the recorder's file for
    // these two buttons.
    connect(m_importButton, &QPushButton::clicked, this, &GMAudioRecorderView::importRequested);
    connect(m_exportButton, &QPushButton::clicked, this, &GMAudioRecorderView::exportRequested);
    connect(m_recorder, &GMAudioRecorder::stateChanged, this, &GMAudioRecorderView::updateState);
    connect(m_recorder, &GMAudioRecorder::countDownChanged, this, &GMAudioRecorderView::updateCountDown);
    connect(m_recorder, &GMAudioRecorder::meterChanged, this, &GMAudioRecorderView::updateMeters);
    connect(m_recorder, &GMAudioRecorder::devicesChanged, this, &GMAudioRecorderView::updateDevices);
    // The signals tell only of later changes, while the recorder may already have a state, a time
    // and devices, so each part is filled in once by hand.
    updateState();
    updateCountDown();
    updateMeters();
    updateDevices();
}

// Places the popup centred under the rectangle, flips it above when the screen ends too soon, then
// shows it. Without an anchor it starts from the origin and is moved into the primary screen's
// free area.
void GMAudioRecorderView::showRelativeTo(const QRect &rect, QWidget *anchor)
{
    // The placement below uses width() and height(), which must already fit the present texts.
    adjustSize();
    QPoint at = anchor ? anchor->mapToGlobal(QPoint(rect.center().x() - width() / 2, rect.bottom() + 1))
                       : QPoint(0, 0);
    if (const QScreen *screen = anchor ? anchor->screen() : QGuiApplication::primaryScreen()) {
        const QRect room = screen->availableGeometry();
        // Keeps the popup between the screen's side edges. With room from 0 to 1919 and a width of
        // 300, a wished x of 1800 becomes 1619. The inner max matters when the popup is wider than
        // the screen: std::clamp needs its upper bound not below its lower one, and the left edge
        // then wins.
        at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() - width())));
        // Above the rectangle when there is no room below it.
        if (anchor && at.y() + height() > room.bottom())
            at.setY(anchor->mapToGlobal(rect.topLeft()).y() - height());
        // Runs after the flip, since a popup placed above a rectangle near the top could start off
        // the screen.
        at.setY(std::clamp(at.y(), room.top(), std::max(room.top(), room.bottom() - height())));
    }
    move(at);
    show();
    // With the focus here the keyboard can start recording or playing at once; a disabled button
    // does not take it.
    m_recordPlayButton->setFocus();
}

void GMAudioRecorderView::showEvent(QShowEvent *event)
{
    QFrame::showEvent(event);
    emit shown();
}

// Tells the owner that the popup has gone, whether it was hidden by code or by a click outside.
void GMAudioRecorderView::hideEvent(QHideEvent *event)
{
    QFrame::hideEvent(event);
    emit closed();
}

// Sets the title, the main button's text and which buttons can be pressed from the recorder's
// state alone, so it can be called at any time and repeated without harm.
void GMAudioRecorderView::updateState()
{
    const GMAudioRecorderState state = m_recorder->state();
    switch (state) {
    case GMAudioRecorderState::Idle:
        m_titleLabel->setText(GMLocalizedString("Audio Recorder"));
        m_recordPlayButton->setText(GMLocalizedString("Record"));
        break;
    case GMAudioRecorderState::IdleWithSound:
        m_titleLabel->setText(GMLocalizedString("Audio Recorder"));
        m_recordPlayButton->setText(GMLocalizedString("Play"));
        break;
    // The button's text is left as it was, since the button is disabled until the state is idle
    // again.
    case GMAudioRecorderState::Recording:
        m_titleLabel->setText(GMLocalizedString("Recording"));
        break;
    case GMAudioRecorderState::Playing:
        m_titleLabel->setText(GMLocalizedString("Playing"));
        m_recordPlayButton->setText(GMLocalizedString("Play"));
        break;
    }
    const bool idle = state == GMAudioRecorderState::Idle || state == GMAudioRecorderState::IdleWithSound;
    // Both idle states allow a press, but only while the recorder has a temporary file to record
    // into or play from; importing below has the same condition.
    m_recordPlayButton->setEnabled(idle && m_recorder->isShowing());
    m_deleteButton->setEnabled(state == GMAudioRecorderState::IdleWithSound);
    // Recording covers the count-down too, so a press can stop it before any sound is taken.
    m_stopButton->setEnabled(!idle);
    m_soundInputButton->setEnabled(idle);
    m_importButton->setEnabled(idle && m_recorder->isShowing());
    m_exportButton->setEnabled(state == GMAudioRecorderState::IdleWithSound);
}

void GMAudioRecorderView::updateCountDown()
{
    const int count = m_recorder->countDown();
    // Zero still counts as showing, because it is the "GO" step; only the resting value -1 hides
    // the label. The text set for -1 is also "GO", but nobody sees it.
    m_countDownLabel->setVisible(count >= 0);
    m_countDownLabel->setText(count > 0 ? QString::number(count) : GMLocalizedString("GO"));
}

void GMAudioRecorderView::updateMeters()
{
    m_timeLabel->setText(m_recorder->timeText());
    // The level is a double, so nothing is rounded before the cut to int: a level of 7.35 gives
    // 73.5 steps and the bar shows 73. Values outside 0 to 20 stop at the ends of the bar.
    const double steps = m_recorder->level() * kRecorderLevelSteps / 20;
    m_levelIndicator->setValue(int(std::clamp(steps, 0.0, double(kRecorderLevelSteps))));
}

// Brings the input menu in line with the recorder's devices, rebuilding it only when the list of
// identifiers or its order has changed. Clearing the menu deletes its actions, which must not
// happen to one that is in the middle of its triggered signal.
void GMAudioRecorderView::updateDevices()
{
    const QByteArray selected = m_recorder->selectedDevice();
    QList<QByteArray> identifiers;
    for (const GMAudioInputDevice &device : m_recorder->devices())
        identifiers.append(device.identifier);
    // A choice only moves the check mark: the item chosen is still delivering its trigger.
    if (identifiers == m_shownDevices && !m_soundInputDeviceMenu->actions().isEmpty()) {
        // setChecked does not emit triggered, so moving the mark does not call setSelectedDevice
        // again. With no devices the menu holds just the "No Sound Input" item, and the bound on
        // identifiers keeps the loop off it.
        const auto items = m_soundInputDeviceMenu->actions();
        for (qsizetype i = 0; i < items.size() && i < identifiers.size(); ++i)
            items.at(i)->setChecked(identifiers.at(i) == selected);
        return;
    }
    // Also reached on the first call with no devices: both lists are empty and equal then, but the
    // menu has no actions yet and still needs its placeholder.
    m_shownDevices = identifiers;
    m_soundInputDeviceMenu->clear();
    // clear() removes the actions but not the groups, which are children of the menu and would
    // pile up with each rebuild.
    qDeleteAll(m_soundInputDeviceMenu->findChildren<QActionGroup *>(Qt::FindDirectChildrenOnly));
    // An action group is exclusive by default, so choosing one device unchecks the previous one.
    auto *group = new QActionGroup(m_soundInputDeviceMenu);
    for (const GMAudioInputDevice &device : m_recorder->devices()) {
        QAction *item = m_soundInputDeviceMenu->addAction(device.description);
        item->setCheckable(true);
        item->setChecked(device.identifier == selected);
        group->addAction(item);
        // The lambda outlives this loop and the list it runs over, so it keeps its own copy of the
        // identifier.
        const QByteArray identifier = device.identifier;
        connect(item, &QAction::triggered, m_recorder,
                [this, identifier] { m_recorder->setSelectedDevice(identifier); });
    }
    if (identifiers.isEmpty())
        m_soundInputDeviceMenu->addAction(GMLocalizedString("No Sound Input"))->setEnabled(false);
}
