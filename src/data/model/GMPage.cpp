/*
 * Keeps a page's words in the "words" relation and hands out their numbers. Ordered lists are
 * sorted copies, so sorting never changes the relation. A new word gets the number after the
 * highest; addWord also reports how many changes it causes itself, while addOrderedWords numbers a
 * batch and sets the relation once.
 */
#include "model/GMPage.h"

#include "model/GMData.h"
#include "model/GMSource.h"
#include "model/GMWord.h"
#include "store/GMPredicate.h"

#include <algorithm>

QList<GMWord *> GMPage::words() const
{
    return objectsOfClass<GMWord>(QStringLiteral("words"));
}

void GMPage::setWords(const QList<GMWord *> &value)
{
    setObjects(QList<KZManagedObject *>(value.cbegin(), value.cend()), QStringLiteral("words"));
}

void GMPage::addWordsObject(GMWord *value)
{
    addObject(value, QStringLiteral("words"));
}

void GMPage::removeWordsObject(GMWord *value)
{
    removeObject(value, QStringLiteral("words"));
}

QList<GMWord *> GMPage::orderedWords() const
{
    return wordsSortedBy({GMSortDescriptor(QStringLiteral("number"))});
}

QList<GMWord *> GMPage::wordsSortedBy(const QList<GMSortDescriptor> &sortDescriptors) const
{
    QList<GMWord *> result = words();
    // Stable, so words that tie under the descriptors keep the order words() gave them.
    std::stable_sort(result.begin(), result.end(), [&](const GMWord *a, const GMWord *b) {
        return GMSortDescriptor::lessThan(sortDescriptors, a, b);
    });
    return result;
}

qint64 GMPage::numberForNewWord() const
{
    return m_highestWordNumber.value(this, [this] {
        // Starting at 0 makes the first number 1 on an empty page. Gaps are not refilled: words 1,
        // 2 and 5 give 6.
        qint64 highest = 0;
        for (const GMWord *word : words())
            highest = std::max(highest, word->number());
        return highest;
    }) + 1;
}

void GMPage::addWord(GMWord *word)
{
    if (!word)
        return;
    const qint64 number = numberForNewWord();
    // The counted changes this makes: the word's number unless it has it already, and the word
    // lists of this page and of the page it leaves.
    const GMPage *previous = word->page();
    // A new word without number or page makes 2 changes; one moved from another page with a
    // different number makes 3.
    quint64 expected =
        word->primitiveValue(QStringLiteral("number")).isValid() && word->number() == number ? 0 : 1;
    if (previous != this)
        expected += previous ? 2 : 1;
    // Must be read before the setters below, as they make the changes that expected counts.
    const quint64 before = m_highestWordNumber.changeCount(this);
    word->setNumber(number);
    addWordsObject(word);
    m_highestWordNumber.tookNumber(this, number, before, expected);
}

void GMPage::addOrderedWords(const QList<GMWord *> &words)
{
    qint64 number = numberForNewWord();
    QList<GMWord *> moving;
    for (GMWord *word : words) {
        // A word listed twice would otherwise use up two numbers and be added twice.
        if (!word || moving.contains(word))
            continue;
        word->setNumber(number++);
        // Also takes out words already on this page, so that joining words() and moving below does
        // not list them twice.
        word->setPage(nullptr);
        moving.append(word);
    }
    setWords(this->words() + moving);
}

void GMPage::insertWords(const QList<GMWord *> &, qsizetype) {}

GMPage *GMPage::pageWithTitle(const QString &title, GMData *document)
{
    if (!document)
        return nullptr;
    const auto pages = allObjectsInContext(
        document->managedObjectContext(),
        GMPredicate::format(QStringLiteral("document == %@ AND title == %@"), {document, title}),
        QStringLiteral("number"), true);
    // A missing result and an empty one both give null.
    return pages && !pages->isEmpty() ? pages->first() : nullptr;
}
