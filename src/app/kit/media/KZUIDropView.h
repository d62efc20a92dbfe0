#pragma once

#include <QPointer>
#include <QWidget>

class KZUIDropView;

// What a drop area hands its dropped file to. The delegate is a QObject that also derives from
// this; the area holds it weakly, so a freed delegate simply receives nothing.
class KZUIDropViewDelegate
{
public:
    virtual ~KZUIDropViewDelegate() = default;
    virtual void dropViewSetFilename(KZUIDropView *dropView, const QString &path) = 0;
};

// A drop target for exactly one file: a dashed rounded outline with a centred prompt, lit while
// one acceptable file is dragged over it, with a focus ring while it has the keyboard focus of
// the active window. This class accepts no file; subclasses choose the files (canDropFile),
// the prompt (text) and whether the area takes the focus (isSelectable).
class KZUIDropView : public QWidget
{
    Q_OBJECT

public:
    explicit KZUIDropView(QWidget *parent = nullptr);

    QObject *delegate() const { return m_delegate; }
    void setDelegate(QObject *delegate) { m_delegate = delegate; }

    virtual bool canDropFile(const QString &path) const;
    virtual bool isSelectable() const;
    bool isSelected() const;

    // A null text draws nothing at all.
    virtual QString text() const { return m_text; }
    void setText(const QString &text);
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted);

    // The prompt's font and colour, shared by all drop areas.
    static QFont textFont();
    static QColor textColor();

    void dropFile(const QString &path);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    QPointer<QObject> m_delegate;
    QString m_text;
    bool m_highlighted = false;
};
