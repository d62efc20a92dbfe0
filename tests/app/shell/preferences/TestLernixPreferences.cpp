/*
 * Exercises the preferences window inside the test process and compares what its controls show
 * with the user defaults, the document's settings or the language objects behind them. Tests that
 * need a library build a PreferencesLibrary, whose constructor installs its context as the one
 * LernixDocument works on; openDocumentWindow() adds an open document on top of it. The generic
 * control test combines changeControl(), shownValue() and storedAs(), which agree on the type of a
 * value through its QVariant. Defaults are shared by the whole process, so they are registered
 * once at the start and cleanup() removes the stored values after a test, together with the
 * document and the library.
 */
#include "GMTestMain.h"
#include "data/model/ModelTestSupport.h"
#include "database/GMDatabaseAndSyncManagerCloudSync.h"
#include "document/GMDocumentLabels.h"
#include "document/GMMainWindow.h"
#include "document/GMMainWindowController.h"
#include "document/LernixDocument.h"
#include "document/printing/LernixCardSettings.h"
#include "document/sidebar/GMPageOutlineController.h"
#include "document/wordlist/GMWordsController.h"
#include "foundation/events/GMNotificationCenter.h"
#include "foundation/values/GMUserDefaults.h"
#include "kit/fields/LernixFontNameField.h"
#include "kit/tables/GMWordsTableView.h"
#include "model/GMChapter.h"
#include "model/GMData.h"
#include "model/GMLanguage.h"
#include "model/GMPage.h"
#include "model/GMSettings.h"
#include "model/GMWord.h"
#include "shell/DefaultSettingsFunctions.h"
#include "shell/preferences/GMLabelPreferencesPane.h"
#include "shell/preferences/GMLanguagesTableModel.h"
#include "shell/preferences/LernixPreferences.h"
#include "store/GMUndoManager.h"

#include <QAction>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>

namespace {

// A library of one document with one page of words, and a few languages.
struct PreferencesLibrary
{
    ModelStack stack;
    GMUndoManager undoManager;
    // Plain pointers into the context of the stack above, so they may be used no longer than this
    // library lives.
    GMData *data = nullptr;
    GMPage *page = nullptr;

