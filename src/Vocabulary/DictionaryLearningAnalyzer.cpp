/*
 * Finds the terms worth learning in a user's edit and, through analyze, stores them. phrases goes
 * over the same pair of texts twice: the learner first names the spellings it needs judged, and
 * once the spell checker has answered, it picks the terms. analyze awaits phrases and hands the
 * result to the vocabulary's learn. Either coroutine can still be waiting when the object is
 * destroyed, so the logger and the vocabulary reference are taken into locals before the first
 * suspension.
 */
#include "Vocabulary/DictionaryLearningAnalyzer.h"

#include "Vocabulary/CorrectionCharacters.h"
#include "Vocabulary/CorrectionLearner.h"
#include "Vocabulary/KnownWordsChecking.h"
#include "Vocabulary/VocabularyManaging.h"

#include <QPointer>

namespace quorvik {

namespace cc = CorrectionCharacters;

DictionaryLearningAnalyzer::DictionaryLearningAnalyzer(
    VocabularyManaging& vocabulary, KnownWordsChecking& dictionary, QObject* parent)
    : QObject(parent)
    , m_vocabulary(vocabulary)
    , m_dictionary(dictionary)
{
}

void DictionaryLearningAnalyzer::prepare()
{
    m_dictionary.prepare();
}

QCoro::Task<QStringList> DictionaryLearningAnalyzer::phrases(QString original, QString edited, QSet<QString> ownTerms)
{
    if (cc::same(original, edited))
        co_return QStringList {};
    const QSet<QString> lookup = CorrectionLearner::lookupWords(original, edited);
    // With no spelling to judge the run ends here, and the spell checker is not asked.
    if (lookup.isEmpty()) {
        m_log.info(QStringLiteral("Edit analyzed: not a correction"));
        co_return QStringList {};
    }
    QPointer<DictionaryLearningAnalyzer> self(this);
    const Logger log = m_log;
    VocabularyManaging& vocabulary = m_vocabulary;
    auto check = m_dictionary.knownWords(lookup);
    const QSet<QString> answer = co_await check;
    // The answer gets the same composition as the spelling tested below, so two encodings of one
    // word still match.
    const QSet<QString> known = cc::composedSet(answer);
    if (!self)
        co_return QStringList {};

    // Read after the answer, so that terms added meanwhile count; the caller's own
    // terms do not, so that it can find its phrases again.
    QSet<QString> own;
    for (const QString& t : std::as_const(ownTerms))
        own.insert(cc::foldKey(t));
    QSet<QString> existing;
    for (const VocabularyTerm& t : vocabulary.terms()) {
        const QString key = cc::foldKey(t.term);
        // With "Kubernetes" in the dictionary and "kubernetes" in ownTerms the keys agree, so the
        // term is left out and can be found again.
        if (!own.contains(key))
            existing.insert(key);
    }
    const QStringList terms = CorrectionLearner::learnedTerms(
        original, edited, [&](const QString& spelling) { return known.contains(cc::composed(spelling)); }, existing);
    if (terms.isEmpty())
        log.info(QStringLiteral("Edit analyzed: no terms to learn"));
    co_return terms;
}

QCoro::Task<QList<VocabularyTerm>> DictionaryLearningAnalyzer::analyze(QString original, QString edited)
{
    QPointer<DictionaryLearningAnalyzer> self(this);
    const Logger log = m_log;
    VocabularyManaging& vocabulary = m_vocabulary;
    const QSet<QString> none;
    auto finding = phrases(original, edited, none);
    const QStringList found = co_await finding;
    // No own terms were passed, so whatever the dictionary already holds counts as existing.
    if (found.isEmpty() || !self)
        co_return QList<VocabularyTerm> {};
    auto learning = vocabulary.learn(found);
    const QList<VocabularyTerm> learned = co_await learning;
    log.info(QStringLiteral("Edit analyzed: learned %1 of %2 term(s)"), learned.size(), found.size());
    co_return learned;
}

} // namespace quorvik
