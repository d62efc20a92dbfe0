/*
 * Extends the deletable table with clipboard commands, speech, a badged drag image and validated
 * drops, nearly all of it through optional functions of the data source and delegate. Menu items
 * and the Paste key pass through validateAction before a command runs. During a drag, each move
 * computes a drop target and stores an indicator rectangle, which paintEvent draws over the rows;
 * leaving or dropping clears it. Column loops go through tableColumns, so they follow the order on
 * screen and skip hidden columns.
 */
#include "kit/tables/LernixTableView.h"

#include "kit/GMKitDocument.h"
#include "kit/MenuExtensions.h"
#include "kit/media/GMSpeechSynthesizer.h"
#include "kit/tables/TableViewStateFunctions.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDragEnterEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <algorithm>
#include <cmath>

LernixTableView::LernixTableView(QWidget *parent) : LernixDeletableTableView(parent)
{
    setDragEnabled(true);
    // This mode also switches off accepting drops, so an owner that wants them has to switch that
    // on after construction.
    setDragDropMode(QAbstractItemView::DragOnly);
}

LernixTableView::~LernixTableView() = default;

GMSpeechSynthesizer *LernixTableView::speechSynthesizer() const
{
    return GMSpeechSynthesizer::commonSpeechSynthesizer();
}

QStringList LernixTableView::speakableIdentifiers() const
{
    QStringList identifiers;
    // The function may be unset or answer null; either way the list stays empty, which disables
    // speaking.
    const GMKitDocument *document = dataSource().document ? dataSource().document() : nullptr;
    if (!document)
        return identifiers;
    const QString english = QStringLiteral("English");
    if (document->sourceLanguage() == english)
        identifiers.append(QStringLiteral("Source"));
    if (document->targetLanguage() == english)
        identifiers.append(QStringLiteral("Target"));
    return identifiers;
}

bool LernixTableView::canStartSpeaking() const
{
    return numberOfSelectedRows() > 0 && !speakableIdentifiers().isEmpty();
}

QString LernixTableView::textToSpeak() const
{
    // Works row by row, and within a row in the columns' order on screen. With both languages
    // English and one selected row holding "cat" and "feline", the result is "cat, feline, ",
    // trailing separator included.
    const QStringList speakable = speakableIdentifiers();
    QList<int> columns;
    for (int logical : tableColumns(horizontalHeader())) {
        if (speakable.contains(columnIdentifier(horizontalHeader(), logical)))
            columns.append(logical);
    }
    QString text;
    for (int row : selectedRowIndexes()) {
        for (int column : columns) {
            const QString identifier = columnIdentifier(horizontalHeader(), column);
            // The data source is asked by column identifier, so its answer does not depend on
            // where the column stands; the model is asked by logical index.
            const QVariant value = dataSource().tableViewObjectValueForTableColumn
                                       ? dataSource().tableViewObjectValueForTableColumn(
                                             const_cast<LernixTableView *>(this), identifier, row)
                                       : model()->data(model()->index(row, column), Qt::DisplayRole);
            const QString string = value.toString();
            if (!string.isEmpty())
                text += QStringLiteral("%1, ").arg(string);
        }
    }
    return text;
}

void LernixTableView::startSpeaking(QObject *)
{
    // The text is gathered first, then running speech is stopped, so the new text does not have to
    // wait behind the old.
    const QString text = textToSpeak();
    speechSynthesizer()->stopSpeaking();
    speechSynthesizer()->startSpeaking(text);
}

void LernixTableView::stopSpeaking(QObject *)
{
    speechSynthesizer()->stopSpeaking();
}

void LernixTableView::copy(QObject *)
{
    // With no selection the clipboard keeps what it holds.
    if (numberOfSelectedRows() > 0 && dataSource().tableViewWriteRowsWithIndexes)
        dataSource().tableViewWriteRowsWithIndexes(this, selectedRowIndexes(), QGuiApplication::clipboard());
}

void LernixTableView::paste(QObject *)
{
    if (dataSource().tableViewPasteFromPasteboard)
        dataSource().tableViewPasteFromPasteboard(this, QGuiApplication::clipboard());
}

void LernixTableView::cut(QObject *) {}

void LernixTableView::selectNone(QObject *)
{
    if (selectionModel())
        selectionModel()->clearSelection();
}

