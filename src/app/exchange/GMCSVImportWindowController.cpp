/*
 * Reads a delimited text file, previews it in a table whose columns can be dragged onto the word
 * parts, and hands the chosen rows to a handler. A new path, encoding or separator parses the file
 * again, while a new start row, start column or column order only changes how the parsed rows are
 * viewed. The preview model keeps no data of its own and asks the controller for rows,
 * configuration and header order each time. importAction() turns the header order into a column
 * mapping and gives the rows away, which leaves the preview empty.
 */
#include "exchange/GMCSVImportWindowController.h"

#include "foundation/text/GMLocalizedString.h"
#include "interchange/csv/StringEncodings.h"

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSet>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

// The preview: cell (r, p) shows data row r + startRow - 1, field p + startColumn - 1, where p
// is the column's position in the table's current order.
class GMCSVPreviewModel : public QAbstractTableModel
{
public:
    // The controller is both the parent and the source of the data, so the model cannot outlive
    // what it reads.
    GMCSVPreviewModel(GMCSVImportWindowController *controller)
        : QAbstractTableModel(controller), m_controller(controller)
    {}
    int rowCount(const QModelIndex &parent = {}) const override
    {
        if (parent.isValid())
            return 0;
        // With 10 rows read and a start row of 3 this gives 8. The arithmetic is signed so that a
        // start row beyond the data gives a negative count, shown as no rows; a start row of 0
        // shows none either.
        const qint64 rows =
            qint64(m_controller->csvData().size()) - qint64(m_controller->importConfig()->startRow()) + 1;
        return rows > 0 && m_controller->importConfig()->startRow() >= 1 ? int(rows) : 0;
    }
    int columnCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(GMCSVImportWindowController::columnIdentifiers().size());
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        // The titles follow the order of columnIdentifiers(), because a section here is a logical
        // column and keeps its title when it is dragged.
        static const char *const titles[] = {GMLocalizedKey("Source"), GMLocalizedKey("Target"),
                                             GMLocalizedKey("Comment"), GMLocalizedKey("Lesson"),
                                             GMLocalizedKey("Image")};
        return section >= 0 && section < 5 ? GMLocalizedString(titles[section]) : QString();
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || role != Qt::DisplayRole)
            return {};
        const QHeaderView *header = m_controller->previewTableView()->horizontalHeader();
        // With start row 3 and start column 2, a part dragged to the second position shows, in the
        // first preview row, row 2 and field 2, both counted from 0. Rows may differ in width and
        // a start column of 0 leads to field -1, hence the range check before the field is read.
        const qint64 row = index.row() + qint64(m_controller->importConfig()->startRow()) - 1;
        const qint64 column =
            header->visualIndex(index.column()) + qint64(m_controller->importConfig()->startColumn()) - 1;
        const GMTableRows &rows = m_controller->csvData();
        if (row < 0 || row >= rows.size() || column < 0 || column >= rows.fieldCount(row))
            return QString();
        return rows.field(row, column);
    }
    void reload()
    {
        // An empty reset is enough, since the view then asks for the count and the cells again and
        // gets them from the controller's current state.
        beginResetModel();
        endResetModel();
    }

private:
    GMCSVImportWindowController *m_controller;
};

// The index of an identifier is its logical column in the preview, whatever its position on
// screen. The same strings are the keys of the mapping built in importAction().
const QStringList &GMCSVImportWindowController::columnIdentifiers()
{
    static const QStringList identifiers = {QStringLiteral("sourceWord"), QStringLiteral("targetWord"),
                                            QStringLiteral("comment"), QStringLiteral("lesson"),
                                            QStringLiteral("imageFile")};
    return identifiers;
}

