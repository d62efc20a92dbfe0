/*
 * Shows where the selection lies as a row of clickable components and reports clicks to a
 * delegate. A new document, a new selection or a change in the document's context all end in
 * updatePathViews, which rebuilds the whole path from the document and the stored selection. The
 * path is held in four parallel lists of titles, image names, images and items. The control's
 * cells are made from them in the same order, so a clicked index leads straight back to its item.
 */
#include "document/GMContentPathView.h"

#include "document/LernixDocument.h"
#include "foundation/events/GMNotificationCenter.h"
#include "foundation/text/GMLocalizedString.h"
#include "kit/controls/GMPathControl.h"
#include "kit/drawing/ImageFunctions.h"
#include "model/GMChapter.h"
#include "model/GMPage.h"
#include "model/GMSource.h"
#include "model/preset/GMPreset.h"
#include "store/GMManagedObjectContext.h"

#include <QAction>
#include <QResizeEvent>
#include <QSet>
#include <algorithm>

namespace {

// The check keeps strings and invalid items apart from objects: they give null, which the casts in
// updatePathViews turn into neither source nor preset.
KZManagedObject *managedObjectOf(const QVariant &item)
{
    return item.canConvert<KZManagedObject *>() ? item.value<KZManagedObject *>() : nullptr;
}

} // namespace

GMContentPathView::GMContentPathView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("selectionPath"));
    m_pathControl = new GMPathControl(this);
    m_pathControl->setAutoFillBackground(false);
    m_pathControl->setFocusPolicy(Qt::NoFocus);
    connect(m_pathControl, &GMPathControl::pathComponentClicked, this,
            [this](int index, QObject *) { pathControlDidSelectCell(index); });
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumHeight(m_pathControl->sizeHint().height());
}

GMContentPathView::~GMContentPathView()
{
    // The observer's callback captures this, so it must not outlive the view.
    GMNotificationCenter::defaultCenter().removeObserver(this);
}

void GMContentPathView::setDocument(LernixDocument *document)
{
    // The former document's observer goes before the new one is added, so only the current
    // document's changes reach this view.
    GMNotificationCenter::defaultCenter().removeObserver(this,
                                                         GMManagedObjectContextObjectsDidChangeNotification);
    m_document = document;
    if (GMManagedObjectContext *context = document ? document->managedObjectContext() : nullptr)
        GMNotificationCenter::defaultCenter().addObserver(
            this, GMManagedObjectContextObjectsDidChangeNotification, context,
            [this](const GMNotification &notification) { contextObjectsDidChange(notification.userInfo); });
    // The old selection points at objects of the former document, so it is emptied; this also
    // rebuilds the path, for a null document to nothing.
    setSelectedItems({});
}

void GMContentPathView::contextObjectsDidChange(const QVariantMap &userInfo)
{
    // A renamed or moved page, chapter or training mode shows its new title and place.
    bool shownKind = false;
    QSet<KZManagedObject *> deleted;
    for (const QString &key : {GMInsertedObjectsKey, GMUpdatedObjectsKey, GMDeletedObjectsKey}) {
        for (const QVariant &value : userInfo.value(key).toList()) {
            auto *object = value.value<KZManagedObject *>();
            // Only sources and presets can appear in the path, so changes to other objects cause
            // no rebuild.
            if (!dynamic_cast<GMSource *>(object) && !dynamic_cast<GMPreset *>(object))
                continue;
            shownKind = true;
            if (key == GMDeletedObjectsKey)
                deleted.insert(object);
        }
    }
    if (!shownKind)
        return;
    // A deleted object is no longer shown, nor kept past the save that frees it.
    m_selectedItems.removeIf([&](const QVariant &item) { return deleted.contains(managedObjectOf(item)); });
    updatePathViews();
}

void GMContentPathView::setSelectedItems(const QVariantList &items)
{
    m_selectedItems = items;
    updatePathViews();
}

