/*
 * Checks a map from string keys to lists of objects that keeps its keys in order of first use
 * until they are sorted. dump writes the whole map as one string, so one comparison covers keys,
 * objects and the order of both.
 */
#include "GMTestMain.h"
#include "foundation/values/ArrayDictionary.h"

// "key:objects" per key, in key order.
static QString dump(const ArrayDictionary &map)
{
    QStringList parts;
    for (const QString &key : map.keys()) {
        QStringList objects;
        // The pointer is followed without a check because the key has just come from keys().
        for (const QVariant &object : *map.objectsWithKey(key))
            objects.append(object.toString());
        parts.append(key + QLatin1Char(':') + objects.join(QLatin1Char(',')));
    }
    return parts.join(QLatin1Char(' '));
}

class TestArrayDictionary : public QObject
{
    Q_OBJECT

private slots:
    void orderOfFirstUseAndSorting()
    {
        ArrayDictionary map;
        map.addObject(1, QStringLiteral("b"));
        map.addObject(2, QStringLiteral("a"));
        map.addObject(3, QStringLiteral("b"));
        QCOMPARE(dump(map), QStringLiteral("b:1,3 a:2"));
        map.addObject(4, QStringLiteral("B2"));
        // Sorting ignores case: by character code "B2" would come first, as B is 66 and a is 97.
        map.sortKeys();
        QCOMPARE(dump(map), QStringLiteral("a:2 b:1,3 B2:4"));
        // Counts objects, not keys: four under three keys.
        QCOMPARE(map.count(), 4);
        QCOMPARE(map.indexOfKey(QStringLiteral("B2")), 2);
        QCOMPARE(map.indexOfKey(QStringLiteral("z")), ArrayDictionary::NotFound);
        QCOMPARE(map.objectWithKeyAtIndex(1, 1)->toInt(), 3);
        QVERIFY(!map.objectWithKey(QStringLiteral("z"), 0).has_value());
        QVERIFY(!map.keyAtIndex(3).has_value());
        QCOMPARE(map.countWithKeyAtIndex(7), 0);
        QVERIFY(map.objectsWithKeyAtIndex(7) == nullptr);
    }

    void removing()
    {
        ArrayDictionary map;
        map.addObject(1, QStringLiteral("a"));
        map.addObject(2, QStringLiteral("b"));
        map.addObject(3, QStringLiteral("b"));
        map.removeObjectWithKey(QStringLiteral("a"), 0);
        QCOMPARE(map.countOfKeys(), 1); // the key leaves with its last object
        map.removeObjectWithKey(QStringLiteral("absent"), 0);
        map.addObject(4, QStringLiteral("a"));
        QCOMPARE(dump(map), QStringLiteral("b:2,3 a:4")); // a filed again goes to the end
        map.removeObjectsWithKeyAtIndex(0);
        QCOMPARE(dump(map), QStringLiteral("a:4"));
        map.removeAllObjects();
        QCOMPARE(map.countOfKeys(), 0);
        QCOMPARE(map.count(), 0);
    }

    void setObjectsCopiesAndKeysAreLive()
    {
        ArrayDictionary map;
        // Held by reference from before the first key, to show that keys() gives the map's own
        // list and not a snapshot.
        const QList<QString> &keys = map.keys();
        QVariantList objects{1, 2};
        map.setObjects(objects, QStringLiteral("k"));
        // Changing the caller's list leaves the map at two objects.
        objects.append(3);
        QCOMPARE(map.countWithKey(QStringLiteral("k")), 2);
        QCOMPARE(keys, QStringList{QStringLiteral("k")});
        // Replaces the two objects instead of adding to them.
        map.setObjects({5}, QStringLiteral("k"));
        QCOMPARE(dump(map), QStringLiteral("k:5"));
    }
};

GM_TEST_MAIN(TestArrayDictionary)
#include "TestArrayDictionary.moc"
