/*
 * Builds the card printing dialog and keeps its controls, the preview and the stored settings in
 * step. The user defaults are the single source of the settings: a control's handler writes to
 * them, then refreshControls runs the refreshers that the builder helpers registered, so each
 * control shows what was stored. The m_refreshing flag keeps those programmatic updates from being
 * written back as user input. Sizes are stored in points and converted only for display. A modal
 * run goes through prepareToRun, exec and finishRun, with confirm supplying the response.
 */
#include "document/printing/LernixCardController.h"

#include "document/LernixDocument.h"
#include "document/printing/LernixCardPreview.h"
#include "document/printing/LernixCardSettings.h"
#include "document/printing/LernixCardsView.h"
#include "foundation/text/GMLocalizedString.h"
#include "foundation/values/GMUserDefaults.h"
#include "kit/transformers/LXSizeTransformer.h"
#include "model/GMWord.h"
#include "model/media/GMImageFile.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <QValidator>

const QString LernixCardController::kWindowFrameKey = QStringLiteral("CardControllerWindowFrameV2");

namespace {

const QString kCardFormat = QStringLiteral("cardFormat");
const QString kSizeUnit = QStringLiteral("sizeUnit");
// Same order as the margin titles in buildInterface, which pairs the two lists by position: left,
// top, right, bottom.
const QStringList kMarginKeys = {QStringLiteral("cardLeftMargin"), QStringLiteral("cardTopMargin"),
                                 QStringLiteral("cardRightMargin"), QStringLiteral("cardBottomMargin")};

// Colours differ from the other settings in two ways: an empty value removes the key instead of
// storing 0, and a change rebuilds the previewed word.
bool isColorKey(const QString &key)
{
    return key == QLatin1String("cardTextColor") || key == QLatin1String("cardBackgroundColor");
}

// The index field takes only a whole number from 1 to the word count, at every keystroke.
class WordIndexValidator : public QValidator
{
public:
    WordIndexValidator(const LernixCardController *controller, QObject *parent)
        : QValidator(parent), m_controller(controller)
    {}
    // Intermediate is never answered, so the field refuses a bad edit at once. With 12 words, "1"
    // and then "12" pass, while "0", "13" and an emptied field are refused.
    State validate(QString &input, int &) const override
    {
        return m_controller->acceptsWordIndexText(input) ? Acceptable : Invalid;
    }

private:
    // Borrowed: the validator belongs to the index field, which is itself a child of the
    // controller's dialog.
    const LernixCardController *m_controller;
};

} // namespace

LernixCardController::LernixCardController(LernixDocument *document, const QList<GMWord *> &words,
                                           GMUserDefaults *defaults, QWidget *parent)
    : QDialog(parent), m_document(document), m_words(words), m_defaults(defaults)
{
    setObjectName(QStringLiteral("LernixCardController"));
    setWindowTitle(GMLocalizedString("Print Learning Cards"));
    // The preview shows the first word with a picture, else the first word.
    for (qsizetype i = 0; i < m_words.size(); ++i) {
        GMWord *word = m_words.at(i);
        if (word && word->imageFile()) {
            // Word indexes count from 1, list positions from 0: a first picture at position 2
            // gives index 3. Without a picture the index keeps its initial 1, even for an empty
            // list.
            m_wordIndex = int(i + 1);
            m_containImages = true;
            break;
        }
    }
    for (GMWord *word : m_words) {
        if (word && !word->comment().isEmpty()) {
            m_containComments = true;
            break;
        }
    }
    // Has to come after both scans, since buildInterface enables the picture and comment controls
    // from the flags they set, and fills the index field from m_wordIndex.
    buildInterface();
}

LernixCardController::~LernixCardController() = default;

GMUserDefaults &LernixCardController::defaults() const
{
    return m_defaults ? *m_defaults : GMUserDefaults::standardUserDefaults();
}

// Brings the preview and the stored size up to date before the dialog is shown. An empty word list
// skips the word, but the format and the window frame are still applied.
void LernixCardController::prepareToRun()
{
    m_preview->setDocumentName(m_document ? m_document->displayName() : QString());
    if (!m_words.isEmpty())
        setWordIndex(m_wordIndex);
    // Makes the stored size agree with the stored format: with format 1, any other width and
    // height left in the defaults become 243 and 153 again.
    formatDidChange();
    const QByteArray frame = QByteArray::fromBase64(defaults().stringForKey(kWindowFrameKey).toLatin1());
    if (!frame.isEmpty())
        restoreGeometry(frame);
}

