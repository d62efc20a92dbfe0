/*
 * Presents the words as a table in which a word's position in m_words is its row. A fetch fills
 * that list from the context by predicate and sort descriptors, and sorting replaces the
 * descriptors and fetches again. Reading and editing go by column identifier and role, so each
 * kind of column answers its own set of roles. An edit changes the word inside an undo group, then
 * announces the row and calls the edit handler. The list holds plain pointers, so deleted words
 * have to leave it through removeWords or a new fetch.
 */
#include "document/wordlist/GMWordsTableModel.h"

#include "document/GMDocumentLabels.h"
#include "document/GMWordPresentation.h"
#include "document/LernixLabel.h"
#include "document/wordlist/WordColumnFunctions.h"
#include "foundation/text/GMLocalizedString.h"
#include "kit/tables/TableViewStateFunctions.h"
#include "model/GMData.h"
#include "model/GMWord.h"
#include "shell/GMApplicationLog.h"
#include "store/GMFetchRequest.h"
#include "store/GMManagedObjectContext.h"
#include "store/GMUndoGroup.h"

#include <QFont>
#include <QTextDocument>
#include <algorithm>

namespace {

// These names tie the parts of the model together: the column order, the sorting, the titles and
// the edits all compare against them.
const QString kColumnSource = QStringLiteral("Source");
const QString kColumnTarget = QStringLiteral("Target");
const QString kNumber = QStringLiteral("Number");
const QString kColumnComment = QStringLiteral("Comment");
const QString kColumnImage = QStringLiteral("Image");
const QString kDifficulty = QStringLiteral("Difficulty");
const QString kColumnMark = QStringLiteral("Mark");
const QString kLastAnswered = QStringLiteral("LastAnswered");
const QString kColumnNextReview = QStringLiteral("NextReview");

// The keys a word computes rather than stores.
const QString kDifficultyKey = QStringLiteral("difficulty");
const QString kNextReviewKey = QStringLiteral("nextReview");
const QString kHasImageKey = QStringLiteral("hasImage");

} // namespace

GMWordsTableModel::GMWordsTableModel(QObject *parent) : QAbstractTableModel(parent)
{
    // A single ascending number descriptor is also what a drop looks for before it numbers hidden
    // words on.
    m_sortDescriptors = {GMSortDescriptor(QStringLiteral("number"), true)};
}

GMWordsTableModel::~GMWordsTableModel() = default;

// Its size is the column count. A new column needs an entry here, descriptors in
// sortDescriptorsForIdentifier and a title in headerData.
const QStringList &GMWordsTableModel::allColumnIdentifiers()
{
    static const QStringList identifiers = {kColumnSource,  kColumnTarget, kNumber,
                                            kColumnComment, kColumnImage,  kDifficulty,
                                            kColumnMark,    kLastAnswered, kColumnNextReview};
    return identifiers;
}

// The number is the last key and runs in the same direction as the column: sorted descending, two
// equal words numbered 4 and 9 appear as 9, then 4. An unknown identifier gives an empty list,
// which sort() takes as no change.
QList<GMSortDescriptor> GMWordsTableModel::sortDescriptorsForIdentifier(const QString &identifier,
                                                                        bool ascending)
{
    using Comparison = GMSortDescriptor::Comparison;
    // Equal values keep the words' own order.
    const GMSortDescriptor byNumber(QStringLiteral("number"), ascending);
    if (identifier == kColumnSource)
        return {GMSortDescriptor(QStringLiteral("sourceWord"), ascending, Comparison::CaseInsensitive),
                byNumber};
    if (identifier == kColumnTarget)
        return {GMSortDescriptor(QStringLiteral("targetWord"), ascending, Comparison::CaseInsensitive),
                byNumber};
    if (identifier == kColumnComment)
        return {GMSortDescriptor(QStringLiteral("comment"), ascending, Comparison::CaseInsensitive),
                byNumber};
    // Kept to one descriptor, because a drop takes the list as being in number order only when
    // there is exactly one.
    if (identifier == kNumber)
        return {byNumber};
    // Sorted by flag first, then by label within the flagged and the unflagged words, and by
    // number last.
    if (identifier == kColumnMark)
        return {GMSortDescriptor(QStringLiteral("mark"), ascending),
                GMSortDescriptor(QStringLiteral("label"), ascending), byNumber};
    if (identifier == kLastAnswered)
        return {GMSortDescriptor(QStringLiteral("lastAnswered"), ascending), byNumber};
    if (identifier == kDifficulty)
        return {GMSortDescriptor(kDifficultyKey, ascending), byNumber};
    if (identifier == kColumnNextReview)
        return {GMSortDescriptor(kNextReviewKey, ascending), byNumber};
    if (identifier == kColumnImage)
        return {GMSortDescriptor(kHasImageKey, ascending), byNumber};
    return {};
}

