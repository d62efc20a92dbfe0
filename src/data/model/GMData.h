#pragma once

#include "GMEntity.h"

#include <QDateTime>
#include <QList>
#include <QString>

class GMChapter;
class GMHistory;
class GMMagicPage;
class GMPreset;
class GMSettings;

class GMData : public GMEntity<GMData, KZManagedObject>
{
public:
    static QString classEntityName() { return QStringLiteral("Document"); }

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
    void setSourceLanguage(const QString &value) { setValue(value, QStringLiteral("sourceLanguage")); }
    QString targetLanguage() const { return stringValue(QStringLiteral("targetLanguage")); }
    void setTargetLanguage(const QString &value) { setValue(value, QStringLiteral("targetLanguage")); }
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
    std::optional<QVariantMap> loadDefaultPresetParametersOfType(qint64 trainingType) const;
    GMPreset *addTrainingModeOfType(qint64 trainingType);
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
