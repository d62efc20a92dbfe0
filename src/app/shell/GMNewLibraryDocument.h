#pragma once

#include "foundation/log/GMError.h"

class GMData;
class GMManagedObjectContext;

// Inserts a new library document with the defaults of a new document (title, languages,
// settings from the user defaults, root chapter and sample page) and a permanent
// identifier. Nothing is saved. Null with the error when no identifier could be had.
GMData *GMInsertNewLibraryDocument(GMManagedObjectContext *context, GMError *error = nullptr);
