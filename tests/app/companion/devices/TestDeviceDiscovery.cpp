/*
 * Plays a phone on this machine and checks that discovery sees it. GMServicePublisher announces
 * two services through the loopback Avahi daemon, IPhoneManager turns the phone's announcement
 * into a LernixIOSDevice, and a DeviceTestServer answers that device's HTTP requests. The single
 * test is one long sequence in which each stage needs the one before: resolve, list files,
 * download, refuse, withdraw. The daemon has to be running before anything is published.
 */
#include "../LoopbackAvahi.h"
#include "DeviceTestServer.h"
#include "GMTestMain.h"
#include "companion/GMServicePublisher.h"
#include "companion/devices/IPhoneManager.h"
#include "companion/devices/LernixIOSDevice.h"
#include "foundation/events/GMNotificationCenter.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// A companion device published through a real Avahi daemon on the loopback interface is found,
// resolved, asked for its files and one of them fetched; our own server, published under the
// same type, is not listed; a device that goes away is taken out.
class TestDeviceDiscovery : public QObject
{
    Q_OBJECT

    std::unique_ptr<LoopbackAvahi> m_avahi;

    // Searches the manager's current list on each call, so null means that the device is not
    // listed at this moment. The test uses it both to wait for the phone to appear and to wait for
    // it to go.
    LernixIOSDevice *deviceNamed(const QString &name)
    {
        for (LernixIOSDevice *device : IPhoneManager::sharedManager()->services())
            if (device->title() == name)
                return device;
        return nullptr;
    }

private slots:
    void initTestCase()
    {
        m_avahi = std::make_unique<LoopbackAvahi>();
        // QSKIP in initTestCase skips the whole class, so a machine without Avahi reports a skip
        // instead of a failure.
        if (!m_avahi->isReady())
            QSKIP("no Avahi daemon could be started here");
    }
    void cleanupTestCase() { m_avahi.reset(); }

    void aPublishedDeviceIsFoundAndItsFilesFetched()
    {
        DeviceTestServer phone;
        phone.fileList =
            R"({"files":[{"fileId":4,"info":{"title":"Birds","source":"English","target":"German",)"
            R"("url":"/var/mobile/Birds.lrnx","words":"12"}}]})";
        // The key is the full request target, query included: file name, ".zip", then the fileId
        // from the list above.
        phone.files.insert("/file/Birds.lrnx.zip?fileId=4", QByteArrayLiteral("PK\x03\x04 zipped birds"));
        DeviceTestServer ownServer;
        QStringList resolved;
        const quint64 token = GMNotificationCenter::defaultCenter().addObserver(
            nullptr, GlossmereServiceResolved, nullptr, [&](const GMNotification &n) {
                resolved << n.userInfo.value(QStringLiteral("service")).toString();
            });
        IPhoneManager *manager = IPhoneManager::sharedManager();
        // Set before anything is published, so the manager already knows which name to leave out
        // when the announcements arrive.
        manager->setOwnServiceName([] { return QStringLiteral("Glossmere Test Own Server"); });

        GMServicePublisher own;
        own.publish(QStringLiteral("Glossmere Test Own Server"), {QStringLiteral("_glossmere._tcp.")},
                    ownServer.serverPort(), {{QStringLiteral("gmDeviceModel"), QStringLiteral("Linux")}});
        // Held by pointer because the test withdraws the phone halfway through by destroying its
        // publisher.
        auto device = std::make_unique<GMServicePublisher>();
        device->publish(QStringLiteral("Glossmere Test Phone"), {QStringLiteral("_glossmere._tcp.")},
                        phone.serverPort(), {{QStringLiteral("gmDeviceModel"), QStringLiteral("iPad")}});
        QTRY_VERIFY_WITH_TIMEOUT(resolved.contains(QStringLiteral("Glossmere Test Phone")), 30000);
        LernixIOSDevice *found = deviceNamed(QStringLiteral("Glossmere Test Phone"));
        QVERIFY(found);
        QVERIFY(manager->foundIPhone());
        QCOMPARE(found->service().port, phone.serverPort());
        QCOMPARE(found->service().txtRecord.value(QStringLiteral("gmDeviceModel")).toString(),
                 QStringLiteral("iPad"));
        QVERIFY(!found->icon().isNull());
        // Our own announcement, under the same type, is no device.
        QTest::qWait(1500);
        QVERIFY(!deviceNamed(QStringLiteral("Glossmere Test Own Server")));
        QVERIFY(!resolved.contains(QStringLiteral("Glossmere Test Own Server")));

        // The spy is in place before files() is first called, so a change that this call sets off
        // cannot be missed.
        QSignalSpy filesChanged(found, &LernixIOSDevice::filesChanged);
        QVERIFY(found->files().isEmpty());
        QVERIFY(filesChanged.wait(10000));
        // The row is derived from the listing: source and target joined as "English / German", and
        // the last part of "/var/mobile/Birds.lrnx" as the file name.
        const QVariantMap row = found->files().value(0).toMap();
        QCOMPARE(row.value(QStringLiteral("languages")).toString(), QStringLiteral("English / German"));
        QCOMPARE(row.value(QStringLiteral("fileName")).toString(), QStringLiteral("Birds.lrnx"));

        QTemporaryDir dir;
        const QString saved = dir.filePath(QStringLiteral("Birds.zip"));
        // A marker no callback would pass: it tells "not called yet" from an empty string, which
        // means success.
        QString failure = QStringLiteral("not yet");
        found->downloadFileWithId(row.value(QStringLiteral("fileId")).toInt(),
                                  row.value(QStringLiteral("fileName")).toString(), saved,
                                  [&](const QString &why) { failure = why; });
        QTRY_VERIFY(failure != QStringLiteral("not yet"));
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QFile file(saved);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArrayLiteral("PK\x03\x04 zipped birds"));
        // A download the device refuses writes nothing.
        const QString refused = dir.filePath(QStringLiteral("Other.zip"));
        failure = QStringLiteral("not yet");
        // The phone's list and files know only id 4, so id 9 must end in an error text.
        found->downloadFileWithId(9, QStringLiteral("Other"), refused,
                                  [&](const QString &why) { failure = why; });
        QTRY_VERIFY(failure != QStringLiteral("not yet"));
        QVERIFY(!failure.isEmpty());
        QVERIFY(!QFile::exists(refused));

        // The device goes away: it is taken out of the list.
        QPointer<LernixIOSDevice> gone(found);
        device.reset();
        QTRY_VERIFY_WITH_TIMEOUT(!deviceNamed(QStringLiteral("Glossmere Test Phone")), 20000);
        GMNotificationCenter::defaultCenter().removeObserver(token);
    }
};

// The Q_OBJECT class is defined in a .cpp file, so the generated .moc file has to be included
// after it.
GM_TEST_MAIN(TestDeviceDiscovery)
#include "TestDeviceDiscovery.moc"
