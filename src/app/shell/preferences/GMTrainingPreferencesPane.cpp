/*
 * Lays out the training settings as a grid of group boxes and ties the controls to stored
 * preference keys through GMPreferenceBindings. The constructor does all the work and keeps no
 * pointers: the controls belong to their Qt parents, and later traffic runs between them and the
 * bindings object. Some keys are bound with kTrainingDocumentScope, the others with the default
 * scope of the bind methods. Ranges and combo box items are set before a control is bound, so that
 * an incoming value meets the final limits. The slideshow speed converts its value by hand,
 * because slider and preference use different scales.
 */
#include "shell/preferences/GMTrainingPreferencesPane.h"

#include "foundation/text/GMLocalizedString.h"
#include "shell/preferences/GMPreferenceBindings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>

namespace {

// Bind calls that leave this out, such as the one for translationCaption, take the default of the
// bind method. In switchedField the switch and its text share it, so that both values come from
// the same scope.
constexpr auto kTrainingDocumentScope = GMPreferenceBindings::DocumentAndDefaults;

// A switch with the text it enables beside it.
QWidget *switchedField(GMPreferenceBindings *bindings, const QString &title, const QString &switchKey,
                       const QString &fieldKey, QWidget *parent)
{
    // The switch and the text are two separate preferences. Switching the box off only disables
    // the field; its text stays and can be used again when the box is switched back on.
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *box = new QCheckBox(title, row);
    bindings->bindCheckBox(box, switchKey, kTrainingDocumentScope);
    auto *field = new QLineEdit(row);
    field->setMaximumWidth(60);
    bindings->bindLineEdit(field, fieldKey, kTrainingDocumentScope);
    // The toggled signal reports changes only, so the starting state has to be copied once. It is
    // read after bindCheckBox, which may have changed the box; read earlier, it could leave the
    // field enabled beside an unchecked box.
    field->setEnabled(box->isChecked());
    QObject::connect(box, &QCheckBox::toggled, field, &QLineEdit::setEnabled);
    layout->addWidget(box);
    layout->addWidget(field);
    layout->addStretch(1);
    return row;
}

QSlider *factorSlider(GMPreferenceBindings *bindings, const QString &key, QWidget *parent)
{
    auto *slider = new QSlider(Qt::Horizontal, parent);
    // Set before bindSlider: a new QSlider ends at 99, so a value of 100 arriving first would be
    // cut to 99.
    slider->setRange(0, 100);
    slider->setMinimumWidth(140);
    bindings->bindSlider(slider, key, kTrainingDocumentScope);
    return slider;
}

} // namespace

