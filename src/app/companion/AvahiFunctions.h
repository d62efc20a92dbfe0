#pragma once

#include <QVariantMap>

struct AvahiStringList;

// A service's TXT record as keys and texts; an entry without '=' has an empty text.
QVariantMap GMAvahiTxtRecordMap(AvahiStringList *txt);
