// Cost of the transcript integrity check on dictation-like transcripts of growing
// length, end to end and for the alignment alone in both of its modes.

#include "Integrity/StringInterner.h"
#include "Integrity/TranscriptEditAlignment.h"
#include "Integrity/TranscriptIntegrity.h"

#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <ctime>
#include <limits>
#include <vector>

#include <sys/resource.h>

using namespace quorvik;

namespace {

const QStringList kWords = {
    QStringLiteral("we"),
    QStringLiteral("should"),
    QStringLiteral("ship"),
    QStringLiteral("the"),
    QStringLiteral("release"),
    QStringLiteral("on"),
    QStringLiteral("friday"),
    QStringLiteral("after"),
    QStringLiteral("review"),
    QStringLiteral("meeting"),
    QStringLiteral("with"),
    QStringLiteral("design"),
    QStringLiteral("team"),
    QStringLiteral("and"),
    QStringLiteral("then"),
    QStringLiteral("send"),
    QStringLiteral("notes"),
    QStringLiteral("to"),
    QStringLiteral("everyone"),
    QStringLiteral("about"),
    QStringLiteral("budget"),
    QStringLiteral("for"),
    QStringLiteral("next"),
    QStringLiteral("quarter"),
    QStringLiteral("please"),
    QStringLiteral("remember"),
    QStringLiteral("that"),
    QStringLiteral("customers"),
    QStringLiteral("asked"),
    QStringLiteral("a"),
    QStringLiteral("faster"),
    QStringLiteral("export"),
    QStringLiteral("it"),
    QStringLiteral("is"),
    QStringLiteral("not"),
    QStringLiteral("ready"),
    QStringLiteral("yet"),
    QStringLiteral("because"),
    QStringLiteral("tests"),
    QStringLiteral("fail"),
    QStringLiteral("deploy"),
    QStringLiteral("kubernetes"),
    QStringLiteral("cluster"),
    QStringLiteral("tonight"),
    QStringLiteral("at"),
    QStringLiteral("five"),
    QStringLiteral("pm"),
    QStringLiteral("i"),
    QStringLiteral("think"),
    QStringLiteral("maybe"),
    QStringLiteral("later"),
    QStringLiteral("call"),
};

const QStringList kFillers
    = { QStringLiteral("um"), QStringLiteral("uh"), QStringLiteral("like"), QStringLiteral("you know") };
const QStringList kVocabulary
    = { QStringLiteral("Kubernetes"), QStringLiteral("chat gpt -> ChatGPT"), QStringLiteral("QuantLab"),
          QStringLiteral("new york -> New York"), QStringLiteral("Postgres"), QStringLiteral("git hub -> GitHub") };

struct Transcript {
    QString raw;
    QString cleaned;
};

// A spoken transcript of wordCount words with fillers and repeated words on top, and
// its clean-up: fillers and first copies gone, sentences capitalised and punctuated.
Transcript makeTranscript(int wordCount)
{
    QRandomGenerator random(7);
    QStringList raw;
    QStringList cleaned;
    bool sentenceStart = true;
    while (cleaned.size() < wordCount) {
        const QString word = kWords[random.bounded(kWords.size())];
        const int roll = random.bounded(100);
        if (roll < 6)
            raw << QStringLiteral("um");
        else if (roll < 8)
            raw << QStringLiteral("you know");
        else if (roll < 11)
            raw << word; // said twice
        raw << word;
        QString shown = word;
        if (sentenceStart)
            shown[0] = shown[0].toUpper();
        sentenceStart = random.bounded(12) == 0;
        cleaned << (sentenceStart ? shown + u'.' : shown);
    }
    return { raw.join(u' '), cleaned.join(u' ') + u'.' };
}

// What a check tokenises: both texts and the fillers, into one string table.
struct Tokens {
    StringInterner strings;
    TranscriptIntegrity::FlaggedTokenIds raw;
    TranscriptIntegrity::FlaggedTokenIds cleaned;
    std::vector<std::vector<int>> fillers;
};

Tokens tokensOf(const Transcript& transcript)
{
    using namespace TranscriptIntegrity;
    Tokens out;
    out.raw = detail::rawGateTokens(transcript.raw, kVocabulary, out.strings);
    out.cleaned = gateTokensWithListMarkers(transcript.cleaned, out.strings);
    out.fillers = detail::fillerPhrases(kFillers, out.strings);
    return out;
}

} // namespace

class BenchTranscriptIntegrity : public QObject {
    Q_OBJECT

private slots:
    void measureEdit_data();
    void measureEdit();
    void alignment_data();
    void alignment();
    void tokenising_data() { measureEdit_data(); }
    void tokenising();
    void tokenisingGrowth();
};

