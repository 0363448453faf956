#include "Integrity/TranscriptIntegrity.h"

#include "Integrity/StringInterner.h"
#include "Integrity/TranscriptEditAlignment.h"
#include "Integrity/UnicodeScalars.h"
#include "Utilities/TextUnits.h"

#include <QHash>

#include <algorithm>
#include <utility>

namespace quorvik::TranscriptIntegrity {

namespace {

const QString kArrow = QStringLiteral("->");

// One "source -> replacement" entry of the dictionary.
struct Expansion {
    QStringList trigger;
    QStringList replacement;
    QList<bool> replacementGaps;
    bool opensBare = false; // nothing but whitespace before the first replacement token
    bool closesBare = false; // nothing but whitespace after the last one
    qsizetype sourceLength = 0;
    qsizetype configuredOffset = 0;
};

bool allWhitespace(std::u32string_view scalars)
{
    return std::all_of(scalars.begin(), scalars.end(), UnicodeScalars::isWhiteSpace);
}

std::optional<Expansion> makeExpansion(const QString& entry, qsizetype offset)
{
    const qsizetype arrow = entry.indexOf(kArrow);
    if (arrow < 0)
        return std::nullopt;
    const QString source = entry.left(arrow);
    Expansion expansion;
    expansion.trigger = tokens(source);
    if (expansion.trigger.isEmpty())
        return std::nullopt;
    const TokenScan replacement = scanTokens(entry.mid(arrow + kArrow.size()));
    if (replacement.spans.isEmpty())
        return std::nullopt;
    for (const TokenSpan& span : replacement.spans)
        expansion.replacement.append(span.token);
    expansion.replacementGaps = whitespaceGaps(replacement);
    const std::u32string_view scalars(replacement.scalars);
    expansion.opensBare = allWhitespace(scalars.substr(0, replacement.spans.first().start));
    expansion.closesBare = allWhitespace(scalars.substr(replacement.spans.last().end));
    expansion.sourceLength = TextUnits::graphemeCount(source);
    expansion.configuredOffset = offset;
    return expansion;
}

QString normalizedVocabularyText(const QString& text)
{
    QStringList pieces;
    QString piece;
    UnicodeScalars::forEach(text, [&](char32_t c) {
        if (UnicodeScalars::isWhiteSpace(c)) {
            if (!piece.isEmpty())
                pieces.append(std::exchange(piece, QString()));
            return;
        }
        if (QChar::requiresSurrogates(c)) {
            piece.append(QChar(QChar::highSurrogate(c)));
            piece.append(QChar(QChar::lowSurrogate(c)));
        } else {
            piece.append(QChar(static_cast<char16_t>(c)));
        }
    });
    if (!piece.isEmpty())
        pieces.append(piece);
    return pieces.join(u' ');
}

QList<QStringList> fillerPhrases(const QStringList& ignoredWords)
{
    QList<QStringList> phrases;
    for (const QString& word : ignoredWords) {
        QStringList phrase = gateTokens(word);
        if (!phrase.isEmpty())
            phrases.append(std::move(phrase));
    }
    std::stable_sort(
        phrases.begin(), phrases.end(), [](const QStringList& a, const QStringList& b) { return a.size() > b.size(); });
    return phrases;
}

} // namespace

namespace detail {

FlaggedTokens expandedTokens(const QString& text, const QStringList& vocabulary)
{
    FlaggedTokens scanned = tokensWithWhitespaceGaps(text);
    const qsizetype count = scanned.tokens.size();

    std::vector<Expansion> expansions;
    for (qsizetype k = 0; k < vocabulary.size(); ++k)
        if (auto expansion = makeExpansion(vocabulary[k], k))
            expansions.push_back(std::move(*expansion));
    // Longest source first; the list is already in configured order for equal lengths.
    std::stable_sort(expansions.begin(), expansions.end(),
        [](const Expansion& a, const Expansion& b) { return a.sourceLength > b.sourceLength; });
    // Candidates by their first trigger token, in the sorted order.
    StringInterner firstTokens;
    std::vector<std::vector<const Expansion*>> byFirstToken;
    for (const Expansion& expansion : expansions) {
        const auto id = static_cast<std::size_t>(firstTokens.intern(expansion.trigger.first()));
        byFirstToken.resize(std::max(byFirstToken.size(), id + 1));
        byFirstToken[id].push_back(&expansion);
    }
    const QString* tokens = scanned.tokens.constData();
    // The expansion whose trigger starts at token i, if any.
    const auto expansionAt = [&](qsizetype i) -> const Expansion* {
        const int first = firstTokens.find(tokens[i]);
        if (first < 0)
            return nullptr;
        for (const Expansion* expansion : byFirstToken[static_cast<std::size_t>(first)]) {
            const qsizetype length = expansion->trigger.size();
            if (i + length > count)
                continue;
            bool equal = true;
            for (qsizetype t = 0; t < length && equal; ++t)
                equal = tokens[i + t] == expansion->trigger[t];
            if (equal)
                return expansion;
        }
        return nullptr;
    };

    // Up to the first rewrite every token stands as scanned, and only whitespace
    // before it is bare: most transcripts say no dictionary source at all.
    qsizetype firstApplied = 0;
    while (firstApplied < count && (expansions.empty() || !expansionAt(firstApplied)))
        ++firstApplied;
    if (firstApplied == count)
        return scanned;

    FlaggedTokens out;
    out.tokens = scanned.tokens.first(firstApplied);
    out.flags = scanned.flags.first(firstApplied);
    bool previousBare = true;
    for (qsizetype i = firstApplied; i < count;) {
        const bool gap = scanned.flags[i];
        if (const Expansion* applied = expansionAt(i)) {
            out.tokens.append(applied->replacement);
            out.flags.append(gap && previousBare && applied->opensBare);
            out.flags.append(applied->replacementGaps.mid(1));
            i += applied->trigger.size();
            previousBare = applied->closesBare;
        } else {
            out.tokens.append(tokens[i]);
            out.flags.append(gap && previousBare);
            ++i;
            previousBare = true;
        }
    }
    return out;
}

FlaggedTokens rawGateTokens(const QString& text, const QStringList& vocabulary)
{
    FlaggedTokens expanded = expandedTokens(text, vocabulary);
    return canonicalWithFlags(std::move(expanded.tokens), std::move(expanded.flags));
}

QStringList removing(const QList<QStringList>& phrases, const QStringList& tokens)
{
    if (phrases.isEmpty())
        return tokens;
    QStringList out;
    for (qsizetype i = 0; i < tokens.size();) {
        // An empty phrase would match everywhere without consuming anything.
        const auto phrase = std::find_if(phrases.begin(), phrases.end(),
            [&](const QStringList& p) { return !p.isEmpty() && TranscriptEditAlignment::tokensMatch(tokens, p, i); });
        if (phrase != phrases.end()) {
            i += phrase->size();
        } else {
            out.append(tokens[i]);
            ++i;
        }
    }
    return out;
}

QStringList vocabularyOutputs(const QStringList& vocabulary)
{
    QStringList outputs;
    QSet<QString> seen;
    for (const QString& entry : vocabulary) {
        const QString text = normalizedVocabularyText(entry);
        if (text.isEmpty())
            continue;
        QString key;
        QString output;
        const qsizetype arrow = text.indexOf(kArrow);
        if (arrow >= 0) {
            const QString left = normalizedVocabularyText(text.left(arrow));
            const QString right = normalizedVocabularyText(text.mid(arrow + kArrow.size()));
            if (left.isEmpty() || right.isEmpty())
                continue;
            key = left.toLower();
            output = right;
        } else {
            key = text.toLower();
            output = text;
        }
        if (seen.contains(key))
            continue;
        seen.insert(key);
        outputs.append(output);
    }
    return outputs;
}

} // namespace detail

namespace {

// The guard set and the merge terms, from one pass over the outputs.
struct VocabularySets {
    QSet<QString> guard;
    QSet<QString> mergeTerms;
};

VocabularySets vocabularySets(const QStringList& vocabulary)
{
    VocabularySets sets;
    for (const QString& output : detail::vocabularyOutputs(vocabulary)) {
        const QStringList outputTokens = gateTokens(output);
        for (const QString& token : outputTokens)
            sets.guard.insert(token);
        if (outputTokens.size() == 1)
            sets.mergeTerms.insert(outputTokens.first());
    }
    return sets;
}

} // namespace

QSet<QString> vocabularyGuardTokens(const QStringList& vocabulary)
{
    return vocabularySets(vocabulary).guard;
}

QSet<QString> vocabularyMergeTerms(const QStringList& vocabulary)
{
    return vocabularySets(vocabulary).mergeTerms;
}

std::optional<TranscriptEditCost> measureEdit(const QString& raw, const QString& cleaned,
    const QStringList& ignoredWords, const QStringList& vocabulary, bool allowsWordCorrections)
{
    const FlaggedTokens rawTokens = detail::rawGateTokens(raw, vocabulary);
    const FlaggedTokens cleanedTokens = gateTokensWithListMarkers(cleaned);
    const QList<QStringList> fillers = fillerPhrases(ignoredWords);
    const qint64 n = rawTokens.tokens.size();
    const qint64 m = cleanedTokens.tokens.size();

    const qint64 disfluencyBudget = TranscriptEditCost::disfluencyBudgetFor(n);
    qint64 wordBudget = allowsWordCorrections ? TranscriptEditCost::correctionBudgetFor(n) : 0;
    const TranscriptEditCost zero { 0, 0, wordBudget, disfluencyBudget, false };

    if (n == 0)
        return m == 0 ? std::optional(zero) : std::nullopt;
    if (m == 0)
        return detail::removing(fillers, rawTokens.tokens).isEmpty() ? std::optional(zero) : std::nullopt;
    if (m > n + wordBudget)
        return std::nullopt;

    // Past the full table's size only zero-word edits are checked, so none are allowed.
    qint64 cells = 0;
    const bool banded
        = __builtin_mul_overflow(n + 1, m + 1, &cells) || cells > TranscriptEditAlignment::kFullTableCellLimit;
    if (banded)
        wordBudget = 0;

    const VocabularySets sets = vocabularySets(vocabulary);
    const TranscriptEditAlignment::Outcome outcome
        = TranscriptEditAlignment::cheapestEdit(rawTokens.tokens, cleanedTokens.tokens, fillers, sets.guard,
            sets.mergeTerms, rawTokens.flags, disfluencyBudget, banded, cleanedTokens.flags);
    if (outcome.kind != TranscriptEditAlignment::Outcome::Kind::found)
        return std::nullopt;
    return TranscriptEditCost { outcome.wordEdits, outcome.disfluencyEdits, wordBudget, disfluencyBudget, banded };
}

bool preservesContent(const QString& raw, const QString& cleaned, const QStringList& ignoredWords,
    const QStringList& vocabulary, bool allowsWordCorrections)
{
    const std::optional<TranscriptEditCost> cost
        = measureEdit(raw, cleaned, ignoredWords, vocabulary, allowsWordCorrections);
    return cost && cost->isWithinBudget();
}

} // namespace quorvik::TranscriptIntegrity
