#pragma once

#include <QDialog>
#include <QList>

class GMError;
class QTextEdit;

// The latest synchronisation errors, oldest first: each one's sentence in bold and its time
// beneath, small and grey; the text can be copied whole. Modal for the whole application.
class GMSyncLogWindow : public QDialog
{
    Q_OBJECT

public:
    explicit GMSyncLogWindow(QWidget *parent = nullptr);

    // Empties the log and writes these errors into it.
    void showErrors(const QList<GMError> &errors);
    void copyLog();
    QTextEdit *textView() const { return m_text; }

private:
    QTextEdit *m_text;
};
