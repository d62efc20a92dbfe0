#pragma once

#include "GMError.h"

class GMData;
class GMManagedObjectContext;

// Inserts a new library document: "Untitled", English to French (both localised),
// dated now, with a root chapter and settings copied from the user defaults, and a
// permanent identifier. Nothing is saved. Null with the error when no identifier could be had.
GMData *GMInsertNewLibraryDocument(GMManagedObjectContext *context, GMError *error = nullptr);
