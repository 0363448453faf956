// Finding the owner of the far end of a loopback connection in the kernel's socket
// table: only the socket with the peer's port as its own and ours as its remote one.
#include "Linux/Desktop/LoopbackPeer.h"
#include "support/TestEntry.h"

#include <QtTest>

namespace LoopbackPeerTests {

using namespace quorvik;

namespace {

const QByteArray table
    = "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
      "   0: 0100007F:B25E 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 1 1\n"
      "   1: 0100007F:B25E 0100007F:D431 01 00000000:00000000 00:00000000 00000000  1000        0 2 1\n"
      "   2: 0100007F:D431 0100007F:B25E 01 00000000:00000000 00:00000000 00000000  1001        0 3 1\n";
const QByteArray table6
    = "  sl  local_address                         remote_address                        st tx_queue "
      "rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
      "   0: 0000000000000000FFFF00000100007F:D432 0000000000000000FFFF00000100007F:B25E 01 "
      "00000000:00000000 00:00000000 00000000     0        0 4 1\n";

} // namespace

class tst_LoopbackPeer : public QObject {
    Q_OBJECT
private slots:
    void theFarEndsOwnerIsFound_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("peerPort");
        QTest::addColumn<int>("ourPort");
        QTest::addColumn<int>("owner"); // -1: none
        // 0xB25E = 45662 (ours), 0xD431 = 54321 (the peer's).
        QTest::newRow("the peer's socket, not our accepted one") << table << 54321 << 45662 << 1001;
        QTest::newRow("ports the other way round") << table << 45662 << 54321 << 1000;
        QTest::newRow("the listening socket: no remote port") << table << 45662 << 0 << 1000;
        QTest::newRow("no such connection") << table << 54322 << 45662 << -1;
        QTest::newRow("an IPv6 table") << table6 << 54322 << 45662 << 0;
        QTest::newRow("a garbled table") << QByteArray("header\n   0: nonsense\n") << 54321 << 45662 << -1;
    }
    void theFarEndsOwnerIsFound()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, peerPort);
        QFETCH(int, ourPort);
        QFETCH(int, owner);
        const auto found = LoopbackPeer::ownerIn(text, quint16(peerPort), quint16(ourPort));
        QCOMPARE(found ? int(*found) : -1, owner);
    }
};

QUORVIK_TEST_MAIN(tst_LoopbackPeer)

} // namespace LoopbackPeerTests

#include "tst_LoopbackPeer.moc"
