/*
 * Looks a text up in the user's vocabularies and passes words on to the add-word panel. A lookup
 * goes through the sources one after another and stops at the first that yields a match, so
 * results of two sources are never mixed. Open documents are searched in memory, other files
 * through their package words, and both ways compare with a LernixSilentTester in both directions.
 * An empty optional means "nothing here, try the next source" all the way up, until the outer
 * translate turns it into an error text.
 */
#include "shell/services/LernixServiceProvider.h"

#include "document/LernixDocument.h"
#include "document/LernixDocumentController.h"
#include "foundation/log/GMLog.h"
#include "foundation/text/GMLocalizedString.h"
#include "foundation/values/GMUserDefaults.h"
#include "interchange/lrnx/LernixPackageWords.h"
#include "model/GMData.h"
#include "model/GMWord.h"
#include "training/LernixSilentTester.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace {

// The user's synonym separator, as the training preferences set it.
const QString kServiceSynonymSeparatorKey = QStringLiteral("LXPrefSynonymSeparator");

// A language dictionary of an older package as the comparison's settings.
LernixComparisonSettings comparisonSettingsFromDictionary(const QVariantMap &dictionary)
{
    // A missing key counts as true, so a dictionary without any of the four switches gives the
    // strictest comparison.
    LernixComparisonSettings settings;
    settings.caseSensitive = dictionary.value(QStringLiteral("CaseSensitive"), true).toBool();
    settings.accentSensitive = dictionary.value(QStringLiteral("AccentSensitive"), true).toBool();
    settings.punctuationSensitive = dictionary.value(QStringLiteral("PunctuationSensitive"), true).toBool();
    settings.spaceSensitive = dictionary.value(QStringLiteral("SpaceSensitive"), true).toBool();
    settings.determinents = LernixComparisonSettings::determinentsFromString(
        dictionary.value(QStringLiteral("FacultativeDeterminents")).toString());
    return settings;
}

// A name that is not in the list passes null. That differs from a dictionary found without its
// switches, which gives settings with all four turned on.
void loadServiceLanguage(LernixSilentTester &tester, const QVariantList &languages, const QString &name)
{
    if (const auto dictionary = LernixServiceProvider::settingsFrom(languages, name))
        tester.setLanguageSettings(comparisonSettingsFromDictionary(*dictionary));
    else
        tester.setLanguageSettings(nullptr);
}

// Empty for a document without a local file. The absolute form matches the one searchFile
// compares, so both must be made the same way.
QString pathOfDocument(const LernixDocument *document)
{
    const QUrl url = document->fileURL();
    return url.isLocalFile() ? QFileInfo(url.toLocalFile()).absoluteFilePath() : QString();
}

} // namespace

// Neither pointer is owned. Either may be null: without documents only the current document and
// the file finder are searched, without defaults the separator is "/".
LernixServiceProvider::LernixServiceProvider(LernixDocumentController *documents, GMUserDefaults *defaults)
    : m_documents(documents), m_defaults(defaults)
{}

bool LernixServiceProvider::translate(const QString &text, QString *translations, QString *errorText) const
{
    // Blank text is turned away before the search, which could otherwise go as far as asking the
    // file finder.
    if (text.trimmed().isEmpty()) {
        *errorText = GMLocalizedString("Translation Service Invalid Pasteboard Error");
        return false;
    }
    const std::optional<QString> joined = translate(text);
    if (!joined) {
        *errorText = GMLocalizedString("Translation Service No Translation Error");
        return false;
    }
    *translations = *joined;
    return true;
}

// No current document, no opener set and an opener that returns false all end in the same error
// text.
bool LernixServiceProvider::addWord(const QString &text, QString *errorText) const
{
    if (text.trimmed().isEmpty()) {
        *errorText = GMLocalizedString("Add Word Service Invalid Pasteboard Error");
        return false;
    }
    LernixDocument *document = LernixDocument::currentDocument();
    if (!document || !m_addWordOpener || !m_addWordOpener(document, text)) {
        *errorText = GMLocalizedString("Add Word Service Failed Error");
        return false;
    }
    return true;
}

std::optional<QString> LernixServiceProvider::translate(const QString &text) const
{
    const QStringList translations = translationsOfString(text);
    if (translations.isEmpty())
        return std::nullopt;
    // The user's separator, not a document's: the caller knows no document.
    const QString separator = m_defaults ? m_defaults->stringForKey(kServiceSynonymSeparatorKey) : QString();
    // Only a null string falls back to "/", so "dog" and "hound" become "dog/hound"; an empty but
    // non-null separator is used as it stands.
    return translations.join(separator.isNull() ? QStringLiteral("/") : separator);
}

// The set answers whether a translation was seen, the list keeps the order: "a", "b", "a" gives
// "a", "b". The comparison is exact, so "Dog" and "dog" both stay.
QStringList LernixServiceProvider::translationsOfString(const QString &text) const
{
    QStringList distinct;
    QSet<QString> seen;
    for (const QString &translation : allTranslationsOfString(text).value_or(QStringList())) {
        if (!seen.contains(translation)) {
            seen.insert(translation);
            distinct.append(translation);
        }
    }
    return distinct;
}

