/*
 * Turns an Avahi TXT record into a map of texts; when a key occurs more than once, the entry read
 * last wins.
 */
#include "companion/AvahiFunctions.h"

#include <avahi-common/malloc.h>
#include <avahi-common/strlst.h>

QVariantMap GMAvahiTxtRecordMap(AvahiStringList *txt)
{
    QVariantMap map;
    for (AvahiStringList *item = txt; item; item = avahi_string_list_get_next(item)) {
        char *k = nullptr;
        char *v = nullptr;
        size_t size = 0;
        if (avahi_string_list_get_pair(item, &k, &v, &size) != 0)
            continue;
        map.insert(QString::fromUtf8(k), v ? QString::fromUtf8(v, qsizetype(size)) : QString());
        // The pair is handed out as copies that must be freed here.
        avahi_free(k);
        avahi_free(v);
    }
    return map;
}
