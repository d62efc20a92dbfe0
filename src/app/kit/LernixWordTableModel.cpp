/*
 * Presents a flat list of borrowed word pointers as a table whose columns are known by identifier
 * rather than by number. A cell request turns the row into a word and the column into an
 * identifier, then asks the word for the value; "Mark" cells go to markImage instead. Identifiers,
 * titles and words can be set in any order, and replacing the identifiers or the words resets the
 * model.
 */
#include "kit/LernixWordTableModel.h"

#include "kit/ImageFunctions.h"
#include "kit/MenuExtensions.h"
#include "kit/TableViewStateFunctions.h"

LernixWordTableModel::LernixWordTableModel(QObject *parent) : QAbstractTableModel(parent) {}

LernixWordTableModel::~LernixWordTableModel() = default;

void LernixWordTableModel::setColumnIdentifiers(const QStringList &identifiers)
{
    beginResetModel();
    m_identifiers = identifiers;
    endResetModel();
}

void LernixWordTableModel::setColumnTitle(const QString &identifier, const QString &title)
{
    // The title is kept even when no column has the identifier yet; headerData finds it once
    // setColumnIdentifiers adds the column.
    m_titles.insert(identifier, title);
    const int column = int(m_identifiers.indexOf(identifier));
    if (column >= 0)
        emit headerDataChanged(Qt::Horizontal, column, column);
}

void LernixWordTableModel::setWords(std::vector<const LernixWordRow *> words)
{
    beginResetModel();
    // Only the pointers are held, so the caller must set another list before deleting any word in
    // this one.
    m_words = std::move(words);
    endResetModel();
}

const LernixWordRow *LernixWordTableModel::wordAtRow(int row) const
{
    // Out-of-range rows, including the -1 of an invalid index, give null, which data and markImage
    // rely on.
    return row >= 0 && row < int(m_words.size()) ? m_words[row] : nullptr;
}

int LernixWordTableModel::rowCount(const QModelIndex &parent) const
{
    // A table's cells have no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : int(m_words.size());
}

int LernixWordTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_identifiers.size());
}

QVariant LernixWordTableModel::data(const QModelIndex &index, int role) const
{
    const LernixWordRow *word = wordAtRow(index.row());
    if (!word || index.column() < 0 || index.column() >= m_identifiers.size())
        return {};
    const QString &identifier = m_identifiers.at(index.column());
    if (identifier == QLatin1String("Mark")) {
        if (role != Qt::DecorationRole)
            return {};
        // The model knows no screen, so it asks for ratio 1.0; code that paints on a denser one
        // can call markImage itself.
        const QImage image = markImage(index.row(), 1.0);
        return image.isNull() ? QVariant() : QVariant(image);
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    return word->objectForIdentifier(identifier);
}

QImage LernixWordTableModel::markImage(int row, qreal devicePixelRatio) const
{
    const LernixWordRow *word = wordAtRow(row);
    if (!word)
        return {};
    // The flag hides the label: a flagged word with label 3 shows just the flag. Label 0 or a null
    // provider gives no picture.
    if (word->isFlagged())
        return GMNamedImage(QStringLiteral("flagged"), devicePixelRatio);
    if (word->label() > 0 && m_labels)
        return m_labels->labelImage(word->label(), devicePixelRatio);
    return {};
}

QVariant LernixWordTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers fall through to Qt's default, which numbers the rows from 1.
    if (orientation != Qt::Horizontal || section < 0 || section >= m_identifiers.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    const QString &identifier = m_identifiers.at(section);
    if (role == LernixColumnIdentifierRole)
        return identifier;
    // An untitled "Mark" column gets an empty header instead of its identifier.
    if (role == Qt::DisplayRole)
        return m_titles.value(identifier, identifier == QLatin1String("Mark") ? QString() : identifier);
    return {};
}

Qt::ItemFlags LernixWordTableModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index) | Qt::ItemIsDragEnabled;
    return flags;
}
