#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <optional>

class GMUserDefaults;
class LernixDocument;
class LernixDocumentController;

// The two services on a text chosen anywhere: "translate" gives its translations found in the
// user's vocabularies, "addWord" opens the current document's add-word panel with it. Each
// request works on fresh objects. Main thread only.
class LernixServiceProvider
{
public:
    // Asked last, with the text: vocabulary files holding it (nothing when the user cancelled).
    using FileFinder = std::function<std::optional<QStringList>(const QString &text)>;
    // Opens the add-word panel of the document's window with the text; false when it cannot.
    using AddWordOpener = std::function<bool(LernixDocument *document, const QString &text)>;

    LernixServiceProvider(LernixDocumentController *documents, GMUserDefaults *defaults);

    void setFileFinder(FileFinder finder) { m_fileFinder = std::move(finder); }
    void setAddWordOpener(AddWordOpener opener) { m_addWordOpener = std::move(opener); }

    // The services: true with the result, or false with the error text to show the caller.
    bool translate(const QString &text, QString *translations, QString *errorText) const;
    bool addWord(const QString &text, QString *errorText) const;

    // The distinct translations joined by the user's synonym separator; nothing without any.
    std::optional<QString> translate(const QString &text) const;
    // Every translation found, each once, in the order found.
    QStringList translationsOfString(const QString &text) const;
    // The sources in order until one gives translations: the current document, the other open
    // documents, the recent files, the vocabulary files found holding the text.
    std::optional<QStringList> allTranslationsOfString(const QString &text) const;
    static std::optional<QStringList> translationsOfString(const QString &text, LernixDocument *document);
    static std::optional<QStringList> translationsOfStringWithDocumentAtPath(const QString &text,
                                                                             const QString &path);
    // The first dictionary of the list whose "Name" is the language name.
    static std::optional<QVariantMap> settingsFrom(const QVariantList &languages,
                                                   const QString &languageName);

private:
    LernixDocumentController *m_documents;
    GMUserDefaults *m_defaults;
    FileFinder m_fileFinder;
    AddWordOpener m_addWordOpener;
};
