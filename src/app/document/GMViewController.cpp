/*
 * Takes context and data from the document once, and emits its signals only after all three
 * members are set, so no slot sees a mix.
 */
#include "document/GMViewController.h"

#include "document/LernixDocument.h"

GMViewController::GMViewController(QObject *parent) : QObject(parent) {}

GMViewController::~GMViewController() = default;

void GMViewController::setRepresentedObject(LernixDocument *document)
{
    m_document = document;
    m_context = document ? document->managedObjectContext() : nullptr;
    m_data = document ? document->gmData() : nullptr;
    emit managedObjectContextChanged();
    emit documentChanged();
    emit dataChanged();
}