// Names the keys the store cannot sort by because a word computes them. A further computed key has
// to be added here as well, or fetch() would hand it to the store.
bool GMWordsTableModel::sortsInMemory(const QString &key)
{
    return key == kDifficultyKey || key == kNextReviewKey || key == kHasImageKey;
}

// Reads the list anew inside a model reset, so views lose their selection. Without a context the
// list becomes empty and the result is still true. On an error the reset is completed and
// wordsFetched is emitted all the same; only the log and the false result tell of it.
bool GMWordsTableModel::fetch()
{
    beginResetModel();
    m_words.clear();
    bool fetched = true;
    if (m_context) {
        QList<GMSortDescriptor> storeDescriptors;
        bool inMemory = false;
        // One computed key moves the whole sort into memory. For difficulty followed by number,
        // the store gets no descriptors and both keys are compared below.
        for (const GMSortDescriptor &descriptor : std::as_const(m_sortDescriptors))
            inMemory = inMemory || sortsInMemory(descriptor.key());
        if (!inMemory)
            storeDescriptors = m_sortDescriptors;
        GMFetchRequest request(GMWord::entityName());
        // Without a valid predicate all words are asked for.
        request.setPredicate(m_predicate.isValid() ? m_predicate : GMPredicate::truePredicate());
        request.setSortDescriptors(storeDescriptors);
        // Only the rows on screen read their values.
        request.setReturnsObjectsAsFaults(!inMemory);
        GMError error;
        const QList<KZManagedObject *> objects = m_context->executeFetchRequest(request, &error);
        if (error.isValid()) {
            GMLogError(QStringLiteral("Word list fetch failed: %1").arg(error.description()));
            fetched = false;
        }
        m_words.reserve(objects.size());
        for (KZManagedObject *object : objects)
            if (auto *word = dynamic_cast<GMWord *>(object))
                m_words.append(word);
        if (inMemory) {
            // The comparison printing uses too, so that a printed list keeps the order shown.
            const QList<GMSortDescriptor> descriptors = m_sortDescriptors;
            // Runs after the fetch and inside the reset, so views never see the unsorted order.
            // Words equal in all keys stay as they were fetched.
            std::stable_sort(m_words.begin(), m_words.end(),
                             [&descriptors](const GMWord *a, const GMWord *b) {
                                 return GMSortDescriptor::lessThan(descriptors, a, b);
                             });
        }
    }
    endResetModel();
    emit wordsFetched();
    return fetched;
}

// Shows the given words in the given order; neither the predicate nor the sort descriptors are
// applied. The next fetch replaces them.
void GMWordsTableModel::setWords(const QList<GMWord *> &words)
{
    beginResetModel();
    m_words = words;
    endResetModel();
    emit wordsFetched();
}

// Tells views that values changed while the rows stay, which keeps selection and scroll position.
// An empty list has no last row to name, hence the early return.
void GMWordsTableModel::refreshValues()
{
    if (m_words.isEmpty())
        return;
    emit dataChanged(index(0, 0), index(int(m_words.size()) - 1, columnCount() - 1));
}

