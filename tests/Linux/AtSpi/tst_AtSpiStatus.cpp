/*
 * Checks on the test session's bus that the assistive technologies switch can be read, turned on
 * and read back as on.
 */
#include "Linux/AtSpi/AtSpiStatus.h"

#include "support/TestEntry.h"

#include <QTest>

namespace AtSpiStatusTests {

using namespace quorvik;

class tst_AtSpiStatus : public QObject {
    Q_OBJECT
private slots:
    void switchesAssistiveTechnologiesOnOnTheTestBus()
    {
        QVERIFY(AtSpiStatus::isEnabled().has_value()); // the test session runs the AT-SPI bus
        QVERIFY(AtSpiStatus::enable());
        // An empty optional, meaning no answer, would fail here too.
        QCOMPARE(AtSpiStatus::isEnabled(), std::optional<bool>(true));
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_AtSpiStatus)

} // namespace AtSpiStatusTests

#include "tst_AtSpiStatus.moc"
