#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

// The user's preferred languages, most preferred first, as locale identifiers ("de-CH",
// "en"). Tests put a fixed list in place of the system's; an empty list restores it.
QStringList GMPreferredLanguages();
void GMSetPreferredLanguages(const QStringList &languages);
// The language part of the most preferred language ("de" for "de-CH"); empty without one.
QString GMPreferredLanguageCode();

// The canonical form ("de", "de_CH", "zh_Hant_TW") of a text that is a locale identifier
// ("DE-ch", "eng"); a null text for anything else, such as a language name ("English").
QString GMCanonicalLocaleIdentifier(const QString &text);

// The key under which language names are compared: trimmed, case folded, without diacritics
// and with "ß" as "ss". Everything else, '*' and '?' included, is compared as written.
QString GMLanguageNameKey(const QString &name);
// Whether a typed language name names the same language: literally, but for case and accents.
bool GMLanguageNamesMatch(const QString &name, const QString &otherName);

// True when both are absent, otherwise whether the first equals the second.
bool GMIsEqual(const QVariant &first, const QVariant &second);
bool GMIsEqual(const QString &first, const QString &second);
