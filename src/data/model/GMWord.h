#pragma once

#include "model/GMEntity.h"
#include "model/GMWordProtocol.h"
#include "text/WordMarkupFunctions.h"

#include <QDateTime>
#include <QFont>
#include <QImage>
#include <QList>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>

class GMAudioFile;
class GMData;
class GMImageFile;
class GMMovieFile;
class GMPage;
class GMSettings;
class QTextDocument;

class GMWord : public GMEntity<GMWord, KZManagedObject>, public GMWordProtocol
{
public:
    static QString classEntityName() { return QStringLiteral("Word"); }
    static QString entityName() { return classEntityName(); }
    // "objectID", "sourceWord", "targetWord", "number", "label", "comment".
    static const QStringList &keysToBeCopied();

    static QList<GMWord *> wordsInContext(GMManagedObjectContext *context, const QList<GMPage *> &pages,
                                          const QString &sortKey = {}, bool ascending = true);
    // 0 without a context or pages, without fetching.
    static qint64 countWordsInContext(GMManagedObjectContext *context, const QList<GMPage *> &pages);
    // Words never answered right.
    static QList<GMWord *> wordsUnlearnedInContext(GMManagedObjectContext *context,
                                                   const QList<GMPage *> &pages, const QString &sortKey = {},
                                                   bool ascending = true);

    GMWord();
    ~GMWord() override;

    QString sourceWord() const override { return stringValue(QStringLiteral("sourceWord")); }
    void setSourceWord(const QString &value) { setValue(value, QStringLiteral("sourceWord")); }
    QString targetWord() const override { return stringValue(QStringLiteral("targetWord")); }
    void setTargetWord(const QString &value) { setValue(value, QStringLiteral("targetWord")); }
    QString comment() const override { return stringValue(QStringLiteral("comment")); }
    void setComment(const QString &value) { setValue(value, QStringLiteral("comment")); }
    qint64 number() const { return integerValue(QStringLiteral("number")); }
    void setNumber(qint64 value) { setValue(qlonglong(value), QStringLiteral("number")); }
    qint64 indexInFile() const { return integerValue(QStringLiteral("indexInFile")); }
    void setIndexInFile(qint64 value) { setValue(qlonglong(value), QStringLiteral("indexInFile")); }
    qint64 right() const { return integerValue(QStringLiteral("right")); }
    void setRight(qint64 value) { setValue(qlonglong(value), QStringLiteral("right")); }
    qint64 wrong() const { return integerValue(QStringLiteral("wrong")); }
    void setWrong(qint64 value) { setValue(qlonglong(value), QStringLiteral("wrong")); }
    double persistentDifficulty() const { return doubleValue(QStringLiteral("persistentDifficulty")); }
    void setPersistentDifficulty(double value) { setValue(value, QStringLiteral("persistentDifficulty")); }
    qint64 mark() const override { return integerValue(QStringLiteral("mark")); }
    void setMark(qint64 value) { setValue(qlonglong(value), QStringLiteral("mark")); }
    qint64 label() const override { return integerValue(QStringLiteral("label")); }
    void setLabel(qint64 value) { setValue(qlonglong(value), QStringLiteral("label")); }
    bool isDouble() const { return boolValue(QStringLiteral("isDouble")); }
    void setIsDouble(bool value) { setValue(value, QStringLiteral("isDouble")); }
    QDateTime lastAnswered() const { return dateValue(QStringLiteral("lastAnswered")); }
    void setLastAnswered(const QDateTime &value)
    {
        setValue(value.isValid() ? QVariant(value) : QVariant(), QStringLiteral("lastAnswered"));
    }
    double lexicalCategory() const { return doubleValue(QStringLiteral("lexicalCategory")); }
    void setLexicalCategory(double value) { setValue(value, QStringLiteral("lexicalCategory")); }
    double irregularVerb() const { return doubleValue(QStringLiteral("irregularVerb")); }
    void setIrregularVerb(double value) { setValue(value, QStringLiteral("irregularVerb")); }
    QString declension() const { return stringValue(QStringLiteral("declension")); }
    void setDeclension(const QString &value) { setValue(value, QStringLiteral("declension")); }
    GMPage *page() const;
    void setPage(GMPage *value);
    GMImageFile *imageFile() const;
    void setImageFile(GMImageFile *value);
    GMMovieFile *movieFile() const;
    void setMovieFile(GMMovieFile *value);
    GMAudioFile *sourceAudioFile() const;
    void setSourceAudioFile(GMAudioFile *value);
    GMAudioFile *targetAudioFile() const;
    void setTargetAudioFile(GMAudioFile *value);

    // A plain word answers itself, as the proxies answer the word they stand for.
    GMWord *word() const override { return const_cast<GMWord *>(this); }
    std::shared_ptr<GMWordProtocol> copy() const override { return nullptr; }
    QString description() const override;

    // The first document up the page's chain of parents (the page's own is not asked), kept
    // once found. Nothing without a page or when no parent names a document.
    GMData *document() const;
    GMData *gmData() const { return document(); }

