#pragma once

#include <QString>
#include <QVariant>

// The text form of a user default in the settings file, which a person reads and edits:
// booleans "true" and "false", numbers in decimal with a point, dates in ISO 8601 (UTC),
// texts as they are, lists, maps and data as compact JSON (data as {"$data": base64}).
// A text that would read back as something else is written as a JSON string ("\"42\"").

QString GMUserDefaultsTextFromValue(const QVariant &value);

// The value of a text of the settings file. A hand-written text takes the type of the
// registered default of its key when it reads as one ("14" for a float, "false" for a
// bool); without a registered default, or when it does not read as that type, the text
// says its own type as GMUserDefaultsTextFromValue writes it.
QVariant GMUserDefaultsValueFromText(const QString &text, const QVariant &registered = {});

// A key as the settings file holds it: "/" would open a group of the file.
QString GMUserDefaultsFileKey(const QString &key);
QString GMUserDefaultsKeyFromFileKey(const QString &fileKey);
