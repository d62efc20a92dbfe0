#pragma once

#include <QString>
#include <QStringList>

class GMLanguage;
class GMLanguageData;

// How typed answers in one language are compared. A flag that is on means the property
// matters; without a language every flag is on and no word is optional.
struct LernixComparisonSettings
{
    bool caseSensitive = true;
    bool accentSensitive = true;
    bool punctuationSensitive = true;
    bool spaceSensitive = true;
    // Words an answer may leave out, such as articles.
    QStringList determinents;

    // Read on the thread that owns the language: a library language is a managed object.
    static LernixComparisonSettings fromLanguage(const GMLanguage &language);
    static LernixComparisonSettings fromLanguage(const GMLanguageData &language);
    // The optional words of a language's list: split at ",", each trimmed of white space.
    static QStringList determinentsFromString(const QString &facultativeDeterminents);

    bool operator==(const LernixComparisonSettings &other) const = default;
};