GMCSVImportWindowController::GMCSVImportWindowController(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("GMCSVImportWindowController"));
    setWindowTitle(GMLocalizedString("Import CSV File"));
    // The configuration comes first because the fields below show its initial values and the
    // preview model reads it as soon as the table gets the model.
    m_importConfig = new ImportConfiguration(this);
    m_importConfig->setStringEncoding(GMUTF8StringEncoding);

    m_pathLabel = new QLabel(this);
    m_pathLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_encodingPopUp = new QComboBox(this);
    m_encodingPopUp->addItems(localizedNamesOfStringEncodings());
    m_separatorField = new QLineEdit(m_importConfig->seperatorChar(), this);
    m_startRowField = new QLineEdit(QString::number(m_importConfig->startRow()), this);
    m_startColumnField = new QLineEdit(QString::number(m_importConfig->startColumn()), this);
    // The validator keeps letters and signs out but lets the field be emptied while typing, a case
    // that numberField handles.
    for (QLineEdit *field : {m_startRowField, m_startColumnField})
        field->setValidator(new QIntValidator(0, 1000000, field));
    m_previewTableView = new QTableView(this);
    m_model = new GMCSVPreviewModel(this);
    m_previewTableView->setModel(m_model);
    m_previewTableView->horizontalHeader()->setSectionsMovable(true);
    m_previewTableView->horizontalHeader()->setStretchLastSection(true);
    m_previewTableView->verticalHeader()->hide();
    m_problemLabel = new QLabel(this);
    m_problemLabel->setWordWrap(true);
    m_problemLabel->hide();
    m_problemList = new QListWidget(this);
    m_problemList->setMaximumHeight(110);
    m_problemList->hide();
    m_lessonCheckBox = new QCheckBox(GMLocalizedString("Import the Lesson column"), this);
    m_imageCheckBox = new QCheckBox(GMLocalizedString("Import the Image column"), this);

    auto *options = new QFormLayout;
    options->addRow(GMLocalizedString("File:"), m_pathLabel);
    options->addRow(GMLocalizedString("Text Encoding:"), m_encodingPopUp);
    auto *fields = new QHBoxLayout;
    fields->addWidget(new QLabel(GMLocalizedString("Separator:"), this));
    fields->addWidget(m_separatorField);
    fields->addWidget(new QLabel(GMLocalizedString("Start Row:"), this));
    fields->addWidget(m_startRowField);
    fields->addWidget(new QLabel(GMLocalizedString("Start Column:"), this));
    fields->addWidget(m_startColumnField);
    options->addRow(fields);
    auto *parts = new QHBoxLayout;
    parts->addWidget(m_lessonCheckBox);
    parts->addWidget(m_imageCheckBox);
    parts->addStretch(1);
    options->addRow(parts);
    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(GMLocalizedString("Cancel"), QDialogButtonBox::RejectRole);
    buttons->addButton(GMLocalizedString("Import"), QDialogButtonBox::AcceptRole)->setDefault(true);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(options);
    layout->addWidget(
        new QLabel(GMLocalizedString("Drag the columns so that each shows its word part."), this));
    layout->addWidget(m_previewTableView, 1);
    layout->addWidget(m_problemLabel);
    layout->addWidget(m_problemList);
    layout->addWidget(buttons);
    resize(640, 420);

    m_encodingPopUp->setCurrentIndex(stringEncodingIndex());
    connect(m_encodingPopUp, &QComboBox::activated, this,
            &GMCSVImportWindowController::setStringEncodingIndex);
    connect(m_separatorField, &QLineEdit::textEdited, m_importConfig, &ImportConfiguration::setSeperatorChar);
    // The key must be the exact name of a property of the configuration, since setProperty() looks
    // it up at run time. Text that is no number, such as an emptied field, goes to
    // setNilValueForKey() instead. The field and the preview are then updated by the change
    // signals connected below.
    const auto numberField = [this](QLineEdit *field, const QString &key) {
        connect(field, &QLineEdit::textEdited, this, [this, key](const QString &text) {
            bool ok = false;
            const quint64 value = text.toULongLong(&ok);
            if (!ok)
                m_importConfig->setNilValueForKey(key);
            else
                m_importConfig->setProperty(key.toLatin1().constData(), value);
        });
    };
    numberField(m_startRowField, QStringLiteral("startRow"));
    numberField(m_startColumnField, QStringLiteral("startColumn"));
    connect(m_importConfig, &ImportConfiguration::seperatorCharChanged, this,
            &GMCSVImportWindowController::seperatorCharChanged);
    // The start row moves the preview up or down but does not change which field belongs to which
    // part, so the boxes for lesson and image keep their state.
    connect(m_importConfig, &ImportConfiguration::startRowChanged, this, [this] {
        m_startRowField->setText(QString::number(m_importConfig->startRow()));
        reloadPreview();
    });
    // A new start column shifts every part to another field, so it is decided afresh whether the
    // lesson and the image still fall on fields of the file.
    connect(m_importConfig, &ImportConfiguration::startColumnChanged, this, [this] {
        m_startColumnField->setText(QString::number(m_importConfig->startColumn()));
        chooseDefaultParts();
        reloadPreview();
    });
    // Moving a section changes the field its part reads from, and the cells have to be fetched
    // again because the model computes them from the visual position.
    connect(m_previewTableView->horizontalHeader(), &QHeaderView::sectionMoved, this, [this] {
        chooseDefaultParts();
        reloadPreview();
    });
    connect(buttons, &QDialogButtonBox::accepted, this, &GMCSVImportWindowController::importAction);
    connect(buttons, &QDialogButtonBox::rejected, this, &GMCSVImportWindowController::cancelAction);
}

