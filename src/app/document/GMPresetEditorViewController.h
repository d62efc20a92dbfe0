#pragma once

#include "document/GMViewController.h"

#include <QPointer>
#include <functional>

class GMPreset;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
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

    QLineEdit *nameField() const { return m_name; }
    QComboBox *trainingTypePopUp() const { return m_trainingType; }
    QComboBox *testKindPopUp() const { return m_testKind; }
    QSpinBox *retriesField() const { return m_retries; }
    QCheckBox *reviewBox() const { return m_review; }
    QCheckBox *sourceSpeechBox() const { return m_sourceSpeech; }
    QCheckBox *targetSpeechBox() const { return m_targetSpeech; }
    QLabel *descriptionLabel() const { return m_description; }

    // Reads everything afresh from the preset (after an undo, a rename of a language).
    void updateFromPreset();

private:
    // One undo step named for the change.
    void change(const std::function<void(GMPreset *)> &edit);

    QPointer<QWidget> m_view;
    GMPreset *m_preset = nullptr; // belongs to its context
    QLabel *m_title = nullptr;
    QLineEdit *m_name = nullptr;
    QComboBox *m_trainingType = nullptr;
    QComboBox *m_testKind = nullptr;
    QSpinBox *m_retries = nullptr;
    QCheckBox *m_review = nullptr;
    QCheckBox *m_sourceSpeech = nullptr;
    QCheckBox *m_targetSpeech = nullptr;
    QLabel *m_description = nullptr;
    bool m_updating = false;
};
