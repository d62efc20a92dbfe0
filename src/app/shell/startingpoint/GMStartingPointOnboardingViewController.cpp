/*
 * Builds a plain welcome page: escaped, translated texts laid out as one HTML page, with a
 * Continue button under it. Pressing the button only emits continueRequested, so what comes next
 * is decided by whoever connects to that signal.
 */
#include "shell/startingpoint/GMStartingPointOnboardingViewController.h"

#include "foundation/text/GMLocalizedString.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

GMStartingPointOnboardingViewController::GMStartingPointOnboardingViewController(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("onboardingPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 12);
    m_welcomeTextView = new QTextBrowser(this);
    m_welcomeTextView->setObjectName(QStringLiteral("welcomeTextView"));
    m_welcomeTextView->setFrameShape(QFrame::NoFrame);
    m_welcomeTextView->setOpenExternalLinks(false);
    // The palette's own colours, so the text follows a light or dark desktop.
    m_welcomeTextView->viewport()->setAutoFillBackground(false);
    // Each text is escaped before it goes between the tags, so a "<" or "&" in a translation shows
    // as typed. The four texts go into one arg() call, which fills the places in a single pass; a
    // "%2" inside a translated text is therefore not replaced in turn.
    const QString html =
        QStringLiteral("<h1>%1</h1><p>%2</p><p>%3</p><p>%4</p>")
            .arg(GMLocalizedString("Welcome to Glossmere").toHtmlEscaped(),
                 GMLocalizedString("Glossmere keeps your vocabularies in one library and tests you on them, "
                                   "word by word, until you know them.")
                     .toHtmlEscaped(),
                 GMLocalizedString("Your library can be synchronised with your other computers through a "
                                   "folder, a WebDAV server or Dropbox, or directly with computers nearby.")
                     .toHtmlEscaped(),
                 GMLocalizedString("Documents you used before can be copied into the library in the "
                                   "next steps.")
                     .toHtmlEscaped());
    m_welcomeTextView->setHtml(html);
    layout->addWidget(m_welcomeTextView, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_continueButton = new QPushButton(GMLocalizedString("Continue"), this);
    m_continueButton->setObjectName(QStringLiteral("onboardingNext"));
    // As the default button, Continue also answers Return in a dialog.
    m_continueButton->setDefault(true);
    m_continueButton->setAutoDefault(true);
    // Signal to signal: the page keeps no state about having been passed.
    connect(m_continueButton, &QPushButton::clicked, this,
            &GMStartingPointOnboardingViewController::continueRequested);
    buttons->addWidget(m_continueButton);
    layout->addLayout(buttons);
}
