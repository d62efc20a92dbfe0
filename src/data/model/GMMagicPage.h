#pragma once

#include "model/GMEntity.h"
#include "store/GMPredicate.h"
#include "store/GMSortDescriptor.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <optional>

class GMData;
class GMWord;

// A smart page: it stands for the words its stored predicate selects and carries filter
// presets, kept in the store as JSON text.
class GMMagicPage : public GMEntity<GMMagicPage, KZManagedObject>
{
public:
    static QString classEntityName() { return QStringLiteral("MagicPage"); }
    static QString entityName() { return classEntityName(); }

    qint64 number() const { return integerValue(QStringLiteral("number")); }
    void setNumber(qint64 value) { setValue(qlonglong(value), QStringLiteral("number")); }
    QString title() const { return stringValue(QStringLiteral("title")); }
    void setTitle(const QString &value) { setValue(value, QStringLiteral("title")); }
    QString presetsJSON() const { return stringValue(QStringLiteral("presetsJSON")); }
    void setPresetsJSON(const QString &value) { setValue(value, QStringLiteral("presetsJSON")); }
    QString predicateFormat() const { return stringValue(QStringLiteral("predicateFormat")); }
    void setPredicateFormat(const QString &value) { setValue(value, QStringLiteral("predicateFormat")); }
    GMData *document() const;
    void setDocument(GMData *value);

    bool isLeaf() const { return true; }

    // The words the predicate selects in this page's context, by number; nothing (and a log
    // line) when the predicate cannot be read or the fetch fails. Without a predicate text
    // no word is selected.
    std::optional<QList<GMWord *>> orderedWords() const;
    std::optional<QList<GMWord *>> wordsSortedBy(const QList<GMSortDescriptor> &sortDescriptors) const;

    // The presets last set on this object; nothing after a fetch, even though their JSON
    // text is stored.
    const std::optional<QVariantMap> &presets() const { return m_presets; }
    void setPresets(const std::optional<QVariantMap> &presets);

    // No filter is built from the presets or the predicate text: nothing reads it.
    GMPredicate predicate() const { return GMPredicate(); }

private:
    std::optional<QVariantMap> m_presets;
};
