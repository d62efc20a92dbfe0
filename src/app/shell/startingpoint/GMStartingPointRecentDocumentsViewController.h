#pragma once

#include <QList>
#include <QStringList>
#include <QUrl>
#include <QWidget>
#include <memory>
#include <optional>

class GMOperationQueue;
class LernixAppDelegate;
class LernixStartingPoint;
class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// The recent-documents page of the starting point: the documents opened recently from files,
// each with a tick, copied into the library one after the other on Import.
class GMStartingPointRecentDocumentsViewController : public QWidget
{
    Q_OBJECT

public:
    struct Row
    {
        QString title;
        QString author;
        QString comments;
        QStringList languages;
        QUrl url;
        bool selected = false;
        bool finished = false;
        bool failed = false;
    };

    GMStartingPointRecentDocumentsViewController(LernixAppDelegate *delegate,
                                                 LernixStartingPoint *startingPoint,
                                                 QWidget *parent = nullptr);
    ~GMStartingPointRecentDocumentsViewController() override;

    // The rows, built once from the recent documents whose files are still there.
    int rowCount();
    QList<Row> rows();
    // Called each time the page comes on screen.
    void viewWillAppear();

    // What a click on a row does: its tick flips.
    void toggleRow(int row);
    // Ticks every row; never unticks.
    void selectAllDocumentsToImport();
    // Copies the ticked rows not yet imported into the library, then shows the library.
    void importLernixDocuments();
    void skipImport();
    bool isImporting() const { return m_pending > 0; }

    QTreeWidget *tableView() const { return m_table; }
    QPushButton *importButton() const { return m_importButton; }
    QCheckBox *selectAllCheckbox() const { return m_selectAll; }
    QProgressBar *progressIndicator() const { return m_progress; }

    // The title, author and languages a recent file shows; nothing for one that is gone or
    // is no document.
    static std::optional<Row> rowForDocumentAtURL(const QUrl &url);

private:
    void buildRows();
    void updateControls();
    void updateItem(int row);
    void importFinished(int row, bool success);

    LernixAppDelegate *m_delegate;
    LernixStartingPoint *m_startingPoint;
    bool m_built = false;
    QList<Row> m_rows;
    QTreeWidget *m_table = nullptr;
    QPushButton *m_importButton = nullptr;
    QPushButton *m_skipButton = nullptr;
    QCheckBox *m_selectAll = nullptr;
    QProgressBar *m_progress = nullptr;
    std::unique_ptr<GMOperationQueue> m_importQueue;
    int m_pending = 0;
    int m_finishedCount = 0;
};