    // Key-value access with the derived keys "difficulty", "reviewInterval", "nextReview",
    // "nextReviewDate", "lastAnsweredDate", "hasImage" and "sortNumber" (read only but the
    // sort number).
    QVariant value(const QString &key) const override;
    bool setValue(const QVariant &value, const QString &key) override;
    // The empty text for "sourceWord", "targetWord" and "comment"; nothing for other keys.
    void setNilValueForKey(const QString &key);
    bool contextShouldIgnoreChangesForKey(const QString &key) const override;
    static bool contextShouldIgnoreChangesForDifficulty() { return true; }

    // Observers of "reviewInterval", "nextReview" and "nextReviewDate" hear of the changes of
    // the keys these derive from; text changes empty their text cache.
    void willChangeValueForKey(const QString &key) override;
    void didChangeValueForKey(const QString &key) override;
    static const QSet<QString> &keyPathsForValuesAffectingReviewInterval();
    static const QSet<QString> &keyPathsForValuesAffectingNextReview();

    void awakeFromInsert() override;
    void awakeFromFetch() override;
    void willTurnIntoFault() override;

    // Counters and difficulty.
    void incrementRight() override;
    void incrementWrong() override;
    void increaseDifficulty();
    void decreaseDifficulty();
    void resetDifficulty();
    void resetLastAnswered();
    void reset();
    // Fills the cache without telling observers.
    void calculateDifficulty();
    float difficulty() const;

    // Review, computed afresh at every call from the document's factors.
    float reviewInterval() const;
    QDateTime nextReview() const;
    static QString lastAnsweredStringForDate(const QDateTime &date);
    QString lastAnsweredDate() const;
    QString nextReviewDate() const;

    // Texts.
    void resetAttributedStringsCache();
    void resetSourceAttributedStringsCache();
    void resetTargetAttributedStringsCache();
    void resetCommentAttributedStringsCache();
    // The sender's tag: 0 source and target (with their sounds), 1 source and comment,
    // 2 target and comment; any other tag does nothing.
    void swapSourceAndTarget(qint64 tag);
    void swapSourceAndTargetMedia();
    void removeAccents();
    void resetIndexInFile();
    // Takes the word off its page; the word itself stays.
    void removeFromParent();
    quint64 sortNumber() const { return m_sortNumber; }
    void setSortNumber(quint64 value) { m_sortNumber = value; }

    // Column identifiers of the word list: display values, sortable values, editing.
    QVariant objectForIdentifier(const QString &identifier) const;
    QVariant valueForIdentifier(const QString &identifier) const;
    void setObjectForIdentifier(const QVariant &object, const QString &identifier);
    void clearValueForIdentifier(const QString &identifier);

    // Media; an audio key is 1 for the source side, 2 for the target side.
    bool hasImage() const;
    bool hasMovie() const;
    bool hasSourceAudio() const;
    bool hasTargetAudio() const;
    bool hasAudioForKey(qint64 key) const;
    GMAudioFile *audioFileForKey(qint64 key) const;
    void setAudioFile(GMAudioFile *file, qint64 key);
    // With data a new audio file (the old one stays for the clean-up); without, the old
    // file is deleted.
    void setSourceAudio(const QByteArray &data);
    void setTargetAudio(const QByteArray &data);
    GMAudioFile *setAudio(const QByteArray &data, qint64 key);
    void removeImage();
    // The picture of the image file; a null image without one or when its bytes are none.
    QImage image() const;

    // Copy representation: a missing value stands as a null QVariant.
    QVariantMap dictionaryRepresentation() const;
    QString stringDescription() const;

    // Attributed texts in the document's editing fonts, made on first request and kept until
    // the text changes; writing one back stores its markup.
    GMAttributedString sourceAttributedString();
    GMAttributedString targetAttributedString();
    GMAttributedString commentAttributedString();
    void setSourceAttributedString(const QTextDocument &text);
    void setTargetAttributedString(const QTextDocument &text);
    void setCommentAttributedString(const QTextDocument &text);
    // The document's list font of part 1 (source), 2 (target) or 10 (comment); the system font
    // at that size when the document names no installed family.
    QFont fontForPart(qint64 part) const;

private:
    void setAudioOfRelationship(const QByteArray &data, const QString &relationship);
    GMSettings *settings() const;
    float floatSetting(const QString &key) const;

    // Made on the first request: most words in memory are never shown, so they carry one
    // pointer for the three.
    struct AttributedStrings
    {
        GMAttributedString source;
        GMAttributedString target;
        GMAttributedString comment;
    };
    AttributedStrings &attributedStrings();
    std::unique_ptr<AttributedStrings> m_attributedStrings;
    mutable GMData *m_document = nullptr;
    mutable std::optional<QDateTime> m_nextReview;
    quint64 m_sortNumber = 0;
    mutable std::optional<float> m_difficulty;
};
