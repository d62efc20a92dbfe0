#pragma once

#include <QDialog>
#include <QStringList>

class GMUserDefaults;
class QCheckBox;
class QComboBox;
class QStackedWidget;
class QToolBar;

// The sheet in which the user chooses how pages are exported as text: format, text encoding,
// page names and comments. It ends with 1 on Export and 0 on Cancel and remembers the choices
// in the user defaults on Export only.
class GMCSVExportWindowController : public QDialog
{
    Q_OBJECT

public:
    explicit GMCSVExportWindowController(GMUserDefaults &defaults, QWidget *parent = nullptr);

    static const QStringList &toolbarSelectableItemIdentifiers();

    qint64 formatTag() const { return m_formatTag; }
    void setFormatTag(qint64 value);
    qint64 textEncodingTag() const { return m_textEncodingTag; }
    void setTextEncodingTag(qint64 value);
    bool exportLessonNames() const { return m_exportLessonNames; }
    void setExportLessonNames(bool value);
    bool exportComments() const { return m_exportComments; }
    void setExportComments(bool value);

    QString shownPane() const;
    void switchTypeAction(const QString &identifier);
    void exportAction();
    void cancelAction();

    QComboBox *formatPopUp() const { return m_formatPopUp; }
    QComboBox *encodingPopUp() const { return m_encodingPopUp; }
    QCheckBox *lessonNamesBox() const { return m_lessonNamesBox; }
    QCheckBox *commentsBox() const { return m_commentsBox; }

private:
    void windowDidLoad();

    GMUserDefaults &m_defaults;
    qint64 m_formatTag = 0;
    qint64 m_textEncodingTag = 4;
    bool m_exportLessonNames = true;
    bool m_exportComments = true;
    QToolBar *m_toolbar = nullptr;
    QStackedWidget *m_tabView = nullptr;
    QComboBox *m_formatPopUp = nullptr;
    QComboBox *m_encodingPopUp = nullptr;
    QCheckBox *m_lessonNamesBox = nullptr;
    QCheckBox *m_commentsBox = nullptr;
};
