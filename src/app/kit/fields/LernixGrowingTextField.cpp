#include "kit/fields/LernixGrowingTextField.h"

#include "kit/fields/TextFieldFunctions.h"

#include <QAbstractTextDocumentLayout>
#include <QContextMenuEvent>
#include <QMenu>
#include <QtMath>

LernixGrowingTextField::LernixGrowingTextField(QWidget *parent) : QTextEdit(parent)
{
    setAcceptRichText(false);
    setTabChangesFocus(true);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The text sits on the top edge; the 5 spare points of the height lie below it.
    document()->setDocumentMargin(0);
    setViewportMargins(2, 0, 2, 5);
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { updateGeometry(); });
    followApplicationFocus(this);
}

LernixGrowingTextField::~LernixGrowingTextField()
{
    resetInputSource();
}

void LernixGrowingTextField::setGmLanguageCode(const QString &code)
{
    m_languageCode = code;
    if (hasFocus())
        selectInputSourceForLanguage();
}

bool LernixGrowingTextField::selectInputSourceForLanguage()
{
    return m_inputSource.selectForLanguage(m_languageCode);
}

void LernixGrowingTextField::resetInputSource()
{
    m_inputSource.reset();
}

int LernixGrowingTextField::textHeight() const
{
    // An empty text still takes one line, so an empty field is as high as a field of one line.
    const int used = qCeil(document()->documentLayout()->documentSize().height());
    return qMax(used, fontMetrics().lineSpacing()) + 5 + 2 * frameWidth();
}

QSize LernixGrowingTextField::sizeHint() const
{
    return {QTextEdit::sizeHint().width(), textHeight()};
}

QSize LernixGrowingTextField::minimumSizeHint() const
{
    return {QTextEdit::minimumSizeHint().width(), textHeight()};
}

void LernixGrowingTextField::focusInEvent(QFocusEvent *event)
{
    QTextEdit::focusInEvent(event);
    emit didBecomeFirstResponder(this);
    selectInputSourceForLanguage();
}

void LernixGrowingTextField::focusOutEvent(QFocusEvent *event)
{
    QTextEdit::focusOutEvent(event);
    // A context menu takes the focus for a moment; editing goes on.
    if (event->reason() != Qt::PopupFocusReason)
        resetInputSource();
}

void LernixGrowingTextField::resizeEvent(QResizeEvent *event)
{
    QTextEdit::resizeEvent(event);
    // A new width wraps the text anew, and so may change the height.
    if (width() != m_lastWidth) {
        m_lastWidth = width();
        updateGeometry();
    }
}

bool LernixGrowingTextField::event(QEvent *event)
{
    if (hasFocus() && event->type() == QEvent::WindowActivate)
        selectInputSourceForLanguage();
    else if (event->type() == QEvent::WindowDeactivate)
        resetInputSource();
    return QTextEdit::event(event);
}

QMenu *LernixGrowingTextField::createSpeechContextMenu()
{
    return withSpeechItems(createStandardContextMenu(), this, [this] { return toPlainText(); });
}

void LernixGrowingTextField::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createSpeechContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}
