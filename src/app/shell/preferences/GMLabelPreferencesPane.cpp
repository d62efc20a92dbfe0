/*
 * Edits the label list of whichever document is current, and offers static functions that read and
 * write the labels of a given document. Reading falls back to the defaults' list when the document
 * has none. Writing goes through setLabelEntry, which changes one key of one entry, stores the
 * whole list in the document's settings and notifies the document's labels. The pane looks up the
 * current document on each action instead of keeping a pointer, so refreshLabels has to run after
 * another document becomes current for the fields to match it.
 */
#include "shell/preferences/GMLabelPreferencesPane.h"

#include "document/GMDocumentLabels.h"
#include "document/LernixDocument.h"
#include "foundation/color/ColorExtensions.h"
#include "foundation/text/GMLocalizedString.h"
#include "foundation/values/GMUserDefaults.h"
#include "model/GMData.h"
#include "model/GMSettings.h"
#include "shell/DefaultSettingsFunctions.h"
#include "store/GMManagedObjectContext.h"
#include "store/GMUndoManager.h"

#include <QColorDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

namespace {

const QString kLabelsSettingKey = QStringLiteral("Labels");
const QString kLabelTitleKey = QStringLiteral("Title");
const QString kLabelColorKey = QStringLiteral("ColorData");

// Yields an empty list when there is no document, data or settings object. The fallback depends on
// whether a value is stored, not on its length: an empty list of the document's own stays empty.
QVariantList documentLabels(LernixDocument *document)
{
    GMData *data = document ? document->gmData() : nullptr;
    GMSettings *settings = data ? data->settings() : nullptr;
    if (!settings)
        return {};
    const QVariant own = settings->objectForKey(kLabelsSettingKey);
    // A document without a list of its own reads the defaults' list.
    return own.isValid() ? own.toList()
                         : GMUserDefaults::standardUserDefaults().arrayForKey(kLabelsSettingKey);
}

// Entry n − 1, or the last entry of a shorter list; nothing for an empty list.
QVariantMap labelEntry(LernixDocument *document, int label)
{
    const QVariantList labels = documentLabels(document);
    if (labels.isEmpty() || label < 1)
        return {};
    // With five entries, label 7 gives min(6, 4) = 4, the fifth entry.
    return labels.value(std::min<qsizetype>(label - 1, labels.size() - 1)).toMap();
}

// The colour may be in another model such as HSV, so it is converted first. The components run
// from 0 to 1 in the order red, green, blue, alpha; opaque red gives 1, 0, 0, 1.
QVariantList rgbaComponents(const QColor &color)
{
    const QColor rgb = color.toRgb();
    return {rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF()};
}

void showLabelColor(QPushButton *button, const QColor &color)
{
    // The property keeps the full colour, while the style sheet uses name(), which has no alpha,
    // so a translucent colour looks opaque on the button.
    button->setProperty("color", color);
    button->setStyleSheet(color.isValid() ? QStringLiteral("background-color: %1;").arg(color.name())
                                          : QString());
}

} // namespace

GMLabelPreferencesPane::GMLabelPreferencesPane(QWidget *parent)
    : QWidget(parent), m_document(new QLabel(this)),
      m_restore(new QPushButton(GMLocalizedString("Restore Default Labels"), this))
{
    setObjectName(QStringLiteral("labelPreferences"));
    auto *layout = new QGridLayout(this);
    m_document->setObjectName(QStringLiteral("labelsDocument"));
    layout->addWidget(m_document, 0, 0, 1, 3);
    // Labels count from 1 and the arrays from 0, hence label - 1. The label number is also the
    // grid row, as row 0 holds the document's name.
    for (int label = 1; label <= 9; ++label) {
        layout->addWidget(new QLabel(GMLocalizedString("Label %1:").arg(label), this), label, 0);
        QLineEdit *title = m_titles[label - 1] = new QLineEdit(this);
        title->setObjectName(QStringLiteral("labelTitle%1").arg(label));
        // textEdited is emitted for typing but not for setText, so filling the field from a
        // document never writes to that document.
        connect(title, &QLineEdit::textEdited, this, [label](const QString &text) {
            setLabelTitle(LernixDocument::currentDocument(), label, text);
        });
        layout->addWidget(title, label, 1);
        QPushButton *color = m_colors[label - 1] = new QPushButton(this);
        color->setObjectName(QStringLiteral("labelColorData%1").arg(label));
        color->setFixedWidth(48);
        connect(color, &QPushButton::clicked, this, [this, label] {
            auto *chooser = new QColorDialog(labelColor(LernixDocument::currentDocument(), label), window());
            chooser->setObjectName(QStringLiteral("colorChooser"));
            chooser->setAttribute(Qt::WA_DeleteOnClose);
            // Emitted only when the user accepts a colour; cancelling the chooser leaves the label
            // as it was.
            connect(chooser, &QColorDialog::colorSelected, this, [this, label](const QColor &chosen) {
                setLabelColor(LernixDocument::currentDocument(), label, chosen);
                refreshLabels();
            });
            // open() returns at once, so the chooser lives on the heap and deletes itself when
            // closed.
            chooser->open();
        });
        layout->addWidget(color, label, 2);
    }
    m_restore->setObjectName(QStringLiteral("restoreDefaultLabels"));
    connect(m_restore, &QPushButton::clicked, this, [this] {
        restoreDefaultLabels(LernixDocument::currentDocument());
        refreshLabels();
    });
    // Row 10 comes right after the nine label rows; the empty row 11 takes up the spare height.
    layout->addWidget(m_restore, 10, 1, 1, 2, Qt::AlignRight);
    layout->setColumnStretch(1, 1);
    layout->setRowStretch(11, 1);
    refreshLabels();
}

