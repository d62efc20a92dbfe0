#pragma once

#include <QTextEdit>

// A text view whose paste always inserts plain text, so pasted text takes the typing attributes.
class GMPastePlainTextTextView : public QTextEdit
{
    Q_OBJECT

public:
    using QTextEdit::QTextEdit;

protected:
    void insertFromMimeData(const QMimeData *source) override;
};
