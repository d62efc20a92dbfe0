#pragma once

#include "model/GMEntity.h"
#include "model/GMHighestMemberNumber.h"
#include "model/GMSource.h"
#include "store/GMSortDescriptor.h"

#include <QDateTime>
#include <QList>
#include <QString>

class GMWord;

class GMPage : public GMEntity<GMPage, GMSource>
{
public:
    static QString classEntityName() { return QStringLiteral("Page"); }

    int type() const override { return 2; }
    bool isLeaf() const override { return true; }

    bool isSelected() const override { return boolValue(QStringLiteral("selected")); }
    void setSelected(bool value) override { setValue(value, QStringLiteral("selected")); }
    QList<GMWord *> words() const;
    void setWords(const QList<GMWord *> &value);
    void addWordsObject(GMWord *value);
    void removeWordsObject(GMWord *value);

    qsizetype wordCount() const { return objects(QStringLiteral("words")).size(); }
    QList<GMWord *> orderedWords() const;
    QList<GMWord *> orderedWordsForReindexing() const { return orderedWords(); }
    QList<GMWord *> wordsSortedBy(const QList<GMSortDescriptor> &sortDescriptors) const;
    // 1 on an empty page, else the highest word number plus one.
    qint64 numberForNewWord() const;
    void addWord(GMWord *word);
    // Numbers the words on from numberForNewWord in list order; they leave their old pages.
    void addOrderedWords(const QList<GMWord *> &words);
    // Placing words at a position is not done yet: the page stays as it is.
    void insertWords(const QList<GMWord *> &words, qsizetype index);

    // The first page of the document with exactly that title, by number.
    static GMPage *pageWithTitle(const QString &title, GMData *document);

private:
    GMHighestMemberNumber m_highestWordNumber{QStringLiteral("words")};
};
