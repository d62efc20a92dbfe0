/*
 * Shows one training preset as a scrolling form and writes each edit back to it. The constructor
 * builds the widgets and binds them. From then on an edit runs from a control's signal through
 * change, which wraps the write in an undo step, to updateFromPreset, which reads the whole preset
 * back into the form. Changes made elsewhere arrive as object-context notifications and end in the
 * same refresh. The flag m_updating is up during a refresh, so that filling the controls is not
 * taken for editing. Without a preset, or with a deleted one, the form is disabled and its texts
 * are emptied.
 */
#include "document/GMPresetEditorViewController.h"

#include "document/GMDocumentLabels.h"
#include "document/GMMainWindowController.h"
#include "document/GMTrainingTypeIsMCQTransformer.h"
#include "document/LernixDocument.h"
#include "foundation/events/GMNotificationCenter.h"
#include "foundation/text/GMLocalizedString.h"
#include "model/GMData.h"
#include "model/GMPage.h"
#include "model/preset/GMPreset.h"
#include "store/GMManagedObjectContext.h"
#include "store/GMUndoGroup.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTextDocumentFragment>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The order here is the order of the training type pop-up. That pop-up's index is a position in
// this list, not the stored code: the constructor takes the titles from it, the write looks the
// type up by index, and updateFromPreset searches it for the type. Index 2, for example, stands
// for LearningCards.
const QList<GMTrainingType> kEditorTrainingTypes = {GMTrainingType::WrittenTest,
                                                    GMTrainingType::MultipleChoice,
                                                    GMTrainingType::LearningCards, GMTrainingType::Slideshow};

// The pop-ups list the coded values in their stored order; a stored value outside shows as the
// one the tester reads it as.
int presetPopUpIndex(qint64 code, int count)
{
    // With three items, a stored 7 gives index 2 and a stored -1 gives 0. The clamp runs on 64
    // bits before the narrowing to int, so a huge code cannot wrap round to a wrong item. The
    // count must be at least 1, or the bounds would cross.
    return int(std::clamp<qint64>(code, 0, count - 1));
}

QGroupBox *presetSection(const QString &title, const QString &name, QWidget *parent)
{
    auto *section = new QGroupBox(title, parent);
    section->setObjectName(name);
    return section;
}

QSpinBox *presetNumberField(const QString &name, int minimum, int maximum, QWidget *parent)
{
    auto *field = new QSpinBox(parent);
    field->setObjectName(name);
    // The spin box pulls a value outside the range to the nearest end. When updateFromPreset shows
    // such a stored value, only the display is pulled in; the preset keeps its own number until
    // the user changes the field.
    field->setRange(minimum, maximum);
    // A number typed in is one change when the field is left, not one per digit.
    field->setKeyboardTracking(false);
    return field;
}

QCheckBox *presetBox(const QString &title, const QString &name, QWidget *parent)
{
    auto *box = new QCheckBox(title, parent);
    box->setObjectName(name);
    return box;
}

QComboBox *presetPopUp(const QString &name, const QStringList &items, QWidget *parent)
{
    auto *popUp = new QComboBox(parent);
    popUp->setObjectName(name);
    popUp->addItems(items);
    // Narrower than its longest item when the tab is narrow: the two columns stay in view.
    popUp->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // Together with the policy above, the pop-up asks for room for about eight characters,
    // whatever the length of its items.
    popUp->setMinimumContentsLength(8);
    return popUp;
}

// A check box with the controls that say how much of it, on one line.
QWidget *presetRow(QWidget *parent, std::initializer_list<QWidget *> widgets)
{
    // The row takes over the widgets passed in, which is why the callers can make them with a null
    // parent. They appear from left to right in the order of the list.
    auto *row = new QWidget(parent);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    for (QWidget *widget : widgets) {
        widget->setParent(row);
        line->addWidget(widget);
        // Beside the stretch a pop-up would keep only its minimum: it shows its items whole.
        if (auto *popUp = qobject_cast<QComboBox *>(widget))
            popUp->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    }
    // The stretch takes the spare width, so the controls stay together at the left edge.
    line->addStretch(1);
    return row;
}

} // namespace

