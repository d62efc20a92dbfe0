#pragma once

#include "foundation/log/GMError.h"

#include <QByteArray>
#include <QString>

class GMData;

// Writes a document in the XML vocabulary format, with every field the format carries:
// languages, title, author, comments, date and counts, the outline of chapters and pages,
// and each word's texts and comment. The file is written whole or not at all.
bool XordaWriteDocument(GMData *document, const QString &path, GMError *error = nullptr);
QByteArray XordaDocumentData(GMData *document);