GMCSVImportWindowController::~GMCSVImportWindowController() = default;

void GMCSVImportWindowController::setFileURL(const QString &path)
{
    // Rows handed to an import are no longer here: the same file chosen again is read again.
    if (path == m_fileURL && !m_csvData.isEmpty())
        return;
    m_fileURL = path;
    m_pathLabel->setText(path);
    parseCSV();
}

void GMCSVImportWindowController::parseCSV()
{
    GMError error;
    // Without a path or after a failed read, the rows, the problems and the count start out empty,
    // so nothing of the previous file stays in the sheet. This also lets the encoding or separator
    // be changed before a file is chosen.
    auto result = m_fileURL.isEmpty() ? std::nullopt : m_parser.readFile(m_fileURL, &error);
    m_csvData = result ? std::move(result->rows) : GMTableRows();
    m_problems = result ? std::move(result->problems) : QList<GMTableReadProblem>();
    m_problemsLeftOut = result ? result->problemsLeftOut : 0;

    // A word list has as many fields as most of its rows; a row with more is most likely a
    // separator inside a word, and its extra fields must not become pages or pictures.
    QHash<qsizetype, qsizetype> widths;
    m_widestRow = 0;
    // Each run reports how many neighbouring rows it covers and their number of fields. Rows
    // without fields are left out of the vote on the usual width.
    m_csvData.forEachRun([&](qsizetype, qsizetype count, qsizetype fields) {
        if (fields > 0)
            widths[fields] += count;
        m_widestRow = std::max(m_widestRow, fields);
    });
    m_fileColumnCount = 0;
    qsizetype rowsOfThatWidth = 0;
    // The width with the most rows wins, and on a tie the larger one, which makes the result
    // independent of the hash's order. With 40 rows of 3 fields and 2 rows of 5, m_fileColumnCount
    // is 3 and m_widestRow is 5; with 10 rows each of 2 and 3 fields it is 3.
    for (auto it = widths.cbegin(); it != widths.cend(); ++it) {
        if (it.value() > rowsOfThatWidth || (it.value() == rowsOfThatWidth && it.key() > m_fileColumnCount)) {
            m_fileColumnCount = it.key();
            rowsOfThatWidth = it.value();
        }
    }
    // Told as the reader's problems are: the first ones, and how many more.
    qsizetype wideRowsTold = 0;
    m_csvData.forEachRun([&](qsizetype first, qsizetype count, qsizetype fields) {
        if (fields <= m_fileColumnCount)
            return;
        // Messages are made only while there is room under the limit. If 5 more are allowed, a run
        // of 8 wide rows gives 5 messages and adds 3 to those left out; with no room left, the
        // whole run is just counted.
        const qsizetype told = std::min(count, GMTableReadResult::MaximumProblems - wideRowsTold);
        for (qsizetype r = first; r < first + told; ++r) {
            const int line = m_csvData.line(r);
            m_problems.append({line, GMLocalizedFormat("Line %d has %d fields where most rows have %d.",
                                                       {line, qint64(fields), qint64(m_fileColumnCount)})});
        }
        wideRowsTold += told;
        m_problemsLeftOut += count - told;
    });
    // Sorting comes before the cut below, so that the messages kept are those of the earliest
    // lines. The stable sort leaves the reader's message ahead of the one about extra fields when
    // both concern the same line.
    std::stable_sort(
        m_problems.begin(), m_problems.end(),
        [](const GMTableReadProblem &a, const GMTableReadProblem &b) { return a.line < b.line; });
    // The reader's messages and those added here can exceed the limit together, so the surplus is
    // cut and counted with the rest.
    if (m_problems.size() > GMTableReadResult::MaximumProblems) {
        m_problemsLeftOut += m_problems.size() - GMTableReadResult::MaximumProblems;
        m_problems.resize(GMTableReadResult::MaximumProblems);
    }

    m_problemList->clear();
    QSet<int> problemLines;
    for (const GMTableReadProblem &problem : std::as_const(m_problems)) {
        m_problemList->addItem(problem.message);
        problemLines.insert(problem.line);
    }
    if (m_problemsLeftOut > 0)
        m_problemList->addItem(GMLocalizedFormat("… and %d more.", {qint64(m_problemsLeftOut)}));
    const qint64 linesTold = problemLines.size() + m_problemsLeftOut;
    m_problemLabel->setText(GMLocalizedCountFormat(
        "%d row of the file was merged, dropped or has extra fields:",
        "%d rows of the file were merged, dropped or have extra fields:", linesTold, {linesTold}));
    m_problemLabel->setVisible(!m_problems.isEmpty());
    m_problemList->setVisible(!m_problems.isEmpty());
    // The defaults depend on m_fileColumnCount and must therefore follow the count above.
    chooseDefaultParts();
    reloadPreview();
}

