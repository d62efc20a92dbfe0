/*
 * Inserts only the text of pasted data, in the current character format.
 */
#include "kit/fields/GMPastePlainTextTextView.h"

#include <QMimeData>

void GMPastePlainTextTextView::insertFromMimeData(const QMimeData *source)
{
    if (source && source->hasText())
        textCursor().insertText(source->text(), currentCharFormat());
}
