#pragma once

#include "foundation/values/PresetCodes.h"
#include "model/GMEntity.h"

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariantMap>
#include <memory>

class GMChapter;
class GMHistory;
class GMLanguage;
class GMMagicPage;
class GMPreset;
class GMSettings;
class GMWord;

class GMData : public GMEntity<GMData, KZManagedObject>
{
public:
    static QString classEntityName() { return QStringLiteral("Document"); }

    GMData();
    ~GMData() override;

    // A new document: settings from the user defaults (kept when it has some), title,
    // languages, date, default presets, a fresh root chapter and, with the flag, one selected
    // page holding one example word.
    void addDefaultDataWithSamplePage(bool samplePage);
    void addDefaultData() { addDefaultDataWithSamplePage(true); }

    // Setting a name also finds the language object of that name (the next save adds it),
    // derives the language code and rewrites "languages".
    void setSourceLanguage(const QString &value);
    void setTargetLanguage(const QString &value);
    // "languages" := "<source> - <target>".
    void updateLanguages();
    static QSet<QString> keyPathsForValuesAffectingSourceLanguageObject()
    {
        return {QStringLiteral("sourceLanguage")};
    }
    static QSet<QString> keyPathsForValuesAffectingTargetLanguageObject()
    {
        return {QStringLiteral("targetLanguage")};
    }
    // Found by name, else added, on first use. A change of the name is announced as a change
    // of the object too.
    GMLanguage *sourceLanguageObject();
    GMLanguage *targetLanguageObject();
    void setSourceLanguageObject(GMLanguage *language);
    void setTargetLanguageObject(GMLanguage *language);
    // Opening a document adds no language; saving adds the ones set since.
    void willSave() override;

    QString sourceLanguageCaption() const;
    QString targetLanguageCaption() const;
    QString displayWithSource() const;
    QString displayWithTarget() const;

    // "title", "author", "source", "target", "comments", "url", "words", "images", "audio"
    // as texts, "date" as ISO 8601 text when there is a date.
    QVariantMap fileInfo() const;
    // Reads "title", "author", "sourceLanguage", "targetLanguage", "comments", "url" (texts)
    // and "date" (a date): a missing or null value is skipped, one of another kind is refused
    // and logged.
    void setFileInfo(const QVariantMap &info);
    // "Title", "Author", "Comments".
    QVariantMap submissionInfo() const;
    void setSubmissionInfo(const QVariantMap &info);

    // Recounts words, words with a picture and words with a sound; stores only what differs.
    void updateCounts();

    // The limits that scale a difficulty into a fraction. Kept in memory only: a change is
    // announced under its key but never makes the document count as changed.
    float minDifficulty() const { return m_minDifficulty; }
    float maxDifficulty() const { return m_maxDifficulty; }
    void setMinDifficulty(float value);
    void setMaxDifficulty(float value);
    static bool contextShouldIgnoreChangesForMinDifficulty() { return true; }
    static bool contextShouldIgnoreChangesForMaxDifficulty() { return true; }
    // Fetches the distinct stored difficulties in a private child context while the caller
    // waits; the limits are published later on the main thread. The minimum starts at the
    // negated current maximum, the maximum at 3.
    void calculateDifficultyLimits();
    // Widens the limits by the words' difficulties.
    void calculateDifficultyLimitsWithChangedWords(const QList<GMWord *> &words);
    // (d - min) / (max - min), not clamped; 0 while both limits are equal.
    float difficultyOfWord(const GMWord *word) const;

    // Paths, levels and documents of the whole outline, after loading (the outline read first
    // with loadOutline).
    void fixHierarchyPaths();
    // Reads every chapter and page of the document in one look into the store; the lists of
    // children and of words then follow for all of them together when first used.
    void loadOutline() const;
    void checkAndFixSettings();
    // Whether the document lives in an SQLite store (the library, or a native package).
    bool isInLibrary() const;
    // By title against another document; the same order against anything else.
    int compare(const KZManagedObject *other) const;
    static GMData *documentWithFileName(const QString &fileName, GMManagedObjectContext *context);
    static GMData *documentWithURL(const QString &url, GMManagedObjectContext *context);

