/*
 * Shows the language catalogue in an editable table and saves it as a database file. Edits go
 * through the table model straight into the languages manager, so save() writes what the manager
 * holds and reads nothing back from the table. Saving goes through a temporary file that is
 * filled, flushed to disk and only then moved over the target, and the outcome is shown in the
 * status label.
 */
#include "shell/synonyms/GMSynonymEditor.h"

#include "foundation/log/GMLog.h"
#include "foundation/text/GMLocalizedString.h"
#include "interchange/InterchangePaths.h"
#include "languages/GMLanguagesManager.h"
#include "shell/synonyms/GMSynonymTableModel.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryFile>
#include <QVBoxLayout>
#include <unistd.h>

namespace {

// The codes follow the steps of save(): 1 a folder in the way, 2 the Documents folder not made, 3
// no temporary file, 4 the flush failed. Errors from the manager and from the replacement are
// passed on unchanged.
const QString kSynonymEditorDomain = QStringLiteral("GMSynonymEditorDomain");

// What SQLite wrote without waiting for the disk reaches it before the file takes the
// target's place.
bool flushSynonymFile(const QString &path)
{
    // ReadWrite keeps the contents, where WriteOnly alone would empty the file just written.
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && ::fsync(file.handle()) == 0;
}

} // namespace

GMSynonymEditor::GMSynonymEditor(GMLanguagesManager *manager, const QString &documentsFolder, QWidget *parent)
    : QWidget(parent, Qt::Window), m_manager(manager), m_documentsFolder(documentsFolder)
{
    setObjectName(QStringLiteral("GMSynonymEditor"));
    setWindowTitle(GMLocalizedString("Synonym Editor"));
    m_model = new GMSynonymTableModel(manager, this);
    m_tableView = new QTableView(this);
    m_tableView->setObjectName(QStringLiteral("synonymTable"));
    m_tableView->setModel(m_model);
    m_tableView->verticalHeader()->hide();
    m_tableView->horizontalHeader()->setDefaultSectionSize(120);
    m_saveButton = new QPushButton(GMLocalizedString("Save"), this);
    m_saveButton->setObjectName(QStringLiteral("saveButton"));
    m_statusLabel = new QLabel(this);
    m_statusLabel->setObjectName(QStringLiteral("statusLabel"));
    connect(m_saveButton, &QPushButton::clicked, this, [this] { save(); });

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_tableView);
    auto *bar = new QHBoxLayout;
    bar->addWidget(m_statusLabel, 1);
    bar->addWidget(m_saveButton);
    layout->addLayout(bar);
    resize(640, 420);
}

QString GMSynonymEditor::targetPath() const
{
    return QDir(m_documentsFolder).filePath(QStringLiteral("Languages.sqlite"));
}

bool GMSynonymEditor::save(GMError *error)
{
    const QString target = targetPath();
    // One exit for every failure: it logs, shows the reason in the label and fills the caller's
    // error. The button passes no error, so there the label tells the user.
    const auto fail = [&](const GMError &reason) {
        GMLog::plain(QStringLiteral("[error] could not save: %1").arg(reason.description()));
        m_statusLabel->setText(GMLocalizedFormat("Could not save: %@", {reason.localizedDescription()}));
        GMError::set(error, reason);
        return false;
    };
    const QFileInfo existing(target);
    // isDir() follows links, so isSymLink() is asked as well: only a real folder is refused here.
    if (existing.isDir() && !existing.isSymLink())
        return fail(GMError(kSynonymEditorDomain, 1,
                            QStringLiteral("“%1” is a folder, not a languages database.").arg(target)));
    if (!QDir().mkpath(m_documentsFolder))
        return fail(GMError(kSynonymEditorDomain, 2,
                            QStringLiteral("The folder “%1” could not be made.").arg(m_documentsFolder)));
    // Automatic removal stays on until the replacement succeeds, so each early return below also
    // deletes the unfinished file.
    QTemporaryFile written(QDir(m_documentsFolder).filePath(QStringLiteral(".Languages.sqlite.XXXXXX")));
    if (!written.open())
        return fail(GMError(kSynonymEditorDomain, 3, written.errorString()));
    // Only the handle is closed; the file keeps its name, by which the manager then writes to it.
    written.close();
    GMError saveError;
    if (!m_manager->saveLanguagesToDatabaseAtURL(QUrl::fromLocalFile(written.fileName()), &saveError))
        return fail(saveError);
    if (!flushSynonymFile(written.fileName()))
        return fail(
            GMError(kSynonymEditorDomain, 4, QStringLiteral("The new file could not be written out.")));
    GMError replaceError;
    if (!GMReplaceItemAtPath(target, written.fileName(), &replaceError))
        return fail(replaceError);
    // It stands in the target's place now; nothing is left to remove.
    written.setAutoRemove(false);
    GMLog::plain(QStringLiteral("Saved to: %1").arg(target));
    m_statusLabel->setText(GMLocalizedFormat("Saved to: %@", {target}));
    return true;
}