bool LernixTableView::showImageFullScreen(QObject *)
{
    // The result matters to keyPressEvent: false lets Space go on to the base class, so it is
    // consumed only when a picture was requested.
    if (numberOfSelectedRows() != 1 || !m_delegate.showWordImageFullscreen)
        return false;
    m_delegate.showWordImageFullscreen(this);
    return true;
}

bool LernixTableView::validateAction(const QByteArray &action) const
{
    // The names must match the slot names that the menu items carry. A name not listed here counts
    // as enabled, so a new command that can be unavailable needs its own case.
    if (action == "startSpeaking")
        return canStartSpeaking();
    if (action == "stopSpeaking")
        return speechSynthesizer()->isSpeaking();
    if (action == "copy" || action == "deleteSelection")
        return numberOfSelectedRows() > 0;
    if (action == "cut")
        return false;
    if (action == "paste")
        return dataSource().tableViewCanPasteFromPasteboard
                   ? dataSource().tableViewCanPasteFromPasteboard(const_cast<LernixTableView *>(this),
                                                                  QGuiApplication::clipboard())
                   : true;
    return true;
}

bool LernixTableView::validateMenuItem(const QAction *item) const
{
    return validateAction(actionOfItem(item));
}

void LernixTableView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space && showImageFullScreen(nullptr)) {
        event->accept();
        return;
    }
    // The edit commands go to the data source, not to the view's copy of the current cell.
    if (event->matches(QKeySequence::Copy)) {
        // The key is consumed even when nothing was copied; otherwise the base class would put the
        // current cell's text on the clipboard.
        copy(nullptr);
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Paste)) {
        // paste() itself does not ask whether the clipboard's content is acceptable, so the key
        // has to check first, as the menu does.
        if (validateAction("paste"))
            paste(nullptr);
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Cut)) {
        // Swallowed without effect, in line with validateAction, which reports cut as disabled.
        event->accept();
        return;
    }
    LernixDeletableTableView::keyPressEvent(event);
}

QMenu *LernixTableView::menuForEvent(QContextMenuEvent *event)
{
    if (m_delegate.tableViewMenuForEvent)
        return m_delegate.tableViewMenuForEvent(this, event);
    return nullptr;
}

void LernixTableView::contextMenuEvent(QContextMenuEvent *event)
{
    if (QMenu *menu = menuForEvent(event)) {
        menu->popup(event->globalPos());
        event->accept();
        return;
    }
    LernixDeletableTableView::contextMenuEvent(event);
}

QPixmap LernixTableView::dragImageForRowsWithIndexes(const QList<int> &rows, QPoint *hotSpot) const
{
    // The normal image: the rows as they are drawn, one above the other.
    QRect bounds;
    // Rectangles are in viewport coordinates, and rows scrolled out of view are left out. The
    // bounds span the first to the last row kept, so dragging rows 1 and 3 leaves the space of row
    // 2 transparent.
    QList<QRect> rowRects;
    for (int row : rows) {
        QRect rect;
        for (int column : tableColumns(horizontalHeader()))
            rect |= visualRect(model()->index(row, column));
        if (rect.isValid() && rect.intersects(viewport()->rect())) {
            rowRects.append(rect);
            bounds |= rect;
        }
    }
    const qreal screenRatio = viewport()->devicePixelRatioF();
    // The pixmap is sized in device pixels: bounds of 300 by 40 at ratio 2 give 600 by 80 pixels,
    // which still measure 300 by 40 in points. Without visible rows a 1 by 1 image avoids a null
    // pixmap, on which no painter could work.
    QPixmap image((bounds.isValid() ? bounds.size() : QSize(1, 1)) * screenRatio);
    image.setDevicePixelRatio(screenRatio);
    image.fill(Qt::transparent);
    if (bounds.isValid()) {
        QPainter painter(&image);
        painter.setOpacity(0.7);
        for (const QRect &rect : rowRects)
            painter.drawPixmap(rect.topLeft() - bounds.topLeft(),
                               const_cast<QWidget *>(viewport())->grab(rect));
    }
    const QPoint cursor = viewport()->mapFromGlobal(QCursor::pos());
    // The grab point is the mouse position relative to the image, so the rows stay under the mouse
    // where they were picked up. If the mouse has already left the bounds, the centre is used.
    QPoint spot = bounds.contains(cursor) ? cursor - bounds.topLeft()
                                          : QPoint(int(image.deviceIndependentSize().width() / 2),
                                                   int(image.deviceIndependentSize().height() / 2));

    const QImage badge =
        dataSource().tableViewDragImageBadgeForRowIndexes
            ? dataSource().tableViewDragImageBadgeForRowIndexes(const_cast<LernixTableView *>(this), rows)
            : QImage();
    if (badge.isNull()) {
        if (hotSpot)
            *hotSpot = spot;
        return image;
    }
    // In points: the rows and the badge may each carry a device pixel ratio.
    const int w = int(std::ceil(badge.deviceIndependentSize().width()));
    const int h = int(std::ceil(badge.deviceIndependentSize().height()));
    const qreal ratio = image.devicePixelRatio();
    // A margin of the badge's size on every side leaves room for it even when the mouse is at the
    // top or right edge. For a 200 by 40 image and a 20 by 20 badge the result is 240 by 80, with
    // the image at (20, 20). A spot of (50, 10) becomes (70, 30), and the badge covers y 10 to 30
    // from x 70.
    QPixmap badged((QSizeF(image.deviceIndependentSize()) + QSizeF(2 * w, 2 * h)).toSize() * ratio);
    badged.setDevicePixelRatio(ratio);
    badged.fill(Qt::transparent);
    QPainter painter(&badged);
    painter.drawPixmap(w, h, image);
    spot += QPoint(w, h);
    // The badge's lower-left corner sits at the mouse.
    painter.drawImage(spot.x(), spot.y() - h, badge);
    if (hotSpot)
        *hotSpot = spot;
    return badged;
}

