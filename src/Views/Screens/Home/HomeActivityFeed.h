#pragma once

#include "Stores/ClipboardEntry.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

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

// One capture as the card draws it.
struct Row {
    Q_GADGET
    QML_VALUE_TYPE(homeFeedRow)
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString time MEMBER time)
    Q_PROPERTY(QString text MEMBER text)
    Q_PROPERTY(bool hasAudio MEMBER hasAudio)
    Q_PROPERTY(bool canTranscribe MEMBER canTranscribe)
    Q_PROPERTY(bool blank MEMBER blank)
    Q_PROPERTY(bool divider MEMBER divider)
public:
    QString id; // upper-case, as idText gives it
    QString time;
    QString text;
    bool hasAudio = false;
    bool canTranscribe = false; // a recording not yet reworked by the assistant
    bool blank = false; // Transcribe rather than Retry
    bool divider = false; // a hairline below: not the last of its day

    bool operator==(const Row&) const = default;
};

// One day of the card: its heading and its captures.
struct Day {
    Q_GADGET
    QML_VALUE_TYPE(homeFeedDay)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QList<quorvik::HomeActivityFeed::Row> rows MEMBER rows)
public:
    QString title;
    QList<Row> rows;

    bool operator==(const Day&) const = default;
};

// What the card draws, a day at a time.
QList<Day> sections(const QList<ClipboardEntry>& shown, const QSet<QUuid>& withAudio);

// "9:41 am" and "DECEMBER 14, 2026" in English; the locale's own words elsewhere.
QString timeText(const QDateTime& createdAt, const QLocale& locale = QLocale());
QString dayTitle(QDate day, const QLocale& locale = QLocale());
QString emptyMessage(bool historyEmpty);
// How the rows name their entries: the upper-case UUID without braces.
QString idText(const QUuid& id);

} // namespace quorvik::HomeActivityFeed