// Saves the window frame whatever the response, so a cancelled run also remembers its place. Only
// response 1 counts as confirmed; the 0 from the cancel button, or from closing the dialog with
// Escape, gives false.
bool LernixCardController::finishRun(int response)
{
    hide();
    // The geometry is binary, so it is stored as Base64 text, which is plain ASCII and passes
    // through Latin-1 unchanged; prepareToRun decodes it the same way.
    defaults().setString(QString::fromLatin1(saveGeometry().toBase64()), kWindowFrameKey);
    return response == 1;
}

bool LernixCardController::runModal()
{
    prepareToRun();
    return finishRun(exec());
}

void LernixCardController::confirm(int tag)
{
    done(tag);
}

// Raises an index below 1 to 1 but does not lower one above the word count: with 5 words, 9 is
// kept and announced while the preview stays on its previous word.
void LernixCardController::setWordIndex(int index)
{
    m_wordIndex = std::max(1, index);
    if (m_wordIndex <= wordCount())
        showWord();
    // Rewrites the field only when its text differs, which leaves the cursor alone during ordinary
    // typing. An accepted "07" selects word 7 and is then shown as "7". setText does not emit
    // textEdited, so this cannot loop back here.
    if (m_indexField && m_indexField->text() != QString::number(m_wordIndex))
        m_indexField->setText(QString::number(m_wordIndex));
    emit wordIndexChanged();
}

bool LernixCardController::acceptsWordIndexText(const QString &text) const
{
    bool ok = false;
    // Empty text, letters and numbers too large for an int all fail the conversion and are refused
    // through ok. With no words the range is empty and every text is refused.
    const int value = text.trimmed().toInt(&ok);
    return ok && value >= 1 && value <= wordCount();
}

// Rebuilds the preview's card word from the current index. The text colour is handed over with the
// word, so a colour change needs this call and not just a repaint. The document is held by a
// QPointer, and once it is gone the word is built without media.
void LernixCardController::showWord()
{
    if (m_wordIndex < 1 || m_wordIndex > wordCount())
        return;
    const LernixCardSettings settings = LernixCardSettings::fromDefaults(defaults());
    m_preview->setWord(LernixCardWord::fromWord(
        m_words.at(m_wordIndex - 1), m_document ? m_document->media() : nullptr, settings.textColor));
}

float LernixCardController::cardWidth() const
{
    return defaults().floatForKey(QStringLiteral("cardWidth"));
}

float LernixCardController::cardHeight() const
{
    return defaults().floatForKey(QStringLiteral("cardHeight"));
}

// Stores the width in points, raised to at least kMinimumCardSize. All changes of width should
// come through here, because this also maintains the custom size, emits the signal, refreshes the
// controls and repaints.
void LernixCardController::setCardWidth(float width)
{
    defaults().setDouble(std::max(width, kMinimumCardSize), QStringLiteral("cardWidth"));
    // Only the custom format (0) remembers the width, so choosing a fixed format does not
    // overwrite it. The value is kept as requested: 10 stores a card width of 40 but a custom
    // width of 10, and formatDidChange applies the minimum again when it restores it.
    if (defaults().integerForKey(kCardFormat) == 0)
        defaults().setDouble(width, QStringLiteral("cardCustomWidth"));
    emit cardSizeChanged();
    refreshControls();
    m_preview->update();
}

// Works as setCardWidth does, with the height and its own custom key.
void LernixCardController::setCardHeight(float height)
{
    defaults().setDouble(std::max(height, kMinimumCardSize), QStringLiteral("cardHeight"));
    if (defaults().integerForKey(kCardFormat) == 0)
        defaults().setDouble(height, QStringLiteral("cardCustomHeight"));
    emit cardSizeChanged();
    refreshControls();
    m_preview->update();
}

QVariant LernixCardController::valueForKey(const QString &key) const
{
    return defaults().objectForKey(key);
}

// Stores the value as given, with no range check, so card width and height go through their own
// setters to get the minimum. The store comes first because showWord and the refreshers read the
// defaults back.
void LernixCardController::setValueForKey(const QVariant &value, const QString &key)
{
    if (!value.isValid() || value.isNull()) {
        // A colour key holding a number would be no colour to print with.
        if (isColorKey(key))
            defaults().removeObjectForKey(key);
        else
            defaults().setObject(0, key);
    } else {
        defaults().setObject(value, key);
    }
    if (isColorKey(key))
        showWord();
    refreshControls();
    m_preview->update();
}