// Takes words out of the list only and deletes nothing. Words that are not listed are ignored, and
// wordsFetched is not emitted.
void GMWordsTableModel::removeWords(const QList<GMWord *> &words)
{
    if (words.isEmpty() || m_words.isEmpty())
        return;
    const QSet<GMWord *> gone(words.cbegin(), words.cend());
    // A single word leaves by a row removal, so views keep their selection and position. Several
    // words may lie scattered and are handled by one reset. Counting the set and not the argument
    // means a word given twice still takes the short path.
    if (gone.size() == 1) {
        const int row = rowOfWord(*gone.cbegin());
        if (row < 0)
            return;
        beginRemoveRows({}, row, row);
        m_words.removeAt(row);
        endRemoveRows();
        return;
    }
    beginResetModel();
    m_words.removeIf([&gone](GMWord *word) { return gone.contains(word); });
    endResetModel();
}

// Searches from the top, so the cost grows with the list, and gives -1 for a word not listed. The
// cast only fits the list's element type; the word is not changed.
int GMWordsTableModel::rowOfWord(const GMWord *word) const
{
    return int(m_words.indexOf(const_cast<GMWord *>(word)));
}

QVariant GMWordsTableModel::objectValue(const QString &identifier, int row) const
{
    return GMWordColumnValue(wordAtRow(row), identifier);
}

// The table is flat: a valid parent is a cell, and cells have no children.
int GMWordsTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_words.size());
}

int GMWordsTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(allColumnIdentifiers().size());
}

// The order of the tests matters. The mark column answers its own roles and returns before the
// general ones. The raw value role comes before the picture and difficulty columns are cut off, so
// those two still give their value to the cells that draw them.
QVariant GMWordsTableModel::data(const QModelIndex &index, int role) const
{
    GMWord *word = wordAtRow(index.row());
    const QString identifier = identifierOfColumn(index.column());
    if (!word || identifier.isEmpty())
        return {};
    if (identifier == kColumnMark) {
        if (role == GMWordFlagRole)
            return word->isFlagged();
        if (role == GMWordLabelRole)
            return qlonglong(word->label());
        // A word with neither flag nor label gets no icon, and neither does any word while no
        // labels are set.
        if (role == Qt::DecorationRole && m_labels && (word->isFlagged() || word->label() > 0)) {
            const QImage image = m_labels->imageForLabel(int(word->label()), word->isFlagged());
            return image.isNull() ? QVariant() : QVariant(image);
        }
        if (role == Qt::ToolTipRole && m_labels && word->label() > 0)
            return m_labels->stringForLabel(int(word->label()));
        return {};
    }
    if (role == GMWordColumnValueRole)
        return objectValue(identifier, index.row());
    // The picture and the gauge are drawn by the cells; they have no text to show.
    if (identifier == kColumnImage || identifier == kDifficulty)
        return {};
    // Columns with a part offer three forms of their text: attributed for drawing, stored for
    // editing and the column value for plain display.
    if (GMWordColumnPart(identifier) != 0) {
        if (role == GMWordTextRole)
            return QVariant::fromValue(GMWordColumnText(word, identifier));
        // The stored markup, for whoever sets a text as markup.
        if (role == Qt::EditRole)
            return word->objectForIdentifier(identifier);
        if (role == Qt::DisplayRole)
            return objectValue(identifier, index.row());
        return {};
    }
    if (identifier == kNumber && role == Qt::TextAlignmentRole)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return objectValue(identifier, index.row());
    return {};
}

