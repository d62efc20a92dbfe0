/*
 * Draws and edits the cells of the word table. A cell's column identifier decides how it is
 * painted: styled text where GMWordColumnPart gives a part, a gauge, a picture, a flag or label
 * image, or else Qt's plain item drawing. The static rectangle functions are shared by painting,
 * by the editor's geometry and by the controller's row measuring, so a change to them moves all
 * three together. For editing, createEditor makes a text view, setEditorData gives it a clone of
 * the cell's text, each change goes out through the text handler, and setModelData hands a clone
 * back to the model.
 */
#include "document/wordlist/GMWordCellDelegate.h"

#include "document/GMDocumentLabels.h"
#include "document/LernixLabel.h"
#include "document/wordlist/GMWordsTableModel.h"
#include "document/wordlist/WordColumnFunctions.h"
#include "kit/controls/LernixDifficultyView.h"
#include "kit/drawing/DrawingFunctions.h"
#include "kit/drawing/GMTextMeasurer.h"
#include "kit/fields/GMPastePlainTextTextView.h"
#include "kit/tables/TableViewStateFunctions.h"
#include "store/GMManagedObjectContext.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPersistentModelIndex>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <cmath>

namespace {

// The room source and target keep on the right for their sound button.
constexpr double kSoundButtonRoom = 25;
// Includes the left inset: the text starts 5 points in and is 10 narrower than the column, which
// leaves 5 free on the right. The sound button's 25 likewise leave 20.
constexpr double kCommentRoom = 10;

// Needs a valid index, since an invalid one has no model to ask.
QString identifierOf(const QModelIndex &index)
{
    return index.model()->headerData(index.column(), Qt::Horizontal, LernixColumnIdentifierRole).toString();
}

// The text in the highlight's text colour where it is shown in the label colour: selected
// rows are drawn on the highlight, as the platform's tables do.
GMAttributedString highlightedCopy(const QTextDocument &text, const QColor &color)
{
    // The recolouring works on a clone, so that the document passed in keeps its colours for the
    // time the row is no longer selected.
    GMAttributedString copy(text.clone());
    for (QTextBlock block = copy->begin(); block.isValid(); block = block.next()) {
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            const QTextFragment piece = fragment.fragment();
            // Runs without the label colour mark are left alone: a colour set in the markup stays
            // visible on the highlight too.
            if (!piece.isValid() || !piece.charFormat().hasProperty(kGMLabelColorProperty))
                continue;
            QTextCursor cursor(copy.get());
            cursor.setPosition(piece.position());
            cursor.setPosition(piece.position() + piece.length(), QTextCursor::KeepAnchor);
            QTextCharFormat format;
            format.setForeground(color);
            // Merging sets the foreground alone, so the run keeps its font, bold and italic.
            cursor.mergeCharFormat(format);
        }
    }
    return copy;
}

// A word's text edited in place: Return ends the editing as in a one-line field, pasted text
// comes in plain and takes the styling where it lands.
class WordTextEditor : public GMPastePlainTextTextView
{
public:
    explicit WordTextEditor(QWidget *parent) : GMPastePlainTextTextView(parent)
    {
        // Without a frame or scroll bars the text has the same room in the editor as in the
        // painted cell, so it does not wrap anew when editing starts.
        setFrameShape(QFrame::NoFrame);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setAcceptRichText(false);
        setTabChangesFocus(true);
    }

protected:
    // Bold and italic, as the markup writes them: on the selection, else on what is typed next.
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->matches(QKeySequence::Bold)) {
            // The format at the cursor decides for the whole selection, so a selection that mixes
            // bold and normal comes out uniform.
            setFontWeight(currentCharFormat().fontWeight() >= QFont::Bold ? QFont::Normal : QFont::Bold);
            event->accept();
            return;
        }
        if (event->matches(QKeySequence::Italic)) {
            setFontItalic(!currentCharFormat().fontItalic());
            event->accept();
            return;
        }
        GMPastePlainTextTextView::keyPressEvent(event);
    }
};

} // namespace

// For a column 200 wide, source and target get 175, the comment 190 and a column without a text
// part the full 200. A very narrow column gives a negative width (20 gives -5 for the source),
// which callers have to catch, as textRectForCell does.
double GMWordCellDelegate::textWidthForColumnWidth(const QString &identifier, double columnWidth)
{
    const qint64 part = GMWordColumnPart(identifier);
    if (part == 0)
        return columnWidth;
    return columnWidth - (part == 10 ? kCommentRoom : kSoundButtonRoom);
}

