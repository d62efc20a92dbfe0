#pragma once

#include <QString>

// The one way to turn a file name read from an outside file into a path: the name must stay
// inside folder (no absolute name, no "..", no way out through a symbolic link). Empty when
// it does not, or when the name is empty.
QString safeJoin(const QString &folder, const QString &name);
