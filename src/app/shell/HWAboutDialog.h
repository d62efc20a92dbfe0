#pragma once

#include "shell/HWCreditsScroll.h"

#include <QPointer>
#include <QWidget>

class QEventLoop;
class QLabel;
class QTextBrowser;
class QTimer;

// The about box: a borderless, rounded, translucent panel with the program's name, version and
// credits that scroll by themselves until a key or a mouse button is pressed. One per process;
// hidden, not destroyed.
class HWAboutDialog : public QWidget
{
    Q_OBJECT

public:
    static HWAboutDialog *sharedAboutDialog();
    ~HWAboutDialog() override;

    // "VERSION_%@" filled with "version (build)".
    static QString versionText(const QString &format, const QString &shortVersion, const QString &build);

    void displayAboutWindow(bool animate);
    void hideAboutWindow(bool animate);
    // Shows the box and scrolls the credits until dismissed; returns once it is hidden.
    void showAboutWindow();
    void show() { displayAboutWindow(true); }
    void hide() { hideAboutWindow(true); }

    QLabel *appNameField() const { return m_appName; }
    QLabel *appVersionField() const { return m_appVersion; }
    QTextBrowser *credits() const { return m_credits; }
    bool isRunningCredits() const { return m_loop != nullptr; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    HWAboutDialog();
    void setVerticalScroll(float value);
    void creditsTick();

    QLabel *m_appName = nullptr;
    QLabel *m_appVersion = nullptr;
    QTextBrowser *m_credits = nullptr;
    QTimer *m_ticker = nullptr;
    QEventLoop *m_loop = nullptr;
    HWCreditsScroll m_scroll;
};
