#pragma once

#include "kit/tables/LernixDeletableTableView.h"

#include <QPixmap>
#include <QStringList>

class GMSpeechSynthesizer;
class QAction;

// The word table: copy and paste through its data source, a drag image with a count badge,
// Space to show the selected word's picture, and speaking of the English columns.
class LernixTableView : public LernixDeletableTableView
{
    Q_OBJECT

public:
    explicit LernixTableView(QWidget *parent = nullptr);
    // Where a drop at the point would go: the row, and whether on it or above it.
    int dropRowAt(const QPoint &point, bool *onRow) const;
    ~LernixTableView() override;

    const LernixTableViewDelegate &delegate() const { return m_delegate; }
    void setDelegate(LernixTableViewDelegate delegate) { m_delegate = std::move(delegate); }

    GMSpeechSynthesizer *speechSynthesizer() const;
    // "Source" and "Target", each only when that side's language is named exactly "English".
    QStringList speakableIdentifiers() const;
    bool canStartSpeaking() const;
    // The text spoken for the selected rows: each non-empty value followed by ", ".
    QString textToSpeak() const;

    // The normal drag image of the rows, and the badge placed on it where the mouse is.
    QPixmap dragImageForRowsWithIndexes(const QList<int> &rows, QPoint *hotSpot) const;
    QMenu *menuForEvent(QContextMenuEvent *event);

    // Whether an item that sends this action is enabled now.
    bool validateMenuItem(const QAction *item) const;
    bool validateAction(const QByteArray &action) const;

public slots:
    void copy(QObject *sender = nullptr);
    void paste(QObject *sender = nullptr);
    // The word table cannot cut; the item stays disabled.
    void cut(QObject *sender = nullptr);
    void selectNone(QObject *sender = nullptr);
    bool showImageFullScreen(QObject *sender = nullptr);
    void startSpeaking(QObject *sender = nullptr);
    void stopSpeaking(QObject *sender = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    struct DropTarget
    {
        int row = -1;
        bool onRow = false;
        Qt::DropAction action = Qt::IgnoreAction;
    };
    // On the row under the point when the data source takes that, else above the nearer edge.
    DropTarget dropTargetAt(const QPoint &point, const QMimeData *data, Qt::DropAction proposed) const;
    void showDropTarget(const DropTarget &target);

    QRect m_dropIndicator;
    LernixTableViewDelegate m_delegate;
};