void BenchTranscriptIntegrity::tokenising()
{
    QFETCH(int, words);
    const Transcript transcript = makeTranscript(words);
    qsizetype count = 0;
    QBENCHMARK
    {
        count = static_cast<qsizetype>(tokensOf(transcript).raw.ids.size());
    }
    QVERIFY(count > 0);
}

namespace {

qint64 threadCpuNs()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

long minorFaults()
{
    rusage usage {};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

} // namespace

// 2,000 words against 6,000, timed by turns 200 times each on this thread's CPU clock;
// the least of each is what the work costs with the core to itself (a preemption or a
// neighbour's cache traffic only ever adds). The allocator is left as it is: a call
// whose peak passes glibc's trim threshold hands its pages back at the end and faults
// them in again on the next call, which shows here as a steeper rise. The page faults
// of each size's last call are given beside. Budget: at most 3.2 times (linear is 3).
void BenchTranscriptIntegrity::tokenisingGrowth()
{
    const Transcript transcripts[2] = { makeTranscript(2000), makeTranscript(6000) };
    qint64 least[2] = { std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::max() };
    long faults[2] = {};
    qsizetype count = 0;
    for (int run = 0; run < 200; ++run) {
        for (int which = 0; which < 2; ++which) {
            const long faultsBefore = minorFaults();
            const qint64 start = threadCpuNs();
            count += static_cast<qsizetype>(tokensOf(transcripts[which]).raw.ids.size());
            least[which] = std::min(least[which], threadCpuNs() - start);
            faults[which] = minorFaults() - faultsBefore;
        }
    }
    QVERIFY(count > 0);
    const double ratio = double(least[1]) / double(least[0]);
    qInfo("tokenising: 2,000 words %.3f ms (%ld page faults), 6,000 words %.3f ms (%ld page faults): %.2fx "
          "(budget 3.2x)",
        double(least[0]) / 1e6, faults[0], double(least[1]) / 1e6, faults[1], ratio);
    QVERIFY(ratio <= 3.2);
}

void BenchTranscriptIntegrity::measureEdit_data()
{
    QTest::addColumn<int>("words");
    QTest::addColumn<bool>("banded"); // the mode measureEdit picks for this length
    QTest::newRow("100") << 100 << false;
    QTest::newRow("1000") << 1000 << false;
    QTest::newRow("1800") << 1800 << false;
    QTest::newRow("2000") << 2000 << true;
    QTest::newRow("5000") << 5000 << true;
    // Goal: 6,000 words take at most 3.5 times as long as 2,000 (the banded sweep is
    // linear in length; a steeper rise means the allocator's pages, not the work).
    QTest::newRow("6000") << 6000 << true;
}

void BenchTranscriptIntegrity::measureEdit()
{
    QFETCH(int, words);
    QFETCH(bool, banded);
    const Transcript transcript = makeTranscript(words);
    std::optional<TranscriptEditCost> cost;
    QBENCHMARK
    {
        cost = TranscriptIntegrity::measureEdit(transcript.raw, transcript.cleaned, kFillers, kVocabulary, true);
    }
    QVERIFY(cost && cost->isWithinBudget());
    QCOMPARE(cost->banded, banded);
}

void BenchTranscriptIntegrity::alignment_data()
{
    QTest::addColumn<int>("words");
    QTest::addColumn<bool>("banded");
    for (int words : { 100, 1000, 1800 })
        QTest::newRow(qPrintable(QStringLiteral("full %1").arg(words))) << words << false;
    for (int words : { 100, 1000, 2000, 5000 })
        QTest::newRow(qPrintable(QStringLiteral("banded %1").arg(words))) << words << true;
}

void BenchTranscriptIntegrity::alignment()
{
    QFETCH(int, words);
    QFETCH(bool, banded);
    Tokens tokens = tokensOf(makeTranscript(words));
    const TranscriptIntegrity::VocabularyTerms terms
        = TranscriptIntegrity::vocabularyTerms(kVocabulary, tokens.strings);
    const qint64 budget = TranscriptEditCost::disfluencyBudgetFor(static_cast<qint64>(tokens.raw.ids.size()));
    TranscriptEditAlignment::Outcome outcome;
    QBENCHMARK
    {
        outcome = TranscriptEditAlignment::cheapestEdit(
            tokens.strings, tokens.raw, tokens.cleaned, tokens.fillers, terms.guard, terms.mergeTerms, budget, banded);
    }
    QCOMPARE(outcome.kind, TranscriptEditAlignment::Outcome::Kind::found);
}

QTEST_GUILESS_MAIN(BenchTranscriptIntegrity)
#include "bench_TranscriptIntegrity.moc"