// Reads the format from the defaults, so the new choice must be stored before the call. Format 0
// brings back the remembered custom size, 1 and 2 set fixed sizes in points, and any other number
// leaves the stored size as it is.
void LernixCardController::formatDidChange()
{
    switch (defaults().integerForKey(kCardFormat)) {
    case 0:
        setCardWidth(defaults().floatForKey(QStringLiteral("cardCustomWidth")));
        setCardHeight(defaults().floatForKey(QStringLiteral("cardCustomHeight")));
        break;
    case 1:
        setCardWidth(243);
        setCardHeight(153);
        break;
    case 2:
        setCardWidth(238);
        setCardHeight(145);
        break;
    default:
        break;
    }
}

// Converts nothing in the defaults, as sizes stay in points whatever the unit; the size boxes just
// show the same lengths with a new number and suffix.
void LernixCardController::sizeUnitDidChange()
{
    emit cardSizeChanged();
    emit sizesChanged();
    refreshControls();
}

// Runs every registered refresher with m_refreshing set. Setting a control's value emits its
// change signal synchronously, and the handlers test the flag to avoid storing a rounded display
// value. A nested call returns at once.
void LernixCardController::refreshControls()
{
    if (m_refreshing)
        return;
    m_refreshing = true;
    for (const auto &refresh : std::as_const(m_refreshers))
        refresh();
    m_refreshing = false;
}

QDoubleSpinBox *LernixCardController::sizeBox(const QString &key)
{
    auto *box = new QDoubleSpinBox(this);
    box->setObjectName(key);
    box->setDecimals(2);
    box->setRange(0, 100000);
    // Reports a typed value only when editing ends. Otherwise the first digit of 120 points would
    // be stored as width 1, raised to 40 and written over the text being typed.
    box->setKeyboardTracking(false);
    const auto refresh = [this, box, key] {
        const LXSizeTransformer transformer(&defaults());
        const float points = defaults().floatForKey(key);
        // A unit number outside 0 to 3 falls back to centimetres for the suffix.
        box->setSuffix(QLatin1Char(' ') +
                       QStringList{GMLocalizedString("cm"), GMLocalizedString("in"), GMLocalizedString("pt"),
                                   GMLocalizedString("mm")}
                           .value(int(defaults().integerForKey(kSizeUnit)), GMLocalizedString("cm")));
        box->setValue(points * transformer.scale());
    };
    m_refreshers.append(refresh);
    connect(box, &QDoubleSpinBox::valueChanged, this, [this, key](double shown) {
        if (m_refreshing)
            return;
        const LXSizeTransformer transformer(&defaults());
        // Undoes the refresher's multiplication: at a scale of 0.5, 200 points are shown as 100,
        // and typing 60 stores 120.
        const float points = float(shown / transformer.scale());
        if (key == QLatin1String("cardWidth"))
            setCardWidth(points);
        else if (key == QLatin1String("cardHeight"))
            setCardHeight(points);
        else
            setValueForKey(points, key);
    });
    return box;
}

// Each title carries the number to store, since position and value can differ: the paper sides
// store 1 and 2 at positions 0 and 1. Both lists must be equally long.
QComboBox *LernixCardController::choiceBox(const QString &key, const QStringList &titles,
                                           const QList<int> &values)
{
    auto *box = new QComboBox(this);
    box->setObjectName(key);
    for (qsizetype i = 0; i < titles.size(); ++i)
        box->addItem(titles.at(i), values.at(i));
    m_refreshers.append([this, box, key] {
        // A stored number that matches no entry gives -1 from findData, and the first entry is
        // shown; the stored number stays as it is.
        box->setCurrentIndex(std::max(0, box->findData(int(defaults().integerForKey(key)))));
    });
    // activated is emitted for a user's choice only, not for setCurrentIndex, so no m_refreshing
    // test is needed. The value is stored before the format or unit handler runs, as both work
    // from the defaults.
    connect(box, &QComboBox::activated, this, [this, box, key](int index) {
        setValueForKey(box->itemData(index), key);
        if (key == kCardFormat)
            formatDidChange();
        else if (key == kSizeUnit)
            sizeUnitDidChange();
    });
    return box;
}

