// Cost of correction learning on one core: the analysis of an edit whose middles fill
// the whole alignment table (500 x 500 tokens), of a 20,000-token text with one
// corrected word, each for the learner alone and for the analyzer on the real spell
// checker, and the load of the spell checker's dictionary. Goals: under 5 ms an
// analysis, under 150 ms the load.
#include "Linux/Desktop/SystemSpellChecker.h"
#include "Vocabulary/CorrectionLearner.h"
#include "Vocabulary/DictionaryLearningAnalyzer.h"
#include "Vocabulary/VocabularyManaging.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QRandomGenerator>

#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace quorvik;

namespace {

const QStringList kWords = { "we", "should", "ship", "the", "release", "on", "friday", "after", "review", "meeting",
    "with", "design", "team", "and", "then", "send", "notes", "to", "everyone", "about", "budget", "for", "next",
    "quarter", "please", "remember", "that", "customers", "asked", "a", "faster", "export", "it", "is", "not", "ready",
    "yet", "because", "tests", "fail", "deploy", "cluster", "tonight", "at", "five", "i", "think", "maybe", "later",
    "call" };

// An empty dictionary that learns nothing: the benchmark measures the analysis.
class NoVocabulary final : public VocabularyManaging {
public:
    const QList<VocabularyTerm>& terms() const override { return m_terms; }
    QCoro::Task<> load() override { co_return; }
    QCoro::Task<std::optional<QString>> add(QString, std::optional<QString>) override { co_return std::nullopt; }
    QCoro::Task<std::optional<QString>> update(QUuid, QString, std::optional<QString>) override
    {
        co_return std::nullopt;
    }
    QCoro::Task<> deleteTerm(QUuid) override { co_return; }
    QCoro::Task<> toggleFavorite(QUuid) override { co_return; }
    QCoro::Task<QList<VocabularyTerm>> learn(QStringList) override { co_return QList<VocabularyTerm> {}; }
    QCoro::Task<> undoLearned(QList<QUuid>) override { co_return; }

private:
    QList<VocabularyTerm> m_terms;
};

QStringList randomWords(int count)
{
    QRandomGenerator random(7);
    QStringList out;
    out.reserve(count);
    for (int i = 0; i < count; ++i)
        out << kWords[random.bounded(int(kWords.size()))];
    return out;
}

struct Edit {
    QString original;
    QString edited;
};

// Both ends corrected, so nothing is common at either end. Every run gets edits of
// its own (`seed`), so that nothing is answered from the last alignment.
Edit fullTable(int tokens, int seed)
{
    QStringList words = randomWords(tokens - 2);
    words[seed % words.size()] = QStringLiteral("variant%1").arg(seed);
    QStringList original = words;
    original.prepend("kowalski");
    original.append("cubernetes");
    QStringList edited = words;
    edited.prepend("Kowalsky");
    edited.append("Kubernetes");
    return { original.join(' '), edited.join(' ') };
}

Edit oneCorrection(int tokens, int seed)
{
    QStringList original = randomWords(tokens);
    QStringList edited = original;
    const int at = tokens / 4 + seed * 97;
    original[at] = "cubernetes";
    edited[at] = "Kubernetes";
    return { original.join(' '), edited.join(' ') };
}

constexpr int kRuns = 21;

double medianMs(int runs, const std::function<void(int)>& work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work(i);
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void report(const char* name, double ms, double goal)
{
    std::printf("%-48s %8.3f ms  (goal < %.0f ms) %s\n", name, ms, goal, ms < goal ? "ok" : "OVER");
}

} // namespace

int main(int argc, char** argv)
{
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(0, &one);
    sched_setaffinity(0, sizeof(one), &one);
    QCoreApplication app(argc, argv);

    const double load = medianMs(5, [](int) {
        SystemSpellChecker checker;
        checker.prepare();
    });
    report("dictionary load (en_US)", load, 150);

    SystemSpellChecker checker;
    checker.prepare();
    NoVocabulary vocabulary;
    DictionaryLearningAnalyzer analyzer(vocabulary, checker);

    struct Case {
        const char* learner;
        const char* analysis;
        std::vector<Edit> edits; // two per run: the learner's and the analyzer's
    };
    Case cases[] = {
        { "learner, 500 x 500 tokens", "analyzer on Hunspell, 500 x 500 tokens", {} },
        { "learner, 20,000 tokens, one correction", "analyzer on Hunspell, 20,000 tokens, one correction", {} },
        // Not a goal of its own: one accented word takes the text off the ASCII path.
        { "learner, 20,000 tokens, non-ASCII", "analyzer on Hunspell, 20,000 tokens, non-ASCII", {} },
    };
    for (int i = 0; i < 2 * kRuns; ++i) {
        cases[0].edits.push_back(fullTable(500, i));
        cases[1].edits.push_back(oneCorrection(20000, i));
        Edit accented = oneCorrection(20000, i);
        accented.original.prepend(QStringLiteral("caf\u00e9 "));
        accented.edited.prepend(QStringLiteral("caf\u00e9 "));
        cases[2].edits.push_back(accented);
    }
    for (const auto& c : cases) {
        const QSet<QString> known { "hello" };
        QStringList terms;
        const double learner = medianMs(kRuns, [&](int run) {
            const Edit& e = c.edits[std::size_t(run)];
            const QSet<QString> lookup = CorrectionLearner::lookupWords(e.original, e.edited);
            terms = CorrectionLearner::learnedTerms(
                e.original, e.edited, [&](const QString& s) { return known.contains(s); }, {});
        });
        report(c.learner, learner, 5);
        QStringList found;
        const double analysis = medianMs(kRuns, [&](int run) {
            const Edit& e = c.edits[std::size_t(kRuns + run)];
            const QSet<QString> none;
            found = QCoro::waitFor(analyzer.phrases(e.original, e.edited, none));
        });
        report(c.analysis, analysis, 5);
        std::printf("    phrases: %s\n", qPrintable(found.join(", ")));
    }
    return 0;
}
