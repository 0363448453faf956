/*
 * Checks the Parakeet transcriber and its time budget against a fake runtime that records what it
 * is given. A test sets the fake's answers through edit, loads a transcriber for the folder /m,
 * and then compares the returned text or the recorded samples and paths. Loading makes a warm-up
 * call of its own, so the fake has already seen audio before a test's transcribe. The budget tests
 * need no runtime and work on plain numbers.
 */
#include "OnDevice/Parakeet/ParakeetTranscribeBudget.h"
#include "OnDevice/Parakeet/ParakeetTranscriber.h"
#include "support/FakeParakeetRuntime.h"
#include "support/TestEntry.h"

#include <QTest>

namespace ParakeetTranscriberTests {

using namespace quorvik;
using namespace quorvik::test;
using namespace std::chrono_literals;

class tst_ParakeetTranscriber : public QObject {
    Q_OBJECT
private slots:
    // At 16 kHz, 4800 samples are 0.3 s, the least the runtime is handed. 4799 samples gain one
    // zero at the end, while 16001 go through untouched.
    void shortRecordingsArePaddedWithZeros_data()
    {
        QTest::addColumn<int>("given");
        QTest::addColumn<int>("passed");
        QTest::newRow("nothing") << 0 << 4800;
        QTest::newRow("one short") << 4799 << 4800;
        QTest::newRow("exactly the minimum") << 4800 << 4800;
        QTest::newRow("longer, unchanged") << 16001 << 16001;
    }
    void shortRecordingsArePaddedWithZeros()
    {
        QFETCH(int, given);
        QFETCH(int, passed);
        FakeParakeetRuntime runtime;
        auto loaded = ParakeetTranscriber::load(runtime, ParakeetModelFiles::in(QStringLiteral("/m")));
        QVERIFY(loaded);
        const std::vector<float> samples(std::size_t(given), 0.5f);
        QCOMPARE((*loaded)->transcribe(samples), QStringLiteral("hello world"));
        // The warm-up came first with its 16000 samples, so the last call is the one that shows
        // what transcribe passed on.
        const auto last = runtime.lastSamples();
        QCOMPARE(int(last.size()), passed);
        for (std::size_t i = 0; i < last.size(); ++i)
            QCOMPARE(last[i], i < std::size_t(given) ? 0.5f : 0.0f);
    }

    void loadWarmsUpOnOneSecondOfSilence()
    {
        FakeParakeetRuntime runtime;
        auto loaded = ParakeetTranscriber::load(runtime, ParakeetModelFiles::in(QStringLiteral("/m")));
        QVERIFY(loaded);
        QCOMPARE(runtime.sampleCounts(), std::vector<std::size_t> { 16000 });
        QCOMPARE(runtime.loadedFolders(), QStringList { QStringLiteral("/m/encoder.int8.onnx") });
    }

    void failingWarmUpStillLoads()
    {
        FakeParakeetRuntime runtime;
        // The error hits the warm-up made inside load. Load must not pass it on, because the
        // transcriber can still answer afterwards.
        runtime.edit([](auto& s) { s.warmUpError = QStringLiteral("first call fails"); });
        auto loaded = ParakeetTranscriber::load(runtime, ParakeetModelFiles::in(QStringLiteral("/m")));
        QVERIFY(loaded);
        QCOMPARE((*loaded)->transcribe({}), QStringLiteral("hello world"));
    }

    void failingLoadGivesTheLibrarysError()
    {
        FakeParakeetRuntime runtime;
        runtime.edit([](auto& s) { s.loadError = QStringLiteral("bad model"); });
        auto loaded = ParakeetTranscriber::load(runtime, ParakeetModelFiles::in(QStringLiteral("/m")));
        QCOMPARE(loaded.error(), QStringLiteral("bad model"));
        // An empty list means no warm-up was tried on a model that had failed to load.
        QVERIFY(runtime.sampleCounts().empty());
    }

    void textComesBackAsTheLibraryGaveIt()
    {
        FakeParakeetRuntime runtime;
        runtime.edit([](auto& s) { s.text = QStringLiteral("  Mixed  Case "); });
        auto loaded = ParakeetTranscriber::load(runtime, ParakeetModelFiles::in(QStringLiteral("/m")));
        QCOMPARE((*loaded)->transcribe(std::vector<float>(8000)), QStringLiteral("  Mixed  Case "));
    }

    // The budget is 2 s plus 2.5 µs a sample, up to 8 s. For 80'000 samples that is 2'000'000 +
    // 200'000 = 2'200'000. At 2'400'000 samples the sum is exactly 8'000'000, so longer recordings
    // stay there. The cells are cast to qint64 because QTest checks a value's type against its
    // column.
    void budget_data()
    {
        QTest::addColumn<qint64>("samples");
        QTest::addColumn<qint64>("micros");
        QTest::newRow("nothing") << qint64(0) << qint64(2'000'000);
        QTest::newRow("5 s") << qint64(80'000) << qint64(2'200'000);
        QTest::newRow("10 s") << qint64(160'000) << qint64(2'400'000);
        QTest::newRow("60 s") << qint64(960'000) << qint64(4'400'000);
        QTest::newRow("150 s: the cap") << qint64(2'400'000) << qint64(8'000'000);
        QTest::newRow("longer") << qint64(100'000'000) << qint64(8'000'000);
    }
    void budget()
    {
        QFETCH(qint64, samples);
        QFETCH(qint64, micros);
        QCOMPARE(ParakeetTranscribeBudget::budget(samples).count(), micros);
    }

    // The decimal is written only when needed: 2200 ms reads as 2.2, but 8 s as 8 and not 8.0.
    void budgetReadsInSeconds()
    {
        QCOMPARE(ParakeetTranscribeBudget::describe(2200ms), QStringLiteral("2.2 seconds"));
        QCOMPARE(ParakeetTranscribeBudget::describe(8s), QStringLiteral("8 seconds"));
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_ParakeetTranscriber)

} // namespace ParakeetTranscriberTests

#include "tst_ParakeetTranscriber.moc"
