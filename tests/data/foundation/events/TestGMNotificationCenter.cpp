/*
 * Checks which observers a notification reaches, in what order, and how long a registration lasts.
 * The callbacks write into local lists or counters that the tests compare after posting; this
 * works without waiting because post() runs them before it returns.
 */
#include "GMTestMain.h"
#include "foundation/events/GMNotificationCenter.h"

class TestGMNotificationCenter : public QObject
{
    Q_OBJECT

private slots:
    void deliveryByNameAndSender()
    {
        GMNotificationCenter center;
        QObject owner;
        QObject senderA;
        QObject senderB;
        QStringList seen;
        center.addObserver(&owner, QStringLiteral("Saved"), nullptr, [&](const GMNotification &note) {
            seen.append(QStringLiteral("any:") + note.name);
        });
        center.addObserver(&owner, QStringLiteral("Saved"), &senderA, [&](const GMNotification &note) {
            seen.append(QStringLiteral("a:") + note.userInfo.value(QStringLiteral("n")).toString());
        });
        center.addObserver(&owner, QString(), nullptr, [&](const GMNotification &note) {
            seen.append(QStringLiteral("all:") + note.name);
        });

        // Posted from A it matches all three observers, in the order they were added; from B the
        // one bound to A is skipped, and the name "Other" reaches just the observer with the empty
        // name.
        center.post(QStringLiteral("Saved"), &senderA, {{QStringLiteral("n"), 1}});
        center.post(QStringLiteral("Saved"), &senderB);
        center.post(QStringLiteral("Other"), &senderA);
        QCOMPARE(seen, QStringList({"any:Saved", "a:1", "all:Saved", "any:Saved", "all:Saved", "all:Other"}));
    }

    void observersGoWithTheirOwner()
    {
        GMNotificationCenter center;
        int calls = 0;
        {
            // The inner scope destroys the owner after one delivery, so the second post finds no
            // observer and the count stays 1.
            QObject owner;
            center.addObserver(&owner, QStringLiteral("N"), nullptr,
                               [&](const GMNotification &) { ++calls; });
            center.post(QStringLiteral("N"));
        }
        center.post(QStringLiteral("N"));
        QCOMPARE(calls, 1);
    }

    void removalDuringDelivery()
    {
        GMNotificationCenter center;
        QObject owner;
        int second = 0;
        quint64 secondToken = 0;
        // Captures secondToken by reference, because the token is assigned after this observer is
        // registered.
        center.addObserver(&owner, QStringLiteral("N"), nullptr, [&](const GMNotification &) {
            center.removeObserver(secondToken);
            center.addObserver(&owner, QStringLiteral("N"), nullptr,
                               [&](const GMNotification &) { ++second; });
        });
        secondToken = center.addObserver(&owner, QStringLiteral("N"), nullptr,
                                         [&](const GMNotification &) { ++second; });
        center.post(QStringLiteral("N")); // the removed one is not called, the new one not yet
        QCOMPARE(second, 0);
        // Removes by owner and name, which covers the first observer and the one it added during
        // delivery.
        center.removeObserver(&owner, QStringLiteral("N"));
        center.post(QStringLiteral("N"));
        QCOMPARE(second, 0);
    }
};

GM_TEST_MAIN(TestGMNotificationCenter)
#include "TestGMNotificationCenter.moc"