// Gives the zero-based field that a part reads from. The fourth position on screen with start
// column 1 is field 3, and with start column 2 it is field 4.
qint64 GMCSVImportWindowController::dataColumnOfPart(int logicalColumn) const
{
    return m_previewTableView->horizontalHeader()->visualIndex(logicalColumn) +
           qint64(m_importConfig->startColumn()) - 1;
}

// Ticks the lesson and the image only if their field lies within the usual width of the file. In
// the initial order with start column 1, a file of 4 fields ticks the lesson (3 < 4) but not the
// image (4 < 4 fails). The result replaces ticks the user set before, so it runs only when the
// file or the columns change.
void GMCSVImportWindowController::chooseDefaultParts()
{
    const auto lesson = int(columnIdentifiers().indexOf(QStringLiteral("lesson")));
    const auto image = int(columnIdentifiers().indexOf(QStringLiteral("imageFile")));
    m_lessonCheckBox->setChecked(dataColumnOfPart(lesson) < m_fileColumnCount);
    m_imageCheckBox->setChecked(dataColumnOfPart(image) < m_fileColumnCount);
}

// The pop-up's names and both index functions rely on this list and its order: the encoding at
// position p is item p + 1, after the item for the default.
QList<quint64> GMCSVImportWindowController::availableStringEncodings()
{
    QList<quint64> list;
    for (const GMStringEncodingInfo &info : GMAvailableStringEncodings()) {
        if (info.number <= 50)
            list << info.number;
    }
    return list;
}

QStringList GMCSVImportWindowController::localizedNamesOfStringEncodings()
{
    QStringList names{GMLocalizedString("Default String Encoding Menu Title")};
    for (const quint64 encoding : availableStringEncodings())
        names << GMLocalizedNameOfStringEncoding(encoding);
    return names;
}

// Translates the configured encoding into a pop-up item. An encoding that is not in the list gives
// the number after the last item: with 5 encodings the items run from 0 to 5 and the result is 6,
// which setStringEncodingIndex() ignores.
int GMCSVImportWindowController::stringEncodingIndex() const
{
    const quint64 encoding = m_importConfig->stringEncoding();
    if (encoding == 0)
        return 0;
    const QList<quint64> list = availableStringEncodings();
    if (list.isEmpty() || list.first() == encoding)
        return 1;
    const qsizetype position = list.indexOf(encoding);
    return int(position < 0 ? list.size() + 1 : position + 1);
}

void GMCSVImportWindowController::setStringEncodingIndex(int index)
{
    const QList<quint64> list = availableStringEncodings();
    if (index < 0 || index > list.size())
        return;
    // Item 0 lets the reader detect the encoding.
    const quint64 encoding = index == 0 ? 0 : list[index - 1];
    // The parser holds its own setting, so it is told as well as the configuration. The file must
    // then be read again, because the rows in memory were decoded with the previous encoding.
    m_importConfig->setStringEncoding(encoding);
    m_parser.setEncoding(encoding);
    if (m_encodingPopUp->currentIndex() != index)
        m_encodingPopUp->setCurrentIndex(index);
    parseCSV();
}

