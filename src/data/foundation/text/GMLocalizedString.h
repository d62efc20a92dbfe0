#pragma once

#include <QString>
#include <QVariantList>

// The text for a key of the main string table "Localizable": a translation installed for the
// user's language first, else the English table of the resource bundle (loaded once, at the
// first lookup), else the key itself. The data library and the application share the table.
QString GMLocalizedString(const char *key);
QString GMLocalizedString(const QString &key);
// The localised printf-style format filled with the arguments (GMStringWithFormat).
QString GMLocalizedFormat(const char *format, const QVariantList &arguments);
// The singular format for a count of one, the plural format for every other count: the
// table's keys carry no plural rules, so "1 items" would otherwise be shown.
QString GMLocalizedCountFormat(const char *singularFormat, const char *pluralFormat, qint64 count,
                               const QVariantList &arguments);
// Whether the English table has an entry for the key.
bool GMHasLocalizedString(const QString &key);

// Marks a key that is looked up later through a variable, so the check for missing entries,
// which reads the sources, finds it too.
constexpr const char *GMLocalizedKey(const char *key)
{
    return key;
}
