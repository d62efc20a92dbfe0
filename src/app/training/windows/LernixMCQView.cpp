/*
 * Shows the choices of a multiple-choice question in a grid and lets the user pick one by mouse,
 * arrow keys or number. setChoices resets the state, and nearly all input then ends in
 * selectIndex, which asks the veto callback, moves the selection, starts the choice's movie, emits
 * the change and may play its sound. Painting, hit testing and movie placement share the same cell
 * rectangles, so they agree on where a choice is. Sound is played by callbacks set from outside;
 * the view only tracks which index is playing.
 */
#include "training/windows/LernixMCQView.h"

#include "foundation/text/GMLocalizedString.h"
#include "kit/drawing/DrawingFunctions.h"
#include "kit/drawing/ImageFunctions.h"
#include "kit/media/GMSpeechSynthesizer.h"
#include "shell/GMApplication.h"
#include "training/windows/LernixMovieViewContainer.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QTextDocument>
#include <cmath>

LernixMCQView::LernixMCQView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("mcqView"));
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void LernixMCQView::setAnswers(const QStringList &answers, int solution)
{
    QList<LernixMCQChoice> choices;
    for (const QString &answer : answers)
        choices.append({answer, {}, {}, false});
    setChoices(choices, solution);
}

void LernixMCQView::setChoices(const QList<LernixMCQChoice> &choices, int solution)
{
    // Sound and movie are stopped while their indexes still refer to the old choices.
    stopSound();
    stopMovie();
    m_choices = choices;
    // An index outside the list becomes -1, meaning no known solution: nothing is then marked red
    // and showSolution starts no movie.
    m_solution = solution >= 0 && solution < choices.size() ? solution : -1;
    m_selected = -1;
    m_showSolution = false;
    recomputeRows();
    updateGeometry();
    update();
}

QStringList LernixMCQView::answers() const
{
    QStringList texts;
    for (const LernixMCQChoice &choice : m_choices)
        texts.append(choice.text);
    return texts;
}

bool LernixMCQView::anyChoiceHasSound() const
{
    return std::any_of(m_choices.cbegin(), m_choices.cend(),
                       [](const LernixMCQChoice &choice) { return choice.hasSound; });
}

void LernixMCQView::setLineHeight(int height)
{
    if (height == m_lineHeight)
        return;
    // Zero, also the result of a negative height, means no fixed row height; the size hints then
    // use the preferred height for the number of answers.
    m_lineHeight = std::max(0, height);
    updateGeometry();
}

void LernixMCQView::setColumns(int columns)
{
    // At least one column, since the row and cell calculations divide by it.
    m_columns = std::max(1, columns);
    recomputeRows();
    update();
}

void LernixMCQView::recomputeRows()
{
    // Rounds up so that a partly filled row counts: 5 choices in 2 columns give 3 rows. No choices
    // give 0 rows, which the layout code tests before dividing.
    m_rows = int(std::ceil(float(m_choices.size()) / float(m_columns)));
}

void LernixMCQView::setDisplayAnswers(bool display)
{
    m_displayAnswers = display;
    update();
}

void LernixMCQView::showSolution()
{
    m_showSolution = true;
    // Without a known solution this only stops the movie that is showing.
    startMovieAtIndex(m_solution);
    update();
}

// Shows the movie of one choice over its cell. An index out of range or a choice without a movie
// hides the previous one, so callers need no test of their own.
void LernixMCQView::startMovieAtIndex(int index)
{
    if (index < 0 || index >= m_choices.size() || m_choices.at(index).movie.isEmpty()) {
        stopMovie();
        return;
    }
    // The container is made on first use and then reused; as a child of this view it is deleted
    // with it.
    if (!m_movie) {
        m_movie = new LernixMovieViewContainer(GMApplication::hasQTKit(), this);
        m_movie->setObjectName(QStringLiteral("choiceMovie"));
    }
    // Remembered so that resizeEvent can keep the movie over its cell.
    m_movieIndex = index;
    m_movie->setMovieURL(m_choices.at(index).movie);
    m_movie->setGeometry(contentRectForChoiceAtIndex(index).adjusted(8, 8, -8, -8));
    m_movie->show();
    m_movie->play();
}

void LernixMCQView::stopMovie()
{
    m_movieIndex = -1;
    if (m_movie)
        m_movie->hide();
}

void LernixMCQView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_movie && m_movieIndex >= 0)
        m_movie->setGeometry(contentRectForChoiceAtIndex(m_movieIndex).adjusted(8, 8, -8, -8));
}

