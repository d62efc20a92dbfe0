#pragma once

class QWidget;

// The Edit menu's commands that a text field answers itself while it has the focus: a word's
// cell being edited, the search field, a text view. Line edits, text edits and plain text edits.
enum class GMTextCommand { Undo, Redo, Cut, Copy, Paste, Delete, SelectAll };

// The focus widget when it edits text; null otherwise.
QWidget *focusedTextEditor();
bool canPerformTextCommand(const QWidget *editor, GMTextCommand command);
// Does nothing when the editor cannot perform the command now.
void performTextCommand(QWidget *editor, GMTextCommand command);
