#pragma once

#include "shell/services/LernixImportFileCommand.h"

#include <QDBusAbstractAdaptor>
#include <QDBusVariant>
#include <QString>
#include <QVariantMap>

inline const QString kGMScriptingInterface = QStringLiteral("org.glossmere.Glossmere.Scripting");

// The script commands on the session bus, under their command names, each with its direct
// parameter and a dictionary of the named arguments ("NewDocument", "SelectionOnly",
// "IncludeNames", "IncludeComments").
class GMScriptingAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.glossmere.Glossmere.Scripting")

public:
    GMScriptingAdaptor(QObject *offeredObject, GMWordImporter importer);

public slots:
    // A path ("s") or a list of paths ("as").
    void LernixImportFileCommand(const QDBusVariant &paths, const QVariantMap &arguments);
    void LernixImportTextCommand(const QString &text, const QVariantMap &arguments);
    // An empty path writes no file; written says whether the file was written.
    QString LernixExportFileCommand(const QString &path, const QVariantMap &arguments, bool &written);

private:
    GMWordImporter m_importer;
};