    // Attaches the undo manager first, inserts and links the objects, saves, empties the undo
    // manager and then publishes the context. A test that asks canUndo() therefore starts from a
    // clean state instead of seeing the setup.
    PreferencesLibrary()
    {
        GMManagedObjectContext *context = stack.ctx();
        context->setUndoManager(&undoManager);
        // The names are out of order and mix a cedilla with capitals on purpose of the search
        // test: "fr" has to find Afrikaans, Français and FRISIAN among them. fromUtf8() is needed
        // for the two-byte ç.
        for (const char *name : {"English", "Français", "German", "Afrikaans", "FRISIAN"}) {
            GMLanguage *language = GMLanguage::insertNewObjectInContext(context);
            language->setName(QString::fromUtf8(name));
        }
        data = GMData::insertNewObjectInContext(context);
        data->setTitle(QStringLiteral("Holiday Words"));
        data->setSourceLanguage(QStringLiteral("English"));
        data->setTargetLanguage(QStringLiteral("German"));
        // The root chapter is linked from both ends, to its document and as the document's root,
        // before the page takes it as parent.
        GMChapter *root = GMChapter::insertNewObjectInContext(context);
        root->setHierarchyPath(QStringLiteral("0"));
        root->setDocument(data);
        data->setRootChapter(root);
        page = GMPage::insertNewObjectInContext(context);
        page->setTitle(QStringLiteral("Lesson 1"));
        page->setNumber(1);
        page->setDocument(data);
        page->setParent(root);
        // Gives the page five rows, "word 0" with "Wort 0" up to "word 4" with "Wort 4". The font
        // test needs at least one of them to measure a row height.
        for (int w = 0; w < 5; ++w) {
            GMWord *word = GMWord::insertNewObjectInContext(context);
            word->setSourceWord(QStringLiteral("word %1").arg(w));
            word->setTargetWord(QStringLiteral("Wort %1").arg(w));
            word->setNumber(w);
            word->setPage(page);
        }
        // A failed save ends the whole run through qFatal, since later tests would work on a
        // library that is not there.
        GMError error;
        if (!context->save(&error))
            qFatal("save: %s", qPrintable(error.description()));
        undoManager.removeAllActions();
        LernixDocument::setLibraryContext(context);
    }
    // The body runs before the members are destroyed, so LernixDocument lets go of the context
    // while the stack still exists.
    ~PreferencesLibrary() { LernixDocument::setLibraryContext(nullptr); }
};

// A synchronising manager whose library lies in a folder of its own.
class HomelessManager : public GMDatabaseAndSyncManagerCloudSync
{
public:
    // Made with the manager and deleted with it, so a library placed under this folder leaves
    // nothing behind.
    QTemporaryDir folder;
    QUrl applicationDirectoryURL() const override { return QUrl::fromLocalFile(folder.path()); }
};

// The one shared instance: what a test writes here reaches the panes, and what a pane stores can
// be read back here.
GMUserDefaults &defaults()
{
    return GMUserDefaults::standardUserDefaults();
}

// What a control shows after the user changed it once.
void changeControl(QWidget *control)
{
    // The kinds are tried in turn and a widget of another kind is left unchanged. The click goes
    // to the left edge at half height because a check box reacts on its indicator and text, and
    // the middle of a stretched one can lie beyond both.
    if (auto *box = qobject_cast<QAbstractButton *>(control)) {
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
    } else if (auto *spin = qobject_cast<QSpinBox *>(control)) {
        // Wraps from the maximum to the minimum so that the value really changes: with a range of
        // 1 to 9, 4 becomes 5 and 9 becomes 1. Setting the same value again would emit no change.
        spin->setValue(spin->value() == spin->maximum() ? spin->minimum() : spin->value() + 1);
    } else if (auto *number = qobject_cast<QDoubleSpinBox *>(control)) {
        // A step past the end is clamped by the spin box, so 0.5 in a range of 0 to 1 becomes 1,
        // and 1 goes back to 0.
        number->setValue(number->value() >= number->maximum() ? number->minimum() : number->value() + 1);
    } else if (auto *slider = qobject_cast<QSlider *>(control)) {
        // The slider clamps as well: with a maximum of 100, 97 becomes 100, and 100 goes to the
        // minimum.
        slider->setValue(slider->value() == slider->maximum() ? slider->minimum() : slider->value() + 7);
    } else if (auto *field = qobject_cast<QLineEdit *>(control)) {
        // Typed as key events, so the line edit reports an edit by the user, which setText() would
        // not do.
        field->setFocus();
        QTest::keyClicks(field, QStringLiteral("#"));
    } else if (auto *popUp = qobject_cast<QComboBox *>(control)) {
        // The entry after the last is the first: with three entries, index 2 gives (2 + 1) % 3 =
        // 0. The pop-up must have entries, as the remainder by zero is undefined.
        const int next = (popUp->currentIndex() + 1) % popUp->count();
        popUp->setCurrentIndex(next);
        // setCurrentIndex() does not emit activated(), which Qt keeps for a choice by the user, so
        // the signal is sent by hand.
        emit popUp->activated(next);
    }
}

// The value a control shows, as the default it edits holds it.
QVariant shownValue(QWidget *control)
{
    // The type of the result matters as much as its value, because storedAs() picks the accessor
    // of the defaults by it: bool for buttons, qint64 for whole numbers, double for fractions and
    // sliders, a string for text.
    if (auto *box = qobject_cast<QAbstractButton *>(control))
        return box->isChecked();
    if (auto *spin = qobject_cast<QSpinBox *>(control))
        return qint64(spin->value());
    if (auto *number = qobject_cast<QDoubleSpinBox *>(control))
        return number->value();
    // The slideshow's speed runs from 0 to 1 on a slider of percents.
    if (auto *slider = qobject_cast<QSlider *>(control))
        return slider->objectName() == QLatin1String("slideshowSpeed") ? slider->value() / 100.0
                                                                       : double(slider->value());
    if (auto *field = qobject_cast<QLineEdit *>(control))
        return field->text();
    // A pop-up is compared by the data of its current entry, not by its index, so the order of the
    // entries may differ from the stored numbers.
    if (auto *popUp = qobject_cast<QComboBox *>(control))
        return popUp->currentData().toLongLong();
    // An unknown kind of widget gives an invalid variant, which the caller turns into a failure
    // that names the key.
    return {};
}

// Reads the key back through the accessor that fits the type of the shown value, so that the later
// == compares like with like. A type other than the three numeric ones is read as a string.
QVariant storedAs(const QVariant &shown, const QString &key)
{
    switch (shown.typeId()) {
    case QMetaType::Bool:
        return defaults().boolForKey(key);
    case QMetaType::LongLong:
        return defaults().integerForKey(key);
    case QMetaType::Double:
        return defaults().doubleForKey(key);
    default:
        return defaults().stringForKey(key);
    }
}

} // namespace

