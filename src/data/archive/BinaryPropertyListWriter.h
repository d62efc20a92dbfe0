#pragma once

#include <QByteArray>
#include <plist/plist.h>

// Writes a property list tree in the binary form ("bplist00") in time linear in its size;
// libplist's own binary writer slows down quadratically with the number of objects, and a
// large document's archive holds millions. Equal strings, keys and numbers are stored once.
QByteArray GMBinaryPropertyListData(plist_t root);
