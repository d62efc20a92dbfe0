#pragma once

#include <QObject>
#include <QPointer>

class GMData;
class GMManagedObjectContext;
class LernixDocument;

// The base of the view controllers inside a document's main window: the document, its data
// object and its context, taken once when the document is handed over.
class GMViewController : public QObject
{
    Q_OBJECT

public:
    explicit GMViewController(QObject *parent = nullptr);
    ~GMViewController() override;

    // The owner hands the document over; nil clears all three. A later change of the
    // document's context or data reaches the controller only when it is handed over again.
    void setRepresentedObject(LernixDocument *document);
    LernixDocument *representedObject() const { return m_document; }

    LernixDocument *document() const { return m_document; }
    void setDocument(LernixDocument *document) { m_document = document; }
    GMData *data() const { return m_data; }
    void setData(GMData *data) { m_data = data; }
    GMManagedObjectContext *managedObjectContext() const { return m_context; }
    void setManagedObjectContext(GMManagedObjectContext *context) { m_context = context; }
    // The main window this controller belongs to; its owner clears it when the window closes.
    QObject *mainWindowController() const { return m_mainWindowController; }
    void setMainWindowController(QObject *controller) { m_mainWindowController = controller; }

signals:
    void managedObjectContextChanged();
    void documentChanged();
    void dataChanged();

private:
    LernixDocument *m_document = nullptr;
    GMData *m_data = nullptr;
    GMManagedObjectContext *m_context = nullptr;
    QPointer<QObject> m_mainWindowController;
};
