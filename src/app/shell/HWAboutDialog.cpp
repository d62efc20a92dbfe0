/*
 * Shows the about window, a frameless translucent panel whose credits scroll until a key or click
 * dismisses it. showAboutWindow() runs a nested event loop in which the ticker moves the credits
 * through m_scroll and an application-wide event filter watches the input. hideAboutWindow() ends
 * that loop through m_loop, which is set only while the loop runs and so also keeps it from being
 * entered twice.
 */
#include "shell/HWAboutDialog.h"
#include "shell/HWCreditsScroll.h"

#include "foundation/text/GMLocalizedString.h"
#include "foundation/values/GlobalFunctions.h"

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace {

const char *const kCredits = "<p align=\"center\"><b>Glossmere</b><br>a vocabulary trainer</p>"
                             "<p align=\"center\">Built with Qt, SQLite, minizip, libplist and Avahi.</p>"
                             "<p align=\"center\">Thanks to everyone who sent words, lists and reports.</p>";

// Modifier keys are passed to the credits scroll and must not dismiss the window as other keys do.
bool isModifierKey(int key)
{
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta ||
           key == Qt::Key_AltGr;
}

} // namespace

HWAboutDialog *HWAboutDialog::sharedAboutDialog()
{
    static QPointer<HWAboutDialog> shared;
    if (!shared)
        shared = new HWAboutDialog; // lives for the process, as a top-level window
    return shared;
}

HWAboutDialog::HWAboutDialog()
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("HWAboutDialog"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    m_appName = new QLabel(QCoreApplication::applicationName(), this);
    QFont nameFont = m_appName->font();
    nameFont.setPointSizeF(nameFont.pointSizeF() * 1.6);
    nameFont.setBold(true);
    m_appName->setFont(nameFont);
    m_appVersion = new QLabel(this);
    m_credits = new QTextBrowser(this);
    m_credits->setHtml(QString::fromUtf8(kCredits));
    m_credits->setFrameShape(QFrame::NoFrame);
    // The panel is drawn by paintEvent(), so the text view must not fill its own background over
    // it.
    m_credits->viewport()->setAutoFillBackground(false);
    m_credits->setStyleSheet(QStringLiteral("background: transparent; color: white;"));
    m_credits->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    for (QLabel *label : {m_appName, m_appVersion}) {
        label->setAlignment(Qt::AlignCenter);
        label->setStyleSheet(QStringLiteral("color: white;"));
    }
    layout->addWidget(m_appName);
    layout->addWidget(m_appVersion);
    layout->addWidget(m_credits, 1);
    resize(340, 300);
    m_ticker = new QTimer(this);
    m_ticker->setInterval(1000 / HWCreditsScroll::kTicksPerSecond);
    connect(m_ticker, &QTimer::timeout, this, &HWAboutDialog::creditsTick);
}

HWAboutDialog::~HWAboutDialog()
{
    if (m_loop)
        m_loop->quit();
}

// Formats in two steps: "1.2" and "7" become "1.2 (7)", which then takes the place of %@ in the
// given format.
QString HWAboutDialog::versionText(const QString &format, const QString &shortVersion, const QString &build)
{
    const QString versionAndBuild = GMStringWithFormat(QStringLiteral("%@ (%@)"), {shortVersion, build});
    return GMStringWithFormat(format, {versionAndBuild});
}

void HWAboutDialog::setVerticalScroll(float value)
{
    // The fraction is cut off, so 12.7 scrolls to 12, and the scroll bar holds the value within
    // its range.
    m_credits->verticalScrollBar()->setValue(int(value));
}

void HWAboutDialog::displayAboutWindow(bool animate)
{
    Q_UNUSED(animate)
    // The program has no build number apart from its version.
    const QString version = QCoreApplication::applicationVersion();
    m_appName->setText(QCoreApplication::applicationName());
    m_appVersion->setText(versionText(GMLocalizedString("VERSION_%@"), version, version));
    setVerticalScroll(0);
    // Centres the window on the usable area: for 1920 by 1080 at the origin and a window of 340 by
    // 300, (959, 539) less (169, 149) puts the corner at (790, 390).
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    QWidget::show();
    raise();
}

void HWAboutDialog::hideAboutWindow(bool animate)
{
    Q_UNUSED(animate)
    // Timers run while the credits do here, so hiding from one (the starting point's) also ends them.
    if (m_loop)
        m_loop->quit();
    QWidget::hide();
}

// Returns only once the window has been hidden; the program's other events and timers go on in the
// nested loop meanwhile. A call made from within that loop returns at once.
void HWAboutDialog::showAboutWindow()
{
    if (m_loop)
        return;
    displayAboutWindow(true);
    m_scroll = HWCreditsScroll();
    QEventLoop loop;
    m_loop = &loop;
    qApp->installEventFilter(this);
    // Makes the first step at once instead of one interval later.
    creditsTick();
    m_ticker->start();
    loop.exec();
    m_ticker->stop();
    qApp->removeEventFilter(this);
    // The loop is a local variable, so the pointer must not outlast this call.
    m_loop = nullptr;
}

void HWAboutDialog::creditsTick()
{
    setVerticalScroll(m_scroll.tick());
}

// Sees the events of the whole application while the credits run. Returning true swallows an
// event, so the click or key that closes the window does not also act on what lies beneath.
bool HWAboutDialog::eventFilter(QObject *watched, QEvent *event)
{
    Q_UNUSED(watched)
    if (!m_loop)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        hideAboutWindow(true);
        return true;
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        auto *key = static_cast<QKeyEvent *>(event);
        if (isModifierKey(key->key())) {
            m_scroll.setModifiers(key->modifiers());
            return false;
        }
        // Only a press dismisses. A release is swallowed without effect, such as that of the key
        // that opened the window.
        if (event->type() == QEvent::KeyPress)
            hideAboutWindow(true);
        return true;
    }
    default:
        return false;
    }
}

void HWAboutDialog::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 5, 5);
    // With the window itself translucent, this dark grey at 75 percent opacity is what the white
    // text is read against.
    painter.fillPath(path, QColor::fromRgbF(0.25f, 0.25f, 0.25f, 0.75f));
}
