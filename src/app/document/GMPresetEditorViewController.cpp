#include "document/GMPresetEditorViewController.h"

#include "foundation/events/GMNotificationCenter.h"
#include "foundation/text/GMLocalizedString.h"
#include "model/GMData.h"
#include "model/preset/GMPreset.h"
#include "store/GMManagedObjectContext.h"
#include "store/GMUndoGroup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

const QList<GMTrainingType> kEditorTrainingTypes = {GMTrainingType::WrittenTest,
                                                    GMTrainingType::MultipleChoice,
                                                    GMTrainingType::LearningCards, GMTrainingType::Slideshow};

} // namespace

GMPresetEditorViewController::GMPresetEditorViewController(QObject *parent) : GMViewController(parent)
{
    m_view = new QWidget;
    m_view->setObjectName(QStringLiteral("presetEditorView"));
    auto *column = new QVBoxLayout(m_view);
    column->setContentsMargins(20, 16, 20, 16);
    m_title = new QLabel(m_view);
    m_title->setObjectName(QStringLiteral("titleTextField"));
    QFont bold = m_title->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() + 2);
    m_title->setFont(bold);
    column->addWidget(m_title);
    auto *form = new QFormLayout;
    m_name = new QLineEdit(m_view);
    m_name->setObjectName(QStringLiteral("presetNameField"));
    form->addRow(GMLocalizedString("Preset Name Label"), m_name);
    m_trainingType = new QComboBox(m_view);
    m_trainingType->setObjectName(QStringLiteral("trainingTypePopUp"));
    for (GMTrainingType type : kEditorTrainingTypes)
        m_trainingType->addItem(GMPreset::localizedNameForTrainingType(type));
    form->addRow(GMLocalizedString("Training Type Label"), m_trainingType);
    m_testKind = new QComboBox(m_view);
    m_testKind->setObjectName(QStringLiteral("testKindPopUp"));
    m_testKind->addItems({GMLocalizedString("Test Kind Normal"), GMLocalizedString("Test Kind Continuous"),
                          GMLocalizedString("Test Kind Until Learned")});
    form->addRow(GMLocalizedString("Test Kind Label"), m_testKind);
    m_retries = new QSpinBox(m_view);
    m_retries->setObjectName(QStringLiteral("retriesField"));
    m_retries->setRange(0, 9);
    form->addRow(GMLocalizedString("Number Of Retries Label"), m_retries);
    m_review = new QCheckBox(GMLocalizedString("only words needed to be reviewed"), m_view);
    m_review->setObjectName(QStringLiteral("reviewBox"));
    form->addRow(GMLocalizedString("Test only:"), m_review);
    m_sourceSpeech = new QCheckBox(m_view);
    m_sourceSpeech->setObjectName(QStringLiteral("sourceSpeechBox"));
    m_targetSpeech = new QCheckBox(m_view);
    m_targetSpeech->setObjectName(QStringLiteral("targetSpeechBox"));
    form->addRow(QString(), m_sourceSpeech);
    form->addRow(QString(), m_targetSpeech);
    column->addLayout(form);
    m_description = new QLabel(m_view);
    m_description->setObjectName(QStringLiteral("presetDescriptionLabel"));
    m_description->setWordWrap(true);
    column->addWidget(m_description);
    column->addStretch(1);

    connect(m_name, &QLineEdit::editingFinished, this, [this] {
        const QString name = m_name->text();
        if (m_preset && name != m_preset->presetName())
            change([name](GMPreset *preset) { preset->setPresetName(name); });
    });
    connect(m_trainingType, &QComboBox::activated, this, [this](int index) {
        const GMTrainingType type = kEditorTrainingTypes.value(index, GMTrainingType::WrittenTest);
        change([type](GMPreset *preset) { preset->setTrainingType(type); });
    });
    connect(m_testKind, &QComboBox::activated, this, [this](int index) {
        change([index](GMPreset *preset) { preset->setTestKind(GMTestKind(index)); });
    });
    connect(m_retries, &QSpinBox::valueChanged, this, [this](int value) {
        if (!m_updating)
            change([value](GMPreset *preset) { preset->setNumberOfRetries(value); });
    });
    connect(m_review, &QCheckBox::clicked, this,
            [this](bool on) { change([on](GMPreset *preset) { preset->setTestWordsToReview(on); }); });
    connect(m_sourceSpeech, &QCheckBox::clicked, this,
            [this](bool on) { change([on](GMPreset *preset) { preset->setUseSpeechSynthesizer(on); }); });
    connect(m_targetSpeech, &QCheckBox::clicked, this, [this](bool on) {
        change([on](GMPreset *preset) { preset->setUseSpeechSynthesizerTarget(on); });
    });
    // Undo, redo and other windows change the preset and the languages behind the editor.
    GMNotificationCenter::defaultCenter().addObserver(
        this, GMManagedObjectContextObjectsDidChangeNotification, nullptr, [this](const GMNotification &) {
            if (m_preset && !m_updating)
                updateFromPreset();
        });
    updateFromPreset();
}

GMPresetEditorViewController::~GMPresetEditorViewController()
{
    GMNotificationCenter::defaultCenter().removeObserver(this);
    delete m_view.data();
}

void GMPresetEditorViewController::setPreset(GMPreset *preset)
{
    m_preset = preset;
    updateFromPreset();
}

QString GMPresetEditorViewController::sourceSpeechSynthesizerCheckboxTitle() const
{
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
    if (!m_preset || m_updating)
        return;
    {
        const GMUndoGroup step(m_preset->managedObjectContext(), GMLocalizedString("Change Training Mode"));
        edit(m_preset);
    }
    updateFromPreset();
}

void GMPresetEditorViewController::updateFromPreset()
{
    m_updating = true;
    const bool editable = m_preset && !m_preset->isDeleted();
    for (QWidget *control : std::initializer_list<QWidget *>{m_name, m_trainingType, m_testKind, m_retries,
                                                             m_review, m_sourceSpeech, m_targetSpeech})
        control->setEnabled(editable);
    m_sourceSpeech->setText(sourceSpeechSynthesizerCheckboxTitle());
    m_targetSpeech->setText(targetSpeechSynthesizerCheckboxTitle());
    if (editable) {
        m_title->setText(m_preset->presetName());
        if (!m_name->hasFocus())
            m_name->setText(m_preset->presetName());
        m_trainingType->setCurrentIndex(
            std::max<qsizetype>(0, kEditorTrainingTypes.indexOf(m_preset->trainingType())));
        m_testKind->setCurrentIndex(int(std::clamp<qint64>(GMCodeValue(m_preset->testKind()), 0, 2)));
        m_retries->setValue(int(m_preset->numberOfRetries()));
        m_review->setChecked(m_preset->isTestWordsToReview());
        m_sourceSpeech->setChecked(m_preset->isUseSpeechSynthesizer());
        m_targetSpeech->setChecked(m_preset->isUseSpeechSynthesizerTarget());
        m_description->setText(m_preset->longDescription());
    } else {
        m_title->clear();
        m_name->clear();
        m_description->clear();
    }
    m_updating = false;
}