// Maps the range from minimum to maximum onto 100 steps; the two must differ, as their difference
// is a divisor.
QSlider *LernixCardController::fractionSlider(const QString &key, double minimum, double maximum)
{
    auto *slider = new QSlider(Qt::Horizontal, this);
    slider->setObjectName(key);
    slider->setRange(0, 100);
    m_refreshers.append([this, slider, key, minimum, maximum] {
        const double value = defaults().doubleForKey(key);
        slider->setValue(int(std::lround((value - minimum) / (maximum - minimum) * 100)));
    });
    // The guard protects exact values. In the range 0.5 to 2, a stored 1 is shown at position 33,
    // which would read back as 0.995.
    connect(slider, &QSlider::valueChanged, this, [this, key, minimum, maximum](int position) {
        if (!m_refreshing)
            setValueForKey(minimum + (maximum - minimum) * position / 100.0, key);
    });
    return slider;
}

QAbstractButton *LernixCardController::colorButton(const QString &key)
{
    auto *button = new QPushButton(this);
    button->setObjectName(key);
    button->setFixedWidth(48);
    m_refreshers.append([this, button, key] {
        QColor color = LernixColorFromDefaults(defaults(), key);
        // These colours are for the button alone when no valid colour is stored; nothing is
        // written to the defaults.
        if (!color.isValid())
            color = key == QLatin1String("cardTextColor") ? QColor(Qt::black) : QColor(Qt::white);
        button->setStyleSheet(QStringLiteral("background-color: %1;").arg(color.name()));
    });
    connect(button, &QPushButton::clicked, this, [this, key] {
        // Opened without blocking, so the choice arrives later through colorSelected, and a
        // cancelled chooser changes nothing. The chooser deletes itself on closing.
        auto *chooser = new QColorDialog(LernixColorFromDefaults(defaults(), key), this);
        chooser->setAttribute(Qt::WA_DeleteOnClose);
        connect(chooser, &QColorDialog::colorSelected, this, [this, key](const QColor &color) {
            LernixSetColorInDefaults(defaults(), color, key);
            showWord();
            refreshControls();
            m_preview->update();
        });
        chooser->open();
    });
    return button;
}

