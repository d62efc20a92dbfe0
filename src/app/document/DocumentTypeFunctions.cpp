/*
 * Finds the document type of a URL, mainly from contents: a folder by the entries in it, a file by
 * its first bytes. Extensions settle what contents leave open, such as the kind of a zipped file
 * or of a text. GMTypeForContentsOfURL hands over to typeOfFolder or typeOfFile, and an empty
 * string means that no type fits. The table in GMDocumentTypes serves the lookup by identifier and
 * also tells GMPackageURLForChosenURL which folder names can belong to a package around a chosen
 * file.
 */
#include "document/DocumentTypeFunctions.h"

#include "document/DocumentPackageFunctions.h"
#include "document/LernixDocument.h"
#include "foundation/text/GMLocalizedString.h"
#include "foundation/values/GMConstants.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QXmlStreamReader>

namespace {

// Enough to see a text's encoding and an XML file's first element behind a long prologue.
constexpr qint64 kSniffBytes = 64 * 1024;

const QString kOlderPackageDataEntry = QStringLiteral("Data");
const QString kOlderPackageSettingsEntry = QStringLiteral("PublicSettings");
const QString kLibraryStoreFileName = QStringLiteral("Glossmere.sqlite");
const QString kOlderLibraryStoreFileName = QStringLiteral("vocabulary.db");

// Takes what follows the last dot, in lower case, so "Words.CSV" gives "csv"; the comparisons here
// and the extensions in the table rely on that.
QString extensionOf(const QString &path)
{
    return QFileInfo(path).suffix().toLower();
}

bool hasEntry(const QDir &folder, const QString &name)
{
    return QFileInfo::exists(folder.filePath(name));
}

// The store file may sit in the current or the older store folder; either makes the package
// native.
bool isNativePackage(const QString &path)
{
    return QFileInfo(GMDocumentStorePath(path)).isFile() ||
           QFileInfo(QDir(path).filePath(kGMDocumentOlderStoreFolderName + QLatin1Char('/') +
                                         kGMDocumentStoreFileName))
               .isFile();
}

bool isOlderPackage(const QString &path)
{
    const QDir folder(path);
    return hasEntry(folder, kOlderPackageDataEntry) && hasEntry(folder, kOlderPackageSettingsEntry);
}

// The first match wins: a folder with a native store stays native even if a library store lies
// beside it. The extension merely parts the two older kinds, where "Old.vocabulary" is the
// predecessor type and any other name the older package. No error is set here; the caller does
// that.
QString typeOfFolder(const QString &path)
{
    if (isNativePackage(path))
        return kLernixNativeType;
    if (isOlderPackage(path))
        return extensionOf(path) == QLatin1String("vocabulary") ? kLernixPredecessorType
                                                                : kLernixOlderPackageType;
    if (QFileInfo(QDir(path).filePath(kLibraryStoreFileName)).isFile())
        return kGMLibraryExportType;
    if (QFileInfo(QDir(path).filePath(kOlderLibraryStoreFileName)).isFile())
        return kGMOlderLibraryExportType;
    return {};
}

// Steps over the declaration, comments and document type to the first element. Malformed XML, or a
// head cut before that element, puts the reader in its error state, where atEnd is true, so the
// loop ends and the name is empty.
QString firstXMLElement(const QByteArray &head)
{
    QXmlStreamReader xml(head);
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement)
            return xml.qualifiedName().toString();
    }
    return {};
}

bool looksLikeText(const QByteArray &head, bool truncated)
{
    if (head.contains('\0')) {
        // UTF-16 word lists hold zero bytes; they begin with their byte-order mark.
        return head.startsWith("\xff\xfe") || head.startsWith("\xfe\xff");
    }
    // The cut at the end of what was read may split a character.
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString decoded = utf8.decode(truncated ? head.left(head.size() - 4) : head);
    if (!utf8.hasError() && !decoded.isNull())
        return true;
    // Older word lists come in a single-byte encoding: text, as long as control characters
    // other than line ends and tabs are rare.
    qsizetype controls = 0;
    // Read as unsigned, since a plain char may be signed: 0xE9, an accented letter in Latin-1,
    // would be negative and count as a control character.
    for (const char c : head) {
        const auto byte = uchar(c);
        if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r' && byte != '\f')
            ++controls;
    }
    // At most one byte in a hundred: a full head of 65536 bytes may hold 655 control characters, a
    // text of 50 bytes none.
    return controls * 100 <= head.size();
}

