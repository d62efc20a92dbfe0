/*
 * Works out the user's preferred language, turns text into canonical locale identifiers, and
 * decides when language names or stored values count as equal. The preferred list comes from a
 * process-wide override when one is set, else from the system, and a mutex guards the override
 * between threads. Names are compared through one folded key, which callers can also keep and
 * compare themselves. The value comparisons treat absent as a state of its own, equal to absent
 * but not to an empty text.
 */
#include "languages/LanguageFunctions.h"

#include "store/PredicateFunctions.h"

#include <QLocale>
#include <QMutex>
#include <QRegularExpression>
#include <algorithm>

namespace {

QMutex &preferredLanguagesMutex()
{
    static QMutex mutex;
    return mutex;
}

QStringList &preferredLanguagesOverride()
{
    static QStringList languages;
    return languages;
}

bool isAbsent(const QVariant &value)
{
    // In Qt 6 a variant that holds a null QString does not report itself as null, so the text is
    // asked separately.
    return !value.isValid() || value.isNull() ||
           (value.typeId() == QMetaType::QString && value.toString().isNull());
}

bool isLanguageNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Float:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

} // namespace

QStringList GMPreferredLanguages()
{
    {
        // The returned list is copied while the lock is held; the system query below runs without
        // it.
        QMutexLocker locker(&preferredLanguagesMutex());
        if (!preferredLanguagesOverride().isEmpty())
            return preferredLanguagesOverride();
    }
    return QLocale::system().uiLanguages();
}

void GMSetPreferredLanguages(const QStringList &languages)
{
    QMutexLocker locker(&preferredLanguagesMutex());
    preferredLanguagesOverride() = languages;
}

QString GMPreferredLanguageCode()
{
    const QStringList languages = GMPreferredLanguages();
    if (languages.isEmpty())
        return {};
    // QLocale falls back to the C locale for a name it cannot read, so C here means that there is
    // no usable language.
    const QLocale locale(languages.first());
    if (locale.language() == QLocale::C)
        return {};
    return QLocale::languageToCode(locale.language());
}

QString GMCanonicalLocaleIdentifier(const QString &text)
{
    // "DE-ch" gives the parts "DE" and "ch": the first becomes "de", the second is too short for a
    // script and is read as a territory, and the result is "de_CH".
    const QStringList parts = text.trimmed().split(QRegularExpression(QStringLiteral("[-_]")));
    const auto isAsciiLetters = [](const QString &part) {
        return std::all_of(part.begin(), part.end(),
                           [](QChar c) { return c.isLetter() && c.unicode() < 0x80; });
    };
    // Splitting yields one part even for an empty text, so first() is valid and the length test
    // refuses it.
    const QString &languagePart = parts.first();
    if (languagePart.size() < 2 || languagePart.size() > 3 || !isAsciiLetters(languagePart))
        return {};
    const QLocale::Language language = QLocale::codeToLanguage(languagePart.toLower());
    if (language == QLocale::AnyLanguage || language == QLocale::C)
        return {};

    QStringList identifier{QLocale::languageToCode(language)};
    qsizetype next = 1;
    // The script is optional and known by its four letters; a part of another length is left for
    // the territory step.
    if (next < parts.size() && parts.at(next).size() == 4 && isAsciiLetters(parts.at(next))) {
        const QLocale::Script script = QLocale::codeToScript(parts.at(next));
        if (script == QLocale::AnyScript)
            return {};
        identifier.append(QLocale::scriptToCode(script));
        ++next;
    }
    if (next < parts.size()) {
        const QLocale::Territory territory = QLocale::codeToTerritory(parts.at(next).toUpper());
        if (territory == QLocale::AnyTerritory)
            return {};
        identifier.append(QLocale::territoryToCode(territory));
        ++next;
    }
    // Anything after the territory, as in "de_CH_x", means the text is not an identifier of this
    // form.
    if (next < parts.size())
        return {};
    return identifier.join(QLatin1Char('_'));
}

QString GMLanguageNameKey(const QString &name)
{
    if (name.isNull())
        return {};
    // The store's folding, so that catalogue and library lookups agree on what matches; the
    // ends do not count, and "ß" is "ss" as a typist without one writes it.
    QString key = GMFoldString(name.trimmed(), GMCaseInsensitive | GMDiacriticInsensitive);
    key.replace(QChar(0x00DF), QStringLiteral("ss"));
    return key;
}

bool GMLanguageNamesMatch(const QString &name, const QString &otherName)
{
    // Two absent names do not match, whereas GMIsEqual calls two absent values equal.
    if (name.isNull() || otherName.isNull())
        return false;
    return GMLanguageNameKey(name) == GMLanguageNameKey(otherName);
}

bool GMIsEqual(const QVariant &first, const QVariant &second)
{
    const bool firstAbsent = isAbsent(first);
    const bool secondAbsent = isAbsent(second);
    if (firstAbsent || secondAbsent)
        return firstAbsent && secondAbsent;
    // A switch read back from the store as a number equals the same switch set as a bool;
    // a text never equals a number.
    if (isLanguageNumber(first) && isLanguageNumber(second))
        return GMValuesEqual(first, second);
    // Other kinds must share one type, so a date does not equal its text form.
    return first.metaType() == second.metaType() && first == second;
}

bool GMIsEqual(const QString &first, const QString &second)
{
    if (first.isNull() || second.isNull())
        return first.isNull() && second.isNull();
    return first == second;
}
