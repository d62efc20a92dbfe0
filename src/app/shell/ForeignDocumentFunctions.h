#pragma once

#include "foundation/GMError.h"

#include <QString>
#include <QUrl>

inline const QString kGMForeignDocumentErrorDomain = QStringLiteral("GMForeignDocumentErrorDomain");

// Whether a type is one of the formats that are read by a reader of their own (the older
// package, the predecessor's documents, the XML format) or taken into the library (exports,
// study archives) rather than opened as a native document.
bool GMIsForeignDocumentType(const QString &type);

// Opens or imports a file of such a type. The one place where their readers are called; a
// format whose reader is not in the program yet is refused with an error that says so, and
// nothing is changed.
bool GMOpenForeignDocument(const QUrl &url, const QString &type, GMError *error = nullptr);
