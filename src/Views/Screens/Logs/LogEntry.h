#pragma once

#include "Views/Components/LogLevel.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>

#include <array>
#include <cstdint>
#include <optional>

namespace quorvik {

// One line of the program's log as the Logs screen shows it. `id` is unique within
// one loaded list (made by `LogEntries::load`).
struct LogEntry {
    QString id;
    QDateTime date;
    LogLevel level = LogLevel::info;
    QString category;
    QString message;
    QString subsystem;
    std::uint64_t threadID = 0;
    std::int32_t processID = 0;
    std::optional<QString> sender;

    friend bool operator==(const LogEntry&, const LogEntry&) = default;
};

// What one read of the log gives: the lines of the window with the tallies of the
// filter bar, which never depend on the filters.
struct LogWindow {
    QVector<LogEntry> entries; // newest first
    std::optional<QString> failure; // with an empty list
    std::array<int, 4> levelCounts {}; // by LogLevel, over every entry
    QStringList categories; // distinct, by code point
};

namespace LogEntries {

// The time part of an id: seconds since 1970 in the shortest decimal that reads back
// as the same double, with ".0" for whole seconds (never an exponent).
QString idTime(const QDateTime& date);
// "<time>|<category>|<message>".
QString baseID(const LogEntry& entry);
// Repeated ids get "#1", "#2", ... in list order; the first keeps its own.
QVector<LogEntry> disambiguateIDs(QVector<LogEntry> entries);
// From lines in the order written (ids unset): ids made, newest first (lines of one
// instant keep their order), duplicates told apart, the tallies taken.
LogWindow window(QVector<LogEntry> written);
LogWindow failedWindow(const QString& failure);

// The three filters. `query`, already trimmed, matches in any letter case in the
// message, category, subsystem or sender; empty matches everything.
struct Filter {
    std::optional<LogLevel> level;
    std::optional<QString> tag;
    QString query;

    bool matches(const LogEntry& entry) const;
    friend bool operator==(const Filter&, const Filter&) = default;
};

} // namespace LogEntries

} // namespace quorvik
