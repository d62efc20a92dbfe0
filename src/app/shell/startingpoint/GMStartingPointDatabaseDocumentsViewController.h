#pragma once

#include "shell/GMGlosmFilesDraggingDestinationView.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <QUrl>
#include <optional>

class GMFilesCollectionView;
class GMScopeBar;
class GMUserDefaults;
class LernixAppDelegate;
class LernixStartingPoint;
class QButtonGroup;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QStandardItemModel;
class QToolButton;
class QTreeView;

inline const QString kGMAllLanguagesIdentifier = QStringLiteral("__ALL__");

// The library page of the starting point: every document of the library as a card, or as a
// row of a list, narrowed to chosen languages and to a search; documents are opened, made,
// imported and deleted here.
class GMStartingPointDatabaseDocumentsViewController : public GMGlosmFilesDraggingDestinationView
{
    Q_OBJECT

public:
    GMStartingPointDatabaseDocumentsViewController(LernixAppDelegate *delegate,
                                                   LernixStartingPoint *startingPoint,
                                                   GMUserDefaults *defaults, QWidget *parent = nullptr);

    // Called each time the page comes on screen: languages and documents are read again.
    void viewWillAppear();

    // The library's languages, sorted; kept until the page next comes on screen.
    QStringList distinctLanguages();
    // The scope bar's languages group: several at once; "__ALL__" clears the group.
    void setLanguageSelected(const QString &identifier, bool selected);
    bool isLanguageSelected(const QString &identifier) const;
    // The titles (and ":" with a language name) the scope bar shows, in order.
    QStringList scopeBarItems() const;
    // The view group: "1" the cards, "2" the list.
    void selectTab(const QString &identifier);
    QString selectedTab() const;
    void setSearchText(const QString &text);

    // The titles of the documents listed, in their order.
    QStringList arrangedTitles() const;
    // The document of the first selected card or row.
    QUrl selectedDocumentURL() const;
    void selectDocumentAt(int row);

    void openSelectedDocument();
    void newDocument();
    void openDocument();
    // Asks first; deletes only the first selected document, and only when confirmed.
    void deleteDocument();
    bool canDeleteDocument() const { return selectedDocumentURL().isValid(); }

    GMFilesCollectionView *collectionView() const { return m_cards; }
    QTreeView *listView() const { return m_list; }
    QPushButton *openButton() const { return m_openButton; }
    QLineEdit *searchField() const { return m_search; }

private:
    void reloadScopeBar();
    void fetch();
    void updateButtons();
    QWidget *currentView() const;

    LernixAppDelegate *m_delegate;
    LernixStartingPoint *m_startingPoint;
    GMUserDefaults *m_defaults;
    std::optional<QStringList> m_distinctLanguages;
    QSet<QString> m_selectedLanguages;
    QString m_searchText;
    GMScopeBar *m_scopeBar = nullptr;
    QHBoxLayout *m_languagesLayout = nullptr;
    QHash<QString, QToolButton *> m_languageButtons;
    QButtonGroup *m_viewGroup = nullptr;
    QLineEdit *m_search = nullptr;
    QStackedWidget *m_tabs = nullptr;
    QStandardItemModel *m_model = nullptr;
    GMFilesCollectionView *m_cards = nullptr;
    QTreeView *m_list = nullptr;
    QLabel *m_emptyLabel = nullptr;
    QPushButton *m_openButton = nullptr;
    QPushButton *m_deleteButton = nullptr;
};