// Creates the controls and lays them out. The helpers register their refreshers along the way, so
// the controls have no stored values until the refreshControls call at the end.
void LernixCardController::buildInterface()
{
    m_preview = new LernixCardPreview(this);
    m_preview->setUserDefaults(m_defaults);
    m_preview->setObjectName(QStringLiteral("preview"));

    auto *size = new QGroupBox(GMLocalizedString("Card"), this);
    auto *sizeForm = new QFormLayout(size);
    sizeForm->addRow(GMLocalizedString("Format:"),
                     choiceBox(kCardFormat,
                               {GMLocalizedString("Custom"), GMLocalizedString("243 x 153 points"),
                                GMLocalizedString("238 x 145 points")},
                               {0, 1, 2}));
    sizeForm->addRow(GMLocalizedString("Width:"), sizeBox(QStringLiteral("cardWidth")));
    sizeForm->addRow(GMLocalizedString("Height:"), sizeBox(QStringLiteral("cardHeight")));
    sizeForm->addRow(GMLocalizedString("Unit:"),
                     choiceBox(kSizeUnit,
                               {GMLocalizedString("Centimetres"), GMLocalizedString("Inches"),
                                GMLocalizedString("Points"), GMLocalizedString("Millimetres")},
                               {0, 1, 2, 3}));
    sizeForm->addRow(GMLocalizedString("Paper sides:"),
                     choiceBox(QStringLiteral("cardPaperSides"),
                               {GMLocalizedString("One side, folded cards"), GMLocalizedString("Both sides")},
                               {1, 2}));
    sizeForm->addRow(GMLocalizedString("Turn cards over:"),
                     choiceBox(QStringLiteral("cardFlipDirection"),
                               {GMLocalizedString("About the vertical axis"),
                                GMLocalizedString("About the horizontal axis")},
                               {0, 1}));

    auto *margins = new QGroupBox(GMLocalizedString("Margins"), this);
    auto *marginForm = new QFormLayout(margins);
    const QStringList marginTitles = {GMLocalizedString("Left:"), GMLocalizedString("Top:"),
                                      GMLocalizedString("Right:"), GMLocalizedString("Bottom:")};
    for (qsizetype i = 0; i < kMarginKeys.size(); ++i)
        marginForm->addRow(marginTitles.at(i), sizeBox(kMarginKeys.at(i)));

    auto *look = new QGroupBox(GMLocalizedString("Contents"), this);
    auto *lookForm = new QFormLayout(look);
    lookForm->addRow(GMLocalizedString("Text size:"), fractionSlider(QStringLiteral("cardTextSize"), 0, 2));
    auto *colors = new QHBoxLayout;
    colors->addWidget(new QLabel(GMLocalizedString("Text"), this));
    colors->addWidget(colorButton(QStringLiteral("cardTextColor")));
    colors->addWidget(new QLabel(GMLocalizedString("Card"), this));
    colors->addWidget(colorButton(QStringLiteral("cardBackgroundColor")));
    colors->addStretch();
    lookForm->addRow(GMLocalizedString("Colours:"), colors);
    auto *frames = new QCheckBox(GMLocalizedString("Cut frames and fold line"), this);
    frames->setObjectName(QStringLiteral("cardDisplayFrames"));
    m_refreshers.append(
        [this, frames] { frames->setChecked(defaults().boolForKey(QStringLiteral("cardDisplayFrames"))); });
    // toggled is also emitted when the refresher calls setChecked, hence the test of m_refreshing.
    connect(frames, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_refreshing)
            setValueForKey(on, QStringLiteral("cardDisplayFrames"));
    });
    lookForm->addRow(QString(), frames);
    const QStringList sides = {GMLocalizedString("None"), GMLocalizedString("Front"),
                               GMLocalizedString("Back"), GMLocalizedString("Both sides")};
    QComboBox *images = choiceBox(QStringLiteral("cardDisplayImages"), sides, {0, 1, 2, 3});
    QSlider *imageFraction = fractionSlider(QStringLiteral("cardImageFraction"), 0, 1);
    // Only the controls are disabled when no word has a picture; the stored picture settings are
    // kept. The comment controls below follow the same rule.
    images->setEnabled(m_containImages);
    imageFraction->setEnabled(m_containImages);
    lookForm->addRow(GMLocalizedString("Pictures:"), images);
    lookForm->addRow(GMLocalizedString("Picture opacity:"), imageFraction);
    QComboBox *comments = choiceBox(QStringLiteral("cardDisplayComments"), sides, {0, 1, 2, 3});
    QSlider *commentSize = fractionSlider(QStringLiteral("cardCommentSize"), 0.5, 2);
    comments->setEnabled(m_containComments);
    commentSize->setEnabled(m_containComments);
    lookForm->addRow(GMLocalizedString("Comments:"), comments);
    lookForm->addRow(GMLocalizedString("Comment size:"), commentSize);
    lookForm->addRow(
        GMLocalizedString("Tag:"),
        choiceBox(QStringLiteral("cardDisplayTag"),
                  {GMLocalizedString("None"), GMLocalizedString("Document name"),
                   GMLocalizedString("Page title"), GMLocalizedString("Document name and page title")},
                  {0, 1, 2, 3}));
    lookForm->addRow(GMLocalizedString("Tag opacity:"),
                     fractionSlider(QStringLiteral("cardTagFraction"), 0, 1));

    m_indexField = new QLineEdit(this);
    m_indexField->setObjectName(QStringLiteral("wordIndex"));
    m_indexField->setValidator(new WordIndexValidator(this, m_indexField));
    m_indexField->setMaximumWidth(80);
    m_indexField->setText(QString::number(m_wordIndex));
    connect(m_indexField, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (acceptsWordIndexText(text))
            setWordIndex(text.toInt());
    });
    auto *index = new QHBoxLayout;
    index->addWidget(new QLabel(GMLocalizedString("Word:"), this));
    index->addWidget(m_indexField);
    index->addWidget(new QLabel(GMLocalizedFormat("of %d", {wordCount()}), this));
    index->addStretch();
    m_indexField->setEnabled(wordCount() > 0);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *print = buttons->addButton(GMLocalizedString("Print…"), QDialogButtonBox::AcceptRole);
    QPushButton *cancel = buttons->addButton(QDialogButtonBox::Cancel);
    print->setDefault(true);
    connect(print, &QPushButton::clicked, this, [this] { confirm(1); });
    connect(cancel, &QPushButton::clicked, this, [this] { confirm(0); });

    auto *settings = new QHBoxLayout;
    auto *left = new QVBoxLayout;
    left->addWidget(size);
    left->addWidget(margins);
    left->addStretch();
    settings->addLayout(left);
    settings->addWidget(look);

    auto *main = new QVBoxLayout(this);
    main->addWidget(m_preview, 1);
    main->addLayout(index);
    main->addLayout(settings);
    main->addWidget(buttons);
    // Must stay after the last control is made, so that each registered refresher gets its first
    // run here.
    refreshControls();
}