std::optional<QStringList> LernixServiceProvider::allTranslationsOfString(const QString &text) const
{
    LernixDocument *current = LernixDocument::currentDocument();
    if (current) {
        if (auto found = translationsOfString(text, current))
            return found;
    }
    // Filled with every open document's path before any file is read. A recent file that is also
    // open is thus searched only in memory, where it may hold unsaved changes.
    QStringList searched;
    const QList<LernixDocument *> open = m_documents ? m_documents->documents() : QList<LernixDocument *>();
    for (LernixDocument *document : open) {
        const QString path = pathOfDocument(document);
        if (!path.isEmpty())
            searched.append(path);
    }
    for (LernixDocument *document : open) {
        // Already searched above without a match.
        if (document == current)
            continue;
        if (auto found = translationsOfString(text, document))
            return found;
    }
    const auto searchFile = [&](const QString &path) -> std::optional<QStringList> {
        const QString absolute = QFileInfo(path).absoluteFilePath();
        if (absolute.isEmpty() || searched.contains(absolute))
            return std::nullopt;
        // Recorded before reading, so a file that fails or has no match is not read again when the
        // recent list or the finder names it a second time.
        searched.append(absolute);
        return translationsOfStringWithDocumentAtPath(text, absolute);
    };
    const QList<QUrl> recent = m_documents ? m_documents->recentDocumentURLs() : QList<QUrl>();
    for (const QUrl &url : recent) {
        if (!url.isLocalFile())
            continue;
        if (auto found = searchFile(url.toLocalFile()))
            return found;
    }
    if (!m_fileFinder)
        return std::nullopt;
    // A cancelled search, which comes as no list, is treated like an empty one: nothing was found.
    for (const QString &path : m_fileFinder(text).value_or(QStringList())) {
        if (auto found = searchFile(path))
            return found;
    }
    return std::nullopt;
}

std::optional<QStringList> LernixServiceProvider::translationsOfString(const QString &text,
                                                                       LernixDocument *document)
{
    GMData *data = document ? document->gmData() : nullptr;
    if (!data)
        return std::nullopt;
    const QList<GMWord *> words = data->allWords();
    QStringList found;
    // The first pass takes the text as a source word, the second as a target word. With the pair
    // "Hund" and "dog", typing "Hund" gives "dog" in the first pass and typing "dog" gives "Hund"
    // in the second. Each pass has its own tester, set to the language of the side being matched.
    for (const bool sourceSide : {true, false}) {
        LernixSilentTester tester(data);
        tester.setLanguage(sourceSide ? data->sourceLanguage() : data->targetLanguage());
        // Prepared once per side and reused for every word; it depends on the tester's language,
        // so it must come after setLanguage.
        const LernixVariantTree typed = tester.fullGenericAnswerString(text);
        for (const GMWord *word : words) {
            const QString matched = sourceSide ? word->sourceWord() : word->targetWord();
            if (tester.isGenericStringEqualToSynonymOfString(typed, matched))
                found.append(LernixAnswerComparator::genericAnswerString(sourceSide ? word->targetWord()
                                                                                    : word->sourceWord()));
        }
    }
    // An empty list becomes no value, because the caller takes any value as a find and would stop
    // searching.
    return found.isEmpty() ? std::nullopt : std::optional<QStringList>(found);
}

std::optional<QStringList> LernixServiceProvider::translationsOfStringWithDocumentAtPath(const QString &text,
                                                                                         const QString &path)
{
    GMError error;
    // A package that cannot be read is logged and counts as no match, so one bad file does not end
    // the lookup.
    const std::optional<LernixPackageWords> package = LernixReadPackageWords(path, &error);
    if (!package) {
        GMLog::plain(QStringLiteral("[info] not looked up in “%1”: %2").arg(path, error.description()));
        return std::nullopt;
    }
    QStringList found;
    for (const bool sourceSide : {true, false}) {
        // There is no open document here to supply the language, so the settings come from the
        // package's own dictionaries and must be loaded before the typed text is prepared.
        LernixSilentTester tester;
        loadServiceLanguage(tester, package->languages,
                            sourceSide ? package->sourceLanguage : package->targetLanguage);
        const LernixVariantTree typed = tester.fullGenericAnswerString(text);
        for (const LernixPackageWord &word : package->words) {
            if (tester.isGenericStringEqualToSynonymOfString(typed,
                                                             sourceSide ? word.sourceText : word.targetText))
                found.append(LernixAnswerComparator::genericAnswerString(sourceSide ? word.targetText
                                                                                    : word.sourceText));
        }
    }
    return found.isEmpty() ? std::nullopt : std::optional<QStringList>(found);
}

// The name must match exactly, case included; a later dictionary with the same name is ignored.
std::optional<QVariantMap> LernixServiceProvider::settingsFrom(const QVariantList &languages,
                                                               const QString &languageName)
{
    for (const QVariant &language : languages) {
        const QVariantMap dictionary = language.toMap();
        if (dictionary.value(QStringLiteral("Name")).toString() == languageName)
            return dictionary;
    }
    return std::nullopt;
}