// The preferences window: its panes, each control against the default it edits, the reactions
// other windows hear of, the current document's labels, and the languages table.
class TestLernixPreferences : public QObject
{
    Q_OBJECT

    std::unique_ptr<PreferencesLibrary> m_library;
    // Declared after the library, so that it is destroyed before it: the document works on objects
    // of the library's context.
    std::unique_ptr<LernixDocument> m_document;

    // The steps depend on each other: the library has to exist before the document is read,
    // because the URL is that of its data object, and the factory has to be registered before
    // makeWindowControllers() asks it for a window. Both objects stay in members until cleanup().
    GMMainWindowController *openDocumentWindow()
    {
        m_library = std::make_unique<PreferencesLibrary>();
        m_document = std::make_unique<LernixDocument>();
        m_document->setAutosaveDelay(0);
        GMError error;
        // A failed open is only a warning here; the checks in the calling test then fail on their
        // own.
        if (!m_document->readFromURL(m_library->data->objectID().URIRepresentation(), kLernixNativeType,
                                     &error))
            qWarning("open: %s", qPrintable(error.description()));
        GMMainWindowController::registerWindowControllerFactory();
        // Whatever opening the document registered is dropped, so that a later canUndo() speaks
        // about the test's own change.
        m_library->undoManager.removeAllActions();
        m_document->makeWindowControllers();
        auto *controller = qobject_cast<GMMainWindowController *>(m_document->mainWindowController());
        controller->showWindow();
        return controller;
    }

private slots:
    // Registered once for the run. cleanup() takes away the persistent values alone, so later
    // tests fall back on these.
    void initTestCase() { GMRegisterDefaultSettings(defaults()); }

    // QtTest calls this after a test function or data row, also after a failed one. The document
    // goes before the library it reads from, the window controller factory is emptied, and the
    // stored defaults are removed so that no test sees the values of another.
    void cleanup()
    {
        m_document.reset();
        m_library.reset();
        LernixDocument::setWindowControllerFactory({});
        defaults().removePersistentDomain();
    }

