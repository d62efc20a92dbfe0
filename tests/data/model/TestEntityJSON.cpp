/*
 * Checks how managed objects are turned into JSON maps and read back, using a real store file
 * instead of objects held only in memory. Before every test a small graph of saved objects is
 * built in a new store; the tests then convert it with the proxy functions or the key-mapping
 * functions and compare maps, texts and properties. Tests of what is stored save the context and
 * open a second stack on the same file, so they see the persisted value and not the cached one.
 * Log lines are caught in a list, because some conversions are expected to be silent and one is
 * expected to report.
 */
#include "GMTestMain.h"
#include "ModelTestSupport.h"
#include "foundation/log/GMLog.h"
#include "foundation/text/JSONFunctions.h"
#include "model/EntityJSONFunctions.h"

#include <QTemporaryDir>

class TestEntityJSON : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Filled by the sink that init installs, and emptied once the objects are saved, so a test
    // finds only the lines it caused itself.
    QStringList m_logged;
    // The objects below live in this stack's context. Qt Test runs init before each test function
    // and each data row, so the pointers are replaced every time and must not be carried from one
    // test to the next.
    std::unique_ptr<ModelStack> m_stack;
    GMPage *m_page = nullptr;
    GMPage *m_otherPage = nullptr;
    GMWord *m_word = nullptr;
    GMImageFile *m_image = nullptr;
    GMPreset *m_preset = nullptr;

    // Usable only between init and cleanup, since it dereferences m_stack without a check.
    GMManagedObjectContext *ctx() const { return m_stack->ctx(); }
    // Gives the short text that stands for an object in the JSON: it starts with p for a saved
    // object and with t for one not yet saved. The text therefore changes with the first save, and
    // one taken before it must not be compared with one taken after.
    static QString id(const KZManagedObject *object)
    {
        return kzJSONStringRepresentation(object->objectID());
    }