void GMCSVImportWindowController::seperatorCharChanged(const QString &value)
{
    // An emptied field keeps the last delimiter and the rows parsed with it, so the preview does
    // not break down while the user replaces the character.
    if (value.isEmpty())
        return;
    // Only the first UTF-16 unit of the value becomes the delimiter.
    m_parser.setDelimiter(value.at(0).unicode());
    // Text that already matches is left alone, because setText() would move the cursor while the
    // user is typing.
    if (m_separatorField->text() != value)
        m_separatorField->setText(value);
    parseCSV();
}

void GMCSVImportWindowController::reloadPreview()
{
    m_model->reload();
}

void GMCSVImportWindowController::importAction()
{
    // The sheet closes in every case, also when there turns out to be nothing to hand over.
    close();
    if (m_csvData.isEmpty() || !m_handler)
        return;
    const qint64 startColumn = qint64(m_importConfig->startColumn());
    const QHeaderView *header = m_previewTableView->horizontalHeader();
    QVariantMap mapping;
    // The loop runs over screen positions and asks the header which part stands at each. With
    // start column 2 and the comment dragged to the front, the comment is mapped to field 1. The
    // limit is the widest row and not the usual width, so a part that only some rows have can
    // still be imported.
    for (int position = 0; position < header->count(); ++position) {
        const qint64 column = position + startColumn - 1;
        const QString identifier = columnIdentifiers().value(header->logicalIndex(position));
        // Only columns the file has are mapped, and the page and picture only when chosen.
        if (column >= m_widestRow ||
            (identifier == QLatin1String("lesson") && !m_lessonCheckBox->isChecked()) ||
            (identifier == QLatin1String("imageFile") && !m_imageCheckBox->isChecked()))
            continue;
        mapping.insert(identifier, column);
    }
    m_importConfig->setColumnMapping(mapping);
    // The members are filled by position, so the order of these calls must match the order in
    // which GMCSVColumnMapping declares them.
    const GMCSVColumnMapping columns{m_importConfig->columnIndexForIdentifier(QStringLiteral("sourceWord")),
                                     m_importConfig->columnIndexForIdentifier(QStringLiteral("targetWord")),
                                     m_importConfig->columnIndexForIdentifier(QStringLiteral("comment")),
                                     m_importConfig->columnIndexForIdentifier(QStringLiteral("lesson")),
                                     m_importConfig->columnIndexForIdentifier(QStringLiteral("imageFile"))};
    // With 10 rows read, start row 10 hands over the last one, while 11 or 0 ends the import below
    // with the rows still kept here.
    const quint64 startRow = m_importConfig->startRow();
    // Outside the data nothing is handed over, so no row outside it is ever read.
    if (startRow < 1 || startColumn < 1 || startRow - 1 >= quint64(m_csvData.size()))
        return;
    // The import lets go of each row once it is a word; a copy kept here for a window that is
    // closed would hold a long list twice as long as the import runs. A row without fields makes
    // no word: only the others are handed over, each with its line, so that a file of blank
    // lines is not made into a list of nothing.
    const GMTableRows read = std::exchange(m_csvData, {});
    // The two lists run in parallel: the entry of rowLines at an index is the file line of the row
    // at that index.
    QList<QStringList> rows;
    QList<int> rowLines;
    read.forEachRun([&](qsizetype first, qsizetype count, qsizetype fields) {
        // A run may begin before the start row. For a run of rows 0 to 9 and start row 4, from is
        // 3 and seven rows are taken; a run that ends before the start row is skipped.
        const qsizetype from = std::max(first, qsizetype(startRow - 1));
        if (fields == 0 || from >= first + count)
            return;
        const QStringList row = read.row(first);
        for (qsizetype r = from; r < first + count; ++r) {
            rows.append(row);
            rowLines.append(read.line(r));
        }
    });
    // The rows were moved out above, so the table has to be told that it is empty now. The handler
    // comes last and receives the list by move, which leaves no second copy in this window.
    reloadPreview();
    m_handler(std::move(rows), columns, rowLines);
}

// The parsed rows stay in memory, so choosing the same path again shows them without another read.
void GMCSVImportWindowController::cancelAction()
{
    close();
}
