#pragma once

#include <QStringList>
#include <QWidget>
#include <functional>

class QMenu;

// The grid in which a multiple-choice entry shows its choices and the user picks one, by
// arrows, digits, Return and the mouse. It holds the selection it draws; whether a choice may
// be picked is its delegate's call (the tester allows it only while an answer may be given).
class LernixMCQView : public QWidget
{
    Q_OBJECT

public:
    explicit LernixMCQView(QWidget *parent = nullptr);

    // New choices: nothing selected, the solution unmarked.
    void setAnswers(const QStringList &answers, int solution);
    QStringList answers() const { return m_answers; }
    void setColumns(int columns);
    int columns() const { return m_columns; }
    int rows() const { return m_rows; }
    void setDisplayAnswers(bool display);
    bool displaysAnswers() const { return m_displayAnswers; }
    void showSolution();
    bool isShowingSolution() const { return m_showSolution; }
    int selectedIndex() const { return m_selected; }
    int solutionIndex() const { return m_solution; }
    void setShouldSelect(std::function<bool(int index)> shouldSelect)
    {
        m_shouldSelect = std::move(shouldSelect);
    }

    // A negative or too large index selects the last choice; with no choices nothing happens.
    void selectIndex(int index);
    int indexAtPosition(const QPoint &point) const;
    QRect rectForChoiceAtIndex(int index) const;
    static int preferredHeightForNumberOfAnswers(int count) { return std::min(450, 49 * count); }

    void moveUp();
    void moveDown();
    void moveLeft();
    void moveRight();
    void moveRow(int delta);

    // The context menu over a point: "Start Speaking" that choice (or the selected one, or all
    // of them when the pointer is over none and none is selected) and "Stop Speaking".
    QMenu *menuForPosition(const QPoint &point);
    void startSpeaking();
    void stopSpeaking();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void selectedIndexChanged(int index);
    // Return, Enter or a double click: the pick is to be checked.
    void confirmed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void recomputeRows();

    QStringList m_answers;
    std::function<bool(int)> m_shouldSelect;
    int m_menuIndex = -1;
    int m_columns = 1;
    int m_rows = 0;
    int m_selected = -1;
    int m_solution = -1;
    bool m_showSolution = false;
    bool m_displayAnswers = true;
};
