/*
 * Runs one dictated sentence through the delivery-text function under three combinations of the
 * clean-up and filler switches. The data method fills a table, and Qt Test calls the test method
 * once per row; that method builds a response and a request from the row and compares the text
 * that comes back.
 */
#include "Transcription/TranscriptionAnswerText.h"

#include "support/TestEntry.h"

#include <QTest>

namespace TranscriptionAnswerTextTests {

using namespace quorvik;

class tst_TranscriptionAnswerText : public QObject {
    Q_OBJECT
private slots:
    void deliveryText_data()
    {
        QTest::addColumn<bool>("cleanup");
        QTest::addColumn<bool>("fillers");
        QTest::addColumn<QString>("expected");
        QTest::newRow("clean-up requested keeps fillers") << true << true << QStringLiteral("um so we ship it");
        QTest::newRow("clean-up off, fillers on") << false << true << QStringLiteral("so we ship it");
        QTest::newRow("both off") << false << false << QStringLiteral("um so we ship it");
    }
    void deliveryText()
    {
        QFETCH(bool, cleanup);
        QFETCH(bool, fillers);
        QFETCH(QString, expected);
        TranscriptionResponse response;
        // The outer spaces and the newline make each row prove trimming too, as no expected value
        // has them.
        response.text = QStringLiteral("  um so we ship it \n");
        TranscriptionRequest request;
        request.cleanupEnabled = cleanup;
        request.fillerWordsEnabled = fillers;
        request.fillerWords = QStringList { QStringLiteral("um") };
        QCOMPARE(TranscriptionAnswerText::deliveryText(response, request), expected);
    }
};

QUORVIK_TEST_APPLESS_MAIN(tst_TranscriptionAnswerText)

} // namespace TranscriptionAnswerTextTests

#include "tst_TranscriptionAnswerText.moc"
