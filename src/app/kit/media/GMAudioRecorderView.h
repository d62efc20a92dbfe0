#pragma once

#include <QFrame>

class GMAudioRecorder;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QToolButton;

// The recorder's popup: its title, the count-down digits, the clock, the level meter, the
// delete, record-or-play and stop buttons and the input device menu. It shows the recorder
// and hands the user's presses to it; it closes on a click outside, as a popover does.
class GMAudioRecorderView : public QFrame
{
    Q_OBJECT

public:
    explicit GMAudioRecorderView(GMAudioRecorder *recorder, QWidget *parent = nullptr);

    // Below the rectangle of the anchor (its own coordinates), inside the anchor's screen.
    void showRelativeTo(const QRect &rect, QWidget *anchor);

    QLabel *titleLabel() const { return m_titleLabel; }
    QLabel *countDownLabel() const { return m_countDownLabel; }
    QLabel *timeLabel() const { return m_timeLabel; }
    QProgressBar *levelIndicator() const { return m_levelIndicator; }
    QPushButton *deleteButton() const { return m_deleteButton; }
    QPushButton *recordPlayButton() const { return m_recordPlayButton; }
    QPushButton *stopButton() const { return m_stopButton; }
    QToolButton *soundInputButton() const { return m_soundInputButton; }
    QPushButton *importButton() const { return m_importButton; }
    QPushButton *exportButton() const { return m_exportButton; }
    QMenu *soundInputDeviceMenu() const { return m_soundInputDeviceMenu; }

signals:
    void importRequested();
    void exportRequested();
    void shown();
    void closed();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void updateState();
    void updateCountDown();
    void updateMeters();
    void updateDevices();

    GMAudioRecorder *m_recorder;
    QLabel *m_titleLabel = nullptr;
    QLabel *m_countDownLabel = nullptr;
    QLabel *m_timeLabel = nullptr;
    QProgressBar *m_levelIndicator = nullptr;
    QPushButton *m_deleteButton = nullptr;
    QPushButton *m_recordPlayButton = nullptr;
    QPushButton *m_stopButton = nullptr;
    QToolButton *m_soundInputButton = nullptr;
    QPushButton *m_importButton = nullptr;
    QPushButton *m_exportButton = nullptr;
    QMenu *m_soundInputDeviceMenu = nullptr;
    QList<QByteArray> m_shownDevices;
};