// The bindings object is not owned here, and the handler of the speed slider keeps the bare
// pointer. It must stay valid for as long as the pane's controls can send signals.
GMTrainingPreferencesPane::GMTrainingPreferencesPane(GMPreferenceBindings *bindings, QWidget *parent)
    : QWidget(parent)
{
    // LernixPreferences::indexOfPane finds panes by object name, so this has to differ from the
    // names of the other panes.
    setObjectName(QStringLiteral("trainingPreferences"));
    auto *layout = new QGridLayout(this);

    auto *answers = new QGroupBox(GMLocalizedString("Answers"), this);
    auto *answersLayout = new QVBoxLayout(answers);
    answersLayout->addWidget(switchedField(bindings, GMLocalizedString("Synonyms are separated by"),
                                           QStringLiteral("LXPrefsUseSynonymSeparator"),
                                           QStringLiteral("LXPrefSynonymSeparator"), answers));
    auto *separately = new QCheckBox(GMLocalizedString("Ask each synonym on its own"), answers);
    bindings->bindCheckBox(separately, QStringLiteral("testSynonymsSeparately"), kTrainingDocumentScope);
    answersLayout->addWidget(separately);
    answersLayout->addWidget(switchedField(bindings, GMLocalizedString("A comment follows"),
                                           QStringLiteral("LXPrefsUseCommentsSeparator"),
                                           QStringLiteral("LXPrefCommentsSeparator"), answers));
    auto *captionRow = new QFormLayout;
    auto *caption = new QLineEdit(answers);
    caption->setPlaceholderText(GMLocalizedString("Built-in caption"));
    bindings->bindLineEdit(caption, QStringLiteral("translationCaption"));
    captionRow->addRow(GMLocalizedString("Caption of the answer field:"), caption);
    answersLayout->addLayout(captionRow);
    layout->addWidget(answers, 0, 0);

    auto *learning = new QGroupBox(GMLocalizedString("Learning"), this);
    auto *learningForm = new QFormLayout(learning);
    auto *ratio = new QDoubleSpinBox(learning);
    // The spin box clamps to this range, so a weight of 0 cannot be entered or shown: 0 becomes
    // 0.1.
    ratio->setRange(0.1, 10.0);
    ratio->setSingleStep(0.1);
    ratio->setDecimals(1);
    // LernixPreferences::defaultDidChange compares this key literally and posts a notification
    // when it changes, so a new name has to go in both places. The same holds for the two review
    // factors below.
    bindings->bindDoubleSpinBox(ratio, QStringLiteral("LXPrefsRightRatio"), kTrainingDocumentScope);
    learningForm->addRow(GMLocalizedString("Right answers weigh against wrong ones:"), ratio);
    auto *repetitions = new QSpinBox(learning);
    repetitions->setRange(1, 20);
    bindings->bindSpinBox(repetitions, QStringLiteral("learnedConsecutiveRepetitions"),
                          kTrainingDocumentScope);
    learningForm->addRow(GMLocalizedString("Learned after right answers in a row:"), repetitions);
    auto *distract = new QSpinBox(learning);
    distract->setRange(1, 50);
    bindings->bindSpinBox(distract, QStringLiteral("learnedDistractInterval"), kTrainingDocumentScope);
    learningForm->addRow(GMLocalizedString("A word asked again after:"), distract);
    learningForm->addRow(GMLocalizedString("Review learning factor:"),
                         factorSlider(bindings, QStringLiteral("reviewLearningFactor"), learning));
    learningForm->addRow(GMLocalizedString("Review training factor:"),
                         factorSlider(bindings, QStringLiteral("reviewTrainingFactor"), learning));
    layout->addWidget(learning, 1, 0);

    auto *repeat = new QGroupBox(GMLocalizedString("After a Test"), this);
    auto *repeatLayout = new QFormLayout(repeat);
    auto *backTranslation =
        new QCheckBox(GMLocalizedString("Back translation searches the whole document"), repeat);
    bindings->bindCheckBox(backTranslation, QStringLiteral("fullBackTranslation"));
    repeatLayout->addRow(backTranslation);
    auto *mark = new QCheckBox(GMLocalizedString("Mark the wrongly answered words"), repeat);
    bindings->bindCheckBox(mark, QStringLiteral("markWrongWords"));
    repeatLayout->addRow(mark);
    auto *markWith = new QComboBox(repeat);
    markWith->addItem(GMLocalizedString("The flag"), 0);
    // The stored number is the item's data, not its position: the flag is 0, Label 1 is 2 and
    // Label 9 is 10. The value 1 has no item.
    for (int label = 1; label <= 9; ++label)
        markWith->addItem(GMLocalizedString("Label %1").arg(label), label + 1);
    // Bound once the items are in, so that a stored value has an item to match.
    bindings->bindComboBox(markWith, QStringLiteral("labelForWrongWords"));
    markWith->setEnabled(mark->isChecked());
    connect(mark, &QCheckBox::toggled, markWith, &QComboBox::setEnabled);
    repeatLayout->addRow(GMLocalizedString("Mark them with:"), markWith);
    auto *slides = new QCheckBox(GMLocalizedString("Show the wrong words as a slideshow first"), repeat);
    bindings->bindCheckBox(slides, QStringLiteral("slideShowWithWrongWords"));
    repeatLayout->addRow(slides);
    layout->addWidget(repeat, 0, 1);

    auto *window = new QGroupBox(GMLocalizedString("Test Window"), this);
    auto *windowLayout = new QFormLayout(window);
    auto *dim = new QCheckBox(GMLocalizedString("Dim the screens during a test"), window);
    bindings->bindCheckBox(dim, QStringLiteral("dimTestBackground"));
    windowLayout->addRow(dim);
    auto *menuBar = new QCheckBox(GMLocalizedString("Keep the menu bar visible"), window);
    bindings->bindCheckBox(menuBar, QStringLiteral("fullScreenWithMenuBar"));
    windowLayout->addRow(menuBar);
    auto *background = new QPushButton(window);
    background->setFixedWidth(60);
    bindings->bindColorButton(background, QStringLiteral("testBackgroundColor"));
    windowLayout->addRow(GMLocalizedString("Background colour:"), background);
    auto *comments = new QPushButton(window);
    comments->setFixedWidth(60);
    bindings->bindColorButton(comments, QStringLiteral("commentTextColor"));
    windowLayout->addRow(GMLocalizedString("Comment colour:"), comments);
    // Animated backgrounds do not exist on this desktop: the switch stays off and disabled.
    auto *animated = new QCheckBox(GMLocalizedString("Animated backgrounds"), window);
    animated->setObjectName(QStringLiteral("enableBackground"));
    animated->setEnabled(false);
    windowLayout->addRow(animated);
    layout->addWidget(window, 1, 1);

    auto *slideshow = new QGroupBox(GMLocalizedString("Slideshow"), this);
    auto *slideshowLayout = new QHBoxLayout(slideshow);
    auto *advance = new QCheckBox(GMLocalizedString("Advance by itself"), slideshow);
    bindings->bindCheckBox(advance, QStringLiteral("slideshowAutoAdvance"), kTrainingDocumentScope);
    slideshowLayout->addWidget(advance);
    slideshowLayout->addWidget(new QLabel(GMLocalizedString("Speed:"), slideshow));
    auto *speed = new QSlider(Qt::Horizontal, slideshow);
    speed->setObjectName(QStringLiteral("slideshowSpeed"));
    speed->setRange(0, 100);
    // Uses the general bind with its own setter because the preference is a fraction and the
    // slider a percentage: 0.35 shows as 35.
    bindings->bind(speed, QStringLiteral("slideshowSpeed"), kTrainingDocumentScope,
                   [speed](const QVariant &value) {
                       // Without the blocker, showing a value would run the valueChanged handler
                       // below and write it back rounded: 0.333 would show as 33 and be stored as
                       // 0.33.
                       const QSignalBlocker blocker(speed);
                       // Rounds instead of truncating, since the stored float is inexact: 0.29f
                       // times 100 is slightly below 29 and would be cut to 28.
                       speed->setValue(qRound(value.toDouble() * 100));
                   });
    // The other direction, from slider to preference: 35 is stored as 0.35. It runs for changes by
    // the user, as the setter above blocks its own signal.
    connect(speed, &QSlider::valueChanged, this, [bindings](int percent) {
        bindings->setValue(float(percent) / 100.0f, QStringLiteral("slideshowSpeed"), kTrainingDocumentScope);
    });
    slideshowLayout->addWidget(speed, 1);
    auto *random = new QCheckBox(GMLocalizedString("Shuffle the slides"), slideshow);
    bindings->bindCheckBox(random, QStringLiteral("slideshowRandom"), kTrainingDocumentScope);
    slideshowLayout->addWidget(random);
    layout->addWidget(slideshow, 2, 0, 1, 2);
    // The empty fourth row takes the spare height, so the groups keep together at the top.
    layout->setRowStretch(3, 1);
}
