/*
 * Exposes the script commands on the bus: each slot passes its arguments to the static command of
 * the same name, and the two imports add the importer given at construction.
 */
#include "shell/services/GMScriptingAdaptor.h"

#include "shell/services/LernixExportFileCommand.h"
#include "shell/services/LernixImportTextCommand.h"

namespace {

// A peer on the user's own bus, but still no reason to take an unbounded text.
constexpr qsizetype kMaximumScriptTextLength = 64LL * 1024 * 1024;

} // namespace

GMScriptingAdaptor::GMScriptingAdaptor(QObject *offeredObject, GMWordImporter importer)
    : QDBusAbstractAdaptor(offeredObject), m_importer(std::move(importer))
{}

// The variant is unwrapped here. The leading :: is needed because inside this class the plain name
// means the slot, not the command class.
void GMScriptingAdaptor::LernixImportFileCommand(const QDBusVariant &paths, const QVariantMap &arguments)
{
    ::LernixImportFileCommand::performDefaultImplementation(paths.variant(), arguments, m_importer);
}

// A text above 64 * 1024 * 1024 = 67108864 UTF-16 units is cut to that length, not refused.
void GMScriptingAdaptor::LernixImportTextCommand(const QString &text, const QVariantMap &arguments)
{
    ::LernixImportTextCommand::performDefaultImplementation(text.left(kMaximumScriptTextLength), arguments,
                                                            m_importer);
}

QString GMScriptingAdaptor::LernixExportFileCommand(const QString &path, const QVariantMap &arguments,
                                                    bool &written)
{
    return ::LernixExportFileCommand::performDefaultImplementation(path, arguments, &written);
}
