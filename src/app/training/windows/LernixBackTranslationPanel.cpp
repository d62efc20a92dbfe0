/*
 * Shows a small floating list of notes under a wrapped title, without taking the keyboard from the
 * window the user is typing in. setNotes replaces title and rows together, and the getters read
 * both back from the widgets, which hold the only copy.
 */
#include "training/windows/LernixBackTranslationPanel.h"

#include "foundation/text/GMLocalizedString.h"

#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

LernixBackTranslationPanel::LernixBackTranslationPanel(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
{
    setObjectName(QStringLiteral("LernixBackTranslationPanel"));
    // The window flag refuses focus, while this attribute stops show() from activating the window;
    // the list's NoFocus policy below covers clicks on its rows.
    setAttribute(Qt::WA_ShowWithoutActivating);
    auto *layout = new QVBoxLayout(this);
    m_title = new QLabel(this);
    m_title->setWordWrap(true);
    layout->addWidget(m_title);
    m_list = new QListWidget(this);
    m_list->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(m_list);
    resize(260, 160);
}

void LernixBackTranslationPanel::setNotes(const QString &typed, const QStringList &notes)
{
    m_title->setText(GMLocalizedFormat("Back Translation Note Format", {typed}));
    m_list->clear();
    m_list->addItems(notes);
}

QStringList LernixBackTranslationPanel::notes() const
{
    QStringList texts;
    for (int row = 0; row < m_list->count(); ++row)
        texts.append(m_list->item(row)->text());
    return texts;
}

QString LernixBackTranslationPanel::title() const
{
    return m_title->text();
}