    void panesInTheirOrderOnTheToolbar()
    {
        // Without services there is no database manager, and the window has six panes and no
        // Synchronisation among them.
        LernixPreferences preferences({});
        QCOMPARE(preferences.paneLabels(),
                 (QStringList{"General", "Training", "Fonts", "Labels", "Languages", "Updates"}));
        // Declared before the window that gets its address, so it is destroyed after it. Its
        // presence alone adds the Synchronisation pane, in second place.
        HomelessManager manager;
        LernixPreferencesServices services;
        services.databaseManager = &manager;
        LernixPreferences withSync(services);
        QCOMPARE(withSync.paneLabels(), (QStringList{"General", "Synchronisation", "Training", "Fonts",
                                                     "Labels", "Languages", "Updates"}));
        auto *toolbar = withSync.window()->findChild<QToolBar *>(kLXPreferencesToolbarIdentifier);
        QVERIFY(toolbar);
        QVERIFY(!toolbar->isMovable());
        QCOMPARE(toolbar->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
        QStringList items;
        for (QAction *item : toolbar->actions()) {
            items << item->text();
            QVERIFY(!item->icon().isNull());
        }
        QCOMPARE(items, withSync.paneLabels());
        // A click on an item shows its pane.
        withSync.showWindow();
        // A mouse click needs a window that is on the screen, so the exposure is awaited first.
        QVERIFY(QTest::qWaitForWindowExposed(withSync.window()));
        // Item 3 is Fonts here, because Synchronisation has moved the panes after General by one.
        // The click goes to the button that the toolbar made for the action.
        QTest::mouseClick(toolbar->widgetForAction(toolbar->actions().at(3)), Qt::LeftButton);
        QCOMPARE(withSync.selectedPaneIndex(), 3);
        // Gathers the checked items into a list, so the comparison fails both when the old item
        // stays checked and when none is.
        QStringList checked;
        for (QAction *item : toolbar->actions())
            if (item->isChecked())
                checked << item->text();
        QCOMPARE(checked, QStringList{QStringLiteral("Fonts")});
        QVERIFY(withSync.panes().at(3).view->isVisible());
        QVERIFY(!withSync.panes().at(0).view->isVisible());
        // The commands that ask for the general and the language panes get those panes.
        withSync.openLanguageView();
        QCOMPARE(withSync.panes().at(withSync.selectedPaneIndex()).label, QStringLiteral("Languages"));
        withSync.openGeneralView();
        QCOMPARE(withSync.selectedPaneIndex(), 0);
    }

    // From a tall pane to a short one the window keeps its top edge and shrinks downwards.
    void switchingPanesKeepsTheTopEdge()
    {
        LernixPreferences preferences({});
        preferences.showWindow();
        QVERIFY(QTest::qWaitForWindowExposed(preferences.window()));
        // Panes are looked up by name, since their index depends on whether there is a
        // Synchronisation pane.
        preferences.selectPaneAtIndex(preferences.indexOfPane(QStringLiteral("trainingPreferences")));
        const QRect tall = preferences.window()->geometry();
        preferences.selectPaneAtIndex(preferences.indexOfPane(QStringLiteral("updatesPreferences")));
        const QRect shortOne = preferences.window()->geometry();
        QCOMPARE(shortOne.top(), tall.top());
        // The message gives both heights, so that a failure shows by how much the window did not
        // shrink.
        QVERIFY2(shortOne.height() < tall.height(),
                 qPrintable(QStringLiteral("%1 %2").arg(tall.height()).arg(shortOne.height())));
    }

    // Every control of the panes that edit user defaults: a change by the user is stored at
    // once under its key, and a change of the key elsewhere shows in the control.
    void everyControlEditsItsDefault()
    {
        LernixPreferences preferences({});
        preferences.showWindow();
        QVERIFY(QTest::qWaitForWindowExposed(preferences.window()));
        // The object name of a control is the key of the default it edits, so this map decides
        // which widgets of a pane are tested and which value each is set back to.
        const QVariantMap registered = defaults().registeredDefaults();
        int checked = 0;
        for (const QString &paneName :
             {QStringLiteral("generalPreferences"), QStringLiteral("trainingPreferences"),
              QStringLiteral("fontPreferences"), QStringLiteral("updatesPreferences")}) {
            preferences.selectPaneAtIndex(preferences.indexOfPane(paneName));
            QWidget *pane = preferences.panes().at(preferences.selectedPaneIndex()).view;
            // The search goes through nested widgets too, so labels, boxes and the inner parts of
            // spin boxes turn up here and are dropped by the test of their names.
            for (QWidget *control : pane->findChildren<QWidget *>()) {
                const QString key = control->objectName();
                // Widgets not named after a registered key are passed over; the one key named here
                // is let in whether or not it is registered.
                if (!registered.contains(key) && key != QLatin1String("SUSendProfileInfo"))
                    continue;
                if (!control->isEnabled()) {
                    // The switch of a field it enables goes first.
                    continue;
                }
                // Has to come before changeControl(), which would take a push button for a switch
                // and merely click it. A push button named after a default is a colour button
                // here.
                if (auto *colorButton = qobject_cast<QPushButton *>(control)) {
                    colorButton->click();
                    QColorDialog *chooser = nullptr;
                    // The chooser is looked up as a child of the window, and the lookup is
                    // repeated because it may appear after the click returns.
                    QTRY_VERIFY((chooser = preferences.window()->findChild<QColorDialog *>()));
                    chooser->setCurrentColor(QColor(0, 128, 128));
                    chooser->accept();
                    // Waits until the old chooser is gone; otherwise the next colour button's
                    // search could find it in place of its own.
                    QTRY_VERIFY(!preferences.window()->findChild<QColorDialog *>());
                    // The colour is compared twice, as read back from the defaults and as the
                    // button keeps it in its property.
                    QCOMPARE(LernixColorFromDefaults(defaults(), key), QColor(0, 128, 128));
                    QCOMPARE(colorButton->property("color").value<QColor>(), QColor(0, 128, 128));
                    ++checked;
                    continue;
                }
                changeControl(control);
                const QVariant shown = shownValue(control);
                QVERIFY2(shown.isValid(), qPrintable(key));
                // Asks for a stored value, not merely a readable one: a registered default would
                // answer the plain accessors even if the control had written nothing.
                QVERIFY2(defaults().hasPersistentValueForKey(key), qPrintable(key));
                // Fractions are compared as floats with a tolerance, since a value that went
                // through a float is no longer the same double: 0.1f widened differs from 0.1 from
                // the ninth digit on.
                if (shown.typeId() == QMetaType::Double)
                    QVERIFY2(qFuzzyCompare(storedAs(shown, key).toFloat(), shown.toFloat()), qPrintable(key));
                else
                    QVERIFY2(storedAs(shown, key) == shown,
                             qPrintable(key + QLatin1String(": ") + shown.toString()));
                // And back: the default written elsewhere is what the control shows.
                defaults().setObject(registered.value(key), key);
                const QVariant again = shownValue(control);
                // qFuzzyCompare() is relative, so its tolerance vanishes near zero: 0 against
                // 0.000000001 would differ. With 1 added to both sides the two count as equal.
                if (again.typeId() == QMetaType::Double)
                    QVERIFY2(qFuzzyCompare(storedAs(again, key).toFloat() + 1, again.toFloat() + 1),
                             qPrintable(key));
                else
                    QVERIFY2(storedAs(again, key) == again, qPrintable(key));
                ++checked;
            }
        }
        // The panes' controls, not a handful of them.
        QVERIFY2(checked >= 40, qPrintable(QString::number(checked)));
        // The companion server's switch is the program's own.
        bool serving = false;
        LernixPreferencesServices services;
        // Both functions refer to the local flag, which is declared before the window that keeps
        // them and so outlives it.
        services.servesCompanionDevices = [&] { return serving; };
        services.setServesCompanionDevices = [&](bool on) { serving = on; };
        LernixPreferences withServer(services);
        auto *serve = withServer.window()->findChild<QCheckBox *>(QStringLiteral("startHttpServer"));
        // The box starts unchecked because the first function answers false; the click then has to
        // reach the second one.
        QVERIFY(serve && !serve->isChecked());
        serve->click();
        QVERIFY(serving);
    }

    // A font chosen in the Font pane reaches the open document's word list at once.
    void aFontChangeReachesTheOpenWordList()
    {
        GMMainWindowController *controller = openDocumentWindow();
        QVERIFY(QTest::qWaitForWindowExposed(controller->window()));
        // The preferences window takes its title and the document it edits from the current
        // document, so this has to hold before the window is made.
        QTRY_COMPARE(LernixDocument::currentDocument(), m_document.get());
        GMWordsController *list = controller->wordsController();
        GMPageOutlineController *sidebar = controller->pageOutlineController();
        (void)QTest::qWaitFor([sidebar] { return !sidebar->selectedRows().isEmpty(); }, 5000);
        // Done after the sidebar has had up to five seconds to make a first selection of its own,
        // so that a late one does not replace this page.
        sidebar->selectPages({m_library->page});
        QTRY_VERIFY(list->wordTableView()->model()->rowCount() > 0);
        // The row height before the change, for the check that a larger font makes the rows
        // taller.
        const int before = list->wordTableView()->verticalHeader()->sectionSize(0);

        LernixPreferences preferences({});
        QCOMPARE(preferences.window()->windowTitle(), QStringLiteral("Preferences - Holiday Words"));
        // Collects the "part" number of the font notifications. The source font is announced as 1;
        // the table of changedDefaultsAreAnnounced() has 2 for the target family and 10 for the
        // comment size.
        QList<QVariant> parts;
        QObject observer;
        GMNotificationCenter::defaultCenter().addObserver(
            &observer, kGMSettingUpdatedFontNotification, nullptr,
            [&](const GMNotification &note) { parts << note.userInfo.value(QStringLiteral("part")); });
        auto *field = preferences.window()->findChild<LernixFontNameField *>(QStringLiteral("sourceFont"));
        QVERIFY(field);
        // Family and size are set together, since the field stores them under two keys, and 36
        // points are large enough for the rows to grow visibly.
        QFont chosen(QStringLiteral("DejaVu Serif"));
        chosen.setPointSizeF(36);
        field->setCurrentFont(chosen);
        QCOMPARE(defaults().stringForKey(QStringLiteral("sourceFontFamilyName")),
                 QStringLiteral("DejaVu Serif"));
        QCOMPARE(defaults().doubleForKey(QStringLiteral("sourceFontSize")), 36.0);
        // The document has to answer with the new family without being reopened.
        QCOMPARE(m_document->sourceFontFamilyName(), QStringLiteral("DejaVu Serif"));
        QVERIFY(parts.contains(1));
        // Tried repeatedly, because the table may lay out its rows after the notification has been
        // handled.
        QTRY_VERIFY(list->wordTableView()->verticalHeader()->sectionSize(0) > before);
        // With Alt held the field's button resets instead, and says so.
        QCOMPARE(field->setButton()->text(), QStringLiteral("Set…"));
        // The key goes to the window and not to the field, so the button has to change its text
        // wherever the focus is. Releasing the key brings the first text back.
        QTest::keyPress(preferences.window(), Qt::Key_Alt, Qt::AltModifier);
        QCOMPARE(field->setButton()->text(), QStringLiteral("Reset"));
        QTest::keyRelease(preferences.window(), Qt::Key_Alt);
        QCOMPARE(field->setButton()->text(), QStringLiteral("Set…"));
        auto *caption = preferences.window()->findChild<QLabel *>(QStringLiteral("sourceFontCaption"));
        QCOMPARE(caption->text(), QStringLiteral("DejaVu Serif"));
        // A setting of the document's own: the Training pane shows and edits the document's.
        auto *ratio = preferences.window()->findChild<QDoubleSpinBox *>(QStringLiteral("LXPrefsRightRatio"));
        // Emptied just before the change, so that canUndo() tells about the ratio and nothing
        // earlier.
        m_library->undoManager.removeAllActions();
        ratio->setValue(4.5);
        // A preference, not an edit of the document to undo.
        QVERIFY(!m_library->undoManager.canUndo());
        // The one change is stored in two places, in the document's settings and in the user
        // defaults. 4.5 has an exact float form, so a plain comparison is enough.
        QCOMPARE(m_library->data->settings()->floatForKey(QStringLiteral("LXPrefsRightRatio")), 4.5f);
        QCOMPARE(defaults().floatForKey(QStringLiteral("LXPrefsRightRatio")), 4.5f);
        GMNotificationCenter::defaultCenter().removeObserver(&observer);
    }

    // An empty notification name stands for a change that must stay silent, and an invalid part
    // for one whose part is not compared.
    void changedDefaultsAreAnnounced_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("notification");
        QTest::addColumn<QVariant>("part");

        QTest::newRow("comment font size")
            << "commentFontSize" << QVariant(20.0f) << kGMSettingUpdatedFontNotification << QVariant(10);
        QTest::newRow("target family")
            << "targetFontFamilyName" << QVariant(QStringLiteral("DejaVu Sans Mono"))
            << kGMSettingUpdatedFontNotification << QVariant(2);
        QTest::newRow("comment test size: nothing")
            << "commentTestFontSize" << QVariant(qint64(30)) << QString() << QVariant();
        QTest::newRow("right ratio") << "LXPrefsRightRatio" << QVariant(3.0f)
                                     << kLXRightRatioDidChangeNotification << QVariant();
        QTest::newRow("review factor") << "reviewTrainingFactor" << QVariant(70.0f)
                                       << kLXReviewFactorDidChangeNotification << QVariant();
    }

