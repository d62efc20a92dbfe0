#pragma once

#include "foundation/log/GMError.h"

#include <QString>
#include <QUrl>

inline const QString kGMForeignDocumentErrorDomain = QStringLiteral("GMForeignDocumentErrorDomain");

// Whether a type is one of the formats that are read by a reader of their own (the older
// package, the predecessor's documents, the XML format) or taken into the library (exports,
// study archives) rather than opened as a native document.
bool GMIsForeignDocumentType(const QString &type);

// Whether a file of such a type opens as a document: once the store that reads its format is
// registered, the document reads it like any other file document.
bool GMOpensAsFileDocument(const QString &type);

// Imports a file of a foreign type that does not open as a document. The one place where
// those importers are called; a format whose importer is not in the program yet is refused
// with an error that says so, and nothing is changed.
bool GMOpenForeignDocument(const QUrl &url, const QString &type, GMError *error = nullptr);
