/*
 * Checks two thresholds: the level from which sound counts as voiced, and the voiced length from
 * which it counts as speech. Lengths are held in samples, and the rows fit 16 samples to the
 * millisecond.
 */
#include "OnDevice/ParakeetSpeechEvidence.h"

#include "support/TestEntry.h"

#include <QTest>

namespace ParakeetSpeechEvidenceTests {

using namespace quorvik;

class tst_ParakeetSpeechEvidence : public QObject {
    Q_OBJECT
private slots:
    void voicedAtTheLevelAndAbove()
    {
        // The bound is inclusive, so 0.06 itself is voiced.
        QVERIFY(ParakeetSpeechEvidence::isVoiced(0.06f));
        QVERIFY(ParakeetSpeechEvidence::isVoiced(1.0f));
        QVERIFY(!ParakeetSpeechEvidence::isVoiced(0.0599f));
        QVERIFY(!ParakeetSpeechEvidence::isVoiced(0.0f));
    }

    void speechFrom150Ms_data()
    {
        QTest::addColumn<qint64>("samples");
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<bool>("speech");
        QTest::newRow("none") << qint64(0) << qint64(0) << false;
        // 2399 / 16 is 149.9, which is cut to 149 and not rounded up to the threshold.
        QTest::newRow("one sample short") << qint64(2399) << qint64(149) << false;
        QTest::newRow("150 ms") << qint64(2400) << qint64(150) << true;
        // These 57,600,000 samples times 1000 would not fit in 32 bits.
        QTest::newRow("an hour") << qint64(16000) * 3600 << qint64(3600000) << true;
    }
    void speechFrom150Ms()
    {
        QFETCH(qint64, samples);
        QFETCH(qint64, ms);
        QFETCH(bool, speech);
        const ParakeetSpeechEvidence evidence { samples };
        QCOMPARE(evidence.voicedMs(), ms);
        QCOMPARE(evidence.containsSpeech(), speech);
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_ParakeetSpeechEvidence)

} // namespace ParakeetSpeechEvidenceTests

#include "tst_ParakeetSpeechEvidence.moc"
