#pragma once

#include <QDialog>
#include <functional>

class QLineEdit;
class QPushButton;

// Asks for the sharing code of a shared vocabulary: the explanation, a field for the code,
// Import and Cancel. Window-modal and opened with open(), so nothing waits on it; Import
// hands over the code as typed, an empty one included.
class GMSharingCodePrompt : public QDialog
{
    Q_OBJECT

public:
    using Done = std::function<void(const QString &code)>;

    static GMSharingCodePrompt *show(QWidget *window, Done done);

    QLineEdit *codeField() const { return m_field; }
    QPushButton *importButton() const { return m_import; }

private:
    GMSharingCodePrompt(QWidget *window, Done done);

    QLineEdit *m_field = nullptr;
    QPushButton *m_import = nullptr;
};
