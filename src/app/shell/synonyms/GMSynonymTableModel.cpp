/*
 * Presents the catalogue's flat list of names as a grid of language code against synonym code. The
 * constructor fixes the rows and columns, while the names are looked up in the manager each time a
 * cell is read, so the model keeps no copy of them. Edits go directly to the manager's entries.
 */
#include "shell/synonyms/GMSynonymTableModel.h"

#include "languages/GMLanguagesManager.h"

#include <QCollator>
#include <QSet>
#include <algorithm>

namespace {

QStringList sortedSynonymCodes(const QSet<QString> &codes)
{
    // A QSet has no dependable order, so the codes are sorted to give rows and columns a steady
    // one.
    QStringList sorted(codes.cbegin(), codes.cend());
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(sorted.begin(), sorted.end(),
              [&collator](const QString &a, const QString &b) { return collator.compare(a, b) < 0; });
    return sorted;
}

} // namespace

GMSynonymTableModel::GMSynonymTableModel(GMLanguagesManager *manager, QObject *parent)
    : QAbstractTableModel(parent), m_manager(manager)
{
    // The sets drop repeats, and empty codes are left out. Entries de/en, de/fr and fr/en,
    // language code first, give the rows de and fr and the columns code, en and fr.
    QSet<QString> languages;
    QSet<QString> synonyms;
    for (const GMSynonymDataPtr &synonym : m_manager->synonyms()) {
        if (!synonym->languageCode().isEmpty())
            languages.insert(synonym->languageCode());
        if (!synonym->synonymCode().isEmpty())
            synonyms.insert(synonym->synonymCode());
    }
    m_languageCodes = sortedSynonymCodes(languages);
    m_columns = QStringList{kGMSynonymCodeColumn} + sortedSynonymCodes(synonyms);
}

int GMSynonymTableModel::rowCount(const QModelIndex &parent) const
{
    // Cells have no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : int(m_languageCodes.size());
}

int GMSynonymTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant GMSynonymTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    const QString &code = m_languageCodes.at(index.row());
    if (index.column() == 0)
        return code;
    // A pair without an entry reads as an empty string; reading never creates one.
    const GMSynonymDataPtr synonym =
        m_manager->findSynonymWithLanguageCode(code, m_columns.at(index.column()));
    return synonym ? synonym->name() : QString();
}

bool GMSynonymTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Column 0 holds the row's key and is refused, in step with flags().
    if (!index.isValid() || index.column() == 0 || role != Qt::EditRole)
        return false;
    const QString &code = m_languageCodes.at(index.row());
    const QString &synonymCode = m_columns.at(index.column());
    GMSynonymDataPtr synonym = m_manager->findSynonymWithLanguageCode(code, synonymCode);
    if (!synonym) {
        // Both codes are set before the entry is appended, so the manager does not receive one
        // without its key. They come from an existing row and column, so the table's shape stays
        // the same.
        synonym = std::make_shared<GMSynonymData>();
        synonym->setSynonymCode(synonymCode);
        synonym->setLanguageCode(code);
        m_manager->appendSynonym(synonym);
    }
    synonym->setName(value.toString());
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

Qt::ItemFlags GMSynonymTableModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (index.isValid() && index.column() > 0)
        flags |= Qt::ItemIsEditable;
    return flags;
}

QVariant GMSynonymTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Row headers and sections out of range are left to the base class.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < m_columns.size())
        return m_columns.at(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}