// An index out of range on either side selects the last choice. The arrow and number keys depend
// on this: with 4 choices, -1 and 8 both select index 3.
void LernixMCQView::selectIndex(int index, bool playSound)
{
    const int count = int(m_choices.size());
    if (count == 0)
        return;
    const int chosen = index < 0 || index >= count ? count - 1 : index;
    // A choice that is already selected or is refused by the callback changes nothing, but an
    // explicit request for sound is still met, so clicking the speaker again replays it.
    if (chosen == m_selected || (m_shouldSelect && !m_shouldSelect(chosen))) {
        if (playSound)
            playSoundAtIndex(chosen);
        return;
    }
    // Set before the signal so that receivers already read the new selection.
    m_selected = chosen;
    update();
    startMovieAtIndex(chosen);
    emit selectedIndexChanged(chosen);
    if (playSound || m_autoPlaySound)
        playSoundAtIndex(chosen);
}

void LernixMCQView::playSoundAtIndex(int index)
{
    if (index < 0 || index >= m_choices.size() || !m_choices.at(index).hasSound)
        return;
    // Leaves m_playingIndex at -1 while the new sound starts, so a stop reported in that time is
    // ignored by soundStopped.
    stopSound();
    // The player's answer counts, not its reports while it starts: stopping what played before
    // reports a stop too.
    m_playingIndex = m_playSound && m_playSound(index) ? index : -1;
    update();
}

// Plays the solution once it is shown, otherwise the selected choice, and stays silent while the
// answers are hidden.
void LernixMCQView::playSound()
{
    if (!m_displayAnswers)
        return;
    if (m_showSolution)
        playSoundAtIndex(m_solution);
    else if (m_selected >= 0)
        playSoundAtIndex(m_selected);
}

void LernixMCQView::stopSound()
{
    if (m_playingIndex < 0)
        return;
    if (m_stopSound)
        m_stopSound();
    // If the callback has already reported the stop, the index is -1 by now and this second call
    // does nothing.
    soundStopped();
}

void LernixMCQView::soundStopped()
{
    if (m_playingIndex < 0)
        return;
    m_playingIndex = -1;
    update();
}

// Cells divide the widget evenly and are rounded to whole pixels. With 5 choices in 2 columns and
// a width of 400, index 4 falls in row 2 = 5 / 2, its column moves from 0 to 0.5, and the cell
// runs from x 100 to 300. When the last row is full, count / m_columns is one past the last row,
// so nothing is shifted.
QRect LernixMCQView::rectForChoiceAtIndex(int index) const
{
    const int count = int(m_choices.size());
    if (count == 0 || m_rows == 0)
        return {};
    const QRectF bounds = rect();
    const double width = bounds.width() / m_columns;
    const double height = bounds.height() / m_rows;
    const int row = index / m_columns;
    double column = index % m_columns;
    // An incomplete last row is centred.
    if (row == count / m_columns)
        column += (m_columns - count % m_columns) * 0.5;
    return QRect(int(std::lround(bounds.x() + column * width)), int(std::lround(bounds.y() + row * height)),
                 int(std::lround(width)), int(std::lround(height)));
}

QRect LernixMCQView::contentRectForChoiceAtIndex(int index) const
{
    const QRect cell = rectForChoiceAtIndex(index);
    // One choice with sound narrows the content of all cells, which keeps their texts aligned. The
    // 42 pixels hold the 32-pixel speaker icon with 5 pixels on either side.
    return anyChoiceHasSound() ? cell.adjusted(0, 0, -42, 0) : cell;
}

QRect LernixMCQView::rectForSpeakerIconAtIndex(int index) const
{
    const QRect cell = rectForChoiceAtIndex(index);
    return QRect(cell.x() + cell.width() - 37, cell.y() + cell.height() / 2 - 16, 32, 32);
}

QRect LernixMCQView::imageRectForChoiceAtIndex(int index) const
{
    if (index < 0 || index >= m_choices.size() || m_choices.at(index).image.isNull())
        return {};
    const QRect place = contentRectForChoiceAtIndex(index).adjusted(8, 8, -8, -8);
    const QSizeF size = m_choices.at(index).image.deviceIndependentSize();
    if (place.isEmpty() || size.isEmpty())
        return {};
    // The 1.0 keeps small images from being enlarged. In a 200 by 100 cell without sound the place
    // is 184 by 84, so a 400 by 100 image is scaled by 0.46 to 184 by 46 and centred.
    const float scale =
        std::min({1.0f, float(place.width() / size.width()), float(place.height() / size.height())});
    const int width = int(std::lround(size.width() * scale));
    const int height = int(std::lround(size.height() * scale));
    return QRect(place.x() + (place.width() - width) / 2, place.y() + (place.height() - height) / 2, width,
                 height);
}