// The order is layout first, then the bindings, then the observer, then a first refresh. No preset
// is set here, so that refresh leaves the form disabled until setPreset brings one.
GMPresetEditorViewController::GMPresetEditorViewController(QObject *parent) : GMViewController(parent)
{
    // Made without a parent, so the destructor deletes it. The scroll view and everything in it
    // are its descendants and go with it.
    m_view = new QWidget;
    m_view->setObjectName(QStringLiteral("presetEditorView"));
    auto *outer = new QVBoxLayout(m_view);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scrollView = new QScrollArea(m_view);
    m_scrollView->setObjectName(QStringLiteral("scrollView"));
    // The content box follows the width of the viewport, which lets the two columns grow and
    // shrink with the tab.
    m_scrollView->setWidgetResizable(true);
    m_scrollView->setFrameShape(QFrame::NoFrame);
    outer->addWidget(m_scrollView);
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("flippedBox"));
    m_scrollView->setWidget(box);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(20, 16, 20, 16);
    m_title = new QLabel(box);
    m_title->setObjectName(QStringLiteral("titleTextField"));
    QFont bold = m_title->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() + 2);
    m_title->setFont(bold);
    column->addWidget(m_title);
    m_pageSelection = new QLabel(box);
    m_pageSelection->setObjectName(QStringLiteral("pageSelectionLabel"));
    column->addWidget(m_pageSelection);

    auto *columns = new QHBoxLayout;
    auto *left = new QVBoxLayout;
    auto *right = new QVBoxLayout;
    // Equal stretch factors share the spare width evenly between the two columns.
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);
    column->addLayout(columns);

    QGroupBox *type =
        presetSection(GMLocalizedString("Preset Section Training"), QStringLiteral("typeView"), box);
    auto *typeForm = new QFormLayout(type);
    m_name = new QLineEdit(type);
    m_name->setObjectName(QStringLiteral("presetNameField"));
    typeForm->addRow(GMLocalizedString("Preset Name Label"), m_name);
    QStringList trainingTypes;
    for (GMTrainingType trainingType : kEditorTrainingTypes)
        trainingTypes.append(GMPreset::localizedNameForTrainingType(trainingType));
    m_trainingType = presetPopUp(QStringLiteral("trainingTypePopUp"), trainingTypes, type);
    typeForm->addRow(GMLocalizedString("Training Type Label"), m_trainingType);
    // The index of this pop-up is cast straight to GMTestKind when written, so the items must stay
    // in the order of the codes. Their number must also match the 3 that updateFromPreset passes
    // for clamping. The same holds for the direction, timer, comments, limit and age unit pop-ups
    // with their own counts.
    m_testKind =
        presetPopUp(QStringLiteral("testKindPopUp"),
                    {GMLocalizedString("Test Kind Normal"), GMLocalizedString("Test Kind Continuous"),
                     GMLocalizedString("Test Kind Until Learned")},
                    type);
    typeForm->addRow(GMLocalizedString("Test Kind Label"), m_testKind);
    left->addWidget(type);

    QGroupBox *method =
        presetSection(GMLocalizedString("Preset Section Questions"), QStringLiteral("methodView"), box);
    auto *methodForm = new QFormLayout(method);
    // The language names come with the preset.
    m_direction = presetPopUp(QStringLiteral("testDirectionPopUp"),
                              {QString(), QString(), QString(), QString()}, method);
    methodForm->addRow(GMLocalizedString("Test Direction Label"), m_direction);
    // The field shows whole percent while the preset stores a fraction: 35 here is written as
    // 0.35.
    m_probability = presetNumberField(QStringLiteral("testDirectionProbabilityField"), 0, 100, method);
    m_probability->setSuffix(GMLocalizedString("Percent Suffix"));
    methodForm->addRow(GMLocalizedString("Test Direction Probability Label"), m_probability);
    left->addWidget(method);

    // The one section kept as a member, because updateFromPreset switches it on and off as a
    // whole. Disabling a group box disables the controls in it without touching their own enabled
    // state, so they come back by themselves when the section is enabled again.
    m_choicesSection =
        presetSection(GMLocalizedString("Preset Section Choices"), QStringLiteral("choicesView"), box);
    auto *choicesForm = new QFormLayout(m_choicesSection);
    m_choices = presetNumberField(QStringLiteral("choicesField"), 2, 16, m_choicesSection);
    choicesForm->addRow(GMLocalizedString("Number Of Choices Label"), m_choices);
    m_imageChoices = presetBox(GMLocalizedString("Image Choices Box"), QStringLiteral("imageChoicesBox"),
                               m_choicesSection);
    choicesForm->addRow(QString(), m_imageChoices);
    m_delayedChoices = presetBox(GMLocalizedString("Delayed Choices Box"),
                                 QStringLiteral("delayedChoicesBox"), m_choicesSection);
    choicesForm->addRow(QString(), m_delayedChoices);
    m_firstTap = presetBox(GMLocalizedString("Verify With First Tap Box"),
                           QStringLiteral("verifyWithFirstTapBox"), m_choicesSection);
    choicesForm->addRow(QString(), m_firstTap);
    left->addWidget(m_choicesSection);

    QGroupBox *timer =
        presetSection(GMLocalizedString("Preset Section Timer"), QStringLiteral("timerView"), box);
    auto *timerForm = new QFormLayout(timer);
    m_timer = presetPopUp(QStringLiteral("timerPopUp"),
                          {GMLocalizedString("Timer Off Item"), GMLocalizedString("Timer On Item"),
                           GMLocalizedString("Timer Count Down Item")},
                          timer);
    timerForm->addRow(GMLocalizedString("Timer Label"), m_timer);
    // From one second to a full day, 86400 seconds.
    m_timerDuration = presetNumberField(QStringLiteral("timerDurationField"), 1, 24 * 60 * 60, timer);
    m_timerDuration->setSuffix(GMLocalizedString("Seconds Suffix"));
    timerForm->addRow(GMLocalizedString("Timer Duration Label"), m_timerDuration);
    left->addWidget(timer);
    left->addStretch(1);

    QGroupBox *retries =
        presetSection(GMLocalizedString("Preset Section Answers"), QStringLiteral("retriesView"), box);
    auto *retriesForm = new QFormLayout(retries);
    m_retries = presetNumberField(QStringLiteral("retriesField"), 0, 9, retries);
    retriesForm->addRow(GMLocalizedString("Number Of Retries Label"), m_retries);
    // The two empty items at the end hold places 3 and 4 for the items that name a language.
    // updateFromPreset sets their texts, and setItemText has an effect only on items that exist.
    m_comments = presetPopUp(QStringLiteral("commentsPopUp"),
                             {GMLocalizedString("Comments With Question Item"),
                              GMLocalizedString("Comments After Answer Item"),
                              GMLocalizedString("Comments Not Shown Item"), QString(), QString()},
                             retries);
    retriesForm->addRow(GMLocalizedString("Comments:"), m_comments);
    m_initialSlideshow = presetBox(GMLocalizedString("Slideshow of unknown vocabulary"),
                                   QStringLiteral("initialSlideshowBox"), retries);
    retriesForm->addRow(m_initialSlideshow);
    right->addWidget(retries);

    QGroupBox *trainOnly =
        presetSection(GMLocalizedString("Test only:"), QStringLiteral("trainOnlyView"), box);
    auto *trainOnlyColumn = new QVBoxLayout(trainOnly);
    m_review = presetBox(GMLocalizedString("only words needed to be reviewed"), QStringLiteral("reviewBox"),
                         trainOnly);
    trainOnlyColumn->addWidget(m_review);
    // The three controls of this line have no parent yet; presetRow gives them one just below.
    m_limit = presetBox(GMLocalizedString("Test Limit Box"), QStringLiteral("limitBox"), nullptr);
    m_limitNumber = presetNumberField(QStringLiteral("limitNumberField"), 1, 100000, nullptr);
    m_limitWhat = presetPopUp(QStringLiteral("limitWhatPopUp"),
                              {GMLocalizedString("Test Limit Random Item"),
                               GMLocalizedString("Test Limit Difficult Item"),
                               GMLocalizedString("Test Limit First Item")},
                              nullptr);
    trainOnlyColumn->addWidget(presetRow(trainOnly, {m_limit, m_limitNumber, m_limitWhat}));
    m_oldWords = presetBox(GMLocalizedString("Test Old Words Box"), QStringLiteral("oldWordsBox"), nullptr);
    m_oldNumber = presetNumberField(QStringLiteral("oldNumberField"), 1, 9999, nullptr);
    m_oldUnit =
        presetPopUp(QStringLiteral("oldUnitPopUp"),
                    {GMLocalizedString("Test Old Days Item"), GMLocalizedString("Test Old Weeks Item"),
                     GMLocalizedString("Test Old Months Item")},
                    nullptr);
    trainOnlyColumn->addWidget(presetRow(trainOnly, {m_oldWords, m_oldNumber, m_oldUnit}));
    m_marked = presetBox(GMLocalizedString("Test Marked Box"), QStringLiteral("markedBox"), trainOnly);
    trainOnlyColumn->addWidget(m_marked);
    auto *labelGrid = new QGridLayout;
    labelGrid->setContentsMargins(20, 0, 0, 0);
    // The bound is inclusive: there is one box for each index from 0 to
    // kGMHighestLabelToTestIndex. Box 0 is the flag, and box n from 1 on is the document's label n
    // - 1.
    for (int index = 0; index <= kGMHighestLabelToTestIndex; ++index) {
        // Titles and colours are the document's, set with the preset.
        QCheckBox *label = presetBox(QString(), QStringLiteral("labelBox%1").arg(index), trainOnly);
        // Two boxes to a row: index 3 lands in row 1, column 1.
        labelGrid->addWidget(label, index / 2, index % 2);
        m_labelBoxes.append(label);
        // The index is captured by value, since each box must remember its own. The clicked signal
        // comes from the user and not from setChecked, so a refresh does not trigger it.
        connect(label, &QCheckBox::clicked, this, [this, index](bool on) { toggleLabel(index, on); });
    }
    trainOnlyColumn->addLayout(labelGrid);
    right->addWidget(trainOnly);

    QGroupBox *other =
        presetSection(GMLocalizedString("Preset Section Speech"), QStringLiteral("otherParametersView"), box);
    auto *otherColumn = new QVBoxLayout(other);
    m_sourceSpeech = presetBox(QString(), QStringLiteral("sourceSpeechBox"), other);
    m_targetSpeech = presetBox(QString(), QStringLiteral("targetSpeechBox"), other);
    otherColumn->addWidget(m_sourceSpeech);
    otherColumn->addWidget(m_targetSpeech);
    right->addWidget(other);
    right->addStretch(1);

    m_description = new QLabel(box);
    m_description->setObjectName(QStringLiteral("presetDescriptionLabel"));
    m_description->setWordWrap(true);
    m_description->setTextFormat(Qt::RichText);
    column->addWidget(m_description);
    auto *buttons = new QHBoxLayout;
    m_duplicate = new QPushButton(GMLocalizedString("Duplicate Training Mode"), box);
    m_duplicate->setObjectName(QStringLiteral("duplicatePresetButton"));
    m_start = new QPushButton(GMLocalizedString("Start Test Button Title"), box);
    m_start->setObjectName(QStringLiteral("startTestButton"));
    buttons->addWidget(m_duplicate);
    buttons->addStretch(1);
    buttons->addWidget(m_start);
    column->addLayout(buttons);
    column->addStretch(1);

    connect(m_name, &QLineEdit::editingFinished, this, [this] {
        // The editingFinished signal also comes when the field merely loses the focus. Comparing
        // with the stored name keeps that from adding an undo step that changes nothing.
        const QString name = m_name->text();
        if (m_preset && name != m_preset->presetName())
            change([name](GMPreset *preset) { preset->setPresetName(name); });
    });
    // The index is looked up in kEditorTrainingTypes rather than cast, since the list has its own
    // order. An index outside the list would give WrittenTest.
    bindPopUp(m_trainingType, [](GMPreset *preset, int index) {
        preset->setTrainingType(kEditorTrainingTypes.value(index, GMTrainingType::WrittenTest));
    });
    bindPopUp(m_testKind, [](GMPreset *preset, int index) { preset->setTestKind(GMTestKind(index)); });
    bindPopUp(m_direction,
              [](GMPreset *preset, int index) { preset->setTestDirection(GMTestDirection(index)); });
    // Dividing by 100.0 rather than 100 keeps the fraction; an integer division would turn 35 into
    // 0.
    bindNumber(m_probability,
               [](GMPreset *preset, int percent) { preset->setTestDirectionProbability(percent / 100.0); });
    bindNumber(m_choices, [](GMPreset *preset, int choices) { preset->setTestMCQNumber(choices); });
    bindBox(m_imageChoices, [](GMPreset *preset, bool on) { preset->setImageMCQ(on); });
    bindBox(m_delayedChoices, [](GMPreset *preset, bool on) { preset->setDelayedMCQ(on); });
    bindBox(m_firstTap, [](GMPreset *preset, bool on) { preset->setMultChoiceVerifyWithFirstTap(on); });
    bindPopUp(m_timer, [](GMPreset *preset, int index) { preset->setTimer(GMTimerMode(index)); });
    bindNumber(m_timerDuration, [](GMPreset *preset, int seconds) { preset->setTimerDuration(seconds); });
    bindNumber(m_retries, [](GMPreset *preset, int retries) { preset->setNumberOfRetries(retries); });
    bindPopUp(m_comments,
              [](GMPreset *preset, int index) { preset->setLateComments(GMLateComments(index)); });
    bindBox(m_initialSlideshow, [](GMPreset *preset, bool on) { preset->setInitialSlideshow(on); });
    bindBox(m_review, [](GMPreset *preset, bool on) { preset->setTestWordsToReview(on); });
    bindBox(m_limit, [](GMPreset *preset, bool on) { preset->setTestLimit(on); });
    bindNumber(m_limitNumber, [](GMPreset *preset, int number) { preset->setTestLimitNumber(number); });
    bindPopUp(m_limitWhat,
              [](GMPreset *preset, int index) { preset->setTestLimitWhat(GMTestLimitWhat(index)); });
    bindBox(m_oldWords, [](GMPreset *preset, bool on) { preset->setTestOldWords(on); });
    bindNumber(m_oldNumber, [](GMPreset *preset, int number) { preset->setTestOldNumber(number); });
    bindPopUp(m_oldUnit, [](GMPreset *preset, int index) { preset->setTestOldUnit(GMTestOldUnit(index)); });
    bindBox(m_marked, [](GMPreset *preset, bool on) { preset->setTestMarked(on); });
    bindBox(m_sourceSpeech, [](GMPreset *preset, bool on) { preset->setUseSpeechSynthesizer(on); });
    bindBox(m_targetSpeech, [](GMPreset *preset, bool on) { preset->setUseSpeechSynthesizerTarget(on); });
    connect(m_duplicate, &QPushButton::clicked, this, [this] {
        // The window is looked up at the click and not kept, as the editor may be in none; then
        // the button does nothing.
        if (GMMainWindowController *window = GMMainWindowController::of(this))
            window->addPreset(nullptr);
    });
    connect(m_start, &QPushButton::clicked, this, [this] {
        if (GMMainWindowController *window = GMMainWindowController::of(this))
            window->startTest();
    });
    // Undo, redo and other windows change the preset and the languages behind the editor.
    GMNotificationCenter::defaultCenter().addObserver(
        this, GMManagedObjectContextObjectsDidChangeNotification, nullptr,
        [this](const GMNotification &notification) {
            // A notification that arrives while updateFromPreset is filling the controls is
            // dropped, as it would start a second refresh inside the first.
            if (!m_preset || m_updating)
                return;
            // A changed page may change what the preset can test: it recomputes that once,
            // however many pages changed.
            const auto updated =
                notification.userInfo.value(GMUpdatedObjectsKey).value<QList<KZManagedObject *>>();
            // A deleted preset is not asked to recompute, but the refresh below still runs for it
            // and empties the form.
            if (!m_preset->isDeleted() &&
                std::any_of(updated.cbegin(), updated.cend(),
                            [](KZManagedObject *object) { return dynamic_cast<GMPage *>(object); }))
                m_preset->invokeResetCache();
            // The refresh is not limited to changes of this preset: the form also shows language
            // names and label titles, which belong to other objects.
            updateFromPreset();
        });
    updateFromPreset();
}

