/*
 * Points the bundle path at an empty folder and checks that accent removal leaves the text as it
 * is, both in the copying and in the in-place form, and logs nothing.
 */
#include "GMTestMain.h"
#include "foundation/log/GMLog.h"
#include "resources/GMBundle.h"
#include "text/AnswerTextFunctions.h"

#include <QTemporaryDir>

// A bundle without an accent table: accents stay, and nobody is told.
class TestAccentsWithoutTable : public QObject
{
    Q_OBJECT

private slots:
    void accentsStay()
    {
        QTemporaryDir emptyBundle;
        QVERIFY(emptyBundle.isValid());
        qputenv(GMBundle::BundlePathVariable, emptyBundle.path().toLocal8Bit());
        QStringList logged;
        GMLog::setSink([&logged](int, const QString &line) { logged << line; });

        QCOMPARE(stringByRemovingAccents(QStringLiteral("élève ёж άλφα")), QStringLiteral("élève ёж άλφα"));
        QString text = QStringLiteral("forêt");
        removeAccents(text);
        QCOMPARE(text, QStringLiteral("forêt"));

        // Flushed while the sink is still set, so that waiting lines reach the list before it is
        // judged. The sink refers to a local variable and must be gone before the function
        // returns.
        GMLog::flush();
        GMLog::setSink({});
        qunsetenv(GMBundle::BundlePathVariable);
        QVERIFY(logged.isEmpty());
    }
};

GM_TEST_MAIN(TestAccentsWithoutTable)
#include "TestAccentsWithoutTable.moc"
