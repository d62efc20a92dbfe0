/*
 * Ties controls to stored preferences in both directions. A bind call records a key, a scope and a
 * function that shows a value, runs that function at once, and then the control's signal is
 * connected to a write. setValue() writes the current document's settings where the scope asks for
 * it and then the defaults, whose change notification brings bindings up to date except those of
 * the key being written. A change of the current document reaches the controls through refresh().
 * Bindings stay for the life of this object and hold plain pointers, so the bound controls must
 * not be shown after they are destroyed.
 */
#include "shell/preferences/GMPreferenceBindings.h"

#include "document/LernixDocument.h"
#include "document/printing/LernixCardSettings.h"
#include "foundation/events/GMNotificationCenter.h"
#include "foundation/values/GMUserDefaults.h"
#include "model/GMData.h"
#include "model/GMSettings.h"
#include "store/GMManagedObjectContext.h"
#include "store/GMUndoManager.h"

#include <QAbstractButton>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>

namespace {

// Null when no document is current or it has no data or settings; callers then work with the
// defaults alone.
GMSettings *currentDocumentSettings()
{
    LernixDocument *document = LernixDocument::currentDocument();
    GMData *data = document ? document->gmData() : nullptr;
    return data ? data->settings() : nullptr;
}

void showColorOnButton(QPushButton *button, const QColor &color)
{
    // The property keeps the whole colour with its alpha, while name() gives the style sheet just
    // red, green and blue.
    button->setProperty("color", color);
    button->setStyleSheet(QStringLiteral("background-color: %1;").arg(color.name()));
}

} // namespace

GMPreferenceBindings::GMPreferenceBindings(GMUserDefaults *defaults, QObject *parent)
    : QObject(parent), m_defaults(defaults)
{
    // A notification without a key counts as a change of all keys. While "a" is being written, a
    // notification for "a" shows nothing, one for "b" shows the controls of "b", and one without a
    // key shows all but those of "a".
    GMNotificationCenter::defaultCenter().addObserver(
        this, GMUserDefaults::DidChangeNotification, defaults, [this](const GMNotification &notification) {
            const QString key = notification.userInfo.value(QStringLiteral("key")).toString();
            for (const Binding &binding : m_bindings)
                if ((key.isEmpty() || binding.key == key) && binding.key != m_writingKey)
                    showBinding(binding);
        });
}

GMPreferenceBindings::~GMPreferenceBindings()
{
    // The observer's function captures this object, so it has to be gone before the bindings are.
    GMNotificationCenter::defaultCenter().removeObserver(this);
}

QVariant GMPreferenceBindings::value(const QString &key, Scope scope) const
{
    if (scope == DocumentAndDefaults) {
        if (GMSettings *settings = currentDocumentSettings()) {
            // An invalid value means the document has none of its own for this key, and the
            // default is used instead.
            const QVariant own = settings->objectForKey(key);
            if (own.isValid())
                return own;
        }
    }
    return m_defaults->objectForKey(key);
}

void GMPreferenceBindings::setValue(const QVariant &value, const QString &key, Scope scope)
{
    // The old key is put back at the end rather than cleared, because an observer may write
    // another key during this call. If writing "a" leads to writing "b", "a" is guarded again once
    // "b" is done.
    const QString previous = std::exchange(m_writingKey, key);
    // The document first: those who hear of the default read the document's new value.
    if (scope == DocumentAndDefaults)
        if (GMSettings *settings = currentDocumentSettings()) {
            // A preference is no edit of the document's to undo.
            GMManagedObjectContext *context = settings->managedObjectContext();
            // Fetched once, so that the disable and the enable reach the same manager.
            GMUndoManager *undo = context ? context->undoManager() : nullptr;
            if (undo)
                undo->disableUndoRegistration();
            settings->setObjectForKey(value, key);
            if (undo)
                undo->enableUndoRegistration();
        }
    // The guard key must still be set here, since the notification this write causes is what it
    // holds back.
    m_defaults->setObject(value, key);
    m_writingKey = previous;
}

void GMPreferenceBindings::showBinding(const Binding &binding)
{
    binding.show(value(binding.key, binding.scope));
}

void GMPreferenceBindings::refresh()
{
    for (const Binding &binding : m_bindings)
        showBinding(binding);
}

void GMPreferenceBindings::bind(QWidget *, const QString &key, Scope scope,
                                std::function<void(const QVariant &)> show)
{
    // The control itself is not kept, so show has to capture whatever it sets. It runs before
    // bind() returns and must be ready by then. Adding a binding may move the earlier ones, so
    // keep no reference to them.
    m_bindings.push_back({key, scope, std::move(show)});
    showBinding(m_bindings.back());
}

