#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

// A script's yes-or-no argument: a boolean gives its value; a number, or a text that begins
// with one, gives yes for anything but 0; anything else, or none, the default.
bool GMBoolForArgument(const QVariantMap &arguments, const QString &key, bool defaultValue);

inline const QString kGMNewDocumentArgument = QStringLiteral("NewDocument");
inline const QString kGMSelectionOnlyArgument = QStringLiteral("SelectionOnly");
inline const QString kGMIncludeNamesArgument = QStringLiteral("IncludeNames");
inline const QString kGMIncludeCommentsArgument = QStringLiteral("IncludeComments");
