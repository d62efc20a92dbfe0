/*
 * Rows are a snapshot of language pointers that reload() builds from the context, filters by the
 * search text and sorts by name. A new context, a new search text or an inserted language runs it
 * again, and views then see a full model reset. One table of columns drives reading, writing,
 * flags and headers, so a column index means the same attribute in each of them. Edits go straight
 * into the language objects while undo registration is held off. Without a context the table is
 * empty and nothing can be inserted.
 */
#include "shell/preferences/GMLanguagesTableModel.h"

#include "document/GMMainWindowController.h"
#include "foundation/events/GMNotificationCenter.h"
#include "foundation/text/GMLocalizedString.h"
#include "model/GMLanguage.h"
#include "store/GMManagedObjectContext.h"
#include "store/GMPredicate.h"
#include "store/GMUndoManager.h"

#include <algorithm>

namespace {

// The attribute is read and written by its name, the title is a key to translate, and isFlag picks
// a check box instead of editable text.
struct LanguageColumn
{
    const char *attribute;
    const char *title;
    bool isFlag;
};

// Column indexes from the views index this array directly, so its order is the order on screen.
// setData() writes a text column through setName(), so a second text column would need a branch of
// its own there.
constexpr LanguageColumn kLanguageColumns[] = {
    {"name", GMLocalizedKey("Language Name Column"), false},
    {"favourite", GMLocalizedKey("Language Favourite Column"), true},
    {"caseSensitive", GMLocalizedKey("Language Case Column"), true},
    {"accentSensitive", GMLocalizedKey("Language Accents Column"), true},
    {"punctuationSensitive", GMLocalizedKey("Language Punctuation Column"), true},
    {"spaceSensitive", GMLocalizedKey("Language Spaces Column"), true},
};
constexpr int kLanguageColumnCount = int(std::size(kLanguageColumns));

// The library's languages change as preferences do: no step of a document's to undo.
class LanguageEditWithoutUndo
{
public:
    // Pairs one disable with one enable over a scope, so the early returns in setData() restore
    // registration too. A null context gives a null manager, and then both ends do nothing.
    explicit LanguageEditWithoutUndo(GMManagedObjectContext *context)
        : m_undo(context ? context->undoManager() : nullptr)
    {
        if (m_undo)
            m_undo->disableUndoRegistration();
    }
    ~LanguageEditWithoutUndo()
    {
        if (m_undo)
            m_undo->enableUndoRegistration();
    }
    // A copy would enable registration twice for a single disable.
    LanguageEditWithoutUndo(const LanguageEditWithoutUndo &) = delete;
    LanguageEditWithoutUndo &operator=(const LanguageEditWithoutUndo &) = delete;

private:
    GMUndoManager *m_undo;
};

} // namespace

GMLanguagesTableModel::GMLanguagesTableModel(QObject *parent) : QAbstractTableModel(parent) {}

void GMLanguagesTableModel::setContext(GMManagedObjectContext *context)
{
    m_context = context;
    reload();
}

void GMLanguagesTableModel::setSearchString(const QString &text)
{
    m_search = text;
    reload();
}

void GMLanguagesTableModel::reload()
{
    // Changes to m_languages belong between the begin and end of the reset, because views drop
    // their indexes here and must not read a half-built list.
    beginResetModel();
    m_languages.clear();
    if (m_context) {
        // The [cd] options ignore case and diacritics: "espan" finds "Español".
        const GMPredicate filter =
            m_search.isEmpty() ? GMPredicate::truePredicate()
                               : GMPredicate::format(QStringLiteral("name CONTAINS[cd] %@"), {m_search});
        for (GMLanguage *language : GMLanguage::languagesInContext(m_context))
            if (!language->isDeleted() && filter.evaluate(language))
                m_languages.append(language);
        // The comparison goes by character codes, not by the locale's collation, so "Ä" comes
        // after "Z". Names that differ only in case count as equal and keep the order the context
        // gave them.
        std::stable_sort(m_languages.begin(), m_languages.end(), [](GMLanguage *a, GMLanguage *b) {
            return a->name().compare(b->name(), Qt::CaseInsensitive) < 0;
        });
    }
    endResetModel();
}