    // The label menu's title of a label: "None Label Title" for 0, the settings' label title,
    // else "Unnamed Label %d".
    QString stringForLabel(int label);
    // A 16 x 12 swatch of the label's colour; a null image when the label has no colour.
    QImage imageForLabel(int label, qreal devicePixelRatio = 1.0);

    QVariant value(const QString &key) const override;

private:
    GMLanguage *languageObject(GMLanguage *&cache, const QString &name);
    void setLanguage(const QString &value, const QString &nameKey, const QString &codeKey,
                     GMLanguage *&cache);

    float m_minDifficulty = 0.0f;
    float m_maxDifficulty = 0.0f;
    GMLanguage *m_sourceLanguageObject = nullptr;
    GMLanguage *m_targetLanguageObject = nullptr;
    // Set through the setters since the last save: the save adds the language if missing.
    bool m_sourceLanguageSet = false;
    bool m_targetLanguageSet = false;
    // By label and pixel ratio (in hundredths).
    QHash<std::pair<int, int>, std::pair<QRgb, QImage>> m_labelImages;
    // Lets work queued for later see whether the document still exists.
    std::shared_ptr<char> m_alive;

public:
    QString title() const { return stringValue(QStringLiteral("title")); }
    void setTitle(const QString &value) { setValue(value, QStringLiteral("title")); }
    QString author() const { return stringValue(QStringLiteral("author")); }
    void setAuthor(const QString &value) { setValue(value, QStringLiteral("author")); }
    QString comments() const { return stringValue(QStringLiteral("comments")); }
    void setComments(const QString &value) { setValue(value, QStringLiteral("comments")); }
    QString url() const { return stringValue(QStringLiteral("url")); }
    void setUrl(const QString &value) { setValue(value, QStringLiteral("url")); }
    QDateTime date() const { return dateValue(QStringLiteral("date")); }
    void setDate(const QDateTime &value)
    {
        setValue(value.isValid() ? QVariant(value) : QVariant(), QStringLiteral("date"));
    }
    QString fileName() const { return stringValue(QStringLiteral("fileName")); }
    void setFileName(const QString &value) { setValue(value, QStringLiteral("fileName")); }
    qint64 rating() const { return integerValue(QStringLiteral("rating")); }
    void setRating(qint64 value) { setValue(qlonglong(value), QStringLiteral("rating")); }
    QString sourceLanguage() const { return stringValue(QStringLiteral("sourceLanguage")); }
    QString targetLanguage() const { return stringValue(QStringLiteral("targetLanguage")); }
    QString sourceLanguageCode() const { return stringValue(QStringLiteral("sourceLanguageCode")); }
    void setSourceLanguageCode(const QString &value)
    {
        setValue(value, QStringLiteral("sourceLanguageCode"));
    }
    QString targetLanguageCode() const { return stringValue(QStringLiteral("targetLanguageCode")); }
    void setTargetLanguageCode(const QString &value)
    {
        setValue(value, QStringLiteral("targetLanguageCode"));
    }
    QString languages() const { return stringValue(QStringLiteral("languages")); }
    void setLanguages(const QString &value) { setValue(value, QStringLiteral("languages")); }
    qint64 words() const { return integerValue(QStringLiteral("words")); }
    void setWords(qint64 value) { setValue(qlonglong(value), QStringLiteral("words")); }
    qint64 images() const { return integerValue(QStringLiteral("images")); }
    void setImages(qint64 value) { setValue(qlonglong(value), QStringLiteral("images")); }
    qint64 audio() const { return integerValue(QStringLiteral("audio")); }
    void setAudio(qint64 value) { setValue(qlonglong(value), QStringLiteral("audio")); }
    qint64 movies() const { return integerValue(QStringLiteral("movies")); }
    void setMovies(qint64 value) { setValue(qlonglong(value), QStringLiteral("movies")); }
    QString shareServerURL() const { return stringValue(QStringLiteral("shareServerURL")); }
    void setShareServerURL(const QString &value) { setValue(value, QStringLiteral("shareServerURL")); }
    GMChapter *rootChapter() const;
    void setRootChapter(GMChapter *value);
    QList<GMPreset *> presets() const;
    void setPresets(const QList<GMPreset *> &value);
    void addPresetsObject(GMPreset *value);
    void removePresetsObject(GMPreset *value);
    GMPreset *selectedPreset() const;
    void setSelectedPreset(GMPreset *value);
    GMSettings *settings() const;
    void setSettings(GMSettings *value);
    QList<GMHistory *> histories() const;
    void setHistories(const QList<GMHistory *> &value);
    void addHistoriesObject(GMHistory *value);
    void removeHistoriesObject(GMHistory *value);
    QList<GMMagicPage *> magicPages() const;
    void setMagicPages(const QList<GMMagicPage *> &value);
    void addMagicPagesObject(GMMagicPage *value);
    void removeMagicPagesObject(GMMagicPage *value);

