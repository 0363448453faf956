#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <vector>

// Speech recognition often splits a dictionary term into words ("quant lab") that the
// clean-up writes as one ("quantlab"); such a run may merge into the term at no cost.
namespace quorvik::TranscriptEditAlignment {

struct VocabularyMerge {
    qsizetype length = 0; // 2, 3 or 4 raw tokens
    QString term; // the joined tokens, a member of the merge terms
    bool operator==(const VocabularyMerge&) const = default;
};

// One entry per raw token: the runs starting there whose tokens, separated only by
// whitespace and joined without separators, spell one of the terms, shortest first.
// Guarded tokens without a number never merge, two numbers never join, and the
// digits of a spoken clock time stay apart.
QList<QList<VocabularyMerge>> vocabularyMerges(
    const QStringList& tokens, const QList<bool>& rawSpaceBefore, const QSet<QString>& terms);
// The same, with isGuarded of every token already decided by the caller.
QList<QList<VocabularyMerge>> vocabularyMerges(const QStringList& tokens, const QList<bool>& rawSpaceBefore,
    const QSet<QString>& terms, const std::vector<bool>& guarded);

} // namespace quorvik::TranscriptEditAlignment