QRectF GMWordCellDelegate::textRectForCell(const QRectF &cell, const QString &identifier)
{
    // Down to the cell's bottom: the row leaves 5 points below the text, but the grid line
    // takes one of them, and the last line's descenders must not be cut.
    return QRectF(cell.x() + kTextInset, cell.y() + kTextInset,
                  std::max(0.0, textWidthForColumnWidth(identifier, cell.width())),
                  std::max(0.0, cell.height() - kTextInset));
}

// The result is centred and its height is not limited to the cell, so the caller has to clip. A
// 400 by 300 picture in a cell 200 wide becomes 200 by 150; a 100 by 50 one keeps its size and
// starts 50 points in. An empty size gives an empty rectangle.
QRectF GMWordCellDelegate::imageRectForCell(const QRectF &cell, const QSizeF &imageSize)
{
    if (imageSize.isEmpty())
        return {};
    QSizeF size = imageSize;
    if (size.width() > cell.width())
        size = QSizeF(cell.width(), std::floor(size.height() / size.width() * cell.width()));
    return QRectF(cell.x() + (cell.width() - size.width()) / 2, cell.y() + kTextInset, size.width(),
                  size.height());
}

void GMWordCellDelegate::drawBackground(QPainter *painter, const QStyleOptionViewItem &option,
                                        const QModelIndex &index) const
{
    // initStyleOption fills in the model's text and icon. They are taken out again so that the
    // style draws just the background, selection and focus, over which the caller paints the
    // content.
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    background.text.clear();
    background.icon = QIcon();
    background.features &= ~QStyleOptionViewItem::HasDecoration;
    // Only a text cell has something to edit; the others show no focus frame.
    if (GMWordColumnPart(identifierOf(index)) == 0)
        background.state &= ~QStyle::State_HasFocus;
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);
}

void GMWordCellDelegate::drawText(QPainter *painter, const QStyleOptionViewItem &option,
                                  const QModelIndex &index, const QString &identifier) const
{
    GMAttributedString text = index.data(GMWordsTableModel::GMWordTextRole).value<GMAttributedString>();
    if (!text || text->isEmpty())
        return;
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette::ColorGroup group =
        option.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
    const QColor color = option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
    if (selected)
        text = highlightedCopy(*text, color);
    painter->save();
    // Runs without a colour of their own (the comment's) take the cell's text colour.
    painter->setPen(color);
    // A row not measured yet can be lower than its text, and the clip keeps the surplus out of the
    // rows below. Intersecting respects a clip the view has already set.
    painter->setClipRect(option.rect, Qt::IntersectClip);
    GMTextMeasurer::draw(*painter, *text, textRectForCell(option.rect, identifier));
    painter->restore();
}

void GMWordCellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                               const QModelIndex &index) const
{
    const QString identifier = identifierOf(index);
    if (GMWordColumnPart(identifier) != 0) {
        drawBackground(painter, option, index);
        drawText(painter, option, index, identifier);
        return;
    }
    if (identifier == QLatin1String("Difficulty")) {
        drawBackground(painter, option, index);
        // The gauge takes a fraction, so a value of 50 is drawn as 0.5. A value that is not finite
        // is drawn as an empty gauge instead of reaching the drawing code.
        const float value = index.data(GMWordsTableModel::GMWordColumnValueRole).toFloat() / 100.0f;
        LernixDifficultyView::drawBar(*painter, option.rect, std::isfinite(value) ? value : 0.0f);
        return;
    }
    if (identifier == QLatin1String("Image")) {
        drawBackground(painter, option, index);
        const QImage image = m_imageProvider ? m_imageProvider(index) : QImage();
        if (image.isNull())
            return;
        painter->save();
        painter->setClipRect(option.rect, Qt::IntersectClip);
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        // The size is the device-independent one: the controller gives a reduced thumbnail a pixel
        // ratio that makes it report the full picture's size, so the rectangle agrees with the
        // measured row height.
        painter->drawImage(imageRectForCell(option.rect, image.deviceIndependentSize()), image);
        painter->restore();
        return;
    }
    if (identifier == QLatin1String("Mark")) {
        drawBackground(painter, option, index);
        const bool flagged = index.data(GMWordsTableModel::GMWordFlagRole).toBool();
        const int label = index.data(GMWordsTableModel::GMWordLabelRole).toInt();
        if (!m_labels || (!flagged && label <= 0))
            return;
        // Drawn at the screen's scale, in whole points, so that its pixels meet the screen's.
        const QImage image = m_labels->imageForLabel(label, flagged, GMDevicePixelRatio(*painter));
        const QSizeF size = image.deviceIndependentSize();
        const QRectF cell(option.rect);
        const QPointF origin(std::floor(cell.x() + (cell.width() - size.width()) / 2),
                             std::floor(cell.y() + (cell.height() - size.height()) / 2));
        painter->drawImage(QRectF(origin, size), image);
        return;
    }
    QStyledItemDelegate::paint(painter, option, index);
}

