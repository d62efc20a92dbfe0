/*
 * Looks up context, data and undo manager through the document at each call, so nothing is cached
 * that could outlive it. The document is held by a QPointer, so once it is destroyed the getters
 * give null.
 */
#include "document/GMWindowController.h"

#include "document/LernixDocument.h"
#include "store/GMManagedObjectContext.h"

GMWindowController::GMWindowController(QObject *parent) : QObject(parent) {}

GMWindowController::~GMWindowController() = default;

void GMWindowController::setDocument(LernixDocument *document)
{
    if (m_document == document)
        return;
    m_document = document;
    emit documentChanged();
}

GMManagedObjectContext *GMWindowController::managedObjectContext() const
{
    return m_document ? m_document->managedObjectContext() : nullptr;
}

GMData *GMWindowController::data() const
{
    return m_document ? m_document->gmData() : nullptr;
}

GMUndoManager *GMWindowController::undoManager() const
{
    GMManagedObjectContext *context = managedObjectContext();
    return context ? context->undoManager() : nullptr;
}
