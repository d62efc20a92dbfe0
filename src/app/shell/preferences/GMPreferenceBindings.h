#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <functional>
#include <vector>

class GMUserDefaults;
class LernixDocument;
class QAbstractButton;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QPushButton;
class QSlider;
class QSpinBox;
class QWidget;

// The preferences' controls tied to user defaults: each control shows its key's value and
// writes it back as the user edits it, and shows it again whenever the key changes elsewhere
// or the current document does.
class GMPreferenceBindings : public QObject
{
    Q_OBJECT

public:
    // Defaults: the user default only. DocumentAndDefaults: a key that every new document
    // copies; the control shows the current document's own value, and an edit changes that
    // document as well as the default for new documents, so that it takes effect at once.
    enum Scope { Defaults, DocumentAndDefaults };

    explicit GMPreferenceBindings(GMUserDefaults *defaults, QObject *parent = nullptr);
    ~GMPreferenceBindings() override;

    GMUserDefaults *defaults() const { return m_defaults; }

    void bindCheckBox(QAbstractButton *box, const QString &key, Scope scope = Defaults);
    void bindSpinBox(QSpinBox *box, const QString &key, Scope scope = Defaults);
    void bindDoubleSpinBox(QDoubleSpinBox *box, const QString &key, Scope scope = Defaults);
    void bindSlider(QSlider *slider, const QString &key, Scope scope = Defaults);
    void bindLineEdit(QLineEdit *field, const QString &key, Scope scope = Defaults);
    // The item whose data is the stored integer is the one shown.
    void bindComboBox(QComboBox *box, const QString &key, Scope scope = Defaults);
    // A colour kept as data (the archived colour every reader of these keys decodes).
    void bindColorButton(QPushButton *button, const QString &key);
    // Anything else: shown by show, which is called with the key's value.
    void bind(QWidget *control, const QString &key, Scope scope, std::function<void(const QVariant &)> show);

    QVariant value(const QString &key, Scope scope) const;
    void setValue(const QVariant &value, const QString &key, Scope scope);

    // Every control reads its key again.
    void refresh();

private:
    struct Binding
    {
        QString key;
        Scope scope;
        std::function<void(const QVariant &)> show;
    };
    void showBinding(const Binding &binding);

    GMUserDefaults *m_defaults;
    std::vector<Binding> m_bindings;
    // Set while a control writes, so that it is not set again from its own change.
    QString m_writingKey;
};
