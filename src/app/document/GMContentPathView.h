#pragma once

#include <QImage>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QWidget>

class GMPathControl;
class LernixDocument;
class QAction;

// Answers a click on a component of the content path with the item it stands for.
class GMContentPathViewDelegate
{
public:
    virtual ~GMContentPathViewDelegate() = default;
    // The item is a source, a preset, a history view name, the document, or invalid.
    virtual void contentPathViewDidSelectItem(class GMContentPathView *view, const QVariant &item) = 0;
};

// The toolbar's path bar: the document, then where the sidebar's selection lies in it.
// Items are held as the sidebar hands them over: KZManagedObject pointers for sources and
// presets, a string for a history view, the document as a QObject pointer.
class GMContentPathView : public QWidget
{
    Q_OBJECT

public:
    explicit GMContentPathView(QWidget *parent = nullptr);
    ~GMContentPathView() override;

    GMPathControl *pathControl() const { return m_pathControl; }
    GMContentPathViewDelegate *delegate() const { return m_delegate; }
    void setDelegate(GMContentPathViewDelegate *delegate) { m_delegate = delegate; }
    QAction *toolbarItem() const { return m_toolbarItem; }
    void setToolbarItem(QAction *item) { m_toolbarItem = item; }

    LernixDocument *document() const { return m_document; }
    // Clears the selection part of the path.
    void setDocument(LernixDocument *document);
    QVariantList selectedItems() const { return m_selectedItems; }
    void setSelectedItems(const QVariantList &items);
    void updatePathViews();

    // What the components show, in order: titles, named images ("" for none, and for a
    // preset, whose icon is its own), images and items.
    QStringList componentTitles() const { return m_titles; }
    QStringList componentImageNames() const { return m_imageNames; }
    QList<QImage> componentImages() const { return m_images; }
    QVariantList componentItems() const { return m_items; }

    // As wide as the path, so the toolbar gives it that room before its spacer.
    QSize sizeHint() const override;

    // The action of the path control: the clicked component's item to the delegate.
    void pathControlDidSelectCell(int index);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void addComponent(const QString &imageName, const QImage &image, const QString &title,
                      const QVariant &item);
    void layoutPathControl();
    void contextObjectsDidChange(const QVariantMap &userInfo);

    GMPathControl *m_pathControl = nullptr;
    GMContentPathViewDelegate *m_delegate = nullptr;
    QPointer<QAction> m_toolbarItem;
    QPointer<LernixDocument> m_document;
    QVariantList m_selectedItems;
    QStringList m_titles;
    QStringList m_imageNames;
    QList<QImage> m_images;
    QVariantList m_items;
};
