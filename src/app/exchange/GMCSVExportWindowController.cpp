/*
 * Lets the user choose how pages are exported and keeps those choices between uses. The
 * constructor builds three panes behind a toolbar and then loads the stored choices through the
 * public setters, which keep each member and its control in step. Changes in the controls go
 * through the same setters, so the members are the state that callers read. Only exportAction()
 * writes them to the user defaults; the export itself is left to whoever sees the sheet end with
 * 1.
 */
#include "exchange/GMCSVExportWindowController.h"

#include "foundation/text/GMLocalizedString.h"
#include "foundation/values/GMUserDefaults.h"
#include "interchange/csv/StringEncodings.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace {
// These keys are read in windowDidLoad() and written in exportAction(). With a changed key,
// choices stored earlier would no longer be found and the fallbacks would apply.
const QString FormatKey = QStringLiteral("CSVExport.format");
const QString TextEncodingKey = QStringLiteral("CSVExport.textEncoding");
const QString LessonNamesKey = QStringLiteral("CSVExport.lessonNames");
const QString CommentsKey = QStringLiteral("CSVExport.comments");
} // namespace

// The position in this list is also the position of the title, the toolbar action and the pane, so
// a new entry needs its counterparts at the same index in the constructor.
const QStringList &GMCSVExportWindowController::toolbarSelectableItemIdentifiers()
{
    static const QStringList identifiers = {QStringLiteral("kLRNXExport"), QStringLiteral("kCSVExport"),
                                            QStringLiteral("kXMLExport")};
    return identifiers;
}

// The defaults are kept by reference and must outlive the sheet, since they are used again on
// Export.
GMCSVExportWindowController::GMCSVExportWindowController(GMUserDefaults &defaults, QWidget *parent)
    : QDialog(parent), m_defaults(defaults)
{
    setObjectName(QStringLiteral("GMCSVExportWindowController"));
    setWindowTitle(GMLocalizedString("Export"));
    m_toolbar = new QToolBar(this);
    m_tabView = new QStackedWidget(this);
    auto *group = new QActionGroup(this);
    static const char *const titles[] = {GMLocalizedKey("Glossmere Package"), GMLocalizedKey("Text or CSV"),
                                         GMLocalizedKey("XML")};
    for (int i = 0; i < 3; ++i) {
        const QString identifier = toolbarSelectableItemIdentifiers()[i];
        QAction *item = m_toolbar->addAction(GMLocalizedString(titles[i]));
        item->setObjectName(identifier);
        item->setCheckable(true);
        group->addAction(item);
        // triggered comes from the user's click and not from setChecked(), so the check mark set
        // in switchTypeAction() does not call it again.
        connect(item, &QAction::triggered, this, [this, identifier] { switchTypeAction(identifier); });
        auto *pane = new QWidget(m_tabView);
        pane->setObjectName(identifier);
        m_tabView->addWidget(pane);
    }
    // Export writes a text word list whichever pane is shown; the panes without options say so
    // rather than promise another kind of file.
    for (const int index : {0, 2}) {
        auto *label = new QLabel(GMLocalizedString("Export writes the pages selected in the sidebar as a "
                                                   "text word list, with the choices under “Text or CSV”."),
                                 this);
        label->setWordWrap(true);
        auto *layout = new QVBoxLayout(m_tabView->widget(index));
        layout->addWidget(label);
    }
    auto *csv = new QFormLayout(m_tabView->widget(1));
    m_formatPopUp = new QComboBox(this);
    // The item data is the format tag. setFormatTag() relies on tag 0 being the first item and CSV
    // the second.
    m_formatPopUp->addItem(GMLocalizedString("Tab-Separated Text"), 0);
    m_formatPopUp->addItem(GMLocalizedString("CSV (Comma-Separated)"), 1);
    m_encodingPopUp = new QComboBox(this);
    // The number is stored as qulonglong, the type that every findData() call on this pop-up
    // converts to before it searches.
    for (const GMStringEncodingInfo &info : GMAvailableStringEncodings())
        m_encodingPopUp->addItem(GMLocalizedString(info.name), qulonglong(info.number));
    m_lessonNamesBox = new QCheckBox(GMLocalizedString("Export page names"), this);
    m_commentsBox = new QCheckBox(GMLocalizedString("Export comments"), this);
    csv->addRow(GMLocalizedString("Format:"), m_formatPopUp);
    csv->addRow(GMLocalizedString("Text Encoding:"), m_encodingPopUp);
    csv->addRow(m_lessonNamesBox);
    csv->addRow(m_commentsBox);

    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(GMLocalizedString("Cancel"), QDialogButtonBox::RejectRole);
    buttons->addButton(GMLocalizedString("Export"), QDialogButtonBox::AcceptRole)->setDefault(true);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_toolbar);
    layout->addWidget(m_tabView, 1);
    layout->addWidget(buttons);

    // activated reports only a choice by the user, so the setCurrentIndex() calls in the setters
    // do not come back through these connections.
    connect(m_formatPopUp, &QComboBox::activated, this,
            [this](int index) { setFormatTag(m_formatPopUp->itemData(index).toLongLong()); });
    connect(m_encodingPopUp, &QComboBox::activated, this,
            [this](int index) { setTextEncodingTag(m_encodingPopUp->itemData(index).toLongLong()); });
    connect(m_lessonNamesBox, &QCheckBox::toggled, this, &GMCSVExportWindowController::setExportLessonNames);
    connect(m_commentsBox, &QCheckBox::toggled, this, &GMCSVExportWindowController::setExportComments);
    connect(buttons, &QDialogButtonBox::accepted, this, &GMCSVExportWindowController::exportAction);
    connect(buttons, &QDialogButtonBox::rejected, this, &GMCSVExportWindowController::cancelAction);
    // This has to come last: the setters it calls use the toolbar, the panes and all four
    // controls.
    windowDidLoad();
}

