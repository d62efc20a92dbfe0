#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

class GMData;
class GMManagedObjectContext;

// The outline's reading answers written from the store's values: one read of each entity's rows
// and one of each to-many list for all of them at once, straight into the answer's bytes, as the
// JSON writer writes the maps made from objects. None when the context is not the store's own
// (a parent's or its unsaved changes would not be in the store), the store cannot be read, or the
// entity or order is not one written here; the caller then makes objects.

// {"count":n,"data":[...]}: every page (or every chapter) as entity JSON, in the order a fetch of
// the objects gives, unsorted or sorted by a stored text, whole number or yes/no attribute.
std::optional<QByteArray> GMStoredOutlineListJSON(GMManagedObjectContext *context, const QString &entityName,
                                                  const QString &sortBy, bool ascending);
// {"data":{...}}: the document's outline as one tree, each chapter's entry with its children's.
std::optional<QByteArray> GMStoredDocumentStructureJSON(GMManagedObjectContext *context, GMData *document);