GMPresetEditorViewController::~GMPresetEditorViewController()
{
    // The key observation and the notification observer go before the view, because their
    // callbacks write to its widgets.
    m_pageSelectionObservation = GMKeyValueObservation();
    GMNotificationCenter::defaultCenter().removeObserver(this);
    delete m_view.data();
}

void GMPresetEditorViewController::setPreset(GMPreset *preset)
{
    // The pointer changes before the observation and the refresh, since both read m_preset. A null
    // preset is allowed: it ends the old observation and leaves the form empty.
    m_preset = preset;
    // The preset recomputes what it can test after a test or a change of pages, a moment later.
    m_pageSelectionObservation =
        preset ? GMObserveKey(preset, QStringLiteral("pageSelectionString"),
                              [this](KZManagedObject *, const QString &, bool) {
                                  // Only the one label is renewed here, not the whole form. The
                                  // text is not the observed value itself but the variant that
                                  // takes the limits into account.
                                  if (m_preset && !m_preset->isDeleted())
                                      m_pageSelection->setText(
                                          m_preset->pageSelectionStringWithLimitPredicate());
                              })
               : GMKeyValueObservation();
    if (GMMainWindowController *window = GMMainWindowController::of(this)) {
        // The button reads as the window's start command: "Resume Test" while a test is held.
        if (QAction *start = window->startTestAction()) {
            // This method runs again for each preset shown, while the window's action stays the
            // same. Without the disconnect every call would add one more handler to the action.
            disconnect(start, &QAction::changed, this, nullptr);
            connect(start, &QAction::changed, this, [this, start] {
                m_start->setText(start->text());
                m_start->setVisible(start->isVisible());
            });
            // The signal reports later changes only, so the present title and visibility are
            // copied once by hand.
            m_start->setText(start->text());
            m_start->setVisible(start->isVisible());
        }
    }
    updateFromPreset();
}

