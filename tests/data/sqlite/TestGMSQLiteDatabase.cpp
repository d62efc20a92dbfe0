/*
 * Runs the SQLite wrapper against real database files, from opening, binding and stepping to
 * scripts, copies, custom functions and closing. A test slot opens its own GMSQLiteDatabase,
 * prepares or executes SQL through it, and compares the results or the GMError it fills. Where a
 * slot has a partner ending in _data, it runs once per row added there and fetches the columns by
 * name. The temporary folder is shared between slots and rows, so a file name used twice means the
 * same database; slots that create tables in each row therefore put the row's tag in the name.
 */
#include "GMTestMain.h"
#include "sqlite/GMSQLiteDatabase.h"

#include <QFile>
#include <QTemporaryDir>

class TestGMSQLiteDatabase : public QObject
{
    Q_OBJECT

private:
    // QTemporaryDir deletes the folder with its content when the test object is destroyed, so the
    // slots need not remove their files.
    QTemporaryDir m_folder;

    // Joins folder and name and nothing more: no file is created, and whether the name is already
    // in use is not checked.
    QString freshPath(const QString &name) const { return m_folder.filePath(name); }

private slots:
    void openingAMissingFileReadOnlyFails()
    {
        GMSQLiteDatabase db;
        GMError error;
        const QString path = freshPath(QStringLiteral("missing.sqlite"));
        QVERIFY(!db.open(path, GMSQLiteDatabase::OpenMode::ReadOnly, &error));
        QVERIFY(!db.isOpen());
        QCOMPARE(error.domain(), GMSQLiteDatabase::ErrorDomain);
        QCOMPARE(error.code(), 14); // SQLITE_CANTOPEN
        QVERIFY(!error.localizedDescription().isEmpty());
        // Read-only opening never leaves an empty file behind.
        QVERIFY(!QFile::exists(path));
    }

    // Checks that a name looking like an SQLite URI is used literally. Parsed as a URI,
    // mode=memory would give an in-memory database, and open and execute would still succeed, so
    // the final look at the disk is what tells the two apart.
    void aURITextIsAFileName()
    {
        // The text must begin with "file:" to look like a URI, so it is given as a relative name
        // and the working directory moves to the temporary folder. The change is process-wide and
        // stays for later slots, which use full paths from freshPath.
        QDir::setCurrent(m_folder.path());
        GMSQLiteDatabase db;
        QVERIFY(db.open(QStringLiteral("file:uri.sqlite?mode=memory")));
        QVERIFY(db.execute(QStringLiteral("CREATE TABLE t (a)")));
        db.close();
        QVERIFY(QFile::exists(m_folder.filePath(QStringLiteral("file:uri.sqlite?mode=memory"))));
    }

    // Rows give the value bound, the storage class expected in the file and the value read back.
    // The last differs from the first where SQLite has no matching type: -42 returns as a qint64,
    // a null QString as an invalid QVariant.
    void valuesRoundTripByKind_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("storedType");
        QTest::addColumn<QVariant>("readBack");

