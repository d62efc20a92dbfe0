#include "training/windows/LernixMCQView.h"

#include "foundation/text/GMLocalizedString.h"
#include "kit/media/GMSpeechSynthesizer.h"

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
    m_answers = answers;
    m_solution = solution >= 0 && solution < answers.size() ? solution : -1;
    m_selected = -1;
    m_showSolution = false;
    recomputeRows();
    updateGeometry();
    update();
}

void LernixMCQView::setColumns(int columns)
{
    m_columns = std::max(1, columns);
    recomputeRows();
    update();
}

void LernixMCQView::recomputeRows()
{
    m_rows = int(std::ceil(float(m_answers.size()) / float(m_columns)));
}

void LernixMCQView::setDisplayAnswers(bool display)
{
    m_displayAnswers = display;
    update();
}

void LernixMCQView::showSolution()
{
    m_showSolution = true;
    update();
}

void LernixMCQView::selectIndex(int index)
{
    const int count = int(m_answers.size());
    if (count == 0)
        return;
    const int chosen = index < 0 || index >= count ? count - 1 : index;
    if (chosen == m_selected || (m_shouldSelect && !m_shouldSelect(chosen)))
        return;
    m_selected = chosen;
    update();
    emit selectedIndexChanged(chosen);
}

QRect LernixMCQView::rectForChoiceAtIndex(int index) const
{
    const int count = int(m_answers.size());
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

int LernixMCQView::indexAtPosition(const QPoint &point) const
{
    for (int i = 0; i < m_answers.size(); ++i) {
        if (rectForChoiceAtIndex(i).contains(point))
            return i;
    }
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
    selectIndex(m_selected >= 0 ? m_selected - 1 : -1);
}

void LernixMCQView::moveRight()
{
    if (m_answers.isEmpty())
        return;
    selectIndex(m_selected >= 0 ? (m_selected + 1) % int(m_answers.size()) : 0);
}

void LernixMCQView::moveRow(int delta)
{
    if (m_answers.isEmpty() || m_rows == 0 || m_selected < 0)
        return;
    const int s = m_selected;
    selectIndex(s % m_columns + m_columns * ((delta + s / m_columns + m_rows) % m_rows));
}

QSize LernixMCQView::sizeHint() const
{
    return {400, std::max(49, preferredHeightForNumberOfAnswers(int(m_answers.size())))};
}

QSize LernixMCQView::minimumSizeHint() const
{
    return {200, std::max(49, std::min(200, preferredHeightForNumberOfAnswers(int(m_answers.size()))))};
}

void LernixMCQView::paintEvent(QPaintEvent *)
{
    if (!m_displayAnswers)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < m_answers.size(); ++i) {
        const QRect cell = rectForChoiceAtIndex(i);
        const bool solution = i == m_solution && m_showSolution;
        if (solution || i == m_selected) {
            const QColor mark = solution ? QColor(Qt::red) : QColor(Qt::lightGray);
            QColor fill = mark;
            fill.setRgbF((mark.redF() + 1) / 2, (mark.greenF() + 1) / 2, (mark.blueF() + 1) / 2, 0.75f);
            QPainterPath path;
            path.addRoundedRect(QRectF(cell).adjusted(3, 3, -3, -3), 6, 6);
            painter.fillPath(path, fill);
            painter.setPen(QPen(mark, 3));
            painter.drawPath(path);
        }
        const QRect content = cell.adjusted(15, 0, -15, 0);
        QTextDocument text;
        text.setDefaultFont(font());
        text.setPlainText(m_answers.at(i));
        text.setTextWidth(content.width());
        const int h = int(std::lround(text.size().height()));
        const int top = std::max(content.top(), content.top() + content.height() / 2 - h / 2);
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
    if (const int index = indexAtPosition(event->position().toPoint()); index >= 0)
        selectIndex(index);
}

void LernixMCQView::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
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
    m_menuIndex = indexAtPosition(point);
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(GMLocalizedString("Start Speaking"), this, &LernixMCQView::startSpeaking);
    QAction *stop = menu->addAction(GMLocalizedString("Stop Speaking"), this, &LernixMCQView::stopSpeaking);
    stop->setEnabled(GMSpeechSynthesizer::isCommonSpeechSynthesizerSpeaking());
    return menu;
}

void LernixMCQView::startSpeaking()
{
    QString text;
    if (m_menuIndex >= 0 && m_menuIndex < m_answers.size())
        text = m_answers.at(m_menuIndex);
    else if (m_selected >= 0 && m_selected < m_answers.size())
        text = m_answers.at(m_selected);
    else {
        QStringList texts;
        for (const QString &answer : std::as_const(m_answers))
            if (!answer.isEmpty())
                texts.append(answer);
        text = texts.join(QStringLiteral(", "));
    }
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
