/*
 * Checks, row by row, which debug categories a setting string switches on. Each row pairs a
 * setting with one category and the expected answer, and Logger::debugSelected gets both as plain
 * arguments, so the environment is never touched.
 */
#include "Logging/Logger.h"

#include "support/TestEntry.h"

#include <QTest>

namespace LoggerTests {

using namespace quorvik;

class tst_Logger : public QObject {
    Q_OBJECT
private slots:
    // Which categories' debug lines QUORVIK_LOG_DEBUG sends to standard error.
    void debugSelection_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("category");
        QTest::addColumn<bool>("selected");
        QTest::newRow("unset") << QString() << "auth" << false;
        QTest::newRow("1 means every category") << "1"
                                                << "auth" << true;
        QTest::newRow("all") << "all"
                             << "audio-device" << true;
        QTest::newRow("listed") << "auth,http"
                                << "http" << true;
        QTest::newRow("spaces around items") << " auth , http "
                                             << "auth" << true;
        QTest::newRow("not listed") << "auth,http"
                                    << "keychain" << false;
        // Items are compared as whole names: "audio" must not switch on "audio-device".
        QTest::newRow("no prefix match") << "audio"
                                         << "audio-device" << false;
        // The empty items between commas select nothing, and must not be taken for a wildcard.
        QTest::newRow("only commas") << ",,"
                                     << "auth" << false;
        QTest::newRow("0 selects nothing") << "0"
                                           << "auth" << false;
    }
    void debugSelection()
    {
        QFETCH(QString, setting);
        QFETCH(QString, category);
        // QTEST compares the result with the current row's "selected" column, so that column needs
        // no QFETCH.
        QTEST(Logger::debugSelected(setting, category), "selected");
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_Logger)

} // namespace LoggerTests

#include "tst_Logger.moc"