// The tests run from the most certain sign to the weakest: zip signature, XML root element, known
// binary headers, then the guess at text.
QString typeOfFile(const QString &path, GMError *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        GMError::set(error, kGMDocumentTypeErrorDomain, GMDocumentTypeUnreadable,
                     GMLocalizedString("The file could not be read."),
                     {{GMError::FailureReasonKey, file.errorString()}});
        return {};
    }
    const QByteArray head = file.read(kSniffBytes);
    const bool truncated = file.size() > head.size();
    const QString extension = extensionOf(path);
    if (head.startsWith("PK\x03\x04")) {
        if (extension == QLatin1String("studyarch"))
            return kGMStudyArchiveType;
        if (extension == QLatin1String("glosm3export"))
            return kGMLibraryExportType;
        if (extension == QLatin1String("glosm2export"))
            return kGMOlderLibraryExportType;
        // The older package is the one vocabulary that travels zipped.
        return kLernixOlderPackageType;
    }
    // The byte-order mark is taken off a copy because trimmed would leave it in front of the "<".
    // The XML reader still gets the untouched head.
    QByteArray start = head;
    if (start.startsWith("\xef\xbb\xbf"))
        start.remove(0, 3);
    // The root element decides whatever the extension, so a Vocabulary file named "words.txt" is
    // found here and not read as text.
    if (start.trimmed().startsWith('<') && firstXMLElement(head) == QLatin1String("Vocabulary"))
        return kLernixXordaType;
    // An empty file, a database, a binary property list or declared XML with another root is not
    // offered as a word list. Text that starts with "<" but not with "<?xml" still can be.
    const bool binary = head.startsWith("SQLite format 3") || head.startsWith("bplist");
    if (!head.isEmpty() && !binary && !start.trimmed().startsWith("<?xml") &&
        looksLikeText(head, truncated)) {
        if (extension == QLatin1String("csv"))
            return kGMCommaSeparatedTextType;
        if (extension == QLatin1String("tsv") || extension == QLatin1String("tab"))
            return kGMDelimitedTextType;
        return kGMPlainTextType;
    }
    GMError::set(error, kGMDocumentTypeErrorDomain, GMDocumentTypeUnknown,
                 GMLocalizedString("Glossmere cannot open files of this kind."));
    return {};
}

// Expects the extension as extensionOf returns it, without the dot and in lower case.
bool isPackageExtension(const QString &extension)
{
    for (const GMDocumentTypeInfo &type : GMDocumentTypes())
        if (type.isPackage && type.extensions.contains(extension))
            return true;
    return false;
}

} // namespace

// Extensions must be in lower case, as they are compared without folding. The older package and
// the predecessor share a media type, so that alone cannot tell them apart; their extensions can.
const QList<GMDocumentTypeInfo> &GMDocumentTypes()
{
    static const QList<GMDocumentTypeInfo> types = {
        {kLernixNativeType,
         QStringLiteral("application/x-glossmere-document"),
         {QStringLiteral("glosm")},
         true},
        {kLernixOlderPackageType,
         QStringLiteral("application/x-lernix-vocabulary"),
         {QStringLiteral("lrnx")},
         true},
        {kLernixPredecessorType,
         QStringLiteral("application/x-lernix-vocabulary"),
         {QStringLiteral("vocabulary")},
         true},
        {kLernixXordaType,
         QStringLiteral("application/x-xorda-vocabulary"),
         {QStringLiteral("xorda")},
         false},
        {kGMLibraryExportType,
         QStringLiteral("application/x-glossmere-library-export"),
         {QStringLiteral("glosm3export")},
         true},
        {kGMOlderLibraryExportType,
         QStringLiteral("application/x-glossmere2-export"),
         {QStringLiteral("glosm2export")},
         true},
        {kGMStudyArchiveType,
         QStringLiteral("application/x-studyarch"),
         {QStringLiteral("studyarch")},
         false},
        {kGMCommaSeparatedTextType, QStringLiteral("text/csv"), {QStringLiteral("csv")}, false},
        {kGMDelimitedTextType,
         QStringLiteral("text/tab-separated-values"),
         {QStringLiteral("tsv"), QStringLiteral("tab")},
         false},
        {kGMPlainTextType, QStringLiteral("text/plain"), {QStringLiteral("txt")}, false},
    };
    return types;
}

