#pragma once

#include <QWidget>

class GMUserDefaults;
class LernixAppDelegate;
class LernixStartingPoint;
class QLabel;
class QPushButton;

// The synchronisation page of the starting point: the library can be synchronised through a
// folder, a WebDAV server, Dropbox or computers nearby, or the step skipped.
class GMStartingPointSyncViewController : public QWidget
{
    Q_OBJECT

public:
    GMStartingPointSyncViewController(LernixAppDelegate *delegate, LernixStartingPoint *startingPoint,
                                      GMUserDefaults *defaults, QWidget *parent = nullptr);

    // Asks for the back end's place (the chosen back end is switched on there), then moves on
    // without waiting.
    void enableSync(const QString &command);
    void skipSync();
    // Called each time the page comes on screen.
    void updateSyncState();

    QPushButton *skipButton() const { return m_skipButton; }

private:
    LernixAppDelegate *m_delegate;
    LernixStartingPoint *m_startingPoint;
    GMUserDefaults *m_defaults;
    QLabel *m_stateLabel = nullptr;
    QPushButton *m_skipButton = nullptr;
};