void LernixTableView::startDrag(Qt::DropActions supportedActions)
{
    const QList<int> rows = selectedRowIndexes();
    if (rows.isEmpty() || !model())
        return;
    // These indexes serve only the fallback to the model's own data; a data source that supplies
    // the drag's data works from row numbers.
    QModelIndexList indexes;
    for (int row : rows) {
        for (int column : tableColumns(horizontalHeader()))
            indexes.append(model()->index(row, column));
    }
    QMimeData *data =
        dataSource().tableViewMimeDataForRows ? dataSource().tableViewMimeDataForRows(this, rows) : nullptr;
    if (!data)
        data = model()->mimeData(indexes);
    // Neither side offers data, so no drag starts.
    if (!data)
        return;
    auto *drag = new QDrag(this);
    // The drag takes ownership of the data.
    drag->setMimeData(data);
    QPoint hotSpot;
    drag->setPixmap(dragImageForRowsWithIndexes(rows, &hotSpot));
    drag->setHotSpot(hotSpot);
    drag->exec(supportedActions, defaultDropAction());
}

int LernixTableView::dropRowAt(const QPoint &point, bool *onRow) const
{
    // A point below the last row, or any point in an empty table, answers the row count, meaning
    // the gap after the last row.
    const int rows = model() ? model()->rowCount() : 0;
    const int row = rowAt(point.y());
    if (row < 0) {
        if (onRow)
            *onRow = false;
        return rows;
    }
    const int top = rowViewportPosition(row);
    const int height = rowHeight(row);
    // The edges of a row mean between rows, its middle the row itself.
    const int margin = std::clamp(height / 4, 2, 12);
    const int y = point.y() - top;
    if (onRow)
        *onRow = y >= margin && y < height - margin;
    // When the caller passes null for onRow, only the halves count: the upper half answers this
    // row, the lower half the next.
    return y < height / 2 || (onRow && *onRow) ? row : row + 1;
}

LernixTableView::DropTarget LernixTableView::dropTargetAt(const QPoint &point, const QMimeData *data,
                                                          Qt::DropAction proposed) const
{
    DropTarget target;
    if (!dataSource().tableViewValidateDrop)
        return target;
    auto *self = const_cast<LernixTableView *>(this);
    bool onRow = false;
    const int row = dropRowAt(point, &onRow);
    if (onRow) {
        // The row itself is offered first. Only if the data source refuses it is the gap at the
        // nearer edge offered, so one call may validate twice.
        target = {row, true, dataSource().tableViewValidateDrop(self, data, row, true, proposed)};
        if (target.action != Qt::IgnoreAction)
            return target;
    }
    // When the point was not on a row, dropRowAt already answered a gap. After a refusal the half
    // decides: in row 4 with height 30, y 10 gives gap 4 and y 20 gives gap 5.
    const int above = onRow && point.y() - rowViewportPosition(row) >= rowHeight(row) / 2 ? row + 1 : row;
    return {above, false, dataSource().tableViewValidateDrop(self, data, above, false, proposed)};
}

