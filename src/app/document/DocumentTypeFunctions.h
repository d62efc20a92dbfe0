#pragma once

#include "foundation/log/GMError.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

// The kinds of files the program takes in. A type identifier says how a file is opened: in a
// document window, through the CSV import, or as an import into the library.
inline const QString kGMDelimitedTextType = QStringLiteral("public.delimited-values-text");
inline const QString kGMCommaSeparatedTextType = QStringLiteral("public.comma-separated-values-text");
inline const QString kGMPlainTextType = QStringLiteral("public.text");
inline const QString kGMLibraryExportType = QStringLiteral("org.glossmere.glossmere.glosm3export");
inline const QString kGMOlderLibraryExportType = QStringLiteral("org.glossmere.glossmere.glosm2export");
inline const QString kGMStudyArchiveType = QStringLiteral("org.glossmere.glossmere.studyarch");

inline const QString kGMDocumentTypeErrorDomain = QStringLiteral("GMDocumentTypeErrorDomain");
enum GMDocumentTypeError { GMDocumentTypeUnreadable = 1, GMDocumentTypeUnknown = 2 };

struct GMDocumentTypeInfo
{
    QString identifier;
    QString mimeType;
    QStringList extensions;
    bool isPackage = false; // a folder on disk
};

// Every type the program takes in, the native type first.
const QList<GMDocumentTypeInfo> &GMDocumentTypes();
const GMDocumentTypeInfo *GMDocumentTypeForIdentifier(const QString &identifier);
bool GMIsTextImportType(const QString &identifier);

// The type of what a URL names, told by its content: packages by the entries they hold, files
// by their first bytes, so a renamed file still opens as what it is. The extension only tells
// apart kinds whose content is alike (a zip archive, a text's separator). Empty with the error
// when the file cannot be read or is of no kind the program takes in.
QString GMTypeForContentsOfURL(const QUrl &url, GMError *error = nullptr);

// A file chosen inside a package stands for the package (a chooser cannot pick folders as
// files): the store file of a native package, the archives of an older one, the store of an
// export.
QUrl GMPackageURLForChosenURL(const QUrl &url);
// Whether the folder is a package the program opens as one document.
bool GMIsDocumentPackageFolder(const QString &path);
