/*
 * Turns an assistant result into a history entry and maps an entry's kind to and from its text.
 * The two mappings have to stay each other's inverse, or a kind turned into text by one is not
 * recognised by the other.
 */
#include "Stores/AskHistoryEntry.h"

namespace quorvik {

AskHistoryEntry AskHistoryEntry::fromResult(
    const QString& question, const AssistantResult& result, const QDateTime& createdAt)
{
    AskHistoryEntry entry;
    entry.id = QUuid::createUuid();
    entry.createdAt = createdAt;
    entry.question = question;
    if (const auto* answer = result.asAnswer()) {
        entry.kind = Kind::answer;
        entry.answer = answer->text;
        entry.sources = answer->sources;
    } else {
        const auto* action = result.asAction();
        entry.kind = Kind::action;
        entry.answer = action->text;
        entry.actionURL = action->url;
    }
    return entry;
}

QString AskHistoryEntry::kindText(Kind kind)
{
    return kind == Kind::answer ? QStringLiteral("answer") : QStringLiteral("action");
}

// The match is exact and case-sensitive: "answer" gives a kind, "Answer" gives none.
std::optional<AskHistoryEntry::Kind> AskHistoryEntry::kindFromText(const QString& text)
{
    if (text == QLatin1String("answer"))
        return Kind::answer;
    if (text == QLatin1String("action"))
        return Kind::action;
    return std::nullopt;
}

} // namespace quorvik