void LernixTableView::showDropTarget(const DropTarget &target)
{
    // Stays null for an ignored target, so showing such a target erases the previous mark.
    QRect indicator;
    if (target.action != Qt::IgnoreAction && model()) {
        const int rows = model()->rowCount();
        if (target.onRow) {
            indicator = QRect(0, rowViewportPosition(target.row), viewport()->width(), rowHeight(target.row));
        } else {
            // The gap's position is the top of the row after it; past the end it is the bottom of
            // the last row, and in an empty table the top of the viewport.
            const int y = target.row < rows ? rowViewportPosition(target.row)
                          : rows > 0        ? rowViewportPosition(rows - 1) + rowHeight(rows - 1)
                                            : 0;
            indicator = QRect(0, y - 1, viewport()->width(), 2);
        }
    }
    // Move events arrive in quick succession, so a repaint is requested only when the mark
    // changes.
    if (indicator != m_dropIndicator) {
        m_dropIndicator = indicator;
        viewport()->update();
    }
}

void LernixTableView::dragEnterEvent(QDragEnterEvent *event)
{
    if (!dataSource().tableViewValidateDrop) {
        LernixDeletableTableView::dragEnterEvent(event);
        return;
    }
    // The move decides; entering only says the table takes drops.
    event->accept();
}

void LernixTableView::dragMoveEvent(QDragMoveEvent *event)
{
    if (!dataSource().tableViewValidateDrop) {
        LernixDeletableTableView::dragMoveEvent(event);
        return;
    }
    const DropTarget target =
        dropTargetAt(event->position().toPoint(), event->mimeData(), event->proposedAction());
    // Comes before the refusal below, so a refused position also removes the old mark.
    showDropTarget(target);
    if (target.action == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    // The data source may have answered another operation than the proposed one, and the drag's
    // source must learn which one applies.
    event->setDropAction(target.action);
    event->accept();
}

void LernixTableView::dragLeaveEvent(QDragLeaveEvent *event)
{
    // A default target has the ignore action and therefore clears the mark.
    showDropTarget({});
    LernixDeletableTableView::dragLeaveEvent(event);
}

void LernixTableView::dropEvent(QDropEvent *event)
{
    // Both functions are needed: one picks the target, the other carries out the drop.
    if (!dataSource().tableViewValidateDrop || !dataSource().tableViewAcceptDrop) {
        LernixDeletableTableView::dropEvent(event);
        return;
    }
    showDropTarget({});
    // The target is worked out anew from the drop's own position instead of being kept from the
    // last move.
    const DropTarget target =
        dropTargetAt(event->position().toPoint(), event->mimeData(), event->proposedAction());
    // The drop is carried out only after validation has named an operation, and a false answer
    // from the data source refuses it too.
    if (target.action == Qt::IgnoreAction ||
        !dataSource().tableViewAcceptDrop(this, event->mimeData(), target.row, target.onRow, target.action)) {
        event->ignore();
        return;
    }
    event->setDropAction(target.action);
    event->accept();
}

void LernixTableView::paintEvent(QPaintEvent *event)
{
    // The rows are painted first so that the mark lies on top of them.
    LernixDeletableTableView::paintEvent(event);
    if (m_dropIndicator.isNull())
        return;
    QPainter painter(viewport());
    const QColor color = palette().color(QPalette::Highlight);
    // The height tells the two marks apart: a gap's mark is exactly 2 pixels high and is filled,
    // while a taller one surrounds a whole row and gets an outline, inset to keep the pen inside
    // it.
    if (m_dropIndicator.height() > 2) {
        painter.setPen(QPen(color, 2));
        painter.drawRect(m_dropIndicator.adjusted(1, 1, -1, -1));
    } else {
        painter.fillRect(m_dropIndicator, color);
    }
}
