#pragma once

#include <QWidget>

class QPushButton;
class QTextBrowser;

// The welcome page of the starting point: what the program does, and Continue.
class GMStartingPointOnboardingViewController : public QWidget
{
    Q_OBJECT

public:
    explicit GMStartingPointOnboardingViewController(QWidget *parent = nullptr);

    QTextBrowser *welcomeTextView() const { return m_welcomeTextView; }
    QPushButton *continueButton() const { return m_continueButton; }

signals:
    void continueRequested();

private:
    QTextBrowser *m_welcomeTextView = nullptr;
    QPushButton *m_continueButton = nullptr;
};
