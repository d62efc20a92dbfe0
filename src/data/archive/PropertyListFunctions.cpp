/*
 * Loads a property-list file and turns libplist's tree into Qt values. The steps run in a fixed
 * order: size limit, shape check, parsing, conversion, release of the tree. Conversion recurses
 * through arrays and dictionaries and leaves numbers and booleans to the public number function.
 * The results are Qt's own copies, so they outlive the tree.
 */
#include "archive/PropertyListFunctions.h"

#include "archive/PropertyListCheck.h"
#include "foundation/text/GMCNumericLocale.h"
#include "foundation/threads/GMClock.h"

#include <QDateTime>
#include <QFile>

#include <cstdlib>

namespace {

// Generous for a resource; the check runs before libplist builds its tree.
constexpr quint64 kMaximumNodes = 1000000;

QVariant variantFromNode(plist_t node, int depth, int maximumDepth)
{
    // The root has depth 0, so nodes down to depth maximumDepth are converted and deeper ones
    // become invalid variants.
    if (!node || depth > maximumDepth)
        return {};
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN:
    case PLIST_UINT:
    case PLIST_REAL:
        return GMPropertyListNumberValue(node);
    case PLIST_STRING: {
        char *value = nullptr;
        plist_get_string_val(node, &value);
        const QString text = QString::fromUtf8(value);
        // libplist allocates the text for the caller, who frees it once QString has copied it;
        // data blocks and dictionary keys below follow the same rule.
        std::free(value);
        return text;
    }
    case PLIST_DATA: {
        char *value = nullptr;
        uint64_t length = 0;
        plist_get_data_val(node, &value, &length);
        const QByteArray data(value, qsizetype(length));
        std::free(value);
        return data;
    }
    case PLIST_DATE: {
        int32_t seconds = 0;
        int32_t microseconds = 0;
        plist_get_date_val(node, &seconds, &microseconds);
        // The date becomes whole milliseconds after the reference date: 2 seconds and 1500
        // microseconds add 2001 ms, and the rest is dropped.
        return GMClock::referenceDate().addMSecs(qint64(seconds) * 1000 + microseconds / 1000);
    }
    case PLIST_ARRAY: {
        QVariantList list;
        const uint32_t size = plist_array_get_size(node);
        for (uint32_t i = 0; i < size; ++i)
            list.append(variantFromNode(plist_array_get_item(node, i), depth + 1, maximumDepth));
        return list;
    }
    case PLIST_DICT: {
        QVariantMap map;
        plist_dict_iter iterator = nullptr;
        plist_dict_new_iter(node, &iterator);
        for (;;) {
            char *key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, iterator, &key, &value);
            // A null key marks the end of the dictionary. The value node still belongs to the tree
            // and is not freed here, unlike the key and the iterator.
            if (!key)
                break;
            map.insert(QString::fromUtf8(key), variantFromNode(value, depth + 1, maximumDepth));
            std::free(key);
        }
        std::free(iterator);
        return map;
    }
    default:
        return {};
    }
}

} // namespace

QVariant GMPropertyListNumberValue(plist_t node)
{
    // Null is mapped to PLIST_NONE, so it reaches the default case without a call into libplist.
    switch (node ? plist_get_node_type(node) : PLIST_NONE) {
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return bool(value);
    }
    case PLIST_UINT: {
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        // The 64 bits are reinterpreted as signed, so a stored value with all bits set comes back
        // as -1.
        return qlonglong(value);
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return value;
    }
    default:
        return {};
    }
}

QVariant GMPropertyListWithContentsOfFile(const QString &path, qint64 maximumSize, int maximumDepth)
{
    if (path.isEmpty())
        return {};
    QFile file(path);
    // The size is tested before reading, so an oversized file is never loaded into memory.
    if (!file.open(QIODevice::ReadOnly) || file.size() > maximumSize)
        return {};
    const QByteArray content = file.readAll();
    QString problem;
    if (!GMCheckPropertyListShape(content, maximumDepth, kMaximumNodes, &problem))
        return {};
    plist_t root = nullptr;
    {
        // libplist reads XML reals with strtod.
        const GMCNumericLocale cNumbers;
        plist_from_memory(content.constData(), uint32_t(content.size()), &root);
    }
    if (!root)
        return {};
    const QVariant value = variantFromNode(root, 0, maximumDepth);
    // The tree can go now because the conversion copied what it needed.
    plist_free(root);
    return value;
}