int GMLanguagesTableModel::insertNewLanguage()
{
    if (!m_context)
        return -1;
    GMLanguage *language = nullptr;
    {
        // The inner block ends before reload(), so registration is back on when the views hear of
        // the reset.
        const LanguageEditWithoutUndo edit(m_context);
        language = GMLanguage::insertNewObjectInContext(m_context);
        language->setFavourite(true);
        language->setName(GMLocalizedString("New Language"));
    }
    reload();
    // Sorting decides where the new language lands, so its row can only be looked up after the
    // reload.
    return int(m_languages.indexOf(language));
}

QString GMLanguagesTableModel::attributeOfColumn(int column)
{
    return column >= 0 && column < kLanguageColumnCount
               ? QString::fromLatin1(kLanguageColumns[column].attribute)
               : QString();
}

int GMLanguagesTableModel::rowCount(const QModelIndex &parent) const
{
    // A table has no children: a valid parent must give 0, or views that ask for child rows would
    // find the table again under each cell.
    return parent.isValid() ? 0 : int(m_languages.size());
}

int GMLanguagesTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : kLanguageColumnCount;
}

QVariant GMLanguagesTableModel::data(const QModelIndex &index, int role) const
{
    // An invalid index has row and column -1. QList::value() gives null for that row, and the
    // check for null returns before -1 could index the column array.
    GMLanguage *language = languageAtRow(index.row());
    if (!language || index.column() >= kLanguageColumnCount)
        return {};
    const LanguageColumn &column = kLanguageColumns[index.column()];
    const QString attribute = QString::fromLatin1(column.attribute);
    // A flag answers the check state alone, so no text is drawn beside its box.
    if (column.isFlag)
        return role == Qt::CheckStateRole
                   ? QVariant(language->boolValue(attribute) ? Qt::Checked : Qt::Unchecked)
                   : QVariant();
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return language->stringValue(attribute);
    return {};
}

bool GMLanguagesTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    GMLanguage *language = languageAtRow(index.row());
    if (!language || index.column() >= kLanguageColumnCount)
        return false;
    const LanguageColumn &column = kLanguageColumns[index.column()];
    const QString attribute = QString::fromLatin1(column.attribute);
    const LanguageEditWithoutUndo edit(m_context);
    if (column.isFlag) {
        if (role != Qt::CheckStateRole)
            return false;
        // The check state arrives as a number: 2 (checked) stores true, while 0 and 1 store false.
        language->setValue(value.toInt() == Qt::Checked, attribute);
    } else {
        if (role != Qt::EditRole)
            return false;
        const QString name = value.toString().trimmed();
        // A language without a name could not be chosen again.
        if (name.isEmpty() || name == language->name())
            return false;
        language->setName(name);
    }
    // The model does not sort here, so a renamed language keeps its row until the next reload().
    emit dataChanged(index, index);
    if (!column.isFlag)
        GMNotificationCenter::defaultCenter().post(kLXLanguageNamesDidChangeNotification);
    return true;
}

Qt::ItemFlags GMLanguagesTableModel::flags(const QModelIndex &index) const
{
    if (!index.isValid() || index.column() >= kLanguageColumnCount)
        return Qt::NoItemFlags;
    const Qt::ItemFlags base = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    return kLanguageColumns[index.column()].isFlag ? base | Qt::ItemIsUserCheckable
                                                   : base | Qt::ItemIsEditable;
}

QVariant GMLanguagesTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= kLanguageColumnCount)
        return {};
    // Titles are translated at each request, which lets the column table stay a compile-time
    // constant.
    return GMLocalizedString(kLanguageColumns[section].title);
}
