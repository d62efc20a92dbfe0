/*
 * Reduces the direct parameter to a list of paths, keeps the non-empty ones that exist and hands
 * them to the importer in their given order. The outcome is logged even when nothing is left to
 * import.
 */
#include "shell/services/LernixImportFileCommand.h"

#include "document/LernixDocument.h"
#include "foundation/log/GMLog.h"
#include "shell/services/ScriptArgumentFunctions.h"

#include <QDBusVariant>
#include <QFileInfo>

void LernixImportFileCommand::performDefaultImplementation(const QVariant &paths,
                                                           const QVariantMap &arguments,
                                                           const GMWordImporter &importer)
{
    QVariant value = paths;
    // Takes off one D-Bus wrapper if there is one, so that wrapped and plain values are read
    // alike.
    if (value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    // A value of another type leaves this list empty, and nothing is imported.
    QStringList given;
    if (value.metaType() == QMetaType::fromType<QString>())
        given = {value.toString()};
    else if (value.metaType() == QMetaType::fromType<QStringList>())
        given = value.toStringList();
    QList<GMWordFileItem> items;
    QStringList kept;
    for (const QString &path : std::as_const(given)) {
        // A relative path is resolved against this process's working directory, not the caller's.
        if (!path.isEmpty() && QFileInfo::exists(path)) {
            kept.append(path);
            items.append(path);
        }
    }
    const bool inNewDocument = GMBoolForArgument(arguments, kGMNewDocumentArgument, false);
    LernixDocument *current = LernixDocument::currentDocument();
    GMLog::plain(QStringLiteral("[info] import files (new document: %1) into %2: %3")
                     .arg(inNewDocument ? QStringLiteral("yes") : QStringLiteral("no"),
                          current ? current->displayName() : QStringLiteral("(none)"),
                          kept.join(QStringLiteral(", "))));
    // Calling an empty std::function would throw, hence the second test.
    if (!items.isEmpty() && importer)
        importer(items, inNewDocument);
}
