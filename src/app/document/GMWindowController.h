#pragma once

#include <QObject>
#include <QPointer>

class GMData;
class GMManagedObjectContext;
class GMUndoManager;
class LernixDocument;

// The base of the windows that belong to a document window (the add-word panel, the info
// sheet): the document's data, context and undo manager, read through the document each time.
class GMWindowController : public QObject
{
    Q_OBJECT

public:
    explicit GMWindowController(QObject *parent = nullptr);
    ~GMWindowController() override;

    LernixDocument *document() const { return m_document; }
    void setDocument(LernixDocument *document);
    GMManagedObjectContext *managedObjectContext() const;
    GMData *data() const;
    // So that the window's undo and redo act on the document's context.
    GMUndoManager *undoManager() const;
    GMUndoManager *windowWillReturnUndoManager() const { return undoManager(); }
    QObject *mainWindowController() const { return m_mainWindowController; }
    void setMainWindowController(QObject *controller) { m_mainWindowController = controller; }

signals:
    void documentChanged();

private:
    QPointer<LernixDocument> m_document;
    QPointer<QObject> m_mainWindowController;
};
