#pragma once

#include <QUrl>
#include <QWidget>
#include <functional>

class QDragEnterEvent;
class QDropEvent;
class QMimeData;

// A view that opens every file dropped on it, exactly as if the user had opened it from the
// file manager: documents open in their windows, word lists go to the import. The drop always
// counts as done; each file that cannot be opened says so on its own.
class GMGlosmFilesDraggingDestinationView : public QWidget
{
    Q_OBJECT

public:
    using Opener = std::function<void(const QUrl &url)>;

    explicit GMGlosmFilesDraggingDestinationView(Opener opener, QWidget *parent = nullptr);

    // Only drags that carry local files are taken.
    static bool acceptsDrag(const QMimeData *data);
    // Opens the dropped files in order; answers whether the drop was taken.
    static bool performDragOperation(const QMimeData *data, const Opener &opener);
    // The same for a window that is not such a view (a document window): drops that no child
    // takes reach the window and open.
    static void acceptDocumentDrops(QWidget *window, Opener opener);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    Opener m_opener;
};
