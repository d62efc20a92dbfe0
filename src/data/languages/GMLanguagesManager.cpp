/*
 * Reads a catalogue of languages and their synonyms from an SQLite database, answers lookups on it
 * and can write it to another database. Loading reads the languages first, because each synonym is
 * then tied to its language through the language code. The results are two lists in the order the
 * rows were read, and the lookups scan these from the front, so the first match wins. Saving walks
 * the same two lists. The shared instance loads the catalogue on first use.
 */
#include "languages/GMLanguagesManager.h"

#include "foundation/log/GMLog.h"
#include "languages/LanguageFunctions.h"
#include "resources/GMBundle.h"
#include "sqlite/GMSQLiteDatabase.h"

#include <QHash>
#include <QSet>

const QString GMLanguagesManager::ErrorDomain = QStringLiteral("GMLanguagesDomain");

namespace {

// The insert statement below names no columns, so its nine values depend on this column order. A
// table already in the file keeps the layout it has.
const QString kCreateLanguagesSQL = QStringLiteral(
    R"(CREATE TABLE IF NOT EXISTS "Languages" ("languageCode" TEXT PRIMARY KEY,"englishName" TEXT,"accentSensitive" INTEGER DEFAULT 0,"caseSensitive" INTEGER DEFAULT 0,"facultativeDeterminents" TEXT,"punctuationSensitive" INTEGER DEFAULT 0,"spaceSensitive" INTEGER DEFAULT 0,"voiceIdentifier" TEXT, name text);)");
const QString kCreateSynonymsSQL = QStringLiteral(
    R"(CREATE TABLE IF NOT EXISTS "Synonyms" ( "languageCode" TEXT REFERENCES "Languages"("languageCode") NOT NULL,"synonymCode" TEXT,"name" TEXT NOT NULL, PRIMARY KEY (languageCode, synonymCode));)");
// A language whose code is already in the table replaces the old row.
const QString kInsertLanguageSQL =
    QStringLiteral("INSERT OR REPLACE INTO Languages VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
// Has no "OR REPLACE": a pair of language code and synonym code already in the table makes the
// insert fail, and the save ends there with an error.
const QString kInsertSynonymSQL = QStringLiteral("INSERT INTO Synonyms VALUES (?, ?, ?)");

bool sameLanguageCode(const QString &code, const QString &otherCode)
{
    return GMIsEqual(code, otherCode);
}

// Call it straight after the failing step, as the database reports its latest error.
void setDatabaseError(GMError *error, const GMSQLiteDatabase &db)
{
    GMError::set(error, GMLanguagesManager::ErrorDomain, db.lastErrorCode(), db.lastErrorMessage());
}

// Steps through every row; false with the database's error when a step fails.
template <typename RowHandler>
bool readRows(GMSQLiteDatabase &db, const QString &sql, RowHandler handleRow, GMError *error)
{
    GMSQLiteStatement statement = db.prepare(sql);
    if (!statement.isValid()) {
        setDatabaseError(error, db);
        return false;
    }
    for (;;) {
        // The breaks leave just the switch, so reading goes on with the next row. A handler cannot
        // end the loop; returning early from it skips one row. Rows handled before an error keep
        // their effect, so callers should collect into local values.
        switch (statement.step()) {
        case GMSQLiteStatement::StepResult::Row:
            handleRow(statement);
            break;
        case GMSQLiteStatement::StepResult::Done:
            return true;
        case GMSQLiteStatement::StepResult::Error:
            setDatabaseError(error, db);
            return false;
        }
    }
}

} // namespace

GMLanguagesManager &GMLanguagesManager::sharedInstance()
{
    static GMLanguagesManager manager;
    // Function statics are made once even when first calls race.
    static const bool loaded = [] {
        // Loading runs inside the initialization of a static, so callers on other threads wait for
        // it, and nothing called from it may ask for the shared instance. A failed load is logged
        // and not tried again here; the manager is then returned with empty lists.
        GMError error;
        if (manager.loadLanguagesFromDatabase(&error))
            return true;
        GMLog::plain(QStringLiteral("!! could not load languages: %1").arg(error.description()));
        return false;
    }();
    Q_UNUSED(loaded);
    return manager;
}

bool GMLanguagesManager::loadLanguagesFromDatabase(GMError *error)
{
    return loadLanguagesFromDatabaseAtPath(
        GMBundle::gmBundle().pathForResource(QStringLiteral("Languages"), QStringLiteral("sqlite")), error);
}

bool GMLanguagesManager::loadLanguagesFromDatabaseAtPath(const QString &path, GMError *error)
{
    GMSQLiteDatabase db;
    // Read only: a missing catalogue is an error, never a new empty file.
    if (path.isEmpty() || !db.open(path, GMSQLiteDatabase::OpenMode::ReadOnly)) {
        GMError::set(error, ErrorDomain, -1);
        return false;
    }

    // Collected locally, so that a failure part-way leaves the manager's lists as they were. The
    // two hashes serve this load alone: one finds repeated English names, the other ties synonyms
    // to languages.
    QList<GMLanguageDataPtr> languages;
    QHash<QString, GMLanguageDataPtr> byEnglishName;
    QHash<QString, GMLanguageDataPtr> byCode;
    const bool languagesRead = readRows(
        db, QStringLiteral("SELECT * FROM Languages"),
        [&](const GMSQLiteStatement &row) {
            const QString englishName = row.textValue(QStringLiteral("englishName"));
            // The first row of an English name wins; a row without one is kept unindexed.
            if (!englishName.isNull() && byEnglishName.contains(englishName))
                return;
            // A skipped row does not reach the code index either. With "de" and then "gsw" both
            // called "German", the second is dropped and synonyms under "gsw" end up without a
            // language. The query sets no order, so which row is first is up to SQLite.
            auto language = std::make_shared<GMLanguageData>();
            language->setLanguageCode(row.textValue(QStringLiteral("languageCode")));
            language->setName(row.textValue(QStringLiteral("name")));
            language->setEnglishName(englishName);
            language->setAccentSensitive(row.int64Value(QStringLiteral("accentSensitive")) != 0);
            language->setCaseSensitive(row.int64Value(QStringLiteral("caseSensitive")) != 0);
            language->setPunctuationSensitive(row.int64Value(QStringLiteral("punctuationSensitive")) != 0);
            language->setSpaceSensitive(row.int64Value(QStringLiteral("spaceSensitive")) != 0);
            language->setFacultativeDeterminents(row.textValue(QStringLiteral("facultativeDeterminents")));
            language->setVoiceIdentifier(row.textValue(QStringLiteral("voiceIdentifier")));
            language->setFavourite(false);
            if (!englishName.isNull())
                byEnglishName.insert(englishName, language);
            if (!language->languageCode().isNull())
                byCode.insert(language->languageCode(), language);
            languages.append(language);
        },
        error);
    if (!languagesRead)
        return false;

    QList<GMSynonymDataPtr> synonyms;
    const bool synonymsRead = readRows(
        db, QStringLiteral("SELECT * FROM Synonyms"),
        [&](const GMSQLiteStatement &row) {
            auto synonym = std::make_shared<GMSynonymData>(row.textValue(QStringLiteral("languageCode")),
                                                           row.textValue(QStringLiteral("synonymCode")),
                                                           row.textValue(QStringLiteral("name")));
            // An unknown or null code gives a null language. Such a synonym is still kept in the
            // list, so name lookups can meet it and a save writes it.
            const GMLanguageDataPtr language =
                synonym->languageCode().isNull() ? nullptr : byCode.value(synonym->languageCode());
            synonym->setLanguage(language);
            if (language)
                language->addSynonymsObject(synonym);
            synonyms.append(synonym);
        },
        error);
    if (!synonymsRead)
        return false;

    // Reached when both tables were read to the end, so languages and synonyms are replaced
    // together.
    m_languages = languages;
    m_synonyms = synonyms;
    return true;
}

// Adds to the database at the URL, creating it if needed; rows already there are not cleared
// first. The favourite switch has no column and is not saved.
bool GMLanguagesManager::saveLanguagesToDatabaseAtURL(const QUrl &url, GMError *error) const
{
    GMSQLiteDatabase db;
    GMError openError;
    if (!url.isLocalFile()) {
        GMError::set(error, ErrorDomain, -1, QStringLiteral("not a file URL: %1").arg(url.toString()));
        return false;
    }
    if (!db.open(url.toLocalFile(), GMSQLiteDatabase::OpenMode::ReadWriteCreate, &openError)) {
        GMError::set(error, ErrorDomain, -1, openError.localizedDescription());
        return false;
    }

    // Each row is its own commit (a failure keeps the rows before it); without waiting for the
    // disk after each one, thousands of rows take a moment instead of many seconds.
    db.execute(QStringLiteral("PRAGMA synchronous = OFF"));
    // The results are not checked here; a table that could not be made shows up when the first
    // insert into it fails.
    db.execute(kCreateLanguagesSQL);
    db.execute(kCreateSynonymsSQL);

    for (const auto &language : m_languages) {
        // Must follow the column order of the "Languages" table, where the name comes last.
        // Loading reads columns by name and does not depend on the order.
        const QVariantList values{language->languageCode(),
                                  language->englishName(),
                                  int(language->accentSensitive()),
                                  int(language->caseSensitive()),
                                  language->facultativeDeterminents(),
                                  int(language->punctuationSensitive()),
                                  int(language->spaceSensitive()),
                                  language->voiceIdentifier(),
                                  language->name()};
        if (!db.execute(kInsertLanguageSQL, values)) {
            setDatabaseError(error, db);
            return false;
        }
    }
    // Synonyms come after the languages because their language code refers to that table.
    for (const auto &synonym : m_synonyms) {
        if (!db.execute(kInsertSynonymSQL,
                        {synonym->languageCode(), synonym->synonymCode(), synonym->name()})) {
            setDatabaseError(error, db);
            return false;
        }
    }
    return true;
}

// Names of languages go before synonyms, so a text that is both finds the language bearing it. The
// first matching synonym ends the search even if it has no language, so null can also come back
// for a name that was found.
GMLanguageDataPtr GMLanguagesManager::findLanguageWithName(const QString &name) const
{
    if (name.isNull())
        return nullptr;
    const QString key = GMLanguageNameKey(name);
    for (const auto &language : m_languages) {
        if (!language->name().isNull() && language->nameKey() == key)
            return language;
    }
    for (const auto &synonym : m_synonyms) {
        if (!synonym->name().isNull() && synonym->nameKey() == key)
            return synonym->language();
    }
    return nullptr;
}

// Returns the canonical code for a text that may be a code or a name, or a null text. Short texts
// are ambiguous, so those of up to three characters without a separator must also agree with the
// catalogue.
QString GMLanguagesManager::languageCodeForName(const QString &name) const
{
    const QString trimmed = name.trimmed();
    const QString code = GMCanonicalLocaleIdentifier(trimmed);
    // The separator tests matter for short texts such as "a-b", since longer ones have already
    // passed by their size.
    if (code.isNull() || trimmed.size() > 3 || trimmed.contains(QLatin1Char('-')) ||
        trimmed.contains(QLatin1Char('_')))
        return code;
    // The null test is needed because QString compares a null text equal to an empty one.
    const auto sameWithoutCase = [](const QString &one, const QString &other) {
        return !one.isNull() && one.compare(other, Qt::CaseInsensitive) == 0;
    };
    // A short text that names a language must have that language's code as its canonical form. If
    // the catalogue lists "Abc" with the code "xy", then "Abc" gives null unless its canonical
    // form is "xy", in any letter case.
    if (const GMLanguageDataPtr catalogued = findLanguageWithName(trimmed))
        return sameWithoutCase(catalogued->languageCode(), code) ? code : QString();
    // Not a known name, so the text itself must be a catalogued code. With "en" in the catalogue,
    // "EN" passes, and the canonical form is returned rather than the catalogue's spelling.
    for (const auto &language : m_languages) {
        if (sameWithoutCase(language->languageCode(), trimmed))
            return code;
    }
    return {};
}

// Scans the whole list and keeps its order; no match gives an empty list.
QList<GMSynonymDataPtr> GMLanguagesManager::findSynonymsWithLanguageCode(const QString &languageCode) const
{
    QList<GMSynonymDataPtr> found;
    for (const auto &synonym : m_synonyms) {
        if (sameLanguageCode(synonym->languageCode(), languageCode))
            found.append(synonym);
    }
    return found;
}

// Both codes must match; the first such synonym is returned, or null when there is none.
GMSynonymDataPtr GMLanguagesManager::findSynonymWithLanguageCode(const QString &languageCode,
                                                                 const QString &synonymCode) const
{
    for (const auto &synonym : m_synonyms) {
        if (sameLanguageCode(synonym->languageCode(), languageCode) &&
            sameLanguageCode(synonym->synonymCode(), synonymCode))
            return synonym;
    }
    return nullptr;
}

// Entries that are not maps are skipped, so positions can shift: a map, a text and a map give two
// synonyms. The results are not added to the manager's own list.
QList<GMSynonymDataPtr> GMLanguagesManager::synonymsFromJSON(const QVariantList &json)
{
    QList<GMSynonymDataPtr> synonyms;
    for (const QVariant &entry : json) {
        if (entry.typeId() == QMetaType::QVariantMap)
            synonyms.append(std::make_shared<GMSynonymData>(entry.toMap()));
    }
    return synonyms;
}