int LernixMCQView::indexAtPosition(const QPoint &point) const
{
    for (int i = 0; i < m_choices.size(); ++i) {
        if (rectForChoiceAtIndex(i).contains(point))
            return i;
    }
    // Reached, for example, in the empty space beside a centred last row.
    return -1;
}

void LernixMCQView::moveUp()
{
    if (m_selected >= 0)
        moveRow(-1);
    else
        selectIndex(-1);
}

void LernixMCQView::moveDown()
{
    if (m_selected >= 0)
        moveRow(1);
    else
        selectIndex(0);
}

void LernixMCQView::moveLeft()
{
    // From the first choice this passes -1, which selectIndex turns into the last, so the
    // selection wraps around.
    selectIndex(m_selected >= 0 ? m_selected - 1 : -1);
}

void LernixMCQView::moveRight()
{
    // Guards the modulo below against a division by zero.
    if (m_choices.isEmpty())
        return;
    selectIndex(m_selected >= 0 ? (m_selected + 1) % int(m_choices.size()) : 0);
}

void LernixMCQView::moveRow(int delta)
{
    if (m_choices.isEmpty() || m_rows == 0 || m_selected < 0)
        return;
    const int s = m_selected;
    // Keeps the column and wraps the row; adding m_rows avoids a negative remainder when moving
    // up. With 5 choices in 2 columns, moving up from index 1 gives 1 + 2 * 2 = 5, past the end,
    // so selectIndex takes the last choice, 4.
    selectIndex(s % m_columns + m_columns * ((delta + s / m_columns + m_rows) % m_rows));
}

QSize LernixMCQView::sizeHint() const
{
    if (m_lineHeight > 0)
        return {m_columns > 1 ? 200 * m_columns : 400, std::max(1, m_rows) * m_lineHeight};
    return {400, std::max(49, preferredHeightForNumberOfAnswers(int(m_choices.size())))};
}

QSize LernixMCQView::minimumSizeHint() const
{
    // The user's row height is kept as it is, up to what a screen can show of it.
    if (m_lineHeight > 0)
        return {200, std::min(600, std::max(1, m_rows) * m_lineHeight)};
    // Long lists are capped at 200 here, so they don't force the window to grow; sizeHint still
    // asks for the full height.
    return {200, std::max(49, std::min(200, preferredHeightForNumberOfAnswers(int(m_choices.size()))))};
}

void LernixMCQView::paintEvent(QPaintEvent *)
{
    if (!m_displayAnswers)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < m_choices.size(); ++i) {
        const QRect cell = rectForChoiceAtIndex(i);
        // The solution's red takes precedence over the grey of the selection when both fall on the
        // same choice.
        const bool solution = i == m_solution && m_showSolution;
        if (solution || i == m_selected) {
            const QColor mark = solution ? QColor(Qt::red) : QColor(Qt::lightGray);
            QColor fill = mark;
            // Averages the mark colour with white for a paler fill: red becomes (1, 0.5, 0.5), at
            // 75 percent opacity.
            fill.setRgbF((mark.redF() + 1) / 2, (mark.greenF() + 1) / 2, (mark.blueF() + 1) / 2, 0.75f);
            QPainterPath path;
            path.addRoundedRect(QRectF(cell).adjusted(3, 3, -3, -3), 6, 6);
            painter.fillPath(path, fill);
            painter.setPen(QPen(mark, 3));
            painter.drawPath(path);
        }
        const LernixMCQChoice &choice = m_choices.at(i);
        if (choice.hasSound) {
            const QString name =
                i == m_playingIndex ? QStringLiteral("SpeakerOn") : QStringLiteral("SpeakerOff");
            const QImage speaker = GMNamedImage(name, GMDevicePixelRatio(painter));
            const QRect icon = rectForSpeakerIconAtIndex(i);
            const QSizeF size = speaker.deviceIndependentSize();
            // QRect::center() of a 32-pixel square lies at offset 15, so adding 1 gives the true
            // middle at 16.
            painter.drawImage(QRectF(icon.center().x() + 1 - size.width() / 2,
                                     icon.center().y() + 1 - size.height() / 2, size.width(), size.height()),
                              speaker);
        }
        // An image takes the place of the text and the movie glyph; a choice's text is drawn only
        // when it has neither image nor movie.
        if (!choice.image.isNull()) {
            painter.drawImage(imageRectForChoiceAtIndex(i), choice.image);
            continue;
        }
        // A movie without a picture shows the movie glyph until it plays.
        if (!choice.movie.isEmpty()) {
            const QRect content = contentRectForChoiceAtIndex(i);
            const int side = std::min({48, content.width(), content.height()});
            drawGlyph(
                QStringLiteral("movie"), painter, QColor(128, 128, 128), QColor(), 0, QPointF(), side,
                QRectF(content.center().x() - side / 2.0, content.center().y() - side / 2.0, side, side));
            continue;
        }
        const QRect content = contentRectForChoiceAtIndex(i).adjusted(15, 0, -15, 0);
        QTextDocument text;
        text.setDefaultFont(font());
        text.setPlainText(choice.text);
        text.setTextWidth(content.width());
        const int h = int(std::lround(text.size().height()));
        // Centres the text vertically, but text taller than the cell starts at the top so that its
        // beginning stays readable; the clip below cuts off the rest.
        const int top = std::max(content.top(), content.top() + content.height() / 2 - h / 2);
        // Translation and clip must be undone for each choice, or they would carry over to the
        // cells that follow.
        painter.save();
        painter.translate(content.left(), top);
        painter.setClipRect(QRect(0, 0, content.width(), content.bottom() - top));
        text.drawContents(&painter);
        painter.restore();
    }
}

