#include "GMTestMain.h"
#include "app/training/windows/WindowSessionSupport.h"
#include "document/GMMainWindow.h"
#include "document/GMMainWindowController.h"
#include "document/GMPresetEditorViewController.h"
#include "document/sidebar/GMPageOutlineController.h"
#include "document/sidebar/GMPageOutlineModel.h"
#include "document/sidebar/GMPageOutlineView.h"
#include "model/preset/GMPreset.h"
#include "store/GMKeyValueObserving.h"
#include "store/GMUndoManager.h"
#include "training/windows/LernixTestPanel.h"
#include "training/windows/LernixTestStarter.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTextDocumentFragment>

// The training tab's editor as a user works it: each control writes its setting into the
// training mode, one undo step each, and the sentences of the editor and of the sidebar's row
// follow at once; training modes are made, copied, deleted and started from their rows.

namespace {

GMMainWindowController *openEditorWindow(WindowLibrary &library, GMUndoManager &undoManager)
{
    // The program gives the library's context its undo manager.
    library.stack->ctx()->setUndoManager(&undoManager);
    library.page->setDocument(library.data());
    library.page->setSelected(true);
    library.data()->setSelectedPreset(library.preset);
    library.open();
    LernixTestStarter::install();
    GMMainWindowController::registerWindowControllerFactory();
    library.document->makeWindowControllers();
    auto *controller = qobject_cast<GMMainWindowController *>(library.document->mainWindowController());
    if (!controller)
        return nullptr;
    controller->showWindow();
    controller->window()->resize(1000, 720);
    return controller;
}

// What the sidebar's row of the preset reads: its name, then its sentences.
QString rowText(GMMainWindowController *controller, GMPreset *preset)
{
    GMPageOutlineModel *model = controller->pageOutlineController()->outlineModel();
    return model->indexOfObject(preset).data(Qt::DisplayRole).toString();
}

QString storedValue(GMPreset *preset, const QString &key)
{
    if (key == QLatin1String("labelsToTest"))
        return preset->labelsToTestAsString();
    const QVariant value = preset->value(key);
    // Shares are stored as floats.
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
        return QString::number(value.toDouble(), 'g', 6);
    return value.toString();
}

// The editor's description as the user reads it: the sentences, then a mark for each label.
QString shownDescription(GMPresetEditorViewController *editor)
{
    return QTextDocumentFragment::fromHtml(editor->descriptionLabel()->text()).toPlainText().simplified();
}

QWidget *editorControl(GMPresetEditorViewController *editor, const QString &name)
{
    return editor->view()->findChild<QWidget *>(name);
}

// Sets up the training mode every row starts from: multiple choice with a count-down.
void prepareEditedPreset(GMPreset *preset)
{
    preset->setPresetName(QStringLiteral("Verbs"));
    preset->setTrainingType(GMTrainingType::MultipleChoice);
    preset->setTestMCQNumber(4);
    preset->setTestDirection(GMTestDirection::Random);
    preset->setTestDirectionProbability(0.5);
    preset->setTimer(GMTimerMode::CountDown);
    preset->setTimerDuration(300);
    preset->setInitialSlideshow(false);
    preset->setTestLimitNumber(20);
    preset->setTestLimitWhat(GMTestLimitWhat::RandomWords);
    preset->setTestOldNumber(10);
    preset->setTestOldUnit(GMTestOldUnit::Days);
    preset->setLabelsToTest(GMIndexSet());
}

const QString kBaseSentence = QStringLiteral(
    "4 choices. Normal mode. 1 attempt. Comments displayed with question. Timer duration: 5:00. ");

} // namespace

