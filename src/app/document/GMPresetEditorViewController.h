#pragma once

#include "document/GMViewController.h"
#include "store/GMKeyValueObserving.h"

#include <QList>
#include <QPointer>
#include <functional>

class GMPreset;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QWidget;

// The training tab: the settings of the training mode the sidebar chose, each change one undo
// step, with the description the preset lists show. Made by the main window on first use.
class GMPresetEditorViewController : public GMViewController
{
    Q_OBJECT

public:
    explicit GMPresetEditorViewController(QObject *parent = nullptr);
    ~GMPresetEditorViewController() override;

    QWidget *view() const { return m_view; }
    GMPreset *preset() const { return m_preset; }
    void setPreset(GMPreset *preset);

    QString sourceSpeechSynthesizerCheckboxTitle() const;
    QString targetSpeechSynthesizerCheckboxTitle() const;

    QScrollArea *scrollView() const { return m_scrollView; }
    QLineEdit *nameField() const { return m_name; }
    QComboBox *trainingTypePopUp() const { return m_trainingType; }
    QComboBox *testKindPopUp() const { return m_testKind; }
    QComboBox *testDirectionPopUp() const { return m_direction; }
    // The share of questions asked in the target language, in per cent; for the random direction.
    QSpinBox *testDirectionProbabilityField() const { return m_probability; }
    QSpinBox *choicesField() const { return m_choices; }
    QCheckBox *imageChoicesBox() const { return m_imageChoices; }
    QCheckBox *delayedChoicesBox() const { return m_delayedChoices; }
    QCheckBox *verifyWithFirstTapBox() const { return m_firstTap; }
    QComboBox *timerPopUp() const { return m_timer; }
    QSpinBox *timerDurationField() const { return m_timerDuration; }
    QSpinBox *retriesField() const { return m_retries; }
    QComboBox *commentsPopUp() const { return m_comments; }
    QCheckBox *initialSlideshowBox() const { return m_initialSlideshow; }
    QCheckBox *reviewBox() const { return m_review; }
    QCheckBox *markedBox() const { return m_marked; }
    // Index 0 the flag, n the label n - 1, as the preset stores them.
    QList<QCheckBox *> labelBoxes() const { return m_labelBoxes; }
    QCheckBox *limitBox() const { return m_limit; }
    QSpinBox *limitNumberField() const { return m_limitNumber; }
    QComboBox *limitWhatPopUp() const { return m_limitWhat; }
    QCheckBox *oldWordsBox() const { return m_oldWords; }
    QSpinBox *oldNumberField() const { return m_oldNumber; }
    QComboBox *oldUnitPopUp() const { return m_oldUnit; }
    QCheckBox *sourceSpeechBox() const { return m_sourceSpeech; }
    QCheckBox *targetSpeechBox() const { return m_targetSpeech; }
    QLabel *descriptionLabel() const { return m_description; }
    // The selected pages and the words of them the preset tests.
    QLabel *pageSelectionLabel() const { return m_pageSelection; }
    // A new training mode with this one's settings; only while no test is held.
    QPushButton *duplicateButton() const { return m_duplicate; }
    // Starts a test with the document's selected training mode.
    QPushButton *startButton() const { return m_start; }

    // Reads everything afresh from the preset (after an undo, a rename of a language).
    void updateFromPreset();

private:
    // One undo step named for the change.
    void change(const std::function<void(GMPreset *)> &edit);
    // A check box, a number field and a pop-up edit as soon as the user changes them.
    void bindBox(QCheckBox *box, std::function<void(GMPreset *, bool)> write);
    void bindNumber(QSpinBox *field, std::function<void(GMPreset *, int)> write);
    void bindPopUp(QComboBox *popUp, std::function<void(GMPreset *, int)> write);
    void toggleLabel(int index, bool on);
    QList<QWidget *> controls() const;

    QPointer<QWidget> m_view;
    GMPreset *m_preset = nullptr; // belongs to its context
    QScrollArea *m_scrollView = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_pageSelection = nullptr;
    GMKeyValueObservation m_pageSelectionObservation;
    QLineEdit *m_name = nullptr;
    QComboBox *m_trainingType = nullptr;
    QComboBox *m_testKind = nullptr;
    QComboBox *m_direction = nullptr;
    QSpinBox *m_probability = nullptr;
    QGroupBox *m_choicesSection = nullptr;
    QSpinBox *m_choices = nullptr;
    QCheckBox *m_imageChoices = nullptr;
    QCheckBox *m_delayedChoices = nullptr;
    QCheckBox *m_firstTap = nullptr;
    QComboBox *m_timer = nullptr;
    QSpinBox *m_timerDuration = nullptr;
    QSpinBox *m_retries = nullptr;
    QComboBox *m_comments = nullptr;
    QCheckBox *m_initialSlideshow = nullptr;
    QCheckBox *m_review = nullptr;
    QCheckBox *m_marked = nullptr;
    QList<QCheckBox *> m_labelBoxes;
    QCheckBox *m_limit = nullptr;
    QSpinBox *m_limitNumber = nullptr;
    QComboBox *m_limitWhat = nullptr;
    QCheckBox *m_oldWords = nullptr;
    QSpinBox *m_oldNumber = nullptr;
    QComboBox *m_oldUnit = nullptr;
    QCheckBox *m_sourceSpeech = nullptr;
    QCheckBox *m_targetSpeech = nullptr;
    QLabel *m_description = nullptr;
    QPushButton *m_duplicate = nullptr;
    QPushButton *m_start = nullptr;
    bool m_updating = false;
};
