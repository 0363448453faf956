/*
 * Measures how a cleaned transcript differs from its raw one by turning both into ids of one
 * string table and passing them to the alignment. The raw side gets the dictionary's rewrites
 * first and its canonical form second; the cleaned side is only made canonical, with list-marker
 * flags where the raw side has whitespace flags. The vocabulary is used twice: as rewrites of the
 * raw tokens, and as the guard and merge terms of the alignment. Ids from different tables cannot
 * be compared, so the helpers that make ids take the check's table as a parameter. Inputs with an
 * empty side or too many cleaned tokens are settled before any alignment.
 */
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
// Where a check's string table starts: a dictation says a few hundred distinct words.
constexpr qsizetype kDistinctTokens = 256;

// One "source -> replacement" entry of the dictionary.
struct Expansion {
    // Not empty once makeExpansion returns it: expandedTokens reads its first id and steps forward
    // by its size, so an empty trigger would break the lookup and stall the loop.
    std::vector<int> trigger;
    std::vector<int> replacement;
    // One flag per replacement token. The first is dropped when the rewrite is applied, because
    // what precedes that token depends on the transcript and on opensBare.
    QList<bool> replacementGaps;
    bool opensBare = false; // nothing but whitespace before the first replacement token
    bool closesBare = false; // nothing but whitespace after the last one
    qsizetype sourceLength = 0;
    qsizetype configuredOffset = 0;
};

// True for an empty view as well, unlike isWhitespaceOnly: a replacement with nothing before its
// first token or after its last one counts as bare.
bool allWhitespace(std::u32string_view scalars)
{
    return std::all_of(scalars.begin(), scalars.end(), UnicodeScalars::isWhiteSpace);
}

// Reads "quant lab -> quantlab" as trigger [quant, lab] and replacement [quantlab], splitting at
// the first arrow. Entries without an arrow, or with no token on one side, rewrite nothing and
// give no expansion.
std::optional<Expansion> makeExpansion(const QString& entry, qsizetype offset, StringInterner& strings)
{
    const qsizetype arrow = entry.indexOf(kArrow);
    if (arrow < 0)
        return std::nullopt;
    const QString source = entry.left(arrow);
    Expansion expansion;
    expansion.trigger = tokens(source, strings);
    if (expansion.trigger.empty())
        return std::nullopt;
    // Scanned with positions, not just as ids, because the flags below need the text between and
    // around the tokens.
    const TokenScan replacement = scanTokens(entry.mid(arrow + kArrow.size()));
    if (replacement.spans.isEmpty())
        return std::nullopt;
    expansion.replacement.reserve(static_cast<std::size_t>(replacement.spans.size()));
    for (const TokenSpan& span : replacement.spans)
        expansion.replacement.push_back(strings.intern(span.token));
    expansion.replacementGaps = whitespaceGaps(replacement);
    const std::u32string_view scalars(replacement.scalars);
    expansion.opensBare = allWhitespace(scalars.substr(0, replacement.spans.first().start));
    expansion.closesBare = allWhitespace(scalars.substr(replacement.spans.last().end));
    expansion.sourceLength = TextUnits::graphemeCount(source);
    expansion.configuredOffset = offset;
    return expansion;
}

// Trims the text and turns each run of whitespace into one space, so "  New   York " becomes "New
// York"; whitespace alone gives an empty string. Case is kept.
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
        // A scalar beyond the 16-bit range takes two code units in a QString; casting it to one
        // would cut it off.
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

} // namespace