    void changedDefaultsAreAnnounced()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QFETCH(QString, notification);
        QFETCH(QVariant, part);

        // The window is made but not shown, so the announcements must come without a visible pane.
        LernixPreferences preferences({});
        QStringList heard;
        QList<QVariant> parts;
        QObject observer;
        // Listens to all three names whatever the row expects, so a wrong notification or a second
        // one makes the list differ.
        for (const QString &name : {kGMSettingUpdatedFontNotification, kLXRightRatioDidChangeNotification,
                                    kLXReviewFactorDidChangeNotification})
            GMNotificationCenter::defaultCenter().addObserver(
                &observer, name, nullptr, [&](const GMNotification &note) {
                    heard << note.name;
                    parts << note.userInfo.value(QStringLiteral("part"));
                });
        defaults().setObject(value, key);
        // Comes before the comparisons because a failing QCOMPARE returns at once, and the
        // observer's function refers to local lists.
        GMNotificationCenter::defaultCenter().removeObserver(&observer);
        QCOMPARE(heard, notification.isEmpty() ? QStringList() : QStringList{notification});
        if (part.isValid())
            QCOMPARE(parts.value(0), part);
    }

    // Label 3 written on a document whose list has one entry: the list grows to three, the
    // entry between is a grey "?".
    void aLabelWrittenBeyondTheListFillsIt()
    {
        openDocumentWindow();
        QTRY_COMPARE(LernixDocument::currentDocument(), m_document.get());
        GMSettings *settings = m_library->data->settings();
        // The colour is a list of red, green, blue and opacity from 0 to 1, here an opaque red.
        settings->setObjectForKey(
            QVariantList{QVariantMap{{"Title", "Important"}, {"ColorData", QVariantList{1, 0, 0, 1}}}},
            QStringLiteral("Labels"));
        LernixPreferences preferences({});
        preferences.showWindow();
        preferences.selectPaneAtIndex(preferences.indexOfPane(QStringLiteral("labelPreferences")));
        auto *third = preferences.window()->findChild<QLineEdit *>(QStringLiteral("labelTitle3"));
        // A shorter list reads its last entry.
        QCOMPARE(third->text(), QStringLiteral("Important"));
        third->setFocus();
        third->selectAll();
        // Clears what setting up the labels may have registered, so that the check after the
        // typing concerns the typing alone.
        m_library->undoManager.removeAllActions();
        // No Return follows, so the title has to be stored while it is typed. The five letters
        // must also end in one entry, not in one for each letter.
        QTest::keyClicks(third, QStringLiteral("Later"));
        QVERIFY(!m_library->undoManager.canUndo());
        // Labels count from 1 and the list from 0, so label 3 is entry 2 and the filler is entry
        // 1.
        const QVariantList labels = settings->objectForKey(QStringLiteral("Labels")).toList();
        QCOMPARE(labels.size(), 3);
        QCOMPARE(labels.at(0).toMap().value("Title").toString(), QStringLiteral("Important"));
        QCOMPARE(labels.at(1).toMap().value("Title").toString(), QStringLiteral("?"));
        QCOMPARE(labels.at(1).toMap().value("ColorData").toList(), (QVariantList{0.5, 0.5, 0.5, 1.0}));
        QCOMPARE(labels.at(2).toMap().value("Title").toString(), QStringLiteral("Later"));
        QCOMPARE(m_document->labels()->stringForLabel(3), QStringLiteral("Later"));
        // Restoring gives every title its default, the colours stay.
        preferences.window()->findChild<QPushButton *>(QStringLiteral("restoreDefaultLabels"))->click();
        // The list grows from three entries to nine. Entry 0 shows both halves of the rule:
        // "Important" becomes "Red", while its colour stays the stored list. The field on the
        // screen follows without the pane being chosen again.
        const QVariantList restored = settings->objectForKey(QStringLiteral("Labels")).toList();
        QCOMPARE(restored.size(), 9);
        QCOMPARE(restored.at(0).toMap().value("Title").toString(), QStringLiteral("Red"));
        QCOMPARE(restored.at(0).toMap().value("ColorData").toList(), (QVariantList{1, 0, 0, 1}));
        QCOMPARE(third->text(), QStringLiteral("Yellow"));
    }

    void withoutADocumentThereAreNoLabelsToEdit()
    {
        LernixPreferences preferences({});
        QCOMPARE(preferences.window()->windowTitle(), QStringLiteral("Preferences - No Document"));
        auto *restore =
            preferences.window()->findChild<QPushButton *>(QStringLiteral("restoreDefaultLabels"));
        QVERIFY(!restore->isEnabled());
        // Kept for comparison: without settings the calls below must do nothing, and in particular
        // must not write to the Labels of the user defaults instead.
        const QVariantList before = defaults().arrayForKey(QStringLiteral("Labels"));
        GMLabelPreferencesPane::restoreDefaultLabels(nullptr);
        GMLabelPreferencesPane::setLabelTitle(nullptr, 2, QStringLiteral("x"));
        QCOMPARE(defaults().arrayForKey(QStringLiteral("Labels")), before);
        QVERIFY(GMLabelPreferencesPane::labelTitle(nullptr, 1).isEmpty());
    }

    void theLanguageSearchIgnoresCaseAndAccents_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("listed");
        // The match may lie inside the name, as in "Afrikaans". The order ignores case and accents
        // too: Français comes before FRISIAN because a is before i.
        QTest::newRow("fr") << "fr" << QStringList{"Afrikaans", "Français", "FRISIAN"};
        QTest::newRow("without the cedilla") << "franc" << QStringList{"Français"};
        QTest::newRow("nothing typed")
            << "" << QStringList{"Afrikaans", "English", "Français", "FRISIAN", "German"};
    }

    void theLanguageSearchIgnoresCaseAndAccents()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, listed);
        // A library is enough here; no document is opened, as the languages belong to the
        // library's context.
        m_library = std::make_unique<PreferencesLibrary>();
        LernixPreferences preferences({});
        preferences.openLanguageView();
        auto *search = preferences.window()->findChild<QLineEdit *>(QStringLiteral("languagesSearchField"));
        auto *table = preferences.window()->findChild<QTableView *>(QStringLiteral("languagesTable"));
        search->setFocus();
        // Typed key by key, as the list narrows while the user types. For the empty row no key is
        // sent and the full list remains.
        QTest::keyClicks(search, typed);
        QStringList names;
        // Reads the rows through the table's own model, column 0 being the name, so both the
        // filter and the order are checked.
        for (int row = 0; row < table->model()->rowCount(); ++row)
            names << table->model()->index(row, 0).data().toString();
        QCOMPARE(names, listed);
    }

    void aNewLanguageIsEditedAndItsNameAnnounced()
    {
        m_library = std::make_unique<PreferencesLibrary>();
        LernixPreferences preferences({});
        preferences.openLanguageView();
        QVERIFY(QTest::qWaitForWindowExposed(preferences.window()));
        auto *table = preferences.window()->findChild<QTableView *>(QStringLiteral("languagesTable"));
        preferences.window()->findChild<QPushButton *>(QStringLiteral("newLanguage"))->click();
        QTRY_COMPARE(table->currentIndex().data().toString(), QStringLiteral("New Language"));
        // Waits until the new row's name is being edited: the focus has to be in a line edit that
        // lies inside the table, not in the search field.
        QTRY_VERIFY(qobject_cast<QLineEdit *>(QApplication::focusWidget()) &&
                    table->isAncestorOf(QApplication::focusWidget()));
        const QModelIndex current = table->currentIndex();
        // The cast is unchecked, so the table has to use this model directly, without a proxy in
        // between.
        auto *model = static_cast<GMLanguagesTableModel *>(table->model());
        QVERIFY(model->languageAtRow(current.row())->isFavourite());
        int announced = 0;
        QObject observer;
        GMNotificationCenter::defaultCenter().addObserver(&observer, kLXLanguageNamesDidChangeNotification,
                                                          nullptr,
                                                          [&](const GMNotification &) { ++announced; });
        auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(editor);
        // Selects the proposed "New Language" so that the typed name replaces it instead of being
        // added to it.
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("Esperanto"));
        QTest::keyClick(editor, Qt::Key_Return);
        // One notification for the whole name: it comes when Return commits the edit, not with the
        // single letters.
        QTRY_COMPARE(announced, 1);
        QVERIFY(!m_library->undoManager.canUndo());
        QVERIFY(GMLanguage::findLanguageWithName(QStringLiteral("Esperanto"), m_library->stack.ctx()));
        // A flag column is a box to tick.
        const QModelIndex caseColumn = model->index(current.row(), 2);
        QVERIFY(model->setData(caseColumn, Qt::Checked, Qt::CheckStateRole));
        QVERIFY(model->languageAtRow(current.row())->isCaseSensitive());
        // Still 1: ticking a flag changes the language but not its name, so nobody is told that
        // names changed.
        QCOMPARE(announced, 1);
        GMNotificationCenter::defaultCenter().removeObserver(&observer);
    }
};

// The moc file included below carries the meta-object code of the class. It is needed because a
// Q_OBJECT class is defined in this source file and not in a header.
GM_TEST_MAIN(TestLernixPreferences)
#include "TestLernixPreferences.moc"
