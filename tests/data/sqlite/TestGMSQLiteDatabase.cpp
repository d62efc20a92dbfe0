#include "GMTestMain.h"
#include "sqlite/GMSQLiteDatabase.h"

#include <QFile>
#include <QTemporaryDir>

class TestGMSQLiteDatabase : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_folder;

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

    void aURITextIsAFileName()
    {
        QDir::setCurrent(m_folder.path());
        GMSQLiteDatabase db;
        QVERIFY(db.open(QStringLiteral("file:uri.sqlite?mode=memory")));
        QVERIFY(db.execute(QStringLiteral("CREATE TABLE t (a)")));
        db.close();
        QVERIFY(QFile::exists(m_folder.filePath(QStringLiteral("file:uri.sqlite?mode=memory"))));
    }

    void valuesRoundTripByKind_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("storedType");
        QTest::addColumn<QVariant>("readBack");

        using T = GMSQLiteStatement::ColumnType;
        QTest::newRow("invalid") << QVariant() << int(T::Null) << QVariant();
        QTest::newRow("null text") << QVariant(QString()) << int(T::Null) << QVariant();
        QTest::newRow("empty text") << QVariant(QStringLiteral("")) << int(T::Text)
                                    << QVariant(QStringLiteral(""));
        QTest::newRow("latin") << QVariant(QStringLiteral("Straße")) << int(T::Text)
                               << QVariant(QStringLiteral("Straße"));
        QTest::newRow("cyrillic") << QVariant(QStringLiteral("Русский")) << int(T::Text)
                                  << QVariant(QStringLiteral("Русский"));
        QTest::newRow("cjk and emoji") << QVariant(QStringLiteral("中文 🙂")) << int(T::Text)
                                       << QVariant(QStringLiteral("中文 🙂"));
        QTest::newRow("text with NUL") << QVariant(QString::fromUtf8("a\0b", 3)) << int(T::Text)
                                       << QVariant(QString::fromUtf8("a\0b", 3));
        QTest::newRow("quote is data") << QVariant(QStringLiteral("x'); DROP TABLE t; --")) << int(T::Text)
                                       << QVariant(QStringLiteral("x'); DROP TABLE t; --"));
        QTest::newRow("true") << QVariant(true) << int(T::Integer) << QVariant(qint64(1));
        QTest::newRow("int") << QVariant(-42) << int(T::Integer) << QVariant(qint64(-42));
        QTest::newRow("int64") << QVariant(qint64(1) << 40) << int(T::Integer) << QVariant(qint64(1) << 40);
        QTest::newRow("double") << QVariant(2.5) << int(T::Float) << QVariant(2.5);
        QTest::newRow("bytes") << QVariant(QByteArray("\x00\x01\xff", 3)) << int(T::Blob)
                               << QVariant(QByteArray("\x00\x01\xff", 3));
        QTest::newRow("empty bytes") << QVariant(QByteArray("")) << int(T::Blob) << QVariant(QByteArray(""));
    }

    void valuesRoundTripByKind()
    {
        QFETCH(QVariant, value);
        QFETCH(int, storedType);
        QFETCH(QVariant, readBack);

        const QString path = freshPath(QStringLiteral("kinds-%1.sqlite").arg(QTest::currentDataTag()));
        {
            GMSQLiteDatabase db;
            QVERIFY(db.open(path));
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

        GMSQLiteStatement statement = db.prepare(QStringLiteral("SELECT * FROM t"));
        QCOMPARE(statement.columnCount(), 3);
        QCOMPARE(statement.columnName(2), QStringLiteral("ratio"));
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
        QTest::newRow("too few values") << "INSERT INTO t VALUES (?)" << QVariantList() << 25 << "";
        QTest::newRow("too many values") << "INSERT INTO t VALUES (?)" << QVariantList{2, 3} << 25 << "";
        QTest::newRow("unbindable kind")
            << "INSERT INTO t VALUES (?)" << QVariantList{QVariant(QPoint(1, 2))} << 20 << "";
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
        QVERIFY(db.execute(QStringLiteral("CREATE TABLE t (id INTEGER NOT NULL UNIQUE)")));
        QVERIFY(db.execute(QStringLiteral("INSERT INTO t VALUES (1)")));

        GMError error;
        QVERIFY(!db.execute(sql, values, &error));
        QCOMPARE(error.domain(), GMSQLiteDatabase::ErrorDomain);
        QCOMPARE(error.code(), code);
        QVERIFY(!error.localizedDescription().isEmpty());
        QVERIFY2(error.localizedDescription().contains(messagePart),
                 qPrintable(error.localizedDescription()));
        if (!messagePart.isEmpty()) {
            QCOMPARE(db.lastErrorCode(), code);
            QVERIFY(db.lastErrorMessage().contains(messagePart));
        }
        // Nothing half-written.
        GMSQLiteStatement count = db.prepare(QStringLiteral("SELECT count(*) FROM t"));
        QCOMPARE(count.step(), GMSQLiteStatement::StepResult::Row);
        QCOMPARE(count.intValue(0), 1);
    }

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

    void aFileThatIsNoDatabaseFailsOnFirstUse()
    {
        const QString path = freshPath(QStringLiteral("text.sqlite"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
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
        db.close();
        QCOMPARE(statement.step(), GMSQLiteStatement::StepResult::Row);
        QCOMPARE(statement.intValue(0), 1);
    }

    void movingAStatementKeepsOneOwner()
    {
        GMSQLiteDatabase db;
        QVERIFY(db.open(freshPath(QStringLiteral("move.sqlite"))));
        GMSQLiteStatement first = db.prepare(QStringLiteral("SELECT 5 AS five"));
        GMSQLiteStatement second = std::move(first);
        QVERIFY(!first.isValid());
        QCOMPARE(second.step(), GMSQLiteStatement::StepResult::Row);
        QCOMPARE(second.intValue(QStringLiteral("five")), 5);
        QCOMPARE(first.step(), GMSQLiteStatement::StepResult::Error);
    }
};

GM_TEST_MAIN(TestGMSQLiteDatabase)
#include "TestGMSQLiteDatabase.moc"