namespace detail {

// Scans the text, then walks it from left to right, replacing the trigger that matches at each
// position. Replacement tokens go straight to the output and are not matched again, so one rewrite
// cannot set off another. Ids and flags grow by the same amount at each step and stay parallel.
FlaggedTokenIds expandedTokens(const QString& text, const QStringList& vocabulary, StringInterner& strings)
{
    FlaggedTokenIds scanned = tokensWithWhitespaceGaps(text, strings);
    const auto count = static_cast<qsizetype>(scanned.ids.size());

    std::vector<Expansion> expansions;
    for (qsizetype k = 0; k < vocabulary.size(); ++k)
        if (auto expansion = makeExpansion(vocabulary[k], k, strings))
            expansions.push_back(std::move(*expansion));
    // Longest source first; the list is already in configured order for equal lengths.
    std::stable_sort(expansions.begin(), expansions.end(),
        [](const Expansion& a, const Expansion& b) { return a.sourceLength > b.sourceLength; });
    // Candidates by their first trigger token, in the sorted order.
    std::vector<std::vector<const Expansion*>> byFirstToken;
    // The table stores pointers into expansions, so that vector must not be sorted or grown from
    // here on.
    for (const Expansion& expansion : expansions) {
        const auto id = static_cast<std::size_t>(expansion.trigger.front());
        byFirstToken.resize(std::max(byFirstToken.size(), id + 1));
        byFirstToken[id].push_back(&expansion);
    }
    const std::vector<int>& tokens = scanned.ids;
    // The expansion whose trigger starts at token i, if any.
    const auto expansionAt = [&](qsizetype i) -> const Expansion* {
        const auto first = static_cast<std::size_t>(tokens[i]);
        // The table reaches only as far as the highest first-trigger id, so a token beyond it
        // starts no trigger.
        if (first >= byFirstToken.size())
            return nullptr;
        for (const Expansion* expansion : byFirstToken[first])
            if (TranscriptEditAlignment::tokensMatch(tokens, expansion->trigger, i))
                return expansion;
        return nullptr;
    };

    // Up to the first rewrite every token stands as scanned, and only whitespace
    // before it is bare: most transcripts say no dictionary source at all.
    qsizetype firstApplied = 0;
    while (firstApplied < count && (expansions.empty() || !expansionAt(firstApplied)))
        ++firstApplied;
    if (firstApplied == count)
        return scanned;

    FlaggedTokenIds out;
    out.ids.reserve(tokens.size());
    out.flags.reserve(count);
    out.ids.assign(tokens.begin(), tokens.begin() + firstApplied);
    out.flags = scanned.flags.first(firstApplied);
    bool previousBare = true;
    for (qsizetype i = firstApplied; i < count;) {
        const bool gap = scanned.flags[i];
        if (const Expansion* applied = expansionAt(i)) {
            out.ids.insert(out.ids.end(), applied->replacement.begin(), applied->replacement.end());
            // The first replacement token is flagged only if whitespace alone lies on both sides
            // of the join: in the transcript before the trigger, at the end of a preceding rewrite
            // and at the start of this one. A replacement written as "quantlab," does not close
            // bare, so the token after it is flagged false even when a space was scanned there.
            out.flags.append(gap && previousBare && applied->opensBare);
            out.flags.append(applied->replacementGaps.mid(1));
            i += static_cast<qsizetype>(applied->trigger.size());
            previousBare = applied->closesBare;
        } else {
            out.ids.push_back(tokens[i]);
            out.flags.append(gap && previousBare);
            ++i;
            previousBare = true;
        }
    }
    return out;
}

FlaggedTokenIds rawGateTokens(const QString& text, const QStringList& vocabulary, StringInterner& strings)
{
    // Rewriting has to come first: triggers are plain scanned tokens, so a source "twenty" matches
    // the spoken word but would miss the "20" it becomes here. Number words brought in by a
    // replacement are also turned into digits this way.
    return canonicalWithFlags(expandedTokens(text, vocabulary, strings), strings);
}

// Uses the same canonical form as the raw tokens, without which the ids would not match. Longest
// first lets "you know what" be tried before "you know"; entries without a token are dropped.
std::vector<std::vector<int>> fillerPhrases(const QStringList& ignoredWords, StringInterner& strings)
{
    std::vector<std::vector<int>> phrases;
    for (const QString& word : ignoredWords) {
        std::vector<int> phrase = gateTokens(word, strings);
        if (!phrase.empty())
            phrases.push_back(std::move(phrase));
    }
    std::stable_sort(phrases.begin(), phrases.end(),
        [](const std::vector<int>& a, const std::vector<int>& b) { return a.size() > b.size(); });
    return phrases;
}

// Takes the first phrase that matches at each position and skips past it. Tokens that become
// neighbours through a removal are not matched again as a phrase.
std::vector<int> removing(const std::vector<std::vector<int>>& phrases, const std::vector<int>& tokens)
{
    if (phrases.empty())
        return tokens;
    std::vector<int> out;
    const auto count = static_cast<qsizetype>(tokens.size());
    for (qsizetype i = 0; i < count;) {
        // An empty phrase would match everywhere without consuming anything.
        const auto phrase = std::find_if(phrases.begin(), phrases.end(), [&](const std::vector<int>& p) {
            return !p.empty() && TranscriptEditAlignment::tokensMatch(tokens, p, i);
        });
        if (phrase != phrases.end()) {
            i += static_cast<qsizetype>(phrase->size());
        } else {
            out.push_back(tokens[i]);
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
            // Cutting at the arrow leaves spaces at the cut ends, so both halves are normalised
            // again; an entry with an empty half is skipped.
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
        // The key is the lower-cased source or term, and the first entry with it wins: "Foo ->
        // Bar" followed by "foo" yields only "Bar".
        if (seen.contains(key))
            continue;
        seen.insert(key);
        outputs.append(output);
    }
    return outputs;
}

} // namespace detail

VocabularyTerms vocabularyTerms(const QStringList& vocabulary, StringInterner& strings)
{
    VocabularyTerms terms;
    for (const QString& output : detail::vocabularyOutputs(vocabulary)) {
        const std::vector<int> outputTokens = gateTokens(output, strings);
        for (int token : outputTokens)
            terms.guard.insert(token);
        // An output "New York" guards both of its tokens but is no merge target, since a merge
        // ends in a single token.
        if (outputTokens.size() == 1)
            terms.mergeTerms.insert(outputTokens.front());
    }
    return terms;
}

std::optional<TranscriptEditCost> measureEdit(const QString& raw, const QString& cleaned,
    const QStringList& ignoredWords, const QStringList& vocabulary, bool allowsWordCorrections)
{
    // One string table for every token of the check: from here on tokens are ids.
    StringInterner strings(kDistinctTokens);
    const FlaggedTokenIds rawTokens = detail::rawGateTokens(raw, vocabulary, strings);
    const FlaggedTokenIds cleanedTokens = gateTokensWithListMarkers(cleaned, strings);
    const std::vector<std::vector<int>> fillers = detail::fillerPhrases(ignoredWords, strings);
    const auto n = static_cast<qint64>(rawTokens.ids.size());
    const auto m = static_cast<qint64>(cleanedTokens.ids.size());

    const qint64 disfluencyBudget = TranscriptEditCost::disfluencyBudgetFor(n);
    qint64 wordBudget = allowsWordCorrections ? TranscriptEditCost::correctionBudgetFor(n) : 0;
    const TranscriptEditCost zero { 0, 0, wordBudget, disfluencyBudget, false };

    if (n == 0)
        return m == 0 ? std::optional(zero) : std::nullopt;
    // An empty cleaned text is accepted only if the raw one held nothing but fillers.
    if (m == 0)
        return detail::removing(fillers, rawTokens.ids).empty() ? std::optional(zero) : std::nullopt;
    // With word corrections off the budget is 0, so even one token more than the raw side has is
    // refused.
    if (m > n + wordBudget)
        return std::nullopt;

    // Past the full table's size only zero-word edits are checked, so none are allowed.
    qint64 cells = 0;
    // The table needs (n + 1) * (m + 1) cells, 20 for 4 raw and 3 cleaned tokens. A product that
    // overflows counts as over the limit, and cells is then not read.
    const bool banded
        = __builtin_mul_overflow(n + 1, m + 1, &cells) || cells > TranscriptEditAlignment::kFullTableCellLimit;
    if (banded)
        wordBudget = 0;

    // Must use the same table as the token lists, as the alignment compares these ids with theirs.
    const VocabularyTerms terms = vocabularyTerms(vocabulary, strings);
    const TranscriptEditAlignment::Outcome outcome = TranscriptEditAlignment::cheapestEdit(
        strings, rawTokens, cleanedTokens, fillers, terms.guard, terms.mergeTerms, disfluencyBudget, banded);
    if (outcome.kind != TranscriptEditAlignment::Outcome::Kind::found)
        return std::nullopt;
    // The alignment is not given the word budget, so a cost returned here may exceed it;
    // preservesContent does that comparison.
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