// The pointer leads into the static table, which is built on the first call and not changed later,
// so callers may keep it but never delete it. An unknown identifier gives null.
const GMDocumentTypeInfo *GMDocumentTypeForIdentifier(const QString &identifier)
{
    for (const GMDocumentTypeInfo &type : GMDocumentTypes())
        if (type.identifier == identifier)
            return &type;
    return nullptr;
}

// These are the three types that typeOfFile gives to a file it takes for text.
bool GMIsTextImportType(const QString &identifier)
{
    return identifier == kGMDelimitedTextType || identifier == kGMCommaSeparatedTextType ||
           identifier == kGMPlainTextType;
}

QString GMTypeForContentsOfURL(const QUrl &url, GMError *error)
{
    // Answered from the scheme alone, without a look at the disk.
    if (url.scheme() == QLatin1String("x-coredata"))
        return kLernixNativeType;
    if (!url.isLocalFile()) {
        GMError::set(error, kGMDocumentTypeErrorDomain, GMDocumentTypeUnknown,
                     GMLocalizedString("Glossmere cannot open files of this kind."));
        return {};
    }
    const QString path = url.toLocalFile();
    const QFileInfo info(path);
    if (!info.exists()) {
        GMError::set(error, kGMDocumentTypeErrorDomain, GMDocumentTypeUnreadable,
                     GMLocalizedString("The file could not be read."),
                     {{GMError::FailureReasonKey, GMLocalizedString("The file does not exist.")}});
        return {};
    }
    if (info.isDir()) {
        const QString type = typeOfFolder(path);
        if (type.isEmpty())
            GMError::set(error, kGMDocumentTypeErrorDomain, GMDocumentTypeUnknown,
                         GMLocalizedString("Glossmere cannot open files of this kind."));
        return type;
    }
    // A pipe or a device would keep the reading waiting, or never end.
    if (!info.isFile()) {
        GMError::set(error, kGMDocumentTypeErrorDomain, GMDocumentTypeUnknown,
                     GMLocalizedString("Glossmere cannot open files of this kind."));
        return {};
    }
    return typeOfFile(path, error);
}

// Goes by contents whatever the folder's name; GMPackageURLForChosenURL adds the test of the name.
bool GMIsDocumentPackageFolder(const QString &path)
{
    return QFileInfo(path).isDir() && !typeOfFolder(path).isEmpty();
}

// Checks the folders above the chosen path, not the path itself; with no package among them, the
// cleaned path comes back.
QUrl GMPackageURLForChosenURL(const QUrl &url)
{
    if (!url.isLocalFile())
        return url;
    // Cleaning drops a trailing slash; for "/d/Words/" path would otherwise give "/d/Words" again
    // and use up one of the three levels.
    const QString path = QDir::cleanPath(url.toLocalFile());
    // The nearest folder above that is a package, but never more than three levels up: the
    // store file lies two levels inside a native package.
    // Only a folder named as a package counts: a word list beside some other program's
    // "vocabulary.db" is still a word list.
    QString candidate = QFileInfo(path).path();
    // A file in the media folder needs all three levels: 0 is the media folder, 1 the store
    // folder, 2 the package.
    for (int level = 0; level < 3 && candidate != QLatin1String("/") && !candidate.isEmpty(); ++level) {
        // The name is tested first, so a folder without a package extension is not searched on
        // disk.
        if (isPackageExtension(extensionOf(candidate)) && GMIsDocumentPackageFolder(candidate))
            return QUrl::fromLocalFile(candidate);
        candidate = QFileInfo(candidate).path();
    }
    return QUrl::fromLocalFile(path);
}
