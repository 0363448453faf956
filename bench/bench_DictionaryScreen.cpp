// The Dictionary screen's work per change over 2,000 terms: one keystroke's refilter
// (the filter and the rows' update, as the model does it), and the keyterm recount a
// change of the list costs. Goals: 8 ms a keystroke, 16 ms a recount (the median and the
// worst of 200 runs each are printed).

#include "Views/Screens/Dictionary/DictionaryScreenModel.h"
#include "Views/Screens/Dictionary/DictionaryTermList.h"
#include "Vocabulary/VocabularyWire.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace quorvik;

namespace {

QList<VocabularyTerm> dictionary(int count)
{
    QList<VocabularyTerm> terms;
    for (int i = 0; i < count; ++i) {
        VocabularyTerm term;
        term.id = QUuid::createUuid();
        term.term = QStringLiteral("term %1 okapi-%2").arg(i).arg(i * 7919 % 10007);
        if (i % 3 == 0)
            term.replacement = QStringLiteral("  Replacement %1  ").arg(i);
        term.createdAt = QDateTime::currentDateTimeUtc();
        terms << term;
    }
    return terms;
}

void report(const char* what, std::vector<double> ms, double goal)
{
    std::sort(ms.begin(), ms.end());
    std::printf("%-28s median %7.3f ms  worst %7.3f ms  (goal %.0f ms)\n", what, ms[ms.size() / 2], ms.back(), goal);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QList<VocabularyTerm> terms = dictionary(2000);
    DictionaryTermList rows;
    rows.setTerms(terms);

    // A query typed and erased key by key, over and over: each step is one keystroke.
    const QString typed = QStringLiteral("okapi-12");
    std::vector<double> keystrokes;
    QElapsedTimer clock;
    for (int round = 0; keystrokes.size() < 200; ++round) {
        for (int length = 1; length <= typed.size(); ++length) {
            clock.start();
            rows.setTerms(DictionaryScreenModel::filtered(terms, typed.left(length)));
            keystrokes.push_back(double(clock.nsecsElapsed()) / 1e6);
        }
        clock.start();
        rows.setTerms(DictionaryScreenModel::filtered(terms, QString()));
        keystrokes.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    report("keystroke refilter", keystrokes, 8);

    std::vector<double> recounts;
    qsizetype sink = 0;
    for (int i = 0; i < 200; ++i) {
        clock.start();
        sink += VocabularyWire::keyterms(terms).size();
        recounts.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    report("keyterm recount", recounts, 16);
    return sink > 0 ? 0 : 1;
}
