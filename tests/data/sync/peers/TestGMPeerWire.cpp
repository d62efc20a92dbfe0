/*
 * Checks the format in which peers talk, first as a stream and then as single payloads.
 * FrameReader takes bytes in pieces of any size and gives back typed frames, or a fault that
 * lasts. The payload readers for files and file lists then have to agree with isSafePath on which
 * paths may come in. What the tests feed in comes from the module's own writers or is put together
 * by hand where a writer would not produce it.
 */
#include "GMTestMain.h"
#include "sync/peers/GMPeerWire.h"

#include <QtEndian>

// What a nearby computer may send: frames bounded before they are kept, file paths of single
// components only.

using GMPeerWire::FrameType;

class TestGMPeerWire : public QObject
{
    Q_OBJECT

private slots:
    void framesComeBackWhole()
    {
        GMPeerWire::FrameReader reader;
        const QByteArray bytes =
            GMPeerWire::frame(FrameType::Hello, "{\"id\":\"b\"}") + GMPeerWire::frame(FrameType::NewData, {});
        // Byte by byte: a frame is given only when it is complete.
        FrameType type{};
        QByteArray payload;
        QString reason;
        QList<std::pair<FrameType, QByteArray>> frames;
        // Drains the reader after each byte. The first frame is complete at byte 15, with 5 bytes
        // of head and 10 of JSON; the second has no payload and is complete at byte 20.
        for (const char c : bytes) {
            reader.append(QByteArray(1, c));
            while (reader.next(&type, &payload, &reason) == GMPeerWire::FrameReader::Result::Frame)
                frames.append({type, payload});
        }
        QCOMPARE(frames.size(), 2);
        QCOMPARE(frames.at(0).first, FrameType::Hello);
        QCOMPARE(frames.at(0).second, QByteArray("{\"id\":\"b\"}"));
        QCOMPARE(frames.at(1).first, FrameType::NewData);
        QVERIFY(frames.at(1).second.isEmpty());
    }

    void oversizedOrUnknownFramesAreFaults_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<qint64>("length");
        QTest::newRow("message over 1 MB") << int(FrameType::FileList) << GMPeerWire::kMaximumMessageSize + 2;
        QTest::newRow("hello over 1 MB") << int(FrameType::Hello) << GMPeerWire::kMaximumMessageSize + 2;
        QTest::newRow("file over its cap")
            << int(FrameType::File) << GMPeerWire::kMaximumFileSize + GMPeerWire::kMaximumFileHeaderSize + 6;
        // Read as a signed 32-bit number this would be -1 and pass a check against a maximum.
        QTest::newRow("largest length") << int(FrameType::File) << qint64(0xffffffff);
        // The type is a known one, so the length alone has to cause the fault.
        QTest::newRow("empty frame") << int(FrameType::Hello) << qint64(0);
        QTest::newRow("unknown type") << 42 << qint64(1);
        QTest::newRow("type zero") << 0 << qint64(1);
    }
    void oversizedOrUnknownFramesAreFaults()
    {
        QFETCH(int, type);
        QFETCH(qint64, length);
        // Only the head is sent: the cap is judged before the payload is waited for.
        QByteArray head(5, Qt::Uninitialized);
        qToBigEndian(quint32(length), head.data());
        head[4] = char(type);
        GMPeerWire::FrameReader reader;
        reader.append(head);
        FrameType kind{};
        QByteArray payload;
        QString reason;
        QCOMPARE(reader.next(&kind, &payload, &reason), GMPeerWire::FrameReader::Result::Fault);
        QVERIFY(!reason.isEmpty());
        // Nothing more is read from that connection.
        reader.append(GMPeerWire::frame(FrameType::NewData, {}));
        // The bytes just added are a valid frame by themselves, so the fault must come from what
        // went before.
        QCOMPARE(reader.next(&kind, &payload, &reason), GMPeerWire::FrameReader::Result::Fault);
    }

    void fileNames_data()
    {
        QTest::addColumn<QStringList>("path");
        QTest::addColumn<bool>("safe");
        QTest::newRow("change file") << QStringList{"SyncedData", "events", "dev-1", "1-20.json"} << true;
        // A leading dot is allowed; only the names "." and ".." are refused.
        QTest::newRow("hidden name") << QStringList{".hidden"} << true;
        QTest::newRow("slash") << QStringList{"SyncedData/events"} << false;
        QTest::newRow("backslash") << QStringList{"a\\b"} << false;
        QTest::newRow("dot dot") << QStringList{"SyncedData", ".."} << false;
        QTest::newRow("dot") << QStringList{"."} << false;
        QTest::newRow("empty component") << QStringList{"SyncedData", ""} << false;
        QTest::newRow("no components") << QStringList{} << false;
        // C file functions stop at a NUL, so this name would be opened as "a", not as the name
        // that was checked.
        QTest::newRow("NUL") << QStringList{QStringLiteral("a") + QChar(0) + QStringLiteral("b")} << false;
        QTest::newRow("absolute") << QStringList{"/etc/passwd"} << false;
        QTest::newRow("too long") << QStringList{QString(256, u'x')} << false;
        QTest::newRow("too deep") << QStringList{"a", "b", "c", "d", "e", "f", "g"} << false;
    }
    // Each row is put to isSafePath, readFile and readFileList, and all three must give the same
    // answer.
    void fileNames()
    {
        QFETCH(QStringList, path);
        QFETCH(bool, safe);
        QCOMPARE(GMPeerWire::isSafePath(path), safe);
        // A file frame with that path is refused when it reads back.
        GMPeerWire::File file;
        file.path = path;
        // Does not fit in 32 bits, so the comparison below also shows that the time is not cut
        // short.
        file.modified = 1700000000000;
        file.bytes = "bytes";
        GMPeerWire::File read;
        QString reason;
        QCOMPARE(GMPeerWire::readFile(GMPeerWire::filePayload(file), &read, &reason), safe);
        if (safe) {
            QCOMPARE(read.path, path);
            QCOMPARE(read.modified, file.modified);
            QCOMPARE(read.bytes, QByteArray("bytes"));
        }
        QList<GMPeerWire::Entry> entries;
        QCOMPARE(GMPeerWire::readFileList(GMPeerWire::fileListPayload({{path, 5, 1}}), &entries, &reason),
                 safe);
    }

    void fileWhoseSizeDisagreesIsRefused()
    {
        GMPeerWire::File file;
        file.path = {QStringLiteral("a.json")};
        file.bytes = "12345";
        QByteArray payload = GMPeerWire::filePayload(file);
        // One byte short of what was written for "12345", as if the transfer had broken off.
        payload.chop(1);
        GMPeerWire::File read;
        QString reason;
        QVERIFY(!GMPeerWire::readFile(payload, &read, &reason));
        // Taken as a length, the four 0xff bytes promise far more than the two bytes that follow.
        // The size is passed explicitly as 6.
        QVERIFY(!GMPeerWire::readFile(QByteArray("\xff\xff\xff\xff{}", 6), &read, &reason));
    }
};

GM_TEST_MAIN(TestGMPeerWire)
#include "TestGMPeerWire.moc"