private slots:
    // Runs once, ahead of the data functions, which build local times. The expected offsets +0100
    // and +0200 hold only in this zone.
    void initTestCase()
    {
        // Dates in entity JSON are tested one hour east of UTC in winter, two in summer.
        GMUseTimeZone("Europe/Berlin");
    }

    // Leaves targetWord, lastAnswered and imageFile of the word unset and m_otherPage without
    // words, because later tests rely on those gaps.
    void init()
    {
        m_logged.clear();
        // The lambda keeps a pointer to this test object, so cleanup has to replace it.
        GMLog::setSink([this](int, const QString &line) { m_logged.append(line); });
        // The temporary directory is shared by all tests, so the file of the previous one is still
        // there. Without the removal its objects would turn up in the new store. On the first run
        // there is nothing to remove and the result is ignored.
        QFile::remove(m_dir.filePath(QStringLiteral("json.sqlite")));
        m_stack = std::make_unique<ModelStack>(m_dir.filePath(QStringLiteral("json.sqlite")));
        m_page = GMPage::insertNewObjectInContext(ctx());
        m_page->setTitle(QStringLiteral("Lektion 1"));
        m_otherPage = GMPage::insertNewObjectInContext(ctx());
        m_word = GMWord::insertNewObjectInContext(ctx());
        m_word->setSourceWord(QStringLiteral("a"));
        m_word->setLabel(3);
        m_word->setPage(m_page);
        m_image = GMImageFile::insertNewObjectInContext(ctx());
        m_image->setData(QByteArray("\x89PNG", 4));
        m_preset = GMPreset::insertNewObjectInContext(ctx());
        // The set has single indexes as well as the run 3 to 5, which lets indexSetsAndBytes see
        // both the plain array and the text form with a range.
        m_preset->setLabelsToTest(GMIndexSet::withIndexes({1, 3, 4, 5, 9}));
        // The save gives the objects their permanent IDs and leaves the context without pending
        // changes.
        QVERIFY(ctx()->save());
        // Drops what was logged while the store was opened and filled; savedWord requires the list
        // to stay empty from here on.
        m_logged.clear();
    }
    void cleanup()
    {
        // Ends the life of the context, so the object pointers are not to be used after this until
        // init sets them again.
        m_stack.reset();
        GMLog::setSink({});
    }

    // A property without a value is left out of the map instead of being written as null.
    // syncGlobalID is missing for a different reason: it is the one name that filteredProperties
    // returns.
    void savedWord()
    {
        const QVariantMap json = proxyForJson(m_word);
        QVERIFY(json.value(QStringLiteral("objectID")).toString().startsWith(QLatin1Char('p')));
        QCOMPARE(json.value(QStringLiteral("objectID")).toString(), id(m_word));
        QCOMPARE(json.value(QStringLiteral("sourceWord")), QVariant(QStringLiteral("a")));
        QCOMPARE(json.value(QStringLiteral("label")), QVariant(qlonglong(3)));
        // A to-one relationship is written as the ID text of its target, not as a nested map of
        // the target's properties.
        QCOMPARE(json.value(QStringLiteral("page")), QVariant(id(m_page)));
        QVERIFY(!json.contains(QStringLiteral("lastAnswered")));
        QVERIFY(!json.contains(QStringLiteral("syncGlobalID")));
        QVERIFY(!json.contains(QStringLiteral("targetWord")));
        QVERIFY(!json.contains(QStringLiteral("imageFile")));
        QCOMPARE(JSONValue(JSONRepresentation(json)).toMap().value(QStringLiteral("sourceWord")).toString(),
                 QStringLiteral("a"));
        // Converting a word logs nothing, in contrast to a preset, whose index set produces a
        // line.
        QVERIFY(m_logged.isEmpty());
    }

    // Without a property list the whole object is converted; with one, only the listed names are.
    // objectID is added in either case, so an empty list still gives a map with that single key.
    void pagesAndChosenProperties()
    {
        const QVariantMap empty = proxyForJson(m_otherPage);
        // An empty to-many relationship is written as an empty list, while an unset to-one is left
        // out altogether.
        QCOMPARE(empty.value(QStringLiteral("words")), QVariant(QVariantList()));
        // The whole text can be compared because QVariantMap keeps its keys sorted: objectID comes
        // before words whatever order they were inserted in.
        QCOMPARE(JSONRepresentation(proxyForJson(m_otherPage, QStringList{QStringLiteral("words")})),
                 QStringLiteral("{\"objectID\":\"%1\",\"words\":[]}").arg(id(m_otherPage)));
        QCOMPARE(proxyForJson(m_page, QStringList()).keys(), QStringList{QStringLiteral("objectID")});
        const QVariantMap listed = proxyForJson(
            m_page, QStringList{QStringLiteral("number"), QStringLiteral("title"),
                                QStringLiteral("hierarchyLevel"), QStringLiteral("hierarchyPath"),
                                QStringLiteral("selected"), QStringLiteral("words")});
        QCOMPARE(listed.value(QStringLiteral("title")), QVariant(QStringLiteral("Lektion 1")));
        QCOMPARE(listed.value(QStringLiteral("words")), QVariant(QVariantList{id(m_word)}));
        // The page has no parent and the list does not ask for one, so no key may appear.
        QVERIFY(!listed.contains(QStringLiteral("parent")));
    }

    // Dates are written in the local zone with its offset and read back as the same instant.
    void datesInLocalZone_data()
    {
        QTest::addColumn<QDateTime>("date");
        QTest::addColumn<QString>("text");
        // On 9 March the zone is still on winter time, so the offset is one hour.
        QTest::newRow("winter") << QDateTime(QDate(2014, 3, 9), QTime(17, 5), Qt::LocalTime)
                                << "2014-03-09T17:05:00+0100";
        QTest::newRow("summer") << QDateTime(QDate(2014, 7, 1), QTime(12, 0, 30), Qt::LocalTime)
                                << "2014-07-01T12:00:30+0200";
        // 16:05 UTC is 17:05 in Berlin on that day, so the text must equal that of the winter row
        // although the value was given in another time zone.
        QTest::newRow("UTC value") << QDateTime(QDate(2014, 3, 9), QTime(16, 5), Qt::UTC)
                                   << "2014-03-09T17:05:00+0100";
    }
    // Sends the same date through two entities, first to a map, then to JSON text, then onto new
    // objects. The text carries whole seconds only, so the dates in the rows have no milliseconds;
    // these would be lost on the way.
    void datesInLocalZone()
    {
        QFETCH(QDateTime, date);
        QFETCH(QString, text);
        GMData *document = GMData::insertNewObjectInContext(ctx());
        document->setTitle(QStringLiteral("Dates"));
        document->setDate(date);
        document->setWords(1);
        m_word->setLastAnswered(date);
        m_word->setIsDouble(true);
        // 0.5 has an exact binary form, so it survives storage as a float and can be compared
        // without a tolerance.
        m_word->setPersistentDifficulty(0.5);
        QVERIFY(ctx()->save());
        const QVariantMap documentJSON = proxyForJson(document);
        const QVariantMap wordJSON = proxyForJson(m_word);
        QCOMPARE(documentJSON.value(QStringLiteral("date")).toString(), text);
        QCOMPARE(wordJSON.value(QStringLiteral("lastAnswered")).toString(), text);
        QCOMPARE(wordJSON.value(QStringLiteral("isDouble")), QVariant(true));
        QCOMPARE(wordJSON.value(QStringLiteral("persistentDifficulty")), QVariant(0.5));

        // Through JSON text and back onto fresh objects.
        GMData *documentCopy = GMData::insertNewObjectInContext(ctx());
        // The map still carries the objectID of the source object. The copy ignores it and keeps
        // its own identity.
        setProxyForJson(documentCopy, JSONValue(JSONRepresentation(documentJSON)).toMap());
        GMWord *wordCopy = GMWord::insertNewObjectInContext(ctx());
        setProxyForJson(wordCopy, JSONValue(JSONRepresentation(wordJSON)).toMap());
        QVERIFY(ctx()->save());
        // What is read back is the same instant, for example 16:05 UTC for the winter row's 17:05
        // local time.
        QCOMPARE(documentCopy->date(), date.toUTC());
        QCOMPARE(wordCopy->lastAnswered(), date.toUTC());
        QCOMPARE(wordCopy->page(), m_page);
        QCOMPARE(wordCopy->sourceWord(), QStringLiteral("a"));
        QVERIFY(wordCopy->isDouble());
        QCOMPARE(documentCopy->title(), QStringLiteral("Dates"));
        QCOMPARE(documentCopy->words(), 1);
        // Apart from objectID the two maps have to match key for key, which also covers properties
        // not checked singly above, and would show a key that only one of them has.
        QVariantMap reread = proxyForJson(wordCopy);
        QVariantMap original = wordJSON;
        reread.remove(QStringLiteral("objectID"));
        original.remove(QStringLiteral("objectID"));
        QCOMPARE(reread, original);
        // The identifier is never part of the map, so the copy cannot take over the one of its
        // source.
        QVERIFY(m_word->stringValue(QStringLiteral("syncGlobalID")) !=
                wordCopy->stringValue(QStringLiteral("syncGlobalID")));
    }

    // Keys that identify an object and keys the entity does not know are skipped without stopping
    // the others: targetWord in the same map is still applied.
    void identifiersAndUnknownKeysAreIgnored()
    {
        const QString sync = m_word->stringValue(QStringLiteral("syncGlobalID"));
        const GMManagedObjectID objectID = m_word->objectID();
        const QVariantMap dictionary = {{QStringLiteral("objectID"), QStringLiteral("p999")},
                                        {QStringLiteral("syncGlobalID"), QStringLiteral("OTHER")},
                                        {QStringLiteral("nonsense"), 1},
                                        {QStringLiteral("targetWord"), QStringLiteral("b")}};
        // The input comes back whole, ignored keys included. A filled result thus means that the
        // map was not refused, not that each key took effect.
        QCOMPARE(setProxyForJson(m_word, dictionary), dictionary);
        QCOMPARE(m_word->stringValue(QStringLiteral("syncGlobalID")), sync);
        QCOMPARE(m_word->objectID(), objectID);
        QCOMPARE(m_word->targetWord(), QStringLiteral("b"));
        QVERIFY(!m_word->value(QStringLiteral("nonsense")).isValid());
        // A property list limits what is applied.
        setProxyForJson(m_word,
                        {{QStringLiteral("targetWord"), QStringLiteral("c")}, {QStringLiteral("label"), 5}},
                        QStringList{QStringLiteral("label")});
        // The map also held c for targetWord, but only label was in the property list, so the
        // earlier value stays.
        QCOMPARE(m_word->targetWord(), QStringLiteral("b"));
        QCOMPARE(m_word->label(), 5);
    }

    // A bad request leaves the object as it was, and later saves go through.
    void wrongKindsAreRefused_data()
    {
        // The entity picks one of the fixture objects, the key is the property compared before and
        // after, and the JSON is the map applied to it.
        QTest::addColumn<QString>("entity");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("json");
        QTest::newRow("text for integer") << "Word"
                                          << "label"
                                          << R"({"label":"three"})";
        // 1e10 is a whole number, so it is refused for its size and not for its kind.
        QTest::newRow("integer out of range") << "Word"
                                              << "label"
                                              << R"({"label":1e10})";
        QTest::newRow("number for text") << "Word"
                                         << "sourceWord"
                                         << R"({"sourceWord":5})";
        QTest::newRow("object for text") << "Word"
                                         << "sourceWord"
                                         << R"({"sourceWord":{"a":1}})";
        // Null does not clear a text in setProxyForJson. setValuesFromDictionary differs: there a
        // null does reset the property, as mappedDictionaries shows.
        QTest::newRow("null for text") << "Word"
                                       << "sourceWord"
                                       << R"({"sourceWord":null})";
        QTest::newRow("text for boolean") << "Word"
                                          << "isDouble"
                                          << R"({"isDouble":"yes"})";
        QTest::newRow("number for date") << "Word"
                                         << "lastAnswered"
                                         << R"({"lastAnswered":5})";
        QTest::newRow("unreadable date") << "Word"
                                         << "lastAnswered"
                                         << R"({"lastAnswered":"soon"})";
        QTest::newRow("number for to-one") << "Word"
                                           << "page"
                                           << R"({"page":12})";
        // The ID has the right form but names no object in the store, so the word keeps its page.
        QTest::newRow("unknown object") << "Word"
                                        << "page"
                                        << R"({"page":"p99999"})";
        // A word cannot be taken off its page by sending null; it can only be moved to another
        // page.
        QTest::newRow("null to-one") << "Word"
                                     << "page"
                                     << R"({"page":null})";
        // One ID given as plain text is not taken for a list with one element.
        QTest::newRow("to-many of texts") << "Page"
                                          << "words"
                                          << R"({"words":"p1"})";
        QTest::newRow("to-many with unknown") << "Page"
                                              << "words"
                                              << R"({"words":["p99999"]})";
        // Bytes are accepted as a QByteArray in the map, as indexSetsAndBytes shows; text is not
        // converted into them.
        QTest::newRow("text for bytes") << "ImageFile"
                                        << "data"
                                        << R"({"data":"aGVsbG8="})";
        // GMIndexSet has a text form of its own, but JSON input has to be an array of indexes.
        QTest::newRow("text for index set") << "Preset"
                                            << "labelsToTest"
                                            << R"({"labelsToTest":"1,2"})";
        // One bad index refuses the whole set: the valid 1 is not applied either, and the old set
        // stays.
        QTest::newRow("negative index") << "Preset"
                                        << "labelsToTest"
                                        << R"({"labelsToTest":[1,-1]})";
        QTest::newRow("fraction index") << "Preset"
                                        << "labelsToTest"
                                        << R"({"labelsToTest":[1.5]})";
        // A float past its range would be stored as infinity, 2^63 would wrap to its negative.
        QTest::newRow("float below its range") << "Word"
                                               << "persistentDifficulty"
                                               << R"({"persistentDifficulty":-1e39})";
        // The largest float is about 3.4028e38, so 3.5e38 lies just above it.
        // numbersAtTheEdgesOfTheirRange covers a value just inside the limit.
        QTest::newRow("float above its range") << "Word"
                                               << "persistentDifficulty"
                                               << R"({"persistentDifficulty":3.5e38})";
        // The largest signed 64-bit value is 9223372036854775807, one less than this number.
        QTest::newRow("2^63 for 64 bits") << "ImageFile"
                                          << "size"
                                          << R"({"size":9223372036854775808})";
        QTest::newRow("page number past 64 bits") << "Page"
                                                  << "number"
                                                  << R"({"number":1e19})";
    }
    // Applies one unsuitable value and expects the property unchanged in memory, a save that
    // succeeds, and a store that agrees with memory.
    void wrongKindsAreRefused()
    {
        QFETCH(QString, entity);
        QFETCH(QString, key);
        QFETCH(QString, json);
        const QHash<QString, KZManagedObject *> objects = {{QStringLiteral("Word"), m_word},
                                                           {QStringLiteral("Page"), m_page},
                                                           {QStringLiteral("ImageFile"), m_image},
                                                           {QStringLiteral("Preset"), m_preset}};
        // An entity name missing from the table would give a null pointer, so a new row has to use
        // one of the four names above.
        KZManagedObject *object = objects.value(entity);
        // Gives the date rows a real value to preserve; with an unset date, a refusal could not be
        // told from a date that was cleared.
        if (entity == QLatin1String("Word"))
            m_word->setLastAnswered(QDateTime(QDate(2020, 2, 2), QTime(2, 2), Qt::UTC));
        const QVariant before = object->value(key);
        setProxyForJson(object, JSONValue(json).toMap());
        QCOMPARE(object->value(key), before);
        // The save would fail or store a wrong value if a refused one had been left pending in the
        // object.
        QVERIFY(ctx()->save());
        ModelStack reopened(m_dir.filePath(QStringLiteral("json.sqlite")));
        KZManagedObject *stored = reopened.ctx()->existingObjectWithID(object->objectID());
        QVERIFY(stored);
        // The two objects belong to different contexts, so related objects have different
        // pointers. Their JSON forms hold ID texts instead and can be compared.
        QCOMPARE(proxyForJson(stored, QStringList{key}), proxyForJson(object, QStringList{key}));
    }

    // JSON text carries no such numbers, but a map handed to the readers can: refused, and the
    // stored value stays.
    void nonFiniteNumbersAreRefused_data()
    {
        QTest::addColumn<double>("value");
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity();
        QTest::newRow("minus infinity") << -std::numeric_limits<double>::infinity();
    }
    // Tries the same value through three ways in: the proxy function, the key-mapping function and
    // setValue itself. Only the last one is asked for its result, which has to be false.
    void nonFiniteNumbersAreRefused()
    {
        QFETCH(double, value);
        m_word->setPersistentDifficulty(1.5);
        // Saving first makes the check on hasChanges meaningful: any change found later must come
        // from the refused values.
        QVERIFY(ctx()->save());
        const QString key = QStringLiteral("persistentDifficulty");
        setProxyForJson(m_word, {{key, value}});
        setValuesFromDictionary(m_word, {{QStringLiteral("d"), value}}, {{QStringLiteral("d"), key}});
        QVERIFY(!m_word->setValue(value, key));
        QVERIFY(!ctx()->hasChanges());
        ModelStack reopened(m_dir.filePath(QStringLiteral("json.sqlite")));
        auto *stored = static_cast<GMWord *>(reopened.ctx()->existingObjectWithID(m_word->objectID()));
        QVERIFY(stored);
        QCOMPARE(stored->persistentDifficulty(), 1.5);
    }

    void numbersAtTheEdgesOfTheirRange()
    {
        // -3.4e38 is just within the float range, which ends near -3.4028e38, so it has to be
        // accepted.
        setProxyForJson(m_word, JSONValue(QStringLiteral(R"({"persistentDifficulty":-3.4e38})")).toMap());
        // This is -2^63, the smallest signed 64-bit value. It is valid although its positive
        // counterpart is refused in the rows above.
        setProxyForJson(m_image, JSONValue(QStringLiteral(R"({"size":-9223372036854775808})")).toMap());
        QVERIFY(ctx()->save());
        ModelStack reopened(m_dir.filePath(QStringLiteral("json.sqlite")));
        auto *word = static_cast<GMWord *>(reopened.ctx()->existingObjectWithID(m_word->objectID()));
        auto *image = static_cast<GMImageFile *>(reopened.ctx()->existingObjectWithID(m_image->objectID()));
        // The property is a float, so the expected number needs the f suffix; the double -3.4e38
        // is not exactly the same value.
        QCOMPARE(word->persistentDifficulty(), -3.4e38f);
        QCOMPARE(image->size(), std::numeric_limits<qint64>::min());
    }

    // What the companion sends back is what it read, with its changes: paths and levels follow
    // the number and the parent, whatever they say; a list that would leave a page, a chapter or
    // a word without its owner, or a chapter below itself, is refused whole with an error.
    void outlineKeysGoThroughTheTypedSetters_data()
    {
        // The target names an object of the tree built in the test, and $name in the JSON stands
        // for that object's ID. The outline is the expected tree afterwards. The refusal is a part
        // of the error text, empty where the change must be accepted.
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("outline");
        QTest::addColumn<QString>("refusal");
        // Each line gives path, level and title, and for a page its words in brackets. A path
        // starts with the root's 0 and adds a two-digit number per level, so 0.01.01 is at level
        // 2. The root itself is not listed.
        const QString unchanged = QStringLiteral(
            "0.01 L1 a\n0.01.01 L2 inner\n0.01.01.01 L3 page [w1 w2]\n0.02 L1 b\n0.02.01 L2 side [w3]");
        QTest::newRow("page number") << "page"
                                     << R"({"number":7})"
                                     << "0.01 L1 a\n0.01.01 L2 inner\n0.01.01.07 L3 page [w1 w2]\n0.02 L1 b\n"
                                        "0.02.01 L2 side [w3]"
                                     << "";
        // The new number reaches everything below the chapter: inner moves from 0.01.01 to
        // 0.03.01. Chapter b keeps 0.02, so the gap at 0.01 is not closed.
        QTest::newRow("chapter number")
            << "a"
            << R"({"number":3})"
            << "0.02 L1 b\n0.02.01 L2 side [w3]\n0.03 L1 a\n0.03.01 L2 inner\n0.03.01.01 L3 page [w1 w2]"
            << "";
        // Path and level are derived from number and parent, so values sent for them are ignored
        // without an error.
        QTest::newRow("path and level alone")
            << "page"
            << R"({"hierarchyPath":"0.09","hierarchyLevel":1})" << unchanged << "";
        // The document of a page below a parent is not changed through this key either, and
        // sending it is no error.
        QTest::newRow("document below a parent") << "page"
                                                 << R"({"document":"$other"})" << unchanged << "";
        // The order of the list has no meaning: the chapters keep their numbers, and with them
        // their places.
        QTest::newRow("children in another order") << "root"
                                                   << R"({"children":["$b","$a"]})" << unchanged << "";
        QTest::newRow("words in another order")
            << "page"
            << R"({"words":["$w2","$w1"],"title":"page"})" << unchanged << "";
        // Page side already has number 1 below b, so the chapter arrives as number 2 and its path
        // becomes 0.02.02. All levels below it rise by one, which takes page from level 3 to 4.
        QTest::newRow("other chapter") << "a"
                                       << R"({"parent":"$b"})"
                                       << "0.02 L1 b\n0.02.01 L2 side [w3]\n0.02.02 L2 a\n0.02.02.01 L3 "
                                          "inner\n0.02.02.01.01 L4 page [w1 w2]"
                                       << "";
        QTest::newRow("page to other chapter")
            << "page"
            << R"({"parent":"$b"})"
            << "0.01 L1 a\n0.01.01 L2 inner\n0.02 L1 b\n0.02.01 L2 side [w3]\n0.02.02 L2 page [w1 w2]"
            << "";
        // The list keeps side, which b already had, and adds page. Chapter inner may lose its page
        // this way because the page has a new owner at once.
        QTest::newRow("chapter takes a page of another")
            << "b"
            << R"({"children":["$side","$page"]})"
            << "0.01 L1 a\n0.01.01 L2 inner\n0.02 L1 b\n0.02.01 L2 side [w3]\n0.02.02 L2 page [w1 w2]"
            << "";
        QTest::newRow("page takes a word of another")
            << "side"
            << R"({"words":["$w3","$w1"]})"
            << "0.01 L1 a\n0.01.01 L2 inner\n0.01.01.01 L3 page [w2]\n0.02 L1 b\n0.02.01 L2 side [w1 w3]"
            << "";
        QTest::newRow("children emptied") << "root"
                                          << R"({"children":[]})" << unchanged << "leaves out Chapter";
        // The title in the same map is valid, but must not be applied once the children are
        // refused.
        QTest::newRow("children emptied with a title")
            << "a"
            << R"({"children":[],"title":"renamed"})" << unchanged << "leaves out Chapter";
        QTest::newRow("a child left out") << "b"
                                          << R"({"children":[]})" << unchanged << "leaves out Page";
        QTest::newRow("a child left out of two")
            << "root"
            << R"({"children":["$a"]})" << unchanged << "leaves out Chapter";
        QTest::newRow("words emptied") << "page"
                                       << R"({"words":[]})" << unchanged << "leaves out Word";
        // Replacing the root would leave the old root chapter without a document.
        QTest::newRow("root chapter replaced")
            << "document"
            << R"({"rootChapter":"$b"})" << unchanged << "leaves out Chapter";
        QTest::newRow("parent is itself") << "a"
                                          << R"({"parent":"$a"})" << unchanged << "below itself";
        QTest::newRow("parent below itself") << "a"
                                             << R"({"parent":"$inner"})" << unchanged << "below itself";
        // The list keeps page, the child inner already has, so the ancestor a is the only ground
        // for refusal.
        QTest::newRow("children hold an ancestor")
            << "inner"
            << R"({"children":["$page","$a"]})" << unchanged << "below itself";
        QTest::newRow("children hold itself")
            << "a"
            << R"({"children":["$inner","$a"]})" << unchanged << "below itself";
    }
    // Builds a tree, overlays the row's changes on the full map of the target, applies the result
    // and compares the outline both in memory and after reopening the store.
    void outlineKeysGoThroughTheTypedSetters()
    {
        QFETCH(QString, target);
        QFETCH(QString, json);
        QFETCH(QString, outline);
        QFETCH(QString, refusal);
        // Puts the tree into text that does not depend on the order in which nodes or words are
        // returned, since both are sorted.
        const auto dump = [](const GMChapter *top) {
            QStringList lines;
            for (const GMSource *node : top->allDescendants()) {
                QString line = QStringLiteral("%1 L%2 %3")
                                   .arg(node->hierarchyPath())
                                   .arg(node->hierarchyLevel())
                                   .arg(node->title());
                // Marks a node whose document differs from that of the root. No expected outline
                // has this mark, so a node left with the wrong document fails the comparison.
                if (node->document() != top->document())
                    line += QStringLiteral(" (other document)");
                if (const auto *page = dynamic_cast<const GMPage *>(node)) {
                    QStringList words;
                    for (const GMWord *word : page->words())
                        words.append(word->sourceWord());
                    words.sort();
                    line += QStringLiteral(" [%1]").arg(words.join(QLatin1Char(' ')));
                }
                lines.append(line);
            }
            lines.sort();
            return lines.join(QLatin1Char('\n'));
        };
        GMData *document = GMData::insertNewObjectInContext(ctx());
        GMChapter *root = GMChapter::insertNewObjectInContext(ctx());
        // The paths of all nodes below are built from this one, which is why each of them starts
        // with 0.
        root->setHierarchyPath(QStringLiteral("0"));
        root->setDocument(document);
        document->setRootChapter(root);
        QHash<QString, KZManagedObject *> objects{
            {QStringLiteral("root"), root},
            {QStringLiteral("document"), document},
            {QStringLiteral("other"), GMData::insertNewObjectInContext(ctx())}};
        // Objects are registered under their titles, so titles and word texts must be unique and
        // must differ from root, document and other.
        const auto chapter = [&](const QString &title, GMChapter *parent) {
            auto *node = GMChapter::insertNewObjectInContext(ctx());
            node->setTitle(title);
            parent->addChild(node);
            objects.insert(title, node);
            return node;
        };
        const auto page = [&](const QString &title, GMChapter *parent, const QStringList &words) {
            auto *node = GMPage::insertNewObjectInContext(ctx());
            node->setTitle(title);
            parent->addChild(node);
            objects.insert(title, node);
            for (const QString &text : words) {
                GMWord *word = GMWord::insertNewObjectInContext(ctx());
                word->setSourceWord(text);
                node->addWord(word);
                objects.insert(text, word);
            }
        };
        // The order of creation sets the numbers: a gets 1 and b gets 2, as the expected outlines
        // assume.
        GMChapter *a = chapter(QStringLiteral("a"), root);
        GMChapter *b = chapter(QStringLiteral("b"), root);
        GMChapter *inner = chapter(QStringLiteral("inner"), a);
        page(QStringLiteral("page"), inner, {QStringLiteral("w1"), QStringLiteral("w2")});
        page(QStringLiteral("side"), b, {QStringLiteral("w3")});
        // The objects need their permanent IDs before these are put into the JSON text below, and
        // the later lookup in the reopened store needs them too.
        QVERIFY(ctx()->save());
        const QString before = dump(root);
        QCOMPARE(before, QStringLiteral("0.01 L1 a\n0.01.01 L2 inner\n0.01.01.01 L3 page [w1 w2]\n0.02 L1 b\n"
                                        "0.02.01 L2 side [w3]"));

        KZManagedObject *object = objects.value(target);
        QString text = json;
        // The closing quote is part of the search text, so a name that is merely the start of a
        // longer one cannot match inside it.
        for (auto it = objects.cbegin(); it != objects.cend(); ++it)
            text.replace(QLatin1Char('$') + it.key() + QLatin1Char('"'), id(it.value()) + QLatin1Char('"'));
        QVariantMap sent = proxyForJson(object);
        const QVariantMap changes = JSONValue(text).toMap();
        for (auto it = changes.cbegin(); it != changes.cend(); ++it)
            sent.insert(it.key(), it.value());
        GMError error;
        // An empty optional in place of the property list lets all keys of the map through.
        const QVariantMap answer = setProxyForJson(object, sent, std::nullopt, &error);
        if (refusal.isEmpty()) {
            QVERIFY2(!error.isValid(), qPrintable(error.description()));
            QCOMPARE(answer, sent);
        } else {
            // An empty map together with a filled error is the sign of a refusal; an accepted map
            // is returned as it was sent.
            QVERIFY(answer.isEmpty());
            QVERIFY2(error.description().contains(refusal), qPrintable(error.description()));
            // The context was saved before the call, so this shows that no part of the refused map
            // was applied.
            QVERIFY(!ctx()->hasChanges());
            m_logged.clear();
        }
        QCOMPARE(dump(root), outline);
        QVERIFY(ctx()->save());
        ModelStack reopened(m_dir.filePath(QStringLiteral("json.sqlite")));
        auto *storedRoot = static_cast<GMChapter *>(reopened.ctx()->existingObjectWithID(root->objectID()));
        QVERIFY(storedRoot);
        QCOMPARE(dump(storedRoot), outline);
        Q_UNUSED(a)
        Q_UNUSED(inner)
    }

    // A chapter moved to another document takes its pages and their words with it.
    void aChapterMovedToAnotherDocumentTakesItsSubtree()
    {
        // Builds a document with a titled record and an empty root chapter; the title later tells
        // which document the page belongs to.
        const auto tree = [&](const QString &title) {
            GMData *document = GMData::insertNewObjectInContext(ctx());
            document->setTitle(title);
            GMChapter *root = GMChapter::insertNewObjectInContext(ctx());
            root->setHierarchyPath(QStringLiteral("0"));
            root->setDocument(document);
            document->setRootChapter(root);
            return root;
        };
        GMChapter *from = tree(QStringLiteral("from"));
        GMChapter *to = tree(QStringLiteral("to"));
        GMChapter *chapter = GMChapter::insertNewObjectInContext(ctx());
        from->addChild(chapter);
        auto *page = GMPage::insertNewObjectInContext(ctx());
        chapter->addChild(page);
        QVERIFY(ctx()->save());
        GMError error;
        // Only the new parent of the chapter is sent. Neither the document nor the page is
        // mentioned, so both have to follow from the move.
        QVERIFY(
            !setProxyForJson(chapter, {{QStringLiteral("parent"), id(to)}}, std::nullopt, &error).isEmpty());
        QVERIFY(!error.isValid());
        QVERIFY(ctx()->save());
        ModelStack reopened(m_dir.filePath(QStringLiteral("json.sqlite")));
        auto *stored = static_cast<GMPage *>(reopened.ctx()->existingObjectWithID(page->objectID()));
        QCOMPARE(stored->document()->title(), QStringLiteral("to"));
        // The chapter is the first child in its new document, so the path is the same as before
        // the move. The document title checked above is what shows that the page has moved.
        QCOMPARE(stored->hierarchyPath(), QStringLiteral("0.01.01"));
    }

    // Setting a language by name also sets its code, taken from the stored language of that name:
    // Klingon gives tlh.
    void languageNamesGiveTheirCodes()
    {
        GMLanguage *klingon = GMLanguage::insertNewObjectInContext(ctx());
        klingon->setName(QStringLiteral("Klingon"));
        klingon->setLanguageCode(QStringLiteral("tlh"));
        GMData *document = GMData::insertNewObjectInContext(ctx());
        // A different code to begin with, so that the change to tlh is visible.
        document->setSourceLanguageCode(QStringLiteral("xx"));
        QVERIFY(ctx()->save());
        // The number for targetLanguage is of the wrong kind and is skipped, while sourceLanguage
        // in the same map is applied. Such a key does not refuse the whole map, unlike a list that
        // would leave an object without its owner.
        setProxyForJson(
            document,
            JSONValue(QStringLiteral(R"({"sourceLanguage":"Klingon","targetLanguage":5})")).toMap());
        QVERIFY(ctx()->save());
        ModelStack reopened(m_dir.filePath(QStringLiteral("json.sqlite")));
        auto *stored = static_cast<GMData *>(reopened.ctx()->existingObjectWithID(document->objectID()));
        QCOMPARE(stored->sourceLanguage(), QStringLiteral("Klingon"));
        QCOMPARE(stored->sourceLanguageCode(), QStringLiteral("tlh"));
        QVERIFY(stored->languages().startsWith(QStringLiteral("Klingon - ")));
        QCOMPARE(stored->targetLanguage(), document->targetLanguage());
    }

    // Moves the word by setting either side of the relationship and expects the other side to
    // follow.
    void relationshipsAreApplied()
    {
        setProxyForJson(m_word, {{QStringLiteral("page"), id(m_otherPage)}});
        QCOMPARE(m_word->page(), m_otherPage);
        // Digits alone name the saved object too.
        setProxyForJson(m_word, {{QStringLiteral("page"), QString::number(m_page->objectID().row())}});
        // The ID text works without its leading p as well, because the relationship already says
        // which entity is meant.
        QCOMPARE(m_word->page(), m_page);
        GMWord *unsaved = GMWord::insertNewObjectInContext(ctx());
        // The new word has only a temporary ID, which is resolved in the same context. m_otherPage
        // was empty, so the list leaves out none of its words.
        setProxyForJson(m_otherPage, {{QStringLiteral("words"), QVariantList{id(m_word), id(unsaved)}}});
        QCOMPARE(m_otherPage->words().size(), 2);
        QCOMPARE(m_word->page(), m_otherPage);
        QCOMPARE(unsaved->page(), m_otherPage);
        // The word was taken from this page by the list of the other one; nothing was sent to this
        // page itself.
        QVERIFY(m_page->words().isEmpty());
        QVERIFY(ctx()->save());
    }

    // Turns ID texts back into object IDs. The digits carry no entity, so the entity name has to
    // be given with them.
    void shortIdentifiers()
    {
        const qint64 row = m_word->objectID().row();
        const GMManagedObjectID digits =
            kzJSONManagedObjectIDForEntity(QString::number(row), QStringLiteral("Word"), ctx());
        const GMManagedObjectID prefixed =
            kzJSONManagedObjectIDForEntity(QStringLiteral("p%1").arg(row), QStringLiteral("Word"), ctx());
        QVERIFY(digits.isValid());
        QCOMPARE(digits, prefixed);
        QCOMPARE(digits, m_word->objectID());
        GMWord *unsaved = GMWord::insertNewObjectInContext(ctx());
        QVERIFY(id(unsaved).startsWith(QLatin1Char('t')));
        // A temporary ID can be looked up before any save, as long as the context that holds the
        // object is used.
        QCOMPARE(kzJSONManagedObjectIDForEntity(id(unsaved), QStringLiteral("Word"), ctx()),
                 unsaved->objectID());
        // A null text, an unknown entity and a missing context each give an invalid ID, which
        // callers have to test with isValid.
        QVERIFY(!kzJSONManagedObjectIDForEntity(QString(), QStringLiteral("Word"), ctx()).isValid());
        QVERIFY(!kzJSONManagedObjectIDForEntity(QStringLiteral("p1"), QStringLiteral("Nothing"), ctx())
                     .isValid());
        QVERIFY(
            !kzJSONManagedObjectIDForEntity(QStringLiteral("p1"), QStringLiteral("Word"), nullptr).isValid());
        QCOMPARE(filteredProperties(), QStringList{QStringLiteral("syncGlobalID")});
    }

    // Index sets travel as arrays of their indexes; bytes pass through untouched.
    void indexSetsAndBytes()
    {
        const QVariantMap json = proxyForJson(m_preset);
        QCOMPARE(json.value(QStringLiteral("labelsToTest")), QVariant(QVariantList{1, 3, 4, 5, 9}));
        QVERIFY(JSONRepresentation(json).contains(QStringLiteral("\"labelsToTest\":[1,3,4,5,9]")));
        // The attribute is reported as unsupported although its value was converted. The type name
        // is read from the model so that the expected line follows the model.
        QVERIFY(m_logged.contains(QStringLiteral("ii unsupported attribute labelsToTest, type: %1 (1800)")
                                      .arg(GMDataModel::sharedModel()
                                               ->entityNamed(QStringLiteral("Preset"))
                                               ->attributeNamed(QStringLiteral("labelsToTest"))
                                               ->attributeTypeName())));
        GMPreset *other = GMPreset::insertNewObjectInContext(ctx());
        setProxyForJson(other, JSONValue(JSONRepresentation(json)).toMap());
        QCOMPARE(other->labelsToTest(), GMIndexSet::withIndexes({1, 3, 4, 5, 9}));
        QVERIFY(ctx()->save());

        const QVariantMap image = proxyForJson(m_image);
        QCOMPARE(image.value(QStringLiteral("data")).toByteArray(), QByteArray("\x89PNG", 4));
        // The map holds raw bytes that have no JSON text, so the result is null as a whole and not
        // merely without that key. The copy below is therefore filled from the map directly.
        QVERIFY(JSONRepresentation(image).isNull());
        GMImageFile *copy = GMImageFile::insertNewObjectInContext(ctx());
        setProxyForJson(copy, image);
        QCOMPARE(copy->data(), m_image->data());

        // Neighbouring indexes are joined in the text form: 3, 4 and 5 become 3-5, while 1 and 9
        // stand alone.
        QCOMPARE(GMIndexSet::withIndexes({1, 3, 4, 5, 9}).toString(), QStringLiteral("1,3-5,9"));
        QCOMPARE(GMIndexSet::fromString(QStringLiteral("2-4")), GMIndexSet::withIndexes({2, 3, 4}));
        QCOMPARE(entityJSONProxy(QVariant::fromValue(GMIndexSet(7))), QVariant(QVariantList{7}));
    }

    // Covers the three functions that rename keys. Their mappings do not all run the same way, so
    // the order of each pair matters.
    void mappedDictionaries()
    {
        m_word->setLastAnswered(QDateTime(QDate(2014, 3, 9), QTime(17, 5), Qt::LocalTime));
        // Each pair is output key, then property. A property may be a path through a relationship,
        // such as page.title, and a date becomes local text. The unset targetWord leaves no key
        // behind.
        const QVariantMap mapped =
            dictionaryWithValuesMappedBy(m_word, {{QStringLiteral("text"), QStringLiteral("sourceWord")},
                                                  {QStringLiteral("lesson"), QStringLiteral("page.title")},
                                                  {QStringLiteral("when"), QStringLiteral("lastAnswered")},
                                                  {QStringLiteral("missing"), QStringLiteral("targetWord")}});
        QCOMPARE(mapped, (QVariantMap{{QStringLiteral("text"), QStringLiteral("a")},
                                      {QStringLiteral("lesson"), QStringLiteral("Lektion 1")},
                                      {QStringLiteral("when"), QStringLiteral("2014-03-09T17:05:00+0100")}}));
        // The pairs run the other way round: property first, output key second. A related object
        // is given as a nested map instead of an ID text.
        const QVariantMap pairs =
            dictionaryWithValuesAndKeys(m_word, {{QStringLiteral("label"), QStringLiteral("l")},
                                                 {QStringLiteral("page"), QStringLiteral("p")}});
        QCOMPARE(pairs.value(QStringLiteral("l")), QVariant(3));
        QCOMPARE(pairs.value(QStringLiteral("p")).toMap().value(QStringLiteral("objectID")),
                 QVariant(id(m_page)));

        // Each pair of the mapping is dictionary key, then property. The key absent has no entry
        // in the dictionary, so comment is left alone.
        setValuesFromDictionary(m_word,
                                {{QStringLiteral("t"), QVariant()},
                                 {QStringLiteral("n"), QVariant()},
                                 {QStringLiteral("d"), QStringLiteral("2014-03-09T16:05:00Z")},
                                 {QStringLiteral("p"), id(m_otherPage)}},
                                {{QStringLiteral("t"), QStringLiteral("sourceWord")},
                                 {QStringLiteral("n"), QStringLiteral("label")},
                                 {QStringLiteral("d"), QStringLiteral("lastAnswered")},
                                 {QStringLiteral("p"), QStringLiteral("page")},
                                 {QStringLiteral("absent"), QStringLiteral("comment")}});
        QCOMPARE(m_word->sourceWord(), QString());
        // Null resets a number to 0 and a text to a null string.
        QCOMPARE(m_word->value(QStringLiteral("label")), QVariant(0));
        QCOMPARE(m_word->lastAnswered(), QDateTime(QDate(2014, 3, 9), QTime(16, 5), Qt::UTC));
        // A valid ID of another page was sent, yet the page stays: this function does not set
        // relationships, while setProxyForJson does.
        QCOMPARE(m_word->page(), m_page);
        QVERIFY(!m_word->value(QStringLiteral("comment")).isValid());
    }
};

// The class uses Q_OBJECT inside a .cpp file, so the moc output has to be included after it; Qt
// Test finds the private slots through that meta-object.
GM_TEST_MAIN(TestEntityJSON)
#include "TestEntityJSON.moc"