    // Pages, presets, histories, statistics texts and words of the document (the document's
    // queries; defined in GMDataDocumentQueries.cpp).
    QList<class GMPage *> allPages() const;
    quint64 allPagesCount() const;
    QList<GMPage *> selectedPages() const;
    quint64 selectedPagesCount() const;
    QString slideshowSelectionTitle() const;
    void didChangeSelectedPages(const struct GMNotification &notification);
    // One preset per entry of the "DefaultPresets" resource, numbered from 0, the first one
    // selected; only for a document without presets.
    void addDefaultPresetIfNecessary();
    QList<GMPreset *> orderedPresets() const;
    // The "Parameters" of the resource's first entry of that training type.
    std::optional<QVariantMap> loadDefaultPresetParametersOfType(GMTrainingType trainingType) const;
    GMPreset *addTrainingModeOfType(GMTrainingType trainingType);
    bool canRemovePreset() const;
    // Removes the preset at that position of orderedPresets; a document keeps at least one.
    void removePreset(quint64 index);
    QList<GMHistory *> orderedHistories() const;
    bool canClearHistory() const;
    quint64 numberOfHistories() const;
    // Null outside the histories.
    GMHistory *historyAtIndex(qint64 index) const;
    void addHistory(GMHistory *history);
    void removeLastHistory();
    void clearHistory();
    static class QTextDocumentFragment
    attributedStringForStatisticsWithWords(qint64 words, qint64 images, qint64 audio, const QString &title,
                                           const QString &author, QString *accessibiltyLabel = nullptr);
    static QString accessibilityStringForDocumentWithTitle(const QString &title, const QString &author,
                                                           qint64 words, qint64 images, qint64 audio);
    QTextDocumentFragment
    attributedStringForStatisticsWithAccessibiltyLabel(QString *accessibiltyLabel = nullptr) const;
    // Words with a source or a target text.
    QList<class GMWord *> allWordsOrderedBy(const QString &sortKey, bool ascending) const;
    QList<GMWord *> allWords() const;
    QList<GMWord *> wordsForMCQAnswers() const;
    QList<GMWord *> wordsInPages(const QList<GMPage *> &pages) const;
    QList<GMWord *> wordsSelected() const;
    QList<GMWord *> wordsSelectedUnlearned() const;
    // Without pages, every word of the document.
    qint64 countOfWordInPages(const std::optional<QList<GMPage *>> &pages) const;
    qint64 countOfWordsSelected() const;
    // Numbers the words that have a text 0, 1, ... in the order of their numbers and recounts
    // them, later on the context's queue and outside undo.
    void reindexWordsInFile();
    GMWord *wordWithIndexInFile(qint64 index) const;
    // Hooks for the application; nothing here.
    void updateDifficultyLimits() {}
    void rightRatioDidChange(const GMNotification &notification);
    void updateWordsToTest() {}
};
