#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <algorithm>
#include <functional>
#include <optional>

// Objects filed under keys: each key holds an ordered list, and the keys keep the order of
// their first use. Addressed by key and by the key's position. Not thread-safe.
template <typename Key, typename Value> class ArrayDictionaryOf
{
public:
    static constexpr qsizetype NotFound = -1;

    static ArrayDictionaryOf arrayDictionary() { return {}; }

    void setObjects(const QList<Value> &objects, const Key &key)
    {
        if (!m_dict.contains(key))
            m_keys.append(key);
        m_dict.insert(key, objects); // QList copies on write: the caller's later changes stay theirs
    }

    void addObject(const Value &object, const Key &key)
    {
        auto it = m_dict.find(key);
        if (it == m_dict.end()) {
            m_keys.append(key);
            it = m_dict.insert(key, {});
        }
        it->append(object);
    }

    // The key's list itself, or null when the key is absent.
    const QList<Value> *objectsWithKey(const Key &key) const
    {
        const auto it = m_dict.constFind(key);
        return it == m_dict.constEnd() ? nullptr : &it.value();
    }
    const QList<Value> *objectsWithKeyAtIndex(qsizetype index) const
    {
        return index >= 0 && index < m_keys.size() ? objectsWithKey(m_keys.at(index)) : nullptr;
    }
    qsizetype countWithKey(const Key &key) const
    {
        const QList<Value> *objects = objectsWithKey(key);
        return objects ? objects->size() : 0;
    }
    qsizetype countWithKeyAtIndex(qsizetype index) const
    {
        const QList<Value> *objects = objectsWithKeyAtIndex(index);
        return objects ? objects->size() : 0;
    }
    // The object position must lie inside the key's list.
    std::optional<Value> objectWithKey(const Key &key, qsizetype index) const
    {
        const QList<Value> *objects = objectsWithKey(key);
        if (!objects)
            return std::nullopt;
        return objects->at(index);
    }
    std::optional<Value> objectWithKeyAtIndex(qsizetype keyIndex, qsizetype index) const
    {
        return objectWithKey(m_keys.at(keyIndex), index);
    }

    qsizetype countOfKeys() const { return m_keys.size(); }
    // The key list itself: later changes of the map show in it.
    const QList<Key> &keys() const { return m_keys; }
    std::optional<Key> keyAtIndex(qsizetype index) const
    {
        if (index < 0 || index >= m_keys.size())
            return std::nullopt;
        return m_keys.at(index);
    }
    qsizetype indexOfKey(const Key &key) const { return m_keys.indexOf(key); }
    qsizetype count() const
    {
        qsizetype total = 0;
        for (const Key &key : m_keys)
            total += m_dict.value(key).size();
        return total;
    }

    void removeAllObjects()
    {
        m_keys.clear();
        m_dict.clear();
    }
    void removeObjectWithKey(const Key &key, qsizetype index)
    {
        auto it = m_dict.find(key);
        if (it == m_dict.end())
            return;
        it->removeAt(index);
        if (it->isEmpty())
            removeObjectsWithKey(key);
    }
    void removeObjectsWithKey(const Key &key)
    {
        m_dict.remove(key);
        m_keys.removeAll(key);
    }
    void removeObjectsWithKeyAtIndex(qsizetype index) { removeObjectsWithKey(m_keys.at(index)); }

    // Reorders the keys only; each key's objects keep their order.
    void sortKeysUsing(const std::function<bool(const Key &, const Key &)> &lessThan)
    {
        std::stable_sort(m_keys.begin(), m_keys.end(), lessThan);
    }
    void sortKeys() requires std::is_same_v<Key, QString>
    {
        sortKeysUsing(
            [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    }

private:
    QList<Key> m_keys;
    QHash<Key, QList<Value>> m_dict;
};

using ArrayDictionary = ArrayDictionaryOf<QString, QVariant>;