void GMPreferenceBindings::bindCheckBox(QAbstractButton *box, const QString &key, Scope scope)
{
    box->setObjectName(key);
    bind(box, key, scope, [box](const QVariant &value) {
        // Without the blocker, showing a value would emit toggled and write it back. With
        // DocumentAndDefaults, merely showing a document's own value would then make it the
        // default for new documents.
        const QSignalBlocker blocker(box);
        box->setChecked(GMUserDefaults::boolFromValue(value));
    });
    connect(box, &QAbstractButton::toggled, this, [this, key, scope](bool on) { setValue(on, key, scope); });
}

void GMPreferenceBindings::bindSpinBox(QSpinBox *box, const QString &key, Scope scope)
{
    box->setObjectName(key);
    bind(box, key, scope, [box](const QVariant &value) {
        const QSignalBlocker blocker(box);
        // The box clamps to its range, so set the range before binding. With a range of 1 to 10 a
        // stored 50 shows as 10, and the stored value stays 50 until the user edits it.
        box->setValue(int(GMUserDefaults::integerFromValue(value)));
    });
    connect(box, &QSpinBox::valueChanged, this,
            [this, key, scope](int number) { setValue(qint64(number), key, scope); });
}

void GMPreferenceBindings::bindDoubleSpinBox(QDoubleSpinBox *box, const QString &key, Scope scope)
{
    box->setObjectName(key);
    bind(box, key, scope, [box](const QVariant &value) {
        const QSignalBlocker blocker(box);
        // The box rounds to its number of decimals, which hides the noise of single precision: 0.1
        // reads back as 0.10000000149 and shows as 0.10 with two decimals.
        box->setValue(GMUserDefaults::doubleFromValue(value));
    });
    // Stored in single precision, as the registered defaults are.
    connect(box, &QDoubleSpinBox::valueChanged, this,
            [this, key, scope](double number) { setValue(float(number), key, scope); });
}

void GMPreferenceBindings::bindSlider(QSlider *slider, const QString &key, Scope scope)
{
    slider->setObjectName(key);
    bind(slider, key, scope, [slider](const QVariant &value) {
        const QSignalBlocker blocker(slider);
        // The stored number may have a fraction: 2.6 puts the slider at 3, and the store keeps 2.6
        // until the slider is moved.
        slider->setValue(int(qRound(GMUserDefaults::doubleFromValue(value))));
    });
    connect(slider, &QSlider::valueChanged, this,
            [this, key, scope](int number) { setValue(float(number), key, scope); });
}

void GMPreferenceBindings::bindLineEdit(QLineEdit *field, const QString &key, Scope scope)
{
    field->setObjectName(key);
    bind(field, key, scope, [field](const QVariant &value) {
        const QString text = GMUserDefaults::stringFromValue(value);
        // Setting the text moves the cursor to the end, so equal text is left alone.
        if (field->text() != text) {
            const QSignalBlocker blocker(field);
            field->setText(text);
        }
    });
    // textEdited reports the user's typing and not setText(), unlike textChanged.
    connect(field, &QLineEdit::textEdited, this,
            [this, key, scope](const QString &text) { setValue(text, key, scope); });
}

void GMPreferenceBindings::bindComboBox(QComboBox *box, const QString &key, Scope scope)
{
    box->setObjectName(key);
    bind(box, key, scope, [box](const QVariant &value) {
        const QSignalBlocker blocker(box);
        // The items must be added before binding. A number that no item carries gives -1, which
        // leaves the box with nothing selected.
        box->setCurrentIndex(box->findData(GMUserDefaults::integerFromValue(value)));
    });
    connect(box, &QComboBox::activated, this,
            [this, box, key, scope](int index) { setValue(box->itemData(index).toLongLong(), key, scope); });
}

void GMPreferenceBindings::bindColorButton(QPushButton *button, const QString &key)
{
    button->setObjectName(key);
    // The value passed in is ignored: the colour is decoded from the defaults by its key, which is
    // why the scope is fixed to Defaults.
    bind(button, key, Defaults, [this, button, key](const QVariant &) {
        showColorOnButton(button, LernixColorFromDefaults(*m_defaults, key));
    });
    connect(button, &QPushButton::clicked, this, [this, button, key] {
        // The chooser starts from the colour stored at the time of the click and deletes itself
        // when closed. A cancelled chooser emits no colorSelected, so nothing is written.
        auto *chooser = new QColorDialog(LernixColorFromDefaults(*m_defaults, key), button->window());
        chooser->setObjectName(QStringLiteral("colorChooser"));
        chooser->setAttribute(Qt::WA_DeleteOnClose);
        // This write does not pass through setValue(), so the guard key stays unset and a change
        // notification can repaint the button.
        connect(chooser, &QColorDialog::colorSelected, this,
                [this, key](const QColor &color) { LernixSetColorInDefaults(*m_defaults, color, key); });
        chooser->open();
    });
}
