/*
 * Fills a read-only text view with the most recent errors and lets the user copy the text.
 * showErrors() can be called again on the same dialog, as it rebuilds the text from the start.
 */
#include "shell/preferences/GMSyncLogWindow.h"

#include "database/GMDatabaseAndSyncManagerCloudSync.h"
#include "foundation/log/GMError.h"
#include "foundation/text/GMLocalizedString.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QLocale>
#include <QPushButton>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// The manager keeps more; the log shows the latest six.
constexpr qsizetype kSyncLogMaximumErrors = 6;

} // namespace

GMSyncLogWindow::GMSyncLogWindow(QWidget *parent) : QDialog(parent), m_text(new QTextEdit(this))
{
    setObjectName(QStringLiteral("syncLogWindow"));
    setWindowTitle(GMLocalizedString("Recent Synchronisation Errors"));
    setWindowModality(Qt::ApplicationModal);
    auto *layout = new QVBoxLayout(this);
    m_text->setObjectName(QStringLiteral("syncLogTextView"));
    m_text->setReadOnly(true);
    m_text->setMinimumSize(420, 240);
    layout->addWidget(m_text);
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *copy = buttons->addButton(GMLocalizedString("Copy"), QDialogButtonBox::ActionRole);
    copy->setObjectName(QStringLiteral("copySyncLog"));
    QPushButton *close = buttons->addButton(QDialogButtonBox::Close);
    close->setObjectName(QStringLiteral("closeSyncLog"));
    connect(copy, &QPushButton::clicked, this, &GMSyncLogWindow::copyLog);
    // Closing by the button ends the dialog with the result -1, which is neither Accepted nor
    // Rejected.
    connect(close, &QPushButton::clicked, this, [this] { done(-1); });
    layout->addWidget(buttons);
}

void GMSyncLogWindow::showErrors(const QList<GMError> &errors)
{
    m_text->clear();
    // The cursor edits the document directly, which works although the view is read-only for the
    // user.
    QTextCursor cursor(m_text->document());
    const QFont system = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    QTextCharFormat description;
    description.setFont(system);
    description.setFontWeight(QFont::Bold);
    QTextCharFormat time;
    QFont small = system;
    small.setPointSizeF(10);
    time.setFont(small);
    time.setForeground(Qt::darkGray);
    QTextBlockFormat spaced;
    spaced.setBottomMargin(6);
    const QLocale locale;
    bool first = true;
    // The latest errors are at the end of the list. With 9 errors the start is 9 - 6 = 3, so the
    // last six show; with 4 it would be -2, and the maximum makes it 0.
    for (const GMError &error : errors.mid(std::max<qsizetype>(0, errors.size() - kSyncLogMaximumErrors))) {
        // A plain block format starts the next error, or its sentence would inherit the bottom
        // margin of the time line before it. The first error uses the block an empty document
        // already has.
        if (!first)
            cursor.insertBlock(QTextBlockFormat());
        first = false;
        cursor.insertText(error.localizedDescription(), description);
        cursor.insertBlock(spaced);
        // An error without a time stamp still gets its second line, left empty, so the spacing
        // stays even.
        const QDateTime stamp = error.userInfo().value(kGMSyncGlobalTimestampKey).toDateTime();
        cursor.insertText(
            stamp.isValid() ? locale.toString(stamp.toLocalTime(), QLocale::ShortFormat) : QString(), time);
    }
}

void GMSyncLogWindow::copyLog()
{
    // QTextEdit copies the selection, so everything is selected first and stays selected
    // afterwards.
    m_text->selectAll();
    m_text->copy();
}