QString GMPresetEditorViewController::sourceSpeechSynthesizerCheckboxTitle() const
{
    // Without data the language is an empty string, and the title is still built.
    return GMLocalizedFormat("Use speech synthesizer for %@",
                             {data() ? data()->sourceLanguage() : QString()});
}

QString GMPresetEditorViewController::targetSpeechSynthesizerCheckboxTitle() const
{
    return GMLocalizedFormat("Use speech synthesizer for %@",
                             {data() ? data()->targetLanguage() : QString()});
}

void GMPresetEditorViewController::change(const std::function<void(GMPreset *)> &edit)
{
    // The number fields report programmatic changes too, so filling the form from a preset comes
    // through here. The m_updating test stops those calls; without it, showing a preset would
    // write to it and add undo steps.
    if (!m_preset || m_updating)
        return;
    {
        // The group lives only to the end of this block, so the undo step is closed before the
        // refresh. All that the edit writes belongs to that one step.
        const GMUndoGroup step(m_preset->managedObjectContext(), GMLocalizedString("Change Training Mode"));
        edit(m_preset);
    }
    // One edit can change what other controls allow: choosing the countdown timer, for instance,
    // enables the duration field. So the whole form is read again.
    updateFromPreset();
}

void GMPresetEditorViewController::bindBox(QCheckBox *box, std::function<void(GMPreset *, bool)> write)
{
    // The clicked signal comes only from the user, never from setChecked. The inner lambda may
    // hold write by reference, because change runs the edit before it returns.
    connect(box, &QCheckBox::clicked, this, [this, write = std::move(write)](bool on) {
        change([&write, on](GMPreset *preset) { write(preset, on); });
    });
}

