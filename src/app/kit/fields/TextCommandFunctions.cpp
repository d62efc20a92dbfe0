/*
 * Answers whether a text editor can carry out an editing command now, and carries it out. The two
 * public functions find the widget's kind by qobject_cast and hand over to a pair of overloads:
 * one for QLineEdit, and a template for QTextEdit and QPlainTextEdit, whose interfaces match.
 * Performing asks the same question first, so the inner perform functions rely on canPerform
 * having said yes.
 */
#include "kit/fields/TextCommandFunctions.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

// Empty text counts as no text, so Paste is not offered when it would insert nothing.
bool clipboardHasText()
{
    const QMimeData *data = QApplication::clipboard()->mimeData();
    return data && data->hasText() && !data->text().isEmpty();
}

bool canPerform(const QLineEdit *line, GMTextCommand command)
{
    // False for password and other hidden echo modes, where Cut and Copy would put the secret on
    // the clipboard.
    const bool shown = line->echoMode() == QLineEdit::Normal;
    switch (command) {
    case GMTextCommand::Undo:
        return !line->isReadOnly() && line->isUndoAvailable();
    case GMTextCommand::Redo:
        return !line->isReadOnly() && line->isRedoAvailable();
    case GMTextCommand::Cut:
        return !line->isReadOnly() && shown && line->hasSelectedText();
    case GMTextCommand::Copy:
        return shown && line->hasSelectedText();
    case GMTextCommand::Paste:
        return !line->isReadOnly() && clipboardHasText();
    // No check of the echo mode here: deleting hidden text does not reveal it.
    case GMTextCommand::Delete:
        return !line->isReadOnly() && line->hasSelectedText();
    case GMTextCommand::SelectAll:
        return !line->text().isEmpty();
    }
    // Reached only by a value outside the enumerators, as each case above returns.
    return false;
}

void perform(QLineEdit *line, GMTextCommand command)
{
    switch (command) {
    case GMTextCommand::Undo:
        return line->undo();
    case GMTextCommand::Redo:
        return line->redo();
    case GMTextCommand::Cut:
        return line->cut();
    case GMTextCommand::Copy:
        return line->copy();
    case GMTextCommand::Paste:
        return line->paste();
    case GMTextCommand::Delete:
        // Without a selection, del would remove the character right of the cursor; canPerform has
        // made sure there is one.
        return line->del();
    case GMTextCommand::SelectAll:
        return line->selectAll();
    }
}

// QTextEdit and QPlainTextEdit alike.
template <typename TextView> bool canPerform(const TextView *view, GMTextCommand command)
{
    // textCursor returns a copy, so asking for it leaves the view's own cursor alone.
    const bool selection = view->textCursor().hasSelection();
    switch (command) {
    case GMTextCommand::Undo:
        return !view->isReadOnly() && view->document()->isUndoAvailable();
    case GMTextCommand::Redo:
        return !view->isReadOnly() && view->document()->isRedoAvailable();
    case GMTextCommand::Cut:
    case GMTextCommand::Delete:
        return !view->isReadOnly() && selection;
    case GMTextCommand::Copy:
        return selection;
    case GMTextCommand::Paste:
        // canPaste covers both the read-only state and whether the clipboard holds something the
        // view accepts, so neither is checked again.
        return view->canPaste();
    case GMTextCommand::SelectAll:
        return !view->document()->isEmpty();
    }
    return false;
}

template <typename TextView> void perform(TextView *view, GMTextCommand command)
{
    switch (command) {
    case GMTextCommand::Undo:
        return view->undo();
    case GMTextCommand::Redo:
        return view->redo();
    case GMTextCommand::Cut:
        return view->cut();
    case GMTextCommand::Copy:
        return view->copy();
    case GMTextCommand::Paste:
        return view->paste();
    case GMTextCommand::Delete: {
        // The copied cursor edits the shared document directly; setting it on the view afterwards
        // leaves the caret where the text was removed.
        QTextCursor cursor = view->textCursor();
        cursor.removeSelectedText();
        return view->setTextCursor(cursor);
    }
    case GMTextCommand::SelectAll:
        return view->selectAll();
    }
}

} // namespace

QWidget *focusedTextEditor()
{
    // Null when no widget of the application has the focus; qobject_cast passes null through, so
    // the result is null too.
    QWidget *focus = QApplication::focusWidget();
    if (qobject_cast<QLineEdit *>(focus) || qobject_cast<QTextEdit *>(focus) ||
        qobject_cast<QPlainTextEdit *>(focus))
        return focus;
    return nullptr;
}

bool canPerformTextCommand(const QWidget *editor, GMTextCommand command)
{
    if (const auto *line = qobject_cast<const QLineEdit *>(editor))
        return canPerform(line, command);
    if (const auto *text = qobject_cast<const QTextEdit *>(editor))
        return canPerform(text, command);
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(editor))
        return canPerform(plain, command);
    return false;
}

void performTextCommand(QWidget *editor, GMTextCommand command)
{
    // A command's state can change between enabling a menu item and choosing it, for example when
    // the clipboard is emptied. A null or foreign widget also stops here.
    if (!canPerformTextCommand(editor, command))
        return;
    if (auto *line = qobject_cast<QLineEdit *>(editor))
        perform(line, command);
    else if (auto *text = qobject_cast<QTextEdit *>(editor))
        perform(text, command);
    else if (auto *plain = qobject_cast<QPlainTextEdit *>(editor))
        perform(plain, command);
}