void GMCSVExportWindowController::windowDidLoad()
{
    switchTypeAction(toolbarSelectableItemIdentifiers().first());
    // The object is fetched first because a stored 0 is a real choice and must be told apart from
    // a key that was never written. Without a stored format the member's initial tag stays.
    const QVariant format = m_defaults.objectForKey(FormatKey);
    if (format.isValid())
        setFormatTag(GMUserDefaults::integerFromValue(format));
    else
        setFormatTag(m_formatTag);
    // A stored encoding that the pop-up does not offer (or no number at all) would leave the sheet
    // with no encoding and every export refused.
    const qint64 encoding = m_defaults.integerForKey(TextEncodingKey);
    setTextEncodingTag(m_encodingPopUp->findData(qulonglong(encoding)) >= 0 ? encoding
                                                                            : qint64(GMUTF8StringEncoding));
    // Both boxes start ticked until a choice has been stored; after that a stored false is
    // respected.
    setExportLessonNames(
        m_defaults.objectForKey(LessonNamesKey).isValid() ? m_defaults.boolForKey(LessonNamesKey) : true);
    setExportComments(m_defaults.objectForKey(CommentsKey).isValid() ? m_defaults.boolForKey(CommentsKey)
                                                                     : true);
}

// The tag is kept as given even when the pop-up can only approximate it: a tag of 3 shows CSV,
// while formatTag() and the next Export still use 3.
void GMCSVExportWindowController::setFormatTag(qint64 value)
{
    m_formatTag = value;
    // Any tag other than 0 is CSV.
    m_formatPopUp->setCurrentIndex(value == 0 ? 0 : 1);
}

// The tag is stored without a check. For a number that is not offered, findData() gives -1 and the
// pop-up shows no selection, which is why windowDidLoad() tests the stored number first.
void GMCSVExportWindowController::setTextEncodingTag(qint64 value)
{
    m_textEncodingTag = value;
    const int index = m_encodingPopUp->findData(qulonglong(value));
    m_encodingPopUp->setCurrentIndex(index);
}

// setChecked() emits toggled when the state changes, which calls this setter a second time with
// the same value. That second call changes nothing and emits nothing, so the exchange ends there;
// setExportComments() works the same way.
void GMCSVExportWindowController::setExportLessonNames(bool value)
{
    m_exportLessonNames = value;
    m_lessonNamesBox->setChecked(value);
}

void GMCSVExportWindowController::setExportComments(bool value)
{
    m_exportComments = value;
    m_commentsBox->setChecked(value);
}

// The panes carry their toolbar identifier as object name, so the name of the current one tells
// which type is shown.
QString GMCSVExportWindowController::shownPane() const
{
    return m_tabView->currentWidget() ? m_tabView->currentWidget()->objectName() : QString();
}

// Serves both the first display and the toolbar clicks. An identifier that is not in the list
// leaves the pane and the check marks as they are.
void GMCSVExportWindowController::switchTypeAction(const QString &identifier)
{
    const qsizetype index = toolbarSelectableItemIdentifiers().indexOf(identifier);
    if (index < 0)
        return;
    m_tabView->setCurrentIndex(int(index));
    // The toolbar holds its actions in the order they were added, which is the order of the
    // identifiers. Checking one unchecks the others through the action group.
    const auto actions = m_toolbar->actions();
    if (index < actions.size())
        actions[index]->setChecked(true);
}

void GMCSVExportWindowController::exportAction()
{
    // The choices are stored before done(1), so code that reacts to the end of the sheet already
    // finds them in the defaults.
    m_defaults.setInteger(m_formatTag, FormatKey);
    m_defaults.setInteger(m_textEncodingTag, TextEncodingKey);
    m_defaults.setBool(m_exportLessonNames, LessonNamesKey);
    m_defaults.setBool(m_exportComments, CommentsKey);
    done(1);
}

// The members keep what was changed in the sheet, but nothing reaches the defaults.
void GMCSVExportWindowController::cancelAction()
{
    done(0);
}