void GMPresetEditorViewController::bindNumber(QSpinBox *field, std::function<void(GMPreset *, int)> write)
{
    // Unlike the signals used for boxes and pop-ups, valueChanged also follows setValue, so these
    // fields depend on the m_updating test in change.
    connect(field, &QSpinBox::valueChanged, this, [this, write = std::move(write)](int value) {
        change([&write, value](GMPreset *preset) { write(preset, value); });
    });
}

void GMPresetEditorViewController::bindPopUp(QComboBox *popUp, std::function<void(GMPreset *, int)> write)
{
    // The activated signal comes when the user picks an item, and not from setCurrentIndex.
    connect(popUp, &QComboBox::activated, this, [this, write = std::move(write)](int index) {
        change([&write, index](GMPreset *preset) { write(preset, index); });
    });
}

void GMPresetEditorViewController::toggleLabel(int index, bool on)
{
    // Both writes happen inside one change, so a single undo takes back the mark and the switch
    // together. With labels {1}, ticking box 3 stores {1, 3} and turns the marked-words test on;
    // unticking it stores {1} and leaves that test as it is.
    change([index, on](GMPreset *preset) {
        GMIndexSet labels = preset->labelsToTest();
        if (on)
            labels.addIndex(index);
        else
            labels.removeIndex(index);
        preset->setLabelsToTest(labels);
        // Picking a mark asks for marked words; the box alone switches them off again.
        if (on)
            preset->setTestMarked(true);
    });
}