// Appends to all four lists at once, which keeps index i the same component in each. An image
// passed in wins over the name; with neither, the image stays null.
void GMContentPathView::addComponent(const QString &imageName, const QImage &image, const QString &title,
                                     const QVariant &item)
{
    m_imageNames.append(imageName);
    m_images.append(image.isNull() && !imageName.isEmpty() ? GMNamedImage(imageName, devicePixelRatioF())
                                                           : image);
    m_titles.append(title.isNull() ? QString(QLatin1String("")) : title);
    m_items.append(item);
}

void GMContentPathView::updatePathViews()
{
    m_titles.clear();
    m_imageNames.clear();
    m_images.clear();
    m_items.clear();
    if (m_document) {
        addComponent(QStringLiteral("GlosmFile"), {}, m_document->displayName(),
                     QVariant::fromValue<QObject *>(m_document.data()));
        const QVariantList &selection = m_selectedItems;
        auto *first = selection.isEmpty() ? nullptr : managedObjectOf(selection.first());
        auto *source = dynamic_cast<GMSource *>(first);
        auto *preset = dynamic_cast<GMPreset *>(first);
        if (selection.size() > 1) {
            // Several items have no single place, so the count stands for them, with an invalid
            // item for the delegate.
            addComponent({}, {}, GMLocalizedFormat("%d pages selected", {int(selection.size())}), {});
        } else if (source) {
            // The root chapter stands for the document, which is already the first component.
            QList<GMSource *> chain{source};
            // Each ancestor is put in front, so this relies on the list running from the parent up
            // to the root. Page P in chapter C under root R gives R, C, P, and without the root C,
            // P. The root itself has no parent, and its chain is emptied so that only the document
            // shows.
            for (GMChapter *ancestor : source->ancestors())
                chain.prepend(ancestor);
            if (!source->parent())
                chain.clear();
            else
                chain.removeFirst();
            for (GMSource *node : chain)
                addComponent(dynamic_cast<GMPage *>(node) ? QStringLiteral("page") : QStringLiteral("album"),
                             {}, node->title(), QVariant::fromValue<KZManagedObject *>(node));
        } else if (preset) {
            addComponent({}, preset->icon(devicePixelRatioF()), preset->presetName(),
                         QVariant::fromValue<KZManagedObject *>(preset));
        } else if (!selection.isEmpty() && selection.first().typeId() == QMetaType::QString) {
            addComponent(QStringLiteral("BarchartTemplate"), {}, selection.first().toString(),
                         selection.first());
        }
    }
    std::vector<GMPathComponentCell> cells;
    cells.reserve(size_t(m_titles.size()));
    for (qsizetype i = 0; i < m_titles.size(); ++i) {
        GMPathComponentCell cell;
        cell.setTitle(m_titles.at(i));
        cell.setImage(m_images.at(i));
        cells.push_back(cell);
    }
    m_pathControl->setPathComponentCells(std::move(cells));
    layoutPathControl();
}

void GMContentPathView::layoutPathControl()
{
    // The bar takes the width its components need; the toolbar item shrinks and grows with it.
    const int width = m_pathControl->sizeHint().width();
    // The control starts one pixel above the view and is one taller, so the bottom edges still
    // meet: in a view 24 high it runs from -1 with height 25.
    m_pathControl->setGeometry(0, -1, width, height() + 1);
    setMaximumWidth(std::max(width, 1));
    updateGeometry();
    if (m_toolbarItem)
        m_toolbarItem->setProperty("maximumWidth", width);
}

QSize GMContentPathView::sizeHint() const
{
    return {std::max(m_pathControl->sizeHint().width(), 1), m_pathControl->sizeHint().height()};
}

void GMContentPathView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Only the geometry is set again. Calling layoutPathControl would also change the maximum
    // width and ask for a new layout from within a resize.
    m_pathControl->setGeometry(0, -1, m_pathControl->sizeHint().width(), height() + 1);
}

void GMContentPathView::pathControlDidSelectCell(int index)
{
    // The delegate is a plain pointer that is not owned: it has to be unset before it is
    // destroyed.
    if (!m_delegate || index < 0 || index >= m_items.size())
        return;
    m_delegate->contentPathViewDidSelectItem(this, m_items.at(index));
}