        using T = GMSQLiteStatement::ColumnType;
        QTest::newRow("invalid") << QVariant() << int(T::Null) << QVariant();
        // Null and empty QStrings are kept apart: the first is stored as NULL, the second as text
        // of length zero.
        QTest::newRow("null text") << QVariant(QString()) << int(T::Null) << QVariant();
        QTest::newRow("empty text") << QVariant(QStringLiteral("")) << int(T::Text)
                                    << QVariant(QStringLiteral(""));
        QTest::newRow("latin") << QVariant(QStringLiteral("Straße")) << int(T::Text)
                               << QVariant(QStringLiteral("Straße"));
        QTest::newRow("cyrillic") << QVariant(QStringLiteral("Русский")) << int(T::Text)
                                  << QVariant(QStringLiteral("Русский"));
        QTest::newRow("cjk and emoji") << QVariant(QStringLiteral("中文 🙂")) << int(T::Text)
                                       << QVariant(QStringLiteral("中文 🙂"));
        // The length 3 is needed because fromUtf8 would otherwise stop at the NUL and yield just
        // "a".
        QTest::newRow("text with NUL") << QVariant(QString::fromUtf8("a\0b", 3)) << int(T::Text)
                                       << QVariant(QString::fromUtf8("a\0b", 3));
        // The value is bound to a placeholder, not pasted into the statement, so its quote and SQL
        // must come back as plain characters.
        QTest::newRow("quote is data") << QVariant(QStringLiteral("x'); DROP TABLE t; --")) << int(T::Text)
                                       << QVariant(QStringLiteral("x'); DROP TABLE t; --"));
        // SQLite has no boolean storage class, so true is stored as the integer 1.
        QTest::newRow("true") << QVariant(true) << int(T::Integer) << QVariant(qint64(1));
        QTest::newRow("int") << QVariant(-42) << int(T::Integer) << QVariant(qint64(-42));
        // 2 to the power 40 does not fit in 32 bits, so a bind or read that went through int would
        // lose it.
        QTest::newRow("int64") << QVariant(qint64(1) << 40) << int(T::Integer) << QVariant(qint64(1) << 40);
        QTest::newRow("double") << QVariant(2.5) << int(T::Float) << QVariant(2.5);
        QTest::newRow("bytes") << QVariant(QByteArray("\x00\x01\xff", 3)) << int(T::Blob)
                               << QVariant(QByteArray("\x00\x01\xff", 3));
        // Empty but not null, so it must become a zero-length blob and not NULL.
        QTest::newRow("empty bytes") << QVariant(QByteArray("")) << int(T::Blob) << QVariant(QByteArray(""));
    }

    void valuesRoundTripByKind()
    {
        QFETCH(QVariant, value);
        QFETCH(int, storedType);
        QFETCH(QVariant, readBack);

        // With one name for all rows, the second row's CREATE TABLE would fail because t already
        // exists.
        const QString path = freshPath(QStringLiteral("kinds-%1.sqlite").arg(QTest::currentDataTag()));
        {
            // The inner scope destroys this connection before the file is opened again, so the
            // value checked below comes from the file and not from the connection that wrote it.
            GMSQLiteDatabase db;
            QVERIFY(db.open(path));
            // No type is declared for v, so SQLite converts nothing on insert. A TEXT column would
            // turn -42 into the text "-42" and hide how it was bound.
            QVERIFY(db.execute(QStringLiteral("CREATE TABLE t (v)")));
            QVERIFY(db.execute(QStringLiteral("INSERT INTO t VALUES (?)"), {value}));
            QCOMPARE(db.changes(), 1);
        }
        // Read back from the reopened file, as another reader would.
        GMSQLiteDatabase db;
        QVERIFY(db.open(path, GMSQLiteDatabase::OpenMode::ReadOnly));
        GMSQLiteStatement statement = db.prepare(QStringLiteral("SELECT v, typeof(v) AS kind FROM t"));
        QVERIFY(statement.isValid());
        QCOMPARE(statement.step(), GMSQLiteStatement::StepResult::Row);
        QCOMPARE(int(statement.columnType(0)), storedType);
        QCOMPARE(statement.value(QStringLiteral("v")), readBack);
        // An invalid readBack stands for NULL. Empty text and empty bytes are valid QVariants, so
        // isNull must be false for them.
        QCOMPARE(statement.isNull(0), !readBack.isValid());
        if (storedType == int(GMSQLiteStatement::ColumnType::Text))
            QCOMPARE(statement.textValue(0), readBack.toString());
        if (storedType == int(GMSQLiteStatement::ColumnType::Null)) {
            QVERIFY(statement.textValue(0).isNull());
            QVERIFY(statement.dataValue(0).isNull());
        }
        QCOMPARE(statement.step(), GMSQLiteStatement::StepResult::Done);
        QCOMPARE(db.execute(QStringLiteral("SELECT count(*) FROM t")), true);
    }

    void columnsByName()
    {
        GMSQLiteDatabase db;
        QVERIFY(db.open(freshPath(QStringLiteral("names.sqlite"))));
        QVERIFY(db.execute(QStringLiteral("CREATE TABLE t (code TEXT, flag INTEGER, ratio REAL)")));
        QVERIFY(
            db.execute(QStringLiteral("INSERT INTO t VALUES (?, ?, ?)"), {QStringLiteral("de"), 7, 0.25}));

        // Column count and names are known once the statement is prepared, so they are checked
        // before the first step.
        GMSQLiteStatement statement = db.prepare(QStringLiteral("SELECT * FROM t"));
        QCOMPARE(statement.columnCount(), 3);
        QCOMPARE(statement.columnName(2), QStringLiteral("ratio"));
        // The column was created as flag, so the lookup has to ignore case. An unknown name gives
        // -1.
        QCOMPARE(statement.columnIndex(QStringLiteral("FLAG")), 1);
        QCOMPARE(statement.columnIndex(QStringLiteral("missing")), -1);
        QCOMPARE(statement.step(), GMSQLiteStatement::StepResult::Row);
        QCOMPARE(statement.textValue(QStringLiteral("code")), QStringLiteral("de"));
        QCOMPARE(statement.intValue(QStringLiteral("flag")), 7);
        QCOMPARE(statement.int64Value(QStringLiteral("flag")), qint64(7));
        QCOMPARE(statement.doubleValue(QStringLiteral("ratio")), 0.25);
        // A column the result does not have reads as NULL instead of failing.
        QVERIFY(statement.isNull(QStringLiteral("missing")));
        QVERIFY(statement.textValue(QStringLiteral("missing")).isNull());
        QCOMPARE(statement.intValue(QStringLiteral("missing")), 0);

        // Reset runs the statement again from its first row.
        QCOMPARE(statement.step(), GMSQLiteStatement::StepResult::Done);
        QVERIFY(statement.reset());
        QCOMPARE(statement.step(), GMSQLiteStatement::StepResult::Row);
    }

    // Rows hold SQL that must fail against the table t made in the test slot, the values to bind,
    // the primary SQLite result code and a piece of the message. An empty piece leaves the wording
    // open.
    void errorsCarryCodeAndMessage_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QVariantList>("values");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("messagePart");

        QTest::newRow("syntax") << "SELEC 1" << QVariantList() << 1 << "syntax error";
        QTest::newRow("missing table")
            << "SELECT * FROM missing_table" << QVariantList() << 1 << "no such table";
        QTest::newRow("constraint") << "INSERT INTO t VALUES (?)" << QVariantList{1} << 19 << "UNIQUE";
        QTest::newRow("not null") << "INSERT INTO t VALUES (?)" << QVariantList{QVariant()} << 19
                                  << "NOT NULL";
        // The statement has one placeholder. Binding none or two values must give 25,
        // SQLITE_RANGE, instead of storing NULL or dropping the surplus 3.
        QTest::newRow("too few values") << "INSERT INTO t VALUES (?)" << QVariantList() << 25 << "";
        QTest::newRow("too many values") << "INSERT INTO t VALUES (?)" << QVariantList{2, 3} << 25 << "";
        // A QPoint has no SQLite counterpart, so the bind must be refused with 20,
        // SQLITE_MISMATCH.
        QTest::newRow("unbindable kind")
            << "INSERT INTO t VALUES (?)" << QVariantList{QVariant(QPoint(1, 2))} << 20 << "";
        // SQLite itself accepts empty text and hands back no statement; the wrapper has to report
        // this as 21, SQLITE_MISUSE, and not as success.
        QTest::newRow("empty text") << "" << QVariantList() << 21 << "";
    }

    void errorsCarryCodeAndMessage()
    {
        QFETCH(QString, sql);
        QFETCH(QVariantList, values);
        QFETCH(int, code);
        QFETCH(QString, messagePart);

        GMSQLiteDatabase db;
        QVERIFY(db.open(freshPath(QStringLiteral("errors-%1.sqlite").arg(QTest::currentDataTag()))));
        // The column is deliberately no primary key: an INTEGER PRIMARY KEY would replace a bound
        // NULL with a new number, and the "not null" row would not fail.
        QVERIFY(db.execute(QStringLiteral("CREATE TABLE t (id INTEGER NOT NULL UNIQUE)")));
        QVERIFY(db.execute(QStringLiteral("INSERT INTO t VALUES (1)")));

        GMError error;
        QVERIFY(!db.execute(sql, values, &error));
        QCOMPARE(error.domain(), GMSQLiteDatabase::ErrorDomain);
        QCOMPARE(error.code(), code);
        QVERIFY(!error.localizedDescription().isEmpty());
        QVERIFY2(error.localizedDescription().contains(messagePart),
                 qPrintable(error.localizedDescription()));
        // Rows with a message part fail inside SQLite, so the connection must report the same code
        // and text as the GMError. For the others only the GMError is compared.
        if (!messagePart.isEmpty()) {
            QCOMPARE(db.lastErrorCode(), code);
            QVERIFY(db.lastErrorMessage().contains(messagePart));
        }
        // Nothing half-written.
        GMSQLiteStatement count = db.prepare(QStringLiteral("SELECT count(*) FROM t"));
        QCOMPARE(count.step(), GMSQLiteStatement::StepResult::Row);
        QCOMPARE(count.intValue(0), 1);
    }

    // A writable connection makes the file and the table first. Without the file the read-only
    // open would fail, and without the table the INSERT would give code 1 instead of 8.
    void readOnlyRefusesWrites()
    {
        const QString path = freshPath(QStringLiteral("readonly.sqlite"));
        {
            GMSQLiteDatabase db;
            QVERIFY(db.open(path));
            QVERIFY(db.execute(QStringLiteral("CREATE TABLE t (a)")));
        }
        GMSQLiteDatabase db;
        QVERIFY(db.open(path, GMSQLiteDatabase::OpenMode::ReadOnly));
        GMError error;
        QVERIFY(!db.execute(QStringLiteral("INSERT INTO t VALUES (1)"), {}, &error));
        QCOMPARE(error.code(), 8); // SQLITE_READONLY
    }

    // SQLite reads the file header when it first needs the content, so open succeeds and the error
    // appears in prepare, which has to load the schema.
    void aFileThatIsNoDatabaseFailsOnFirstUse()
    {
        const QString path = freshPath(QStringLiteral("text.sqlite"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The file needs content: SQLite takes a zero-length file for an empty database, while
        // 4096 bytes of "x" do not begin with its header.
        file.write(QByteArray(4096, 'x'));
        file.close();

        GMSQLiteDatabase db;
        QVERIFY(db.open(path, GMSQLiteDatabase::OpenMode::ReadOnly));
        GMError error;
        QVERIFY(!db.prepare(QStringLiteral("SELECT * FROM sqlite_master"), &error).isValid());
        QCOMPARE(error.code(), 26); // SQLITE_NOTADB
    }

    void aClosedDatabaseAnswersErrors()
    {
        GMSQLiteDatabase db;
        GMError error;
        QVERIFY(!db.prepare(QStringLiteral("SELECT 1"), &error).isValid());
        QCOMPARE(error.code(), 21); // SQLITE_MISUSE
        QCOMPARE(db.lastErrorCode(), 21);

        // A statement may outlive the connection's close without harm.
        QVERIFY(db.open(freshPath(QStringLiteral("outlive.sqlite"))));
        GMSQLiteStatement statement = db.prepare(QStringLiteral("SELECT 1"));
        // The result is ignored here; closingWithALiveStatementSaysSo checks that close returns
        // false while a statement is alive.
        db.close();
        QCOMPARE(statement.step(), GMSQLiteStatement::StepResult::Row);
        QCOMPARE(statement.intValue(0), 1);
    }

    // The number in kind selects the bind call in the test slot's switch. A new row needs a
    // matching case, or bound stays false and the test fails.
    void typedBindsStoreTheirKind_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("expectedType");
        QTest::addColumn<QString>("expectedText");
        QTest::newRow("null") << 0 << "null" << QString();
        // In size this is 2 to the power 53 plus 1, which a double cannot hold. A value passed
        // through a double would come back as -9007199254740992.
        QTest::newRow("integer") << 1 << "integer"
                                 << "-9007199254740993";
        QTest::newRow("real") << 2 << "real"
                              << "2.5";
        QTest::newRow("text") << 3 << "text" << QString::fromUtf8("é\xe2\x80\x94x");
        // QString treats null and empty as equal when compared, so the type column is what
        // separates this row from the empty blob.
        QTest::newRow("null text") << 4 << "null" << QString();
        QTest::newRow("empty blob") << 5 << "blob"
                                    << "";
    }

    void typedBindsStoreTheirKind()
    {
        QFETCH(int, kind);
        QFETCH(QString, expectedType);
        QFETCH(QString, expectedText);
        GMSQLiteDatabase db;
        QVERIFY(db.open(freshPath(QStringLiteral("typed.sqlite"))));
        // Both columns use ?1, so one bind feeds the type check and the text check. No table is
        // involved, which means no column type can convert the value and the rows can share one
        // file.
        GMSQLiteStatement s = db.prepare(QStringLiteral("SELECT typeof(?1), CAST(?1 AS TEXT)"), nullptr,
                                         GMSQLiteDatabase::Lifetime::Persistent);
        QVERIFY(s.isValid());
        bool bound = false;
        switch (kind) {
        case 0:
            bound = s.bindNull(1);
            break;
        case 1:
            bound = s.bindInt64(1, -9007199254740993LL);
            break;
        case 2:
            bound = s.bindDouble(1, 2.5);
            break;
        case 3:
            bound = s.bindText(1, QString::fromUtf8("é\xe2\x80\x94x"));
            break;
        case 4:
            bound = s.bindText(1, QString());
            break;
        case 5:
            bound = s.bindBlob(1, QByteArray(""));
            break;
        }
        QVERIFY(bound);
        QCOMPARE(s.step(), GMSQLiteStatement::StepResult::Row);
        QCOMPARE(s.textValue(0), expectedType);
        QCOMPARE(s.textValue(1), expectedText);
        // Rewinding forgets the value: the next run reads NULL.
        s.rewind();
        QCOMPARE(s.step(), GMSQLiteStatement::StepResult::Row);
        QCOMPARE(s.textValue(0), QStringLiteral("null"));
        QVERIFY(!s.bindInt64(2, 1)); // no such parameter
    }

    // textOrNull must give an invalid QVariant for NULL but a valid one for empty text. The last
    // row also shows a number read as text, 12 becoming "12".
    void textOrNullTellsNullFromEmpty_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("text");
        QTest::newRow("null") << "SELECT NULL" << false << QString();
        QTest::newRow("empty") << "SELECT ''" << true << "";
        QTest::newRow("text") << "SELECT 'ab'" << true << "ab";
        QTest::newRow("integer as text") << "SELECT 12" << true << "12";
    }

    void textOrNullTellsNullFromEmpty()
    {
        QFETCH(QString, sql);
        QFETCH(bool, valid);
        QFETCH(QString, text);
        GMSQLiteDatabase db;
        QVERIFY(db.open(freshPath(QStringLiteral("textornull.sqlite"))));
        GMSQLiteStatement s = db.prepare(sql);
        QCOMPARE(s.step(), GMSQLiteStatement::StepResult::Row);
        const QVariant value = s.textOrNull(0);
        QCOMPARE(value.isValid(), valid);
        if (valid) {
            QCOMPARE(value.toString(), text);
            QCOMPARE(s.textValue(0), text);
        } else {
            QVERIFY(s.textValue(0).isNull());
        }
        QVERIFY(!s.textOrNull(1).isValid()); // no such column
    }

    // The sum 1 + 2 = 3 shows that both INSERTs ran and not just the first statement of the text.
    void aScriptRunsEveryStatement()
    {
        GMSQLiteDatabase db;
        QVERIFY(db.open(freshPath(QStringLiteral("script.sqlite"))));
        QVERIFY(db.executeScript(QStringLiteral("CREATE TABLE t (a); INSERT INTO t VALUES (1); "
                                                "INSERT INTO t VALUES (2);")));
        GMSQLiteStatement s = db.prepare(QStringLiteral("SELECT sum(a) FROM t"));
        QCOMPARE(s.step(), GMSQLiteStatement::StepResult::Row);
        QCOMPARE(s.intValue(0), 3);
        GMError error;
        // The failing statement comes second, so its error must be reported even though the one
        // before it succeeded.
        QVERIFY(!db.executeScript(QStringLiteral("INSERT INTO t VALUES (3); INSERT INTO missing VALUES (1)"),
                                  &error));
        QCOMPARE(error.code(), 1); // SQLITE_ERROR
        QVERIFY(error.localizedDescription().contains(QStringLiteral("missing")));
    }

    // These names would go wrong if the target were pasted into SQL or read as a URI: a single
    // quote ends an SQL string, and mode=memory would leave no file.
    void aCopyGoesToTheFileNamedWhateverItsName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "copy.sqlite";
        QTest::newRow("quotes and SQL") << "it's \"a\"'); DROP TABLE t; --.sqlite";
        QTest::newRow("URI-like") << "file:copy.sqlite?mode=memory";
        QTest::newRow("non-Latin") << "Wörter – 単語.sqlite";
    }

    void aCopyGoesToTheFileNamedWhateverItsName()
    {
        QFETCH(QString, name);
        GMSQLiteDatabase db;
        // Uses the row's tag because tags are plain words, while the names under test hold quotes,
        // colons and other special characters.
        QVERIFY(db.open(freshPath(QStringLiteral("original-%1.sqlite").arg(QTest::currentDataTag()))));
        QVERIFY(db.executeScript(QStringLiteral("CREATE TABLE t (a); INSERT INTO t VALUES (7);")));
        const QString target = freshPath(name);
        QVERIFY(db.copyInto(target));
        // The original is untouched, and the copy holds it all under exactly that name.
        GMSQLiteStatement original = db.prepare(QStringLiteral("SELECT a FROM t"));
        QCOMPARE(original.step(), GMSQLiteStatement::StepResult::Row);
        QCOMPARE(original.intValue(0), 7);
        // Releases the statement first, since close returns false while one is alive.
        original = GMSQLiteStatement();
        db.close();
        GMSQLiteDatabase copy;
        // Read-only opening does not create a file, so success here shows that copyInto wrote to
        // exactly this path.
        QVERIFY(copy.open(target, GMSQLiteDatabase::OpenMode::ReadOnly));
        GMSQLiteStatement s = copy.prepare(QStringLiteral("SELECT a FROM t"));
        QCOMPARE(s.step(), GMSQLiteStatement::StepResult::Row);
        QCOMPARE(s.intValue(0), 7);

        // An existing file is not overwritten.
        GMError error;
        // A second database with its own file, so that only the existing target stands in the way
        // of the copy. The error's domain is checked, its code left open.
        GMSQLiteDatabase again;
        QVERIFY(again.open(freshPath(QStringLiteral("again-%1.sqlite").arg(QTest::currentDataTag()))));
        QVERIFY(!again.copyInto(target, &error));
        QCOMPARE(error.domain(), GMSQLiteDatabase::ErrorDomain);
    }

    void extendedCodesWhenAsked()
    {
        GMSQLiteDatabase db;
        QVERIFY(db.open(freshPath(QStringLiteral("extended.sqlite"))));
        QVERIFY(db.execute(QStringLiteral("CREATE TABLE t (a UNIQUE)")));
        QVERIFY(db.execute(QStringLiteral("INSERT INTO t VALUES (1)")));
        GMError error;
        QVERIFY(!db.execute(QStringLiteral("INSERT INTO t VALUES (1)"), {}, &error));
        QCOMPARE(error.code(), 19); // SQLITE_CONSTRAINT
        // Takes effect on the open connection. An extended code keeps the primary code in its low
        // byte: 2067 is 8 * 256 + 19.
        db.setExtendedResultCodes(true);
        QVERIFY(!db.execute(QStringLiteral("INSERT INTO t VALUES (1)"), {}, &error));
        QCOMPARE(error.code(), 2067); // SQLITE_CONSTRAINT_UNIQUE
        QCOMPARE(db.lastExtendedErrorCode(), 2067);
    }

    void definedFunctionsSeeTheirArguments_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("expected");
        QTest::newRow("text") << "SELECT twice('ab')"
                              << "abab";
        QTest::newRow("null") << "SELECT typeof(twice(NULL))"
                              << "null";
        QTest::newRow("integer passes through") << "SELECT typeof(twice(7))"
                                                << "integer";
        QTest::newRow("count") << "SELECT twice('a', 3)"
                               << "3";
    }

    void definedFunctionsSeeTheirArguments()
    {
        QFETCH(QString, sql);
        QFETCH(QString, expected);
        GMSQLiteDatabase db;
        QVERIFY(db.open(freshPath(QStringLiteral("function.sqlite"))));
        // The -1 accepts any number of arguments, so the lambda tells the cases apart itself,
        // counting arguments from 0. Given two, it returns the second, so twice('a', 3) is 3. A
        // single text is doubled, and NULL or 7 is handed back with its own type, which the typeof
        // rows check.
        QVERIFY(db.createFunction("twice", -1, [](GMSQLiteFunctionCall &call) {
            if (call.argumentCount() == 2)
                call.setResult(call.intValue(1));
            else if (call.type(0) == GMSQLiteStatement::ColumnType::Text)
                call.setResult(call.textValue(0).repeated(2));
            else
                call.setResultToArgument(0);
        }));
        GMSQLiteStatement s = db.prepare(sql);
        QCOMPARE(s.step(), GMSQLiteStatement::StepResult::Row);
        QCOMPARE(s.textValue(0), expected);
    }

    // close returns false while a statement is alive, yet the database counts as closed
    // afterwards. Once the inner scope has destroyed the statement, the file can be opened again
    // and close returns true.
    void closingWithALiveStatementSaysSo()
    {
        GMSQLiteDatabase db;
        QVERIFY(db.open(freshPath(QStringLiteral("close.sqlite"))));
        {
            GMSQLiteStatement s = db.prepare(QStringLiteral("SELECT 1"));
            QVERIFY(!db.close());
            QVERIFY(!db.isOpen());
        }
        QVERIFY(db.open(freshPath(QStringLiteral("close.sqlite"))));
        QVERIFY(db.close());
    }

    void movingAStatementKeepsOneOwner()
    {
        GMSQLiteDatabase db;
        QVERIFY(db.open(freshPath(QStringLiteral("move.sqlite"))));
        GMSQLiteStatement first = db.prepare(QStringLiteral("SELECT 5 AS five"));
        GMSQLiteStatement second = std::move(first);
        // The moved-from object is used on purpose: it must be left without a statement, and
        // stepping it must return Error.
        QVERIFY(!first.isValid());
        QCOMPARE(second.step(), GMSQLiteStatement::StepResult::Row);
        QCOMPARE(second.intValue(QStringLiteral("five")), 5);
        QCOMPARE(first.step(), GMSQLiteStatement::StepResult::Error);
    }
};

// The Q_OBJECT class is declared in a source file, so moc's output is included below, after the
// full declaration.
GM_TEST_MAIN(TestGMSQLiteDatabase)
#include "TestGMSQLiteDatabase.moc"