class TestPresetEditor : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        GMMainWindowController::setTestStarter({});
        LernixDocument::setWindowControllerFactory({});
    }

    // Control, what the user does with it (a pop-up's item, a number, a click), the setting it
    // writes and the editor's sentence after it.
    void eachControlWritesItsSetting_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("input");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("sentence");
        const QString base = kBaseSentence;
        QTest::newRow("training type") << "trainingTypePopUp" << 0 << "trainingType"
                                       << "0"
                                       << "Normal mode. 1 attempt. Comments displayed with question. "
                                          "Timer duration: 5:00. ";
        QTest::newRow("mode") << "testKindPopUp" << 2 << "testKind"
                              << "2"
                              << "4 choices. Until learned. 1 attempt. Comments displayed with question. "
                                 "Timer duration: 5:00. ";
        QTest::newRow("direction") << "testDirectionPopUp" << 1 << "testDirection"
                                   << "1" << base;
        QTest::newRow("share in the target language")
            << "testDirectionProbabilityField" << 30 << "testDirectionProbability"
            << "0.3" << base;
        QTest::newRow("choices") << "choicesField" << 6 << "testMCQNumber"
                                 << "6"
                                 << QString(base).replace(QStringLiteral("4 choices"),
                                                          QStringLiteral("6 choices"));
        QTest::newRow("pictures as choices")
            << "imageChoicesBox" << 1 << "imageMCQ"
            << "true"
            << QString(base).replace(QStringLiteral("4 choices"), QStringLiteral("4 choices with images"));
        QTest::newRow("delayed choices")
            << "delayedChoicesBox" << 1 << "delayedMCQ"
            << "true"
            << QString(base).replace(QStringLiteral("4 choices"), QStringLiteral("4 delayed choices"));
        QTest::newRow("first choice counts") << "verifyWithFirstTapBox" << 1 << "multChoiceVerifyWithFirstTap"
                                             << "true" << base;
        QTest::newRow("timer off") << "timerPopUp" << 0 << "timer"
                                   << "0"
                                   << "4 choices. Normal mode. 1 attempt. Comments displayed with question. ";
        QTest::newRow("timer duration")
            << "timerDurationField" << 90 << "timerDuration"
            << "90" << QString(base).replace(QStringLiteral("5:00"), QStringLiteral("1:30"));
        QTest::newRow("attempts") << "retriesField" << 3 << "numberOfRetries"
                                  << "3"
                                  << QString(base).replace(QStringLiteral("1 attempt."),
                                                           QStringLiteral("3 attempts."));
        QTest::newRow("comments with the target language")
            << "commentsPopUp" << 4 << "lateComments"
            << "4" << QString(base).replace(QStringLiteral("with question"), QStringLiteral("with German"));
        QTest::newRow("comments not shown")
            << "commentsPopUp" << 2 << "lateComments"
            << "2"
            << QString(base).replace(QStringLiteral("displayed with question"),
                                     QStringLiteral("not displayed"));
        QTest::newRow("slideshow first")
            << "initialSlideshowBox" << 1 << "initialSlideshow"
            << "true"
            << QString(base).replace(QStringLiteral("Timer"),
                                     QStringLiteral("Slideshow of unknown vocabulary. Timer"));
        QTest::newRow("reviewed words") << "reviewBox" << 1 << "testWordsToReview"
                                        << "true" << base + "Test only: only words needed to be reviewed";
        QTest::newRow("limit") << "limitBox" << 1 << "testLimit"
                               << "true" << base + "Test only: 20 random words";
        QTest::newRow("limit number") << "limitNumberField" << 50 << "testLimitNumber"
                                      << "50" << base;
        QTest::newRow("limit kind") << "limitWhatPopUp" << 1 << "testLimitWhat"
                                    << "1" << base;
        QTest::newRow("age") << "oldWordsBox" << 1 << "testOldWords"
                             << "true" << base + "Test only: older than 10 days";
        QTest::newRow("age number") << "oldNumberField" << 3 << "testOldNumber"
                                    << "3" << base;
        QTest::newRow("age unit") << "oldUnitPopUp" << 2 << "testOldUnit"
                                  << "2" << base;
        QTest::newRow("marked words") << "markedBox" << 1 << "testMarked"
                                      << "true" << base + "Test only: ";
        QTest::newRow("flag") << "labelBox0" << 1 << "labelsToTest"
                              << "10000000000" << base + "Test only: " + QChar(0x2691);
        QTest::newRow("label 9") << "labelBox10" << 1 << "labelsToTest"
                                 << "00000000001" << base + "Test only: " + QChar(0x25C9);
        QTest::newRow("speech of the source") << "sourceSpeechBox" << 1 << "useSpeechSynthesizer"
                                              << "true" << base;
        QTest::newRow("speech of the target") << "targetSpeechBox" << 1 << "useSpeechSynthesizerTarget"
                                              << "true" << base;
    }

    void eachControlWritesItsSetting()
    {
        QFETCH(QString, control);
        QFETCH(int, input);
        QFETCH(QString, key);
        QFETCH(QString, stored);
        QFETCH(QString, sentence);
        GMUndoManager undoManager; // outlives the library's context
        WindowLibrary library;
        prepareEditedPreset(library.preset);
        GMMainWindowController *controller = openEditorWindow(library, undoManager);
        QVERIFY(controller);
        GMPreset *preset = library.preset;
        controller->pageOutlineController()->selectPreset(preset);
        QCOMPARE(controller->mainTab(), 1);
        GMPresetEditorViewController *editor = controller->presetEditorViewController();
        QTRY_VERIFY(editor->view()->isVisible());
        QCOMPARE(editor->preset(), preset);
        QCOMPARE(shownDescription(editor), kBaseSentence.simplified());
        const QString before = storedValue(preset, key);
        const QString rowBefore = rowText(controller, preset);

        QWidget *widget = editorControl(editor, control);
        QVERIFY2(widget && widget->isVisible() && widget->isEnabled(), qPrintable(control));
        if (auto *popUp = qobject_cast<QComboBox *>(widget)) {
            popUp->setCurrentIndex(input);
            emit popUp->activated(input);
        } else if (auto *field = qobject_cast<QSpinBox *>(widget)) {
            field->setFocus();
            field->selectAll();
            QTest::keyClicks(field, QString::number(input));
            QTest::keyClick(field, Qt::Key_Return);
        } else if (auto *box = qobject_cast<QCheckBox *>(widget)) {
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
        }
        QCOMPARE(storedValue(preset, key), stored);
        QCOMPARE(shownDescription(editor), sentence.simplified());
        // The sidebar's row reads the same sentences (its marks are drawn, not written).
        QTRY_COMPARE(rowText(controller, preset), preset->presetName() + "\n" + preset->longDescription());

        // One undo takes the change back, in the editor and in the row.
        controller->undo();
        QCOMPARE(storedValue(preset, key), before);
        QTRY_COMPARE(shownDescription(editor), kBaseSentence.simplified());
        QTRY_COMPARE(rowText(controller, preset), rowBefore);
    }

    // The name is written when the field is left, one undo step; the title follows.
    void theNameIsWrittenWhenTheFieldIsLeft()
    {
        GMUndoManager undoManager; // outlives the library's context
        WindowLibrary library;
        prepareEditedPreset(library.preset);
        GMMainWindowController *controller = openEditorWindow(library, undoManager);
        QVERIFY(controller);
        controller->pageOutlineController()->selectPreset(library.preset);
        GMPresetEditorViewController *editor = controller->presetEditorViewController();
        QTRY_VERIFY(editor->nameField()->isVisible());
        editor->nameField()->setFocus();
        editor->nameField()->selectAll();
        QTest::keyClicks(editor->nameField(), QStringLiteral("Nouns"));
        QCOMPARE(library.preset->presetName(), QStringLiteral("Verbs"));
        QTest::keyClick(editor->nameField(), Qt::Key_Return);
        QCOMPARE(library.preset->presetName(), QStringLiteral("Nouns"));
        QTRY_VERIFY(rowText(controller, library.preset).startsWith(QStringLiteral("Nouns\n")));
        controller->undo();
        QCOMPARE(library.preset->presetName(), QStringLiteral("Verbs"));
    }

    // The line under the title tells what the training mode tests of the selected pages; a
    // change of a page (a word added) tells it anew, a moment later.
    void thePageSelectionLineFollowsThePages()
    {
        GMUndoManager undoManager; // outlives the library's context
        WindowLibrary library;
        library.addWords({QStringLiteral("cup=Tasse"), QStringLiteral("plate=Teller")});
        GMMainWindowController *controller = openEditorWindow(library, undoManager);
        QVERIFY(controller);
        controller->pageOutlineController()->selectPreset(library.preset);
        GMPresetEditorViewController *editor = controller->presetEditorViewController();
        QTRY_VERIFY(editor->pageSelectionLabel()->isVisible());
        QCOMPARE(editor->pageSelectionLabel()->text(),
                 QStringLiteral("pages: 1 page selected and words: 2 words to test"));
        library.addWords({QStringLiteral("fork=Gabel")});
        QTRY_COMPARE(editor->pageSelectionLabel()->text(),
                     QStringLiteral("pages: 1 page selected and words: 3 words to test"));
    }

    // A training mode of a type comes with that type's defaults; a copy takes the selected
    // one's settings; each is one undo step and shows at once in the editor and the sidebar.
    void newTrainingModes()
    {
        GMUndoManager undoManager; // outlives the library's context
        WindowLibrary library;
        prepareEditedPreset(library.preset);
        library.preset->setNumber(1);
        GMMainWindowController *controller = openEditorWindow(library, undoManager);
        QVERIFY(controller);
        GMData *data = library.data();
        QCOMPARE(controller->nameForNewPreset(), QStringLiteral("Training Mode 2"));

        QAction multipleChoice;
        multipleChoice.setData(qlonglong(GMTrainingType::MultipleChoice));
        controller->addPreset(&multipleChoice);
        QCOMPARE(data->presets().size(), 2);
        GMPreset *made = data->orderedPresets().last();
        QCOMPARE(made->presetName(), QStringLiteral("Training Mode 2"));
        QCOMPARE(made->trainingType(), GMTrainingType::MultipleChoice);
        QCOMPARE(made->number(), qint64(2));
        const QVariantMap defaults =
            data->loadDefaultPresetParametersOfType(GMTrainingType::MultipleChoice).value_or(QVariantMap());
        QVERIFY(!defaults.isEmpty());
        for (auto it = defaults.cbegin(); it != defaults.cend(); ++it)
            if (it.key() == QLatin1String("labelsToTest"))
                QCOMPARE(made->labelsToTest(), GMPreset::labelsToTestFromValue(it.value()));
            else if (it.key() != QLatin1String("presetName"))
                QVERIFY2(made->value(it.key()) == it.value(), qPrintable(it.key()));
        QCOMPARE(data->selectedPreset(), made);
        QCOMPARE(controller->presetEditorViewController()->preset(), made);
        QCOMPARE(controller->mainTab(), 1);
        // Undone, the new one goes, and the selection with it.
        controller->undo();
        QCOMPARE(data->presets().size(), 1);
        QTRY_COMPARE(data->selectedPreset(), library.preset);

        // A copy of the selected one, by the editor's button.
        controller->pageOutlineController()->selectPreset(library.preset);
        GMPresetEditorViewController *editor = controller->presetEditorViewController();
        QTRY_VERIFY(editor->duplicateButton()->isVisible());
        QTest::mouseClick(editor->duplicateButton(), Qt::LeftButton);
        QCOMPARE(data->presets().size(), 2);
        GMPreset *copy = data->orderedPresets().last();
        QCOMPARE(copy->presetName(), QStringLiteral("Training Mode 2"));
        // Every setting the selected one has; one without a value reads as off in the copy.
        for (const QString &key : library.preset->parameters().keys())
            if (key != QLatin1String("presetName"))
                QVERIFY2(copy->value(key) == library.preset->value(key),
                         qPrintable(key + ": " + copy->value(key).toString() + " for " +
                                    library.preset->value(key).toString()));
        QCOMPARE(editor->preset(), copy);
        QCOMPARE(editor->nameField()->text(), QStringLiteral("Training Mode 2"));
        controller->undo();
        QCOMPARE(data->presets().size(), 1);
    }

    // While a test is held the copy only beeps: the held test reads the selected settings. A
    // training mode of a type is still made.
    void aHeldTestKeepsTheCopyOut()
    {
        GMUndoManager undoManager; // outlives the library's context
        WindowLibrary library;
        library.addWords({QStringLiteral("cup=Tasse")});
        GMMainWindowController *controller = openEditorWindow(library, undoManager);
        QVERIFY(controller);
        controller->startTest();
        QCOMPARE(LernixTesterWindowController::currentTesters().size(), 1);
        LernixTesterWindowController *tester = LernixTesterWindowController::currentTesters().first();
        QTest::mouseClick(tester->testPanel()->pauseButton(), Qt::LeftButton);
        QTRY_VERIFY(!tester->isRunning());
        QVERIFY(controller->canResumeTest());
        QVERIFY(!controller->canModifyTestParameters());
        QCOMPARE(controller->createPresetWithName(QStringLiteral("Copy")), nullptr);
        QCOMPARE(library.data()->presets().size(), 1);
        QAction cards;
        cards.setData(qlonglong(GMTrainingType::LearningCards));
        controller->addPreset(&cards);
        QCOMPARE(library.data()->presets().size(), 2);

        // The test ends for good: copies can be made again, and the training mode shown tells
        // anew what it can test.
        GMPreset *shown = controller->presetEditorViewController()->preset();
        QVERIFY(shown);
        int announced = 0;
        const GMKeyValueObservation observation =
            GMObserveKey(shown, QStringLiteral("canStartTest"),
                         [&announced](KZManagedObject *, const QString &, bool) { ++announced; });
        controller->startTest();
        QPointer<LernixTesterWindowController> gone(tester);
        tester->closePanelWithCode(LernixTesterWindowController::AbortCode);
        QTRY_VERIFY(!gone);
        QVERIFY(controller->canModifyTestParameters());
        QTRY_VERIFY(announced > 0);
        QTRY_COMPARE(controller->presetEditorViewController()->pageSelectionLabel()->text(),
                     QStringLiteral("pages: 1 page selected and words: 1 word to test"));
        QVERIFY(controller->createPresetWithName(QStringLiteral("Copy")));
    }

    // Deleting asks, keeps one training mode at least and selects the first one left when the
    // selected one goes; Undo brings it back.
    void deletingATrainingMode()
    {
        RecordingAlertPresenter presenter;
        GMUndoManager undoManager; // outlives the library's context
        WindowLibrary library;
        prepareEditedPreset(library.preset);
        library.preset->setNumber(1);
        GMMainWindowController *controller = openEditorWindow(library, undoManager);
        QVERIFY(controller);
        GMData *data = library.data();
        QAction written;
        written.setData(qlonglong(GMTrainingType::WrittenTest));
        controller->addPreset(&written);
        GMPreset *made = data->orderedPresets().last();
        QCOMPARE(data->selectedPreset(), made);
        // The user's next action comes with a later event: a step of its own.
        QTest::qWait(20);

        controller->deletePreset();
        QCOMPARE(presenter.alerts.size(), 1);
        QCOMPARE(presenter.alerts.first().informativeText, QStringLiteral("Really delete 1 training mode?"));
        QCOMPARE(data->presets().size(), 1);
        QVERIFY(made->isDeleted());
        QCOMPARE(data->selectedPreset(), library.preset);
        QCOMPARE(controller->presetEditorViewController()->preset(), library.preset);

        // The last one stays, without asking.
        controller->deletePreset();
        QCOMPARE(presenter.alerts.size(), 1);
        QCOMPARE(data->presets().size(), 1);
        QVERIFY(!library.preset->isDeleted());

        controller->undo();
        QCOMPARE(data->presets().size(), 2);
        QCOMPARE(data->selectedPreset(), made);
    }

    // A row's start button tests the words the selected training mode picks, with the row's
    // settings; the row is not selected by it.
    void aRowsStartButtonStartsItsTrainingMode()
    {
        RecordingAlertPresenter presenter;
        GMUndoManager undoManager; // outlives the library's context
        WindowLibrary library;
        library.addWords({QStringLiteral("cup=Tasse"), QStringLiteral("plate=Teller")});
        library.preset->setNumber(1);
        GMMainWindowController *controller = openEditorWindow(library, undoManager);
        QVERIFY(controller);
        QAction multipleChoice;
        multipleChoice.setData(qlonglong(GMTrainingType::MultipleChoice));
        controller->addPreset(&multipleChoice);
        GMPreset *choices = library.data()->orderedPresets().last();
        // Straight into the test: a multiple-choice mode's defaults show the new words first.
        choices->setInitialSlideshow(false);
        GMPageOutlineController *sidebar = controller->pageOutlineController();
        sidebar->selectPreset(library.preset);
        QCOMPARE(library.data()->selectedPreset(), library.preset);

        auto *outline = qobject_cast<GMPageOutlineView *>(sidebar->pageOutlineView());
        QVERIFY(outline);
        const QModelIndex row = sidebar->outlineModel()->indexOfObject(choices);
        const QRect button = outline->startButtonRect(row);
        QVERIFY(!button.isEmpty());
        QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, button.center());
        QVERIFY(presenter.alerts.isEmpty());
        QCOMPARE(LernixTesterWindowController::currentTesters().size(), 1);
        LernixTesterWindowController *tester = LernixTesterWindowController::currentTesters().first();
        QCOMPARE(tester->testPanel()->windowTitle(), QStringLiteral("Multiple Choice Test"));
        QCOMPARE(library.data()->selectedPreset(), library.preset);
        QPointer<LernixTesterWindowController> gone(tester);
        tester->closePanelWithCode(LernixTesterWindowController::AbortCode);
        QTRY_VERIFY(!gone);
    }
};

GM_TEST_MAIN(TestPresetEditor)

#include "TestPresetEditor.moc"
