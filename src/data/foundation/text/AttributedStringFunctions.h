#pragma once

#include <QFont>
#include <QString>
#include <QTextCursor>

// Appends "<separator><value> <label>" at the cursor, the label subdued and the value (the
// first word) standing out: white on a dark background, dark grey on a light one.
void appendValueAndLabel(QTextCursor &cursor, const QString &valueAndLabel, const QString &separator,
                         const QFont &font, bool darkBackground);