QString GMLabelPreferencesPane::labelTitle(LernixDocument *document, int label)
{
    return labelEntry(document, label).value(kLabelTitleKey).toString();
}

QColor GMLabelPreferencesPane::labelColor(LernixDocument *document, int label)
{
    const QVariant data = labelEntry(document, label).value(kLabelColorKey);
    // Without stored colour data the result is an invalid QColor, which showLabelColor shows as an
    // unstyled button.
    if (!data.isValid())
        return {};
    return colorFromJson(data).toQColor();
}

// The one place where labels are written. It starts from the list that reading would give, so the
// first edit in a document without its own list copies the defaults' list into that document along
// with the change. Later changes to the defaults' list then no longer show there. A label outside
// 1 to 9, or a document without settings, changes nothing.
void GMLabelPreferencesPane::setLabelEntry(LernixDocument *document, int label, const QString &key,
                                           const QVariant &value)
{
    GMData *data = document ? document->gmData() : nullptr;
    GMSettings *settings = data ? data->settings() : nullptr;
    if (!settings || label < 1 || label > 9)
        return;
    QVariantList labels = documentLabels(document);
    // Writing label 4 into a list of two appends two placeholders; the third entry stays "?" and
    // the fourth then receives the value.
    while (labels.size() < label)
        labels.append(QVariantMap{{kLabelTitleKey, QStringLiteral("?")},
                                  {kLabelColorKey, QVariantList{0.5, 0.5, 0.5, 1.0}}});
    // The entry is copied, changed and put back, so its other keys keep their values.
    QVariantMap entry = labels.at(label - 1).toMap();
    entry.insert(key, value);
    labels[label - 1] = entry;
    // A preference is no edit of the document's to undo.
    GMManagedObjectContext *context = settings->managedObjectContext();
    GMUndoManager *undo = context ? context->undoManager() : nullptr;
    // Registration is off only around the write. Both calls test the same pointer, so each disable
    // is matched by an enable.
    if (undo)
        undo->disableUndoRegistration();
    settings->setObjectForKey(labels, kLabelsSettingKey);
    if (undo)
        undo->enableUndoRegistration();
    // Titles and colours have separate notifications, and the key that was written decides which
    // one goes out.
    if (key == kLabelColorKey)
        document->labels()->labelColorsDidChange();
    else
        document->labels()->labelTitlesDidChange();
}

void GMLabelPreferencesPane::setLabelTitle(LernixDocument *document, int label, const QString &title)
{
    // A null title is stored as an empty string that is not null.
    setLabelEntry(document, label, kLabelTitleKey, title.isNull() ? QString(QLatin1String("")) : title);
}

void GMLabelPreferencesPane::setLabelColor(LernixDocument *document, int label, const QColor &color)
{
    setLabelEntry(document, label, kLabelColorKey, rgbaComponents(color));
}

void GMLabelPreferencesPane::restoreDefaultLabels(LernixDocument *document)
{
    if (!document)
        return;
    const QVariantList defaults = GMDefaultLabels();
    // Each title is a write and a notification of its own. If the default list is shorter than
    // nine, the remaining labels get an empty title.
    for (int label = 1; label <= 9; ++label)
        setLabelTitle(document, label, defaults.value(label - 1).toMap().value(kLabelTitleKey).toString());
}

void GMLabelPreferencesPane::refreshLabels()
{
    LernixDocument *document = LernixDocument::currentDocument();
    m_document->setText(document ? GMLocalizedString("The labels of “%1”").arg(document->displayName())
                                 : GMLocalizedString("No Document"));
    for (int label = 1; label <= 9; ++label) {
        QLineEdit *title = m_titles[label - 1];
        const QString text = labelTitle(document, label);
        // setText moves the cursor to the end and drops the selection, so a field that already
        // holds the right text is left alone.
        if (title->text() != text) {
            const QSignalBlocker blocker(title);
            title->setText(text);
        }
        title->setEnabled(document != nullptr);
        showLabelColor(m_colors[label - 1], labelColor(document, label));
        m_colors[label - 1]->setEnabled(document != nullptr);
    }
    m_restore->setEnabled(document != nullptr);
}