QWidget *GMWordCellDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                          const QModelIndex &index) const
{
    if (GMWordColumnPart(identifierOf(index)) == 0)
        return QStyledItemDelegate::createEditor(parent, option, index);
    auto *editor = new WordTextEditor(parent);
    if (m_textHandler) {
        // Rows can move or go while the editor is open. A persistent index follows its cell, and
        // turns invalid when the row is removed, after which the handler is no longer called.
        const QPersistentModelIndex cell(index);
        const TextHandler handler = m_textHandler;
        connect(editor, &QTextEdit::textChanged, editor, [editor, cell, handler] {
            if (cell.isValid())
                handler(cell, GMAttributedString(editor->document()->clone()));
        });
    }
    return editor;
}

void GMWordCellDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *text = qobject_cast<QTextEdit *>(editor);
    if (!text) {
        QStyledItemDelegate::setEditorData(editor, index);
        return;
    }
    const GMAttributedString shown =
        index.data(GMWordsTableModel::GMWordTextRole).value<GMAttributedString>();
    // The editor's own copy, laid out as the cell shows it; the typing goes on in its styling.
    QTextDocument *copy = shown ? shown->clone(text) : new QTextDocument(text);
    // A QTextDocument has a margin of its own by default, which would shift the text against the
    // painted cell.
    copy->setDocumentMargin(0);
    // Replacing the document would otherwise emit textChanged, and loading the cell would be
    // reported to the handler as typing.
    const QSignalBlocker quiet(text);
    text->setDocument(copy);
    text->setLayoutDirection(copy->defaultTextOption().textDirection() == Qt::RightToLeft ? Qt::RightToLeft
                                                                                          : Qt::LeftToRight);
    text->moveCursor(QTextCursor::End);
}

void GMWordCellDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                      const QModelIndex &index) const
{
    auto *text = qobject_cast<QTextEdit *>(editor);
    if (!text) {
        QStyledItemDelegate::setModelData(editor, model, index);
        return;
    }
    // A clone is handed over because the editor owns its document and takes it along when it is
    // destroyed.
    model->setData(index, QVariant::fromValue(GMAttributedString(text->document()->clone())),
                   GMWordsTableModel::GMWordTextRole);
}

void GMWordCellDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                              const QModelIndex &index) const
{
    const QString identifier = identifierOf(index);
    if (GMWordColumnPart(identifier) == 0) {
        QStyledItemDelegate::updateEditorGeometry(editor, option, index);
        return;
    }
    // The text stays where the cell showed it.
    const QRectF frame = textRectForCell(option.rect, identifier);
    // The position is cut to whole points and the size rounded up, so rounding cannot make the
    // editor narrower than the text's rectangle and wrap a line earlier.
    editor->setGeometry(
        QRect(int(frame.x()), int(frame.y()), int(std::ceil(frame.width())),
              std::max(int(std::ceil(frame.height())), option.rect.height() - int(kTextInset))));
}

bool GMWordCellDelegate::eventFilter(QObject *object, QEvent *event)
{
    auto *editor = qobject_cast<QTextEdit *>(object);
    if (editor && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // With Shift or Alt the key goes on to the base class instead of ending the editing. The
        // modifiers are tested one by one, so Enter on the keypad, which carries a modifier of its
        // own, ends the editing as well.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            !(key->modifiers() & (Qt::ShiftModifier | Qt::AltModifier))) {
            // Committing has to come before closing: the commit reads the text out of the editor,
            // and closing lets the view dispose of it.
            emit commitData(editor);
            emit closeEditor(editor, QAbstractItemDelegate::NoHint);
            return true;
        }
        // Qt leaves Tab to a text editor; in the table it moves on to the next cell, as in any
        // table the user edits.
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            emit commitData(editor);
            emit closeEditor(editor, key->key() == Qt::Key_Tab ? QAbstractItemDelegate::EditNextItem
                                                               : QAbstractItemDelegate::EditPreviousItem);
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}
