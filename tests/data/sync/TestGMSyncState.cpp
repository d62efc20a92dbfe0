/*
 * Checks that the change log gives back what was put into it: an object's entity, deletion mark
 * and version, and a separate version of clock and device for each property. Each test works on a
 * SQLite file in its own temporary folder, filled through GMSyncState or, for older layouts,
 * through raw SQL, and then read with properties() or forEachObject(). Where many values are
 * compared, logPropertiesText() turns properties into lines of text, so one comparison covers key,
 * value, clock and device together.
 */
#include "GMTestMain.h"
#include "data/sync/LogPropertiesText.h"
#include "sqlite/GMSQLiteDatabase.h"
#include "sync/GMSyncState.h"

#include <QTemporaryDir>

// The local change log of a data set, as it keeps what it knows of each object.

class TestGMSyncState : public QObject
{
    Q_OBJECT

private slots:
    void propertiesAreKeptWithClockAndDevice()
    {
        // Declared before the state, so it is destroyed after it, and the folder is not removed
        // while the database is still in use.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("state.sqlite"));
        {
            // The block ends the first state's life, so what is read below has to come from the
            // file and not from memory.
            GMSyncState state;
            GMError error;
            QVERIFY(state.open(path, &error));
            QVERIFY(state.begin());
            // Serves as the version of both the object and sourceWord. The comment property has
            // its own, 120 from device-b, which must not be folded into the object's 100 from
            // device-a.
            const GMSyncState::Version made{100, QStringLiteral("device-a")};
            QVERIFY(state.setObject(
                QStringLiteral("W1"), QStringLiteral("Word"), false, made,
                {{QStringLiteral("sourceWord"), {"[\"Haus\"]", made}},
                 {QStringLiteral("comment"), {"[null]", {120, QStringLiteral("device-b")}}}}));
            QVERIFY(state.commit());
        }
        GMSyncState state;
        GMError error;
        QVERIFY(state.open(path, &error));
        // Both flags start as the opposite of what is expected, so properties() has to set them.
        bool known = false;
        bool deleted = true;
        const auto properties = state.properties(QStringLiteral("W1"), &known, &deleted);
        QVERIFY(known);
        QVERIFY(!deleted);
        QCOMPARE(properties.size(), 2);
        QCOMPARE(properties.value(QStringLiteral("sourceWord")).value, QByteArray("[\"Haus\"]"));
        QCOMPARE(properties.value(QStringLiteral("comment")).version.clock, 120);
        QCOMPARE(properties.value(QStringLiteral("comment")).version.device, QStringLiteral("device-b"));
        // Marking it deleted keeps nothing of its values.
        QVERIFY(state.removeProperties(QStringLiteral("W1")));
        // The object stays in the log as a deletion mark: it is still known, now deleted, and has
        // no properties. Its new clock of 130 is above every clock used before.
        QVERIFY(state.setObject(QStringLiteral("W1"), QStringLiteral("Word"), true,
                                {130, QStringLiteral("device-a")}));
        QVERIFY(state.properties(QStringLiteral("W1"), &known, &deleted).isEmpty());
        QVERIFY(known);
        QVERIFY(deleted);
    }

