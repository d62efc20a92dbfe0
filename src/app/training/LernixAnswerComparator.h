#pragma once

#include "training/LernixComparisonSettings.h"
#include "training/LernixTesterSettings.h"
#include "training/LernixVariantTree.h"

#include <QString>
#include <QStringList>
#include <cstddef>

class GMLanguage;
class GMLanguageData;
class GMManagedObjectContext;

// Decides whether a typed answer equals an expected text. Both are normalised, then variants
// of either side are tried: pass 0 levels accents, case, punctuation, symbols and spaces as
// the answer's language allows; pass 1 drops parenthesised parts, optional words and a
// trailing comment. Synonyms are compared one by one.
//
// The comparator holds only copied settings, no managed object. Load them on the main thread;
// comparing changes nothing, so any thread may compare afterwards.
class LernixAnswerComparator
{
public:
    explicit LernixAnswerComparator(const LernixTesterSettings &settings = {});

    const LernixTesterSettings &settings() const { return m_settings; }
    // 0: answers in the target language; 1: answers in the source language.
    qint64 direction() const { return m_direction; }
    void setDirection(qint64 direction) { m_direction = direction; }
    const LernixComparisonSettings &comparisonSettings(qint64 direction) const;

    // A direction other than 0 or 1 is left alone.
    void setLanguageSettings(const LernixComparisonSettings &settings, qint64 direction);
    void setLanguageSettings(const GMLanguage *language, qint64 direction);
    void setLanguageSettings(const GMLanguageData *language, qint64 direction);
    // Every property matters and no word is optional.
    void setLanguageSettings(std::nullptr_t, qint64 direction);
    // The library's language of that name; an unknown name loads no language.
    void setLanguage(const QString &name, qint32 direction);
    void setLanguage(const QString &name, qint32 direction, GMManagedObjectContext *libraryContext);

    // NFC, no-break spaces as spaces, the ellipsis as "...", runs of spaces as one, no white
    // space at the ends; "" for a null text.
    static QString genericAnswerString(const QString &text);
    // One pass (0 or 1) over a normalised text, with the settings of the direction in force.
    QString genericAnswerString(const QString &text, qint32 pass) const;
    LernixVariantTree fullGenericAnswerString(const QString &text) const;

    // Whole texts through the passes on both sides.
    bool isAnswerString(const QString &answer, const QString &equalToString) const;
    // A tree against a text and its variants; a null tree or text equals nothing.
    bool isGenericString(const LernixVariantTree &tree, const QString &equalToString) const;
    // The tree equals one of the text's synonyms.
    bool isGenericStringEqualToWord(const LernixVariantTree &tree, const QString &word) const;
    // The full test: every typed synonym equals an expected one, or else the whole texts are
    // equal. Synonyms that are empty are not answers; an empty answer is right only for an
    // expected text that is empty too.
    bool isAnswer(const QString &answer, const QString &equalToWord) const;

    QStringList synonyms(const QString &text) const;
    // Every text a stored text is compared as by isGenericString: a tree meets the stored text
    // exactly when one of the tree's texts is among these.
    QStringList comparedTexts(const QString &storedText) const
    {
        return storedText.isNull() ? QStringList() : variantTexts(genericAnswerString(storedText));
    }
    // Each expected synonym up to one character past what the answer has right of it, skipping
    // white space; single characters are left out once another piece is longer.
    QString hintForAnswer(const QString &answer, const QString &correctAnswer) const;

private:
    const LernixComparisonSettings &comparisonSettings() const { return comparisonSettings(m_direction); }
    QString pass0(const QString &text) const;
    QString pass1(const QString &text) const;
    LernixVariantTree variantTree(const QString &normalisedText, int depth) const;
    // Visits the normalised texts and every text the passes lead to from them, each once and
    // nearest first, until visit answers true; answers whether it did.
    template <typename Visit> bool walkVariants(const QStringList &normalisedTexts, Visit visit) const;
    QStringList variantTexts(const QString &normalisedText) const;
    bool reachesAny(const QStringList &normalisedTexts, const QStringList &targets) const;
    QStringList nonEmptyNormalisedSynonyms(const QString &text, bool *split) const;

    LernixTesterSettings m_settings;
    LernixComparisonSettings m_comparisonSettings[2];
    qint64 m_direction = 0;
};
