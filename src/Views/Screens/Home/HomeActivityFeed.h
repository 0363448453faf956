#pragma once

#include "Stores/ClipboardEntry.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QSet>
#include <QString>
#include <QUuid>
#include <QVariantList>

#include <chrono>

namespace quorvik::HomeActivityFeed {

inline constexpr int maxEntries = 20;
inline constexpr std::chrono::milliseconds copiedMarkDuration { 1500 };

// The captures of one local calendar day, in feed order.
struct DateGroup {
    QDate day;
    QList<ClipboardEntry> entries;
};

// The newest 20 entries whose stored text holds the trimmed query, ignoring case
// (accents still count); the newest 20 of all for a blank query.
QList<ClipboardEntry> filtered(const QList<ClipboardEntry>& entries, const QString& searchText);
// Split by the local day of each capture, days in the order first met.
QList<DateGroup> grouped(const QList<ClipboardEntry>& entries);

// What the card draws: one map a day, "title" and "rows"; each row a map of "id"
// (upper-case), "time", "text", "hasAudio", "canTranscribe" (a recording not yet
// reworked by the assistant), "blank" (Transcribe rather than Retry) and "divider".
QVariantList sections(const QList<ClipboardEntry>& shown, const QSet<QUuid>& withAudio);

// "9:41 am" and "DECEMBER 14, 2026" in English; the locale's own words elsewhere.
QString timeText(const QDateTime& createdAt, const QLocale& locale = QLocale());
QString dayTitle(QDate day, const QLocale& locale = QLocale());
QString emptyMessage(bool historyEmpty);
// How the rows name their entries: the upper-case UUID without braces.
QString idText(const QUuid& id);

} // namespace quorvik::HomeActivityFeed
