#pragma once

#include "exchange/ImportConfiguration.h"
#include "interchange/csv/CSVImport.h"
#include "interchange/csv/CSVParser.h"

#include <QDialog>
#include <QPointer>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QLineEdit;
class QTableView;
class GMCSVPreviewModel;

// The rows from the start row on, handed over to the import, the mapping, and the line of each
// row in its file.
using GMCSVImportHandler = std::function<void(QList<QStringList> rows, const GMCSVColumnMapping &mapping,
                                              const QList<int> &rowLines)>;

// Shows a delimited word list before it is imported; the opener keeps one and reuses it, so
// the chosen options apply to the next file too.
class GMCSVImportWindowController : public QDialog
{
    Q_OBJECT

public:
    explicit GMCSVImportWindowController(QWidget *parent = nullptr);
    ~GMCSVImportWindowController() override;

    // The preview's columns, in their first order.
    static const QStringList &columnIdentifiers();

    QString fileURL() const { return m_fileURL; }
    void setFileURL(const QString &path);
    void setHandler(GMCSVImportHandler handler) { m_handler = std::move(handler); }
    CSVParser &parser() { return m_parser; }
    ImportConfiguration *importConfig() const { return m_importConfig; }
    const GMTableRows &csvData() const { return m_csvData; }
    const QList<GMTableReadProblem> &problems() const { return m_problems; }
    // Problems found beyond those listed.
    qsizetype problemsLeftOut() const { return m_problemsLeftOut; }
    QTableView *previewTableView() const { return m_previewTableView; }
    QComboBox *encodingPopUp() const { return m_encodingPopUp; }
    QLineEdit *separatorField() const { return m_separatorField; }
    QLineEdit *startRowField() const { return m_startRowField; }
    QLineEdit *startColumnField() const { return m_startColumnField; }
    // Whether the page and picture columns are imported; each starts ticked only when most
    // rows of the file reach its column, so a stray field in a few rows makes no page.
    QCheckBox *lessonCheckBox() const { return m_lessonCheckBox; }
    QCheckBox *imageCheckBox() const { return m_imageCheckBox; }
    // One line per row that the reading merged or dropped or that has more fields than most.
    QListWidget *problemList() const { return m_problemList; }
    // The field count most rows have, and that of the widest row.
    qsizetype fileColumnCount() const { return m_fileColumnCount; }

    void parseCSV();
    static QList<quint64> availableStringEncodings();
    static QStringList localizedNamesOfStringEncodings();
    // Item 0 stands for detecting the encoding.
    int stringEncodingIndex() const;
    void setStringEncodingIndex(int index);

    void importAction();
    void cancelAction();

private:
    void seperatorCharChanged(const QString &value);
    void reloadPreview();
    qint64 dataColumnOfPart(int logicalColumn) const;
    void chooseDefaultParts();

    QString m_fileURL;
    GMCSVImportHandler m_handler;
    CSVParser m_parser;
    GMTableRows m_csvData;
    QList<GMTableReadProblem> m_problems;
    qsizetype m_problemsLeftOut = 0;
    qsizetype m_fileColumnCount = 0;
    qsizetype m_widestRow = 0;
    ImportConfiguration *m_importConfig = nullptr;
    GMCSVPreviewModel *m_model = nullptr;
    QPointer<QTableView> m_previewTableView;
    QComboBox *m_encodingPopUp = nullptr;
    QLineEdit *m_separatorField = nullptr;
    QLineEdit *m_startRowField = nullptr;
    QLineEdit *m_startColumnField = nullptr;
    QLabel *m_pathLabel = nullptr;
    QLabel *m_problemLabel = nullptr;
    QListWidget *m_problemList = nullptr;
    QCheckBox *m_lessonCheckBox = nullptr;
    QCheckBox *m_imageCheckBox = nullptr;
};
