#pragma once

#include <QStringList>

// The one registration of the named value transformers, each a new instance, in the order
// launching registers them.
void GMRegisterNamedValueTransformers();
// Their names, in that order.
QStringList GMNamedValueTransformerNames();