// Accepts a flag or label in the mark column, and plain or attributed text in the text columns;
// other combinations return false. Setting a text to what it already is returns true but sends no
// signal and does not call the edit handler.
bool GMWordsTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    GMWord *word = wordAtRow(index.row());
    const QString identifier = identifierOfColumn(index.column());
    if (!word)
        return false;
    {
        // The block ends the undo group before views and the edit handler hear of the change.
        GMUndoGroup step(m_context);
        if (identifier == kColumnMark && role == GMWordFlagRole) {
            word->setMark(value.toBool() ? 1 : 0);
        } else if (identifier == kColumnMark && role == GMWordLabelRole) {
            const qint64 label = value.toLongLong();
            // Labels run from 0 to 9, so 10 is refused and the word keeps its label.
            if (label < 0 || label > 9)
                return false;
            word->setLabel(label);
        } else if (GMWordColumnPart(identifier) != 0 && role == Qt::EditRole) {
            // Without this test, leaving a cell unedited would count as an edit.
            if (value.toString() == word->objectForIdentifier(identifier).toString())
                return true;
            word->setObjectForIdentifier(value.toString(), identifier);
        } else if (GMWordColumnPart(identifier) != 0 && role == GMWordTextRole) {
            const GMAttributedString text = value.value<GMAttributedString>();
            // A variant that holds no attributed text is refused here, before the value is
            // dereferenced below.
            if (!text)
                return false;
            // Through the markup writer: a text edited without touching its styling keeps the
            // markup it had, and an unchanged text is no edit.
            const QString markup = GMWordPresentation::markdownStringFromAttributedString(value).toString();
            if (markup == word->objectForIdentifier(identifier).toString())
                return true;
            if (identifier == kColumnSource)
                word->setSourceAttributedString(*text);
            else if (identifier == kColumnTarget)
                word->setTargetAttributedString(*text);
            else
                word->setCommentAttributedString(*text);
        } else {
            return false;
        }
    }
    // The whole row is announced, not just the edited cell. The handler comes after the signal and
    // so finds the views already told.
    emit dataChanged(this->index(index.row(), 0), this->index(index.row(), columnCount() - 1));
    if (m_editHandler)
        m_editHandler(word, identifier);
    return true;
}

QVariant GMWordsTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    const QString identifier = identifierOfColumn(section);
    if (orientation != Qt::Horizontal || identifier.isEmpty())
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == LernixColumnIdentifierRole)
        return identifier;
    if (role == Qt::DisplayRole) {
        // The flag column shows no title; its menu entry has one of its own.
        if (identifier == kColumnMark)
            return QString();
        // Holds the keys and not the translated titles, so the translation is looked up at each
        // request. The mark column has returned above and needs no entry; any other column does,
        // since a missing one would give a null key.
        static const QHash<QString, const char *> titles = {{kColumnSource, "Source Column Title"},
                                                            {kColumnTarget, "Target Column Title"},
                                                            {kNumber, "Number Column Title"},
                                                            {kColumnComment, "Comment Column Title"},
                                                            {kColumnImage, "Image Column Title"},
                                                            {kDifficulty, "Difficulty Column Title"},
                                                            {kLastAnswered, "LastAnswered Column Title"},
                                                            {kColumnNextReview, "NextReview Column Title"}};
        return GMLocalizedString(titles.value(identifier));
    }
    return {};
}

// Every column can start a drag, but only the three text columns open an editor. Flag and label
// are still changed through setData, which does not ask for this flag.
Qt::ItemFlags GMWordsTableModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index) | Qt::ItemIsDragEnabled;
    const QString identifier = identifierOfColumn(index.column());
    if (identifier == kColumnSource || identifier == kColumnTarget || identifier == kColumnComment)
        flags |= Qt::ItemIsEditable;
    return flags;
}

void GMWordsTableModel::sort(int column, Qt::SortOrder order)
{
    const QList<GMSortDescriptor> descriptors =
        sortDescriptorsForIdentifier(identifierOfColumn(column), order == Qt::AscendingOrder);
    // A column without descriptors leaves the present order and the list alone.
    if (descriptors.isEmpty())
        return;
    m_sortDescriptors = descriptors;
    // Sorting always reads the words again, so a list put in by setWords is replaced by the
    // fetched one.
    fetch();
}