QList<QWidget *> GMPresetEditorViewController::controls() const
{
    // Every control listed here is off while there is no preset to edit, so a new control that
    // edits the preset belongs in the list. The start button is left out: it follows the window's
    // start action instead.
    QList<QWidget *> all = {
        m_name,          m_trainingType, m_testKind,       m_direction,        m_probability,
        m_choices,       m_imageChoices, m_delayedChoices, m_firstTap,         m_timer,
        m_timerDuration, m_retries,      m_comments,       m_initialSlideshow, m_review,
        m_limit,         m_limitNumber,  m_limitWhat,      m_oldWords,         m_oldNumber,
        m_oldUnit,       m_marked,       m_sourceSpeech,   m_targetSpeech,     m_duplicate};
    for (QCheckBox *label : m_labelBoxes)
        all.append(label);
    return all;
}

void GMPresetEditorViewController::updateFromPreset()
{
    // Must be up before the first setValue below and down again at the end. An early return in
    // between would leave it up, and change would then ignore every edit.
    m_updating = true;
    const bool editable = m_preset && !m_preset->isDeleted();
    // This sets the general state first. The rules further down then switch off what the preset's
    // settings leave without use, so they have to come after it.
    for (QWidget *control : controls())
        control->setEnabled(editable);
    const QString source = data() ? data()->sourceLanguage() : QString();
    const QString target = data() ? data()->targetLanguage() : QString();
    m_sourceSpeech->setText(sourceSpeechSynthesizerCheckboxTitle());
    m_targetSpeech->setText(targetSpeechSynthesizerCheckboxTitle());
    // Items 0 and 1 are the same sentence with the languages swapped: with English and French, one
    // reads from English to French and the other from French to English.
    m_direction->setItemText(0, GMLocalizedFormat("Test Direction From %@ To %@", {source, target}));
    m_direction->setItemText(1, GMLocalizedFormat("Test Direction From %@ To %@", {target, source}));
    m_direction->setItemText(2, GMLocalizedString("Test Direction Random"));
    m_direction->setItemText(3, GMLocalizedString("Test Direction Both"));
    m_comments->setItemText(3, GMLocalizedFormat("Comments With Language %@ Item", {source}));
    m_comments->setItemText(4, GMLocalizedFormat("Comments With Language %@ Item", {target}));
    // Null without a document; the label boxes then get empty titles and no icons.
    GMDocumentLabels *labels = document() ? document()->labels() : nullptr;
    m_labelBoxes.first()->setText(GMLocalizedString("Flagged Word Title"));
    m_labelBoxes.first()->setIcon(QIcon(QPixmap::fromImage(GMDocumentLabels::flaggedImage())));
    // Box 0 was set above as the flag, so the document's labels are shifted by one: box 1 shows
    // label 0.
    for (int index = 1; index < m_labelBoxes.size(); ++index) {
        QCheckBox *box = m_labelBoxes.at(index);
        box->setText(labels ? labels->stringForLabel(index - 1) : QString());
        const QImage image = labels ? labels->imageForLabel(index - 1) : QImage();
        box->setIcon(image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image)));
    }
    if (editable) {
        m_title->setText(m_preset->presetName());
        m_pageSelection->setText(m_preset->pageSelectionStringWithLimitPredicate());
        // While the user is typing in the name field, a refresh caused by something else must not
        // overwrite the unfinished name.
        if (!m_name->hasFocus())
            m_name->setText(m_preset->presetName());
        const GMTrainingType trainingType = m_preset->trainingType();
        // A type that is not in the list gives -1 from indexOf, which becomes 0, the written test.
        // Both arguments of std::max need the same type, hence the explicit qsizetype.
        m_trainingType->setCurrentIndex(std::max<qsizetype>(0, kEditorTrainingTypes.indexOf(trainingType)));
        m_testKind->setCurrentIndex(presetPopUpIndex(GMCodeValue(m_preset->testKind()), 3));
        m_direction->setCurrentIndex(presetPopUpIndex(GMCodeValue(m_preset->testDirection()), 4));
        // Rounding is needed because the stored fraction is seldom exact: 0.29 * 100.0 comes out
        // just below 29, and plain truncation would show 28.
        m_probability->setValue(int(std::lround(m_preset->testDirectionProbability() * 100.0)));
        // The percentage has a meaning only when the direction is drawn at random.
        m_probability->setEnabled(m_preset->randomTestDirection());
        m_choices->setValue(int(m_preset->testMCQNumber()));
        m_imageChoices->setChecked(m_preset->isImageMCQ());
        m_delayedChoices->setChecked(m_preset->isDelayedMCQ());
        m_firstTap->setChecked(m_preset->isMultChoiceVerifyWithFirstTap());
        m_timer->setCurrentIndex(presetPopUpIndex(GMCodeValue(m_preset->timer()), 3));
        m_timerDuration->setValue(int(m_preset->timerDuration()));
        m_timerDuration->setEnabled(m_preset->timer() == GMTimerMode::CountDown);
        m_retries->setValue(int(m_preset->numberOfRetries()));
        m_comments->setCurrentIndex(presetPopUpIndex(GMCodeValue(m_preset->lateComments()), 5));
        m_initialSlideshow->setChecked(m_preset->isInitialSlideshow());
        m_review->setChecked(m_preset->isTestWordsToReview());
        m_limit->setChecked(m_preset->isTestLimit());
        m_limitNumber->setValue(int(m_preset->testLimitNumber()));
        m_limitWhat->setCurrentIndex(presetPopUpIndex(GMCodeValue(m_preset->testLimitWhat()), 3));
        m_oldWords->setChecked(m_preset->isTestOldWords());
        m_oldNumber->setValue(int(m_preset->testOldNumber()));
        m_oldUnit->setCurrentIndex(presetPopUpIndex(GMCodeValue(m_preset->testOldUnit()), 3));
        m_marked->setChecked(m_preset->isTestMarked());
        const GMIndexSet marks = m_preset->labelsToTest();
        // The set uses the same numbering as the boxes, with 0 for the flag, so no shift is needed
        // here.
        for (int index = 0; index < m_labelBoxes.size(); ++index)
            m_labelBoxes.at(index)->setChecked(marks.contains(index));
        m_sourceSpeech->setChecked(m_preset->isUseSpeechSynthesizer());
        m_targetSpeech->setChecked(m_preset->isUseSpeechSynthesizerTarget());
        // What a training type does not use is there but off: choices only for multiple choice,
        // and a slideshow asks nothing, so it has no attempts, comments or timer.
        m_choicesSection->setEnabled(
            GMTrainingTypeIsMCQTransformer().transformedValue(qlonglong(GMCodeValue(trainingType))).toBool());
        const bool asks = trainingType != GMTrainingType::Slideshow;
        // The timer pop-up is in this list, but its duration field is not, since that one also
        // depends on the timer mode.
        for (QWidget *control :
             std::initializer_list<QWidget *>{m_retries, m_comments, m_initialSlideshow, m_timer})
            control->setEnabled(asks);
        // A slideshow whose stored timer is CountDown had its duration field enabled further up,
        // so it is switched off here.
        if (!asks)
            m_timerDuration->setEnabled(false);
        // The sentences with a mark for each label tested, as the preset lists draw them.
        const QFont font = m_description->font();
        // The font and the text colour come from the label itself, so the generated HTML matches
        // the rest of the form.
        m_description->setText(
            m_preset
                ->descriptionAttributedStringWithFontName(
                    font.family(), font.pointSizeF(), m_description->palette().color(QPalette::WindowText))
                .toHtml());
    } else {
        // Only the texts are emptied. The boxes, numbers and pop-ups keep what they last showed,
        // but they were disabled above.
        m_title->clear();
        m_pageSelection->clear();
        m_name->clear();
        m_description->clear();
    }
    m_updating = false;
}
