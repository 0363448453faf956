/*
 * Turns the capture history into the rows the Home feed draws. The search cuts the history down to
 * a capped list, that list is split into local calendar days, and each day becomes a heading with
 * ready-formatted rows. The functions keep no state and preserve the order they are given, so a
 * newest-first feed depends on the caller passing the entries that way.
 */
#include "Views/Screens/Home/HomeActivityFeed.h"

#include <QStringMatcher>

#include <algorithm>

namespace quorvik::HomeActivityFeed {

QList<ClipboardEntry> filtered(const QList<ClipboardEntry>& entries, const QString& searchText)
{
    const QString query = searchText.trimmed();
    if (query.isEmpty())
        return entries.mid(0, maxEntries);
    // One matcher for the whole list: a case-insensitive search builds its skip table
    // once here instead of once per entry.
    const QStringMatcher matcher(query, Qt::CaseInsensitive);
    QList<ClipboardEntry> kept;
    for (const ClipboardEntry& entry : entries) {
        if (matcher.indexIn(entry.text) < 0)
            continue;
        kept.append(entry);
        // Stopping at the cap leaves the remaining entries unsearched once 20 have matched.
        if (kept.size() == maxEntries)
            break;
    }
    return kept;
}

QList<DateGroup> grouped(const QList<ClipboardEntry>& entries)
{
    QList<DateGroup> groups;
    for (const ClipboardEntry& entry : entries) {
        // The day is taken in local time: a capture at 23:30 UTC belongs to the next day for a
        // user at UTC+2.
        const QDate day = entry.createdAt.toLocalTime().date();
        // Looks through the groups from the start rather than at the last one alone, so entries of
        // one day share a heading even when they are not adjacent.
        auto it = std::find_if(groups.begin(), groups.end(), [&](const DateGroup& g) { return g.day == day; });
        if (it == groups.end())
            groups.append(DateGroup { day, { entry } });
        else
            it->entries.append(entry);
    }
    return groups;
}

QList<Day> sections(const QList<ClipboardEntry>& shown, const QSet<QUuid>& withAudio)
{
    QList<Day> out;
    for (const DateGroup& group : grouped(shown)) {
        Day day { .title = dayTitle(group.day) };
        for (qsizetype i = 0; i < group.entries.size(); ++i) {
            const ClipboardEntry& entry = group.entries[i];
            const bool hasAudio = withAudio.contains(entry.id);
            // The divider goes between rows: with three entries it is true for indexes 0 and 1 and
            // false for 2.
            day.rows.append({ .id = idText(entry.id),
                .time = timeText(entry.createdAt),
                .text = entry.displayText(),
                .hasAudio = hasAudio,
                .canTranscribe = hasAudio && !entry.aiProcessed,
                .blank = entry.text.trimmed().isEmpty(),
                .divider = i + 1 < group.entries.size() });
        }
        out.append(day);
    }
    return out;
}

QString timeText(const QDateTime& createdAt, const QLocale& locale)
{
    return locale.toString(createdAt.toLocalTime().time(), QStringLiteral("h:mm AP")).toLower();
}

QString dayTitle(QDate day, const QLocale& locale)
{
    return locale.toString(day, QStringLiteral("MMMM d, yyyy")).toUpper();
}

QString idText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

QString emptyMessage(bool historyEmpty)
{
    return historyEmpty ? QStringLiteral("No captures yet \u2014 press your record hotkey to make one.")
                        : QStringLiteral("No captures match your search.");
}

} // namespace quorvik::HomeActivityFeed
