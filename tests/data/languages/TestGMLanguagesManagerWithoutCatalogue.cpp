/*
 * Points the bundle path at an empty folder, asks for the shared language manager and checks that
 * it is empty, that the failure was logged and that a second call returns the same empty object.
 */
#include "GMTestMain.h"
#include "foundation/log/GMLog.h"
#include "languages/GMLanguagesManager.h"
#include "resources/GMBundle.h"

#include <QTemporaryDir>

// Its own process: the shared catalogue is loaded once, here from a bundle without one.
class TestGMLanguagesManagerWithoutCatalogue : public QObject
{
    Q_OBJECT

private slots:
    void aMissingCatalogueLeavesTheSharedOneEmpty()
    {
        QTemporaryDir emptyBundle;
        // Must come before the first sharedInstance() call, since that call does the loading.
        qputenv(GMBundle::BundlePathVariable, emptyBundle.path().toLocal8Bit());
        QStringList lines;
        GMLog::setSink([&lines](int, const QString &line) { lines.append(line); });

        GMLanguagesManager &manager = GMLanguagesManager::sharedInstance();
        // Flushed first so that pending lines still reach the sink, which is then removed because
        // it refers to the local list.
        GMLog::flush();
        GMLog::setSink({});
        qunsetenv(GMBundle::BundlePathVariable);

        QVERIFY(manager.languages().isEmpty());
        QVERIFY(manager.synonyms().isEmpty());
        QVERIFY(!manager.findLanguageWithName(QStringLiteral("English")));
        // The wording is taken from an equal GMError, not repeated here.
        QVERIFY2(lines.contains(
                     QStringLiteral("!! could not load languages: Error Domain=GMLanguagesDomain Code=-1 "
                                    "\"%1\"")
                         .arg(GMError(QStringLiteral("GMLanguagesDomain"), -1).localizedDescription())),
                 qPrintable(lines.join(QLatin1Char('\n'))));
        // Loaded once: a later call does not try again.
        QCOMPARE(&GMLanguagesManager::sharedInstance(), &manager);
        QVERIFY(manager.languages().isEmpty());
    }
};

GM_TEST_MAIN(TestGMLanguagesManagerWithoutCatalogue)
#include "TestGMLanguagesManagerWithoutCatalogue.moc"
