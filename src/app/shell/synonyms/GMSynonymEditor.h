#pragma once

#include "foundation/log/GMError.h"

#include <QString>
#include <QWidget>

class GMLanguagesManager;
class GMSynonymTableModel;
class QLabel;
class QPushButton;
class QTableView;

// The window that edits the language catalogue's names, a row per language and a column per
// language the name is written in, and saves the whole catalogue as "Languages.sqlite" in
// the user's Documents folder. One per process; closing it keeps its edits.
class GMSynonymEditor : public QWidget
{
    Q_OBJECT

public:
    // The catalogue must outlive the editor; the file goes into documentsFolder.
    GMSynonymEditor(GMLanguagesManager *manager, const QString &documentsFolder, QWidget *parent = nullptr);

    QString targetPath() const;
    // Writes the catalogue into a new file beside the target and puts it in the target's
    // place only once it is whole: a failed save keeps the earlier file. A folder of that name
    // is never replaced.
    bool save(GMError *error = nullptr);

    QTableView *tableView() const { return m_tableView; }
    GMSynonymTableModel *model() const { return m_model; }
    QPushButton *saveButton() const { return m_saveButton; }
    QLabel *statusLabel() const { return m_statusLabel; }

private:
    GMLanguagesManager *m_manager;
    QString m_documentsFolder;
    GMSynonymTableModel *m_model = nullptr;
    QTableView *m_tableView = nullptr;
    QPushButton *m_saveButton = nullptr;
    QLabel *m_statusLabel = nullptr;
};