void LernixMCQView::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Up:
        moveUp();
        return;
    case Qt::Key_Down:
        moveDown();
        return;
    case Qt::Key_Left:
        moveLeft();
        return;
    case Qt::Key_Right:
        moveRight();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        emit confirmed();
        return;
    default:
        break;
    }
    bool isNumber = false;
    const int digit = event->text().toInt(&isNumber);
    // Digits count from 1. Zero and combinations with Control or Meta go on to the base class,
    // which leaves them for the parent widget.
    if (isNumber && digit > 0 && !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))) {
        selectIndex(digit - 1);
        return;
    }
    QWidget::keyPressEvent(event);
}

void LernixMCQView::mousePressEvent(QMouseEvent *event)
{
    if (!hasFocus())
        setFocus(Qt::MouseFocusReason);
    const QPoint point = event->position().toPoint();
    // A press on the speaker asks for sound explicitly, so it plays even if the choice is already
    // selected.
    if (const int index = indexAtPosition(point); index >= 0)
        selectIndex(index, m_choices.at(index).hasSound && rectForSpeakerIconAtIndex(index).contains(point));
}

void LernixMCQView::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    // Dragging within one cell repeats the same index, which selectIndex drops, so the signal
    // comes only when the pointer reaches another choice.
    if (const int index = indexAtPosition(event->position().toPoint()); index >= 0)
        selectIndex(index);
}

void LernixMCQView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (const int index = indexAtPosition(event->position().toPoint()); index >= 0) {
        selectIndex(index);
        emit confirmed();
    }
}

QMenu *LernixMCQView::menuForPosition(const QPoint &point)
{
    // Kept for startSpeaking, which runs later from the menu; -1 when the click hit no choice.
    m_menuIndex = indexAtPosition(point);
    auto *menu = new QMenu(this);
    // The menu is shown with popup(), which returns at once, so it has to delete itself on
    // closing.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(GMLocalizedString("Start Speaking"), this, &LernixMCQView::startSpeaking);
    QAction *stop = menu->addAction(GMLocalizedString("Stop Speaking"), this, &LernixMCQView::stopSpeaking);
    stop->setEnabled(GMSpeechSynthesizer::isCommonSpeechSynthesizerSpeaking());
    return menu;
}

// Speaks the choice under the menu, else the selected one, else all non-empty texts joined by
// commas. A choice under the menu that has no text gives silence and does not fall back to the
// others.
void LernixMCQView::startSpeaking()
{
    QString text;
    if (m_menuIndex >= 0 && m_menuIndex < m_choices.size())
        text = m_choices.at(m_menuIndex).text;
    else if (m_selected >= 0 && m_selected < m_choices.size())
        text = m_choices.at(m_selected).text;
    else {
        QStringList texts;
        for (const LernixMCQChoice &choice : std::as_const(m_choices))
            if (!choice.text.isEmpty())
                texts.append(choice.text);
        text = texts.join(QStringLiteral(", "));
    }
    // Cleared so that a later call without a menu uses the selection instead of an old position.
    m_menuIndex = -1;
    GMSpeechSynthesizer *speech = GMSpeechSynthesizer::commonSpeechSynthesizer();
    speech->stopSpeaking();
    if (!text.isEmpty())
        speech->startSpeaking(text);
}

void LernixMCQView::stopSpeaking()
{
    GMSpeechSynthesizer::commonSpeechSynthesizer()->stopSpeaking();
}

void LernixMCQView::contextMenuEvent(QContextMenuEvent *event)
{
    menuForPosition(event->pos())->popup(event->globalPos());
}
