#pragma once

#include <QDialog>
#include <QHash>
#include <QPointer>
#include <QVariantMap>

class GMWordsController;
class QCheckBox;

// The sheet that shows and hides the word list's optional columns at once.
class LernixViewOptions : public QDialog
{
    Q_OBJECT

public:
    explicit LernixViewOptions(GMWordsController *wordsController, QWidget *parent = nullptr);

    // Shows the sheet with the columns as the list shows them now.
    void runModal();
    // Ends the sheet: tag 1 applies the boxes, any other tag changes nothing.
    void close(int tag);
    QVariantMap columnVisibility() const { return m_columnVisibility; }
    QCheckBox *checkBoxForIdentifier(const QString &identifier) const { return m_boxes.value(identifier); }

private:
    QPointer<GMWordsController> m_wordsController;
    QVariantMap m_columnVisibility;
    QHash<QString, QCheckBox *> m_boxes;
};
