/*
 * Line field that switches the keyboard layout along with its own editing, plus a helper that sets
 * the writing direction of line and text edits. Gaining focus or window activation selects a
 * layout for the stored language code, while losing either, finishing the edit or destruction
 * resets it. Both paths go through m_inputSource, which holds the layout to return to.
 */
#include "kit/fields/LernixTextField.h"

#include "foundation/text/GMLocalizedString.h"
#include "kit/fields/TextFieldFunctions.h"
#include "kit/media/GMSpeechSynthesizer.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTextEdit>
#include <QtMath>
#include <functional>

void GMSetWritingDirection(QWidget *field, Qt::LayoutDirection direction)
{
    if (!field)
        return;
    const bool rightToLeft = direction == Qt::RightToLeft;
    field->setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    // Absolute, so the layout direction does not mirror the alignment back.
    const Qt::Alignment alignment = (rightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute;
    if (auto *line = qobject_cast<QLineEdit *>(field)) {
        // setAlignment replaces all the flags, so the field's vertical ones are carried over.
        line->setAlignment(alignment | (line->alignment() & Qt::AlignVertical_Mask));
    } else if (auto *text = qobject_cast<QTextEdit *>(field)) {
        // The option is a copy: change it, then set it back, so that its other settings, such as
        // the wrap mode, survive.
        QTextOption option = text->document()->defaultTextOption();
        option.setTextDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
        option.setAlignment(alignment);
        text->document()->setDefaultTextOption(option);
    }
}

LernixTextField::LernixTextField(QWidget *parent) : QLineEdit(parent)
{
    // editingFinished also comes on Return, when the field may well keep the focus; focusOutEvent
    // alone would miss that case.
    connect(this, &QLineEdit::editingFinished, this, &LernixTextField::resetInputSource);
    followApplicationFocus(this);
}

LernixTextField::~LernixTextField()
{
    // A field destroyed in mid-edit may get no focus-out event, and the switched layout would
    // outlive it.
    resetInputSource();
}

void LernixTextField::setGmLanguageCode(const QString &code)
{
    m_languageCode = code;
    if (hasFocus())
        selectInputSourceForLanguage();
}

bool LernixTextField::selectInputSourceForLanguage()
{
    return m_inputSource.selectForLanguage(m_languageCode);
}

void LernixTextField::resetInputSource()
{
    m_inputSource.reset();
}

void LernixTextField::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    emit didBecomeFirstResponder(this);
    selectInputSourceForLanguage();
}

void LernixTextField::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    // A context menu takes the focus for a moment; editing goes on.
    if (event->reason() != Qt::PopupFocusReason)
        resetInputSource();
}

bool LernixTextField::event(QEvent *event)
{
    // Switching windows can leave this widget as its window's focus widget, so the window's own
    // events are watched too.
    if (hasFocus() && event->type() == QEvent::WindowActivate)
        selectInputSourceForLanguage();
    else if (event->type() == QEvent::WindowDeactivate)
        resetInputSource();
    return QLineEdit::event(event);
}

QMenu *LernixTextField::createSpeechContextMenu()
{
    return withSpeechItems(createStandardContextMenu(), this, [this] { return text(); });
}

void LernixTextField::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createSpeechContextMenu();
    // popup returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}