    // Rows written many to a statement, across the statements' bounds, read back each as it
    // was written; one written before is replaced whole.
    void objectsWrittenTogetherReadBackEachAsWritten_data()
    {
        // The counts sit around the bound of 64 rows that the row names speak of. 65 leaves a
        // single row over, and 200 is three full groups of 64 and a rest of 8.
        QTest::addColumn<int>("count");
        QTest::newRow("one") << 1;
        QTest::newRow("one statement") << 64;
        QTest::newRow("one more") << 65;
        QTest::newRow("several") << 200;
    }
    void objectsWrittenTogetherReadBackEachAsWritten()
    {
        QFETCH(int, count);
        QTemporaryDir dir;
        GMSyncState state;
        GMError error;
        QVERIFY(state.open(dir.filePath(QStringLiteral("state.sqlite")), &error));
        QVERIFY(state.begin());
        // The list below starts with the same gid, W0000, as a Word. If anything of this row
        // survived, its entity, its clock of 1 or its title would show in the text compared at the
        // end.
        QVERIFY(state.setObject(QStringLiteral("W0000"), QStringLiteral("Page"), false,
                                {1, QStringLiteral("device-a")},
                                {{QStringLiteral("title"), {"[\"old\"]", {1, QStringLiteral("device-a")}}}}));
        QList<GMSyncState::ObjectRow> rows;
        QStringList expected;
        for (int i = 0; i < count; ++i) {
            // Padding to four digits makes the text order of the gids match the number order, so
            // the expected list lines up with the order in which objects are visited.
            const QString gid = QStringLiteral("W%1").arg(i, 4, 10, QLatin1Char('0'));
            // Picks rows 3, 10, 17 and so on, so deleted objects without properties lie between
            // live ones in the same statement.
            const bool deleted = i % 7 == 3;
            const GMSyncState::Version version{1000 + i, i % 2 ? QStringLiteral("device-b")
                                                               : QStringLiteral("device-c")};
            // Row 8 gets sourceWord at the object's own version, 1008 from device-c, and right
            // with the value [3] at 2008 from device-d. Shared and separate versions thus meet in
            // one object.
            GMSyncState::PropertyList properties;
            if (!deleted)
                properties = {{QStringLiteral("sourceWord"),
                               {QStringLiteral("[\"Wort %1\"]").arg(i).toUtf8(), version}},
                              {QStringLiteral("right"),
                               {QByteArray::number(i % 5).prepend('[').append(']'),
                                {2000 + i, QStringLiteral("device-d")}}}};
            // The last field stays empty because the properties are given as a list. It takes
            // properties already packed by a PropertiesWriter, as the last test does.
            rows.append({gid, QStringLiteral("Word"), deleted, version, properties, {}});
            // Row 8 reads "W0008 Word 0 1008/device-c right=[3]@2008/device-d sourceWord=["Wort
            // 8"]@1008/device-c", with keys in alphabetical order although sourceWord was given
            // first. A deleted row ends in a space after the device, which the reading side also
            // yields when it joins an empty list. Device and properties go into one arg() call, so
            // a percent sign in the inserted text would not be taken for a placeholder.
            expected << QStringLiteral("%1 Word %2 %3/%4 %5")
                            .arg(gid)
                            .arg(int(deleted))
                            .arg(version.clock)
                            .arg(version.device,
                                 deleted
                                     ? QString()
                                     : QStringLiteral("right=[%1]@%2/device-d sourceWord=[\"Wort %3\"]@%4/%5")
                                           .arg(i % 5)
                                           .arg(2000 + i)
                                           .arg(i)
                                           .arg(version.clock)
                                           .arg(version.device));
        }
        QVERIFY(state.setObjectsFromList(rows));
        QVERIFY(state.commit());
        QStringList read;
        QVERIFY(state.forEachObject([&](const GMSyncState::ObjectRecord &object) {
            const QStringList properties = logPropertiesText(object.properties);
            read << QStringLiteral("%1 %2 %3 %4/%5 %6")
                        .arg(object.gid, object.entity)
                        .arg(int(object.deleted))
                        .arg(object.version.clock)
                        .arg(object.version.device, properties.join(QLatin1Char(' ')));
            return true;
        }));
        QCOMPARE(read, expected);
    }

