#pragma once

#include <QStringList>

// The one registration of the named value transformers, each a new instance, in the order
// launching registers them; then those that bindings name by their class, under that name.
void GMRegisterNamedValueTransformers();
// Their names, in that order.
QStringList GMNamedValueTransformerNames();
// The transformers registered under their class names.
QStringList GMClassNamedValueTransformerNames();