    // A log written with a row per property, by an earlier version, keeps every value, clock
    // and device.
    void anEarlierLogKeepsWhatItKnew()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("state.sqlite"));
        {
            // Builds the file by hand before GMSyncState first sees it. The block closes this
            // connection before the state opens the same path.
            GMSQLiteDatabase db;
            QVERIFY(db.open(path, GMSQLiteDatabase::OpenMode::ReadWriteCreate, nullptr));
            // The rows cover the cases a conversion could lose: a property whose clock and device
            // differ from its object's (page, 250 from device-b, in an object at 300 from
            // device-a), a second entity, and a deleted object without properties.
            QVERIFY(db.executeScript(
                QStringLiteral(
                    "CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT);"
                    "CREATE TABLE objects (gid TEXT PRIMARY KEY, entity TEXT NOT NULL,"
                    " deleted INTEGER NOT NULL DEFAULT 0, clock INTEGER NOT NULL, device TEXT NOT NULL);"
                    "CREATE TABLE props (gid TEXT NOT NULL, key TEXT NOT NULL, value BLOB,"
                    " clock INTEGER NOT NULL, device TEXT NOT NULL, PRIMARY KEY (gid, key));"
                    "INSERT INTO meta VALUES ('device', 'device-a'), ('clock', '500');"
                    "INSERT INTO objects VALUES ('W1', 'Word', 0, 300, 'device-a'), ('P1', 'Page', 0, 200, "
                    "'device-b'),"
                    " ('W2', 'Word', 1, 400, 'device-b');"
                    "INSERT INTO props VALUES ('W1', 'sourceWord', '[\"Haus\"]', 300, 'device-a'),"
                    " ('W1', 'page', '[\"P1\"]', 250, 'device-b'), ('P1', 'title', '[\"one\"]', 200, "
                    "'device-b');"),
                nullptr));
        }
        GMSyncState state;
        GMError error;
        QVERIFY(state.open(path, &error));
        QCOMPARE(state.deviceIdentifier(), QStringLiteral("device-a"));
        // The argument 1 lies far below the stored clock of 500, so the result has to be the
        // stored clock plus one. Starting again from the argument would give clocks older than
        // those already in the log.
        QCOMPARE(state.nextClock(1), 501);
        const auto word = state.properties(QStringLiteral("W1"));
        QCOMPARE(word.size(), 2);
        QCOMPARE(word.value(QStringLiteral("sourceWord")).value, QByteArray("[\"Haus\"]"));
        QCOMPARE(word.value(QStringLiteral("page")).version.clock, 250);
        QCOMPARE(word.value(QStringLiteral("page")).version.device, QStringLiteral("device-b"));
        QCOMPARE(state.properties(QStringLiteral("P1")).value(QStringLiteral("title")).value,
                 QByteArray("[\"one\"]"));
        QVERIFY(state.isDeleted(QStringLiteral("W2")));
        QStringList visited;
        QVERIFY(state.forEachObject([&](const GMSyncState::ObjectRecord &object) {
            visited << QStringLiteral("%1:%2").arg(object.gid).arg(object.properties.size());
            return true;
        }));
        // The order is by gid and not by insertion, which was W1, P1, W2. The deleted W2 is
        // visited too, with no properties.
        QCOMPARE(visited,
                 (QStringList{QStringLiteral("P1:1"), QStringLiteral("W1:2"), QStringLiteral("W2:0")}));
        // Closed first, so that the next state opens the file as the conversion left it.
        state.close();
        // Opened again, nothing is moved twice.
        GMSyncState again;
        QVERIFY(again.open(path, &error));
        QCOMPARE(again.properties(QStringLiteral("W1")).size(), 2);
    }

    // Rows in the wider form of an earlier version read back as written, and a row written
    // now keeps empty values, shared and own versions and any bytes of a value.
    void rowsOfBothFormsReadBackAsWritten()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("state.sqlite"));
        // Copies the value's bytes as they lie in memory, so the width follows the argument's type
        // and the byte order that of the machine. This is why the calls below cast to quint32 for
        // four bytes and to qint64 for eight.
        const auto number = [](auto value) {
            return QByteArray(reinterpret_cast<const char *>(&value), sizeof value);
        };
        // Puts a four-byte length before the bytes: "device-a" becomes the number 8 and its 8
        // characters, 12 bytes in all.
        const auto sized = [&](const QByteArray &bytes) { return number(quint32(bytes.size())) + bytes; };
        // After the leading byte and number come the device names, then for each property its key,
        // value, clock and the position of its device among those names, counted from 0. The
        // comment property has position 1, so it must read back as device-b.
        const QByteArray wide = QByteArray(1, char(1)) + number(quint32(2)) + sized("device-a") +
                                sized("device-b") + sized("sourceWord") + sized("[\"Haus\"]") +
                                number(qint64(300)) + number(quint32(0)) + sized("comment") +
                                sized("[null]") + number(qint64(250)) + number(quint32(1));
        {
            GMSyncState state;
            GMError error;
            QVERIFY(state.open(path, &error));
            // Creates the tables and the W1 row, because the UPDATE below can only change a row
            // that exists.
            QVERIFY(state.setObject(QStringLiteral("W1"), QStringLiteral("Word"), false,
                                    {300, QStringLiteral("device-a")}));
            state.close();
            GMSQLiteDatabase db;
            QVERIFY(db.open(path, GMSQLiteDatabase::OpenMode::ReadWrite, nullptr));
            GMSQLiteStatement update =
                db.prepare(QStringLiteral("UPDATE objects SET props = ? WHERE gid = 'W1'"));
            QVERIFY(update.bindBlob(1, wide));
            // An UPDATE ends with Done even when no row matches. That W1 really received the bytes
            // shows only when it is read back.
            QVERIFY(update.step() == GMSQLiteStatement::StepResult::Done);
        }
        GMSyncState state;
        GMError error;
        QVERIFY(state.open(path, &error));
        const auto describe = logPropertiesText;
        QCOMPARE(describe(state.properties(QStringLiteral("W1"))),
                 (QStringList{QStringLiteral("comment=[null]@250/device-b"),
                              QStringLiteral("sourceWord=[\"Haus\"]@300/device-a")}));

        // The clock is too large for 32 bits. The list pairs it with versions that differ in clock
        // and device, in the clock alone, or in being negative, and keeps its keys in alphabetical
        // order, since the expected text is built from it without sorting.
        const GMSyncState::Version shared{1798000000000, QStringLiteral("device-a")};
        const GMSyncState::PropertyList written{
            {QStringLiteral("comment"), {"[null]", shared}},
            {QStringLiteral("label"), {"[3]", shared}},
            {QStringLiteral("page"), {"[null]", {1798000000001, QStringLiteral("device-b")}}},
            {QStringLiteral("right"), {"[0]", {1798000000001, QStringLiteral("device-a")}}},
            {QStringLiteral("sourceWord"),
             {QStringLiteral("[\"Stra\u00dfe \u00e9t\u00e9\"]").toUtf8(), {-5, QStringLiteral("device-c")}}},
            {QStringLiteral("targetWord"), {"[\"\"]", {-5, QStringLiteral("device-c")}}},
        };
        // Once from the list, once as a merge writes it, one property after the other.
        GMSyncState::PropertiesWriter writer;
        for (const auto &[key, property] : written)
            writer.add(key, property.value, property.version);
        // W2 hands over the list and W3 the writer's packed result, each leaving the other field
        // empty. Both are compared with the same expected text, so the two ways of writing must
        // agree.
        QVERIFY(state.setObjectsFromList(
            {{QStringLiteral("W2"), QStringLiteral("Word"), false, shared, written, {}},
             {QStringLiteral("W3"), QStringLiteral("Word"), false, shared, {}, writer.take()}}));
        QStringList expected;
        for (const auto &[key, property] : written)
            expected << QStringLiteral("%1=%2@%3/%4")
                            .arg(key, QString::fromUtf8(property.value))
                            .arg(property.version.clock)
                            .arg(property.version.device);
        QCOMPARE(describe(state.properties(QStringLiteral("W2"))), expected);
        QCOMPARE(describe(state.properties(QStringLiteral("W3"))), expected);
    }
};

GM_TEST_MAIN(TestGMSyncState)
#include "TestGMSyncState.moc"
