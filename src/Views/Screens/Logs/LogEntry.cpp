/*
 * Builds the Logs screen's window from raw lines and decides which entries pass the filters. The
 * window function chains the other steps: it makes base ids, sorts, numbers the repeats, then
 * counts levels and collects categories from the finished list. An id comes from time, category
 * and message, so a line read again gets the same id, which lets rows and selection survive a
 * reload.
 */
#include "Views/Screens/Logs/LogEntry.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <charconv>

namespace quorvik::LogEntries {

QString idTime(const QDateTime& date)
{
    // 1,500 ms gives "1.5"; 2,000 ms gives "2", which the last step turns into "2.0".
    const double seconds = static_cast<double>(date.toMSecsSinceEpoch()) / 1000.0;
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed);
    if (error != std::errc())
        return QString::number(date.toMSecsSinceEpoch());
    QString text = QString::fromLatin1(buffer, end - buffer);
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

QString baseID(const LogEntry& entry)
{
    return idTime(entry.date) + QLatin1Char('|') + entry.category + QLatin1Char('|') + entry.message;
}

QVector<LogEntry> disambiguateIDs(QVector<LogEntry> entries)
{
    QHash<QString, int> seen;
    seen.reserve(entries.size());
    for (LogEntry& entry : entries) {
        // The count is looked up under the id before a suffix is added, so three equal ids x
        // become x, x#1 and x#2.
        int& count = seen[entry.id];
        if (count > 0)
            entry.id += QLatin1Char('#') + QString::number(count);
        ++count;
    }
    return entries;
}

LogWindow window(QVector<LogEntry> written)
{
    for (LogEntry& entry : written)
        entry.id = baseID(entry);
    // Sorting comes before numbering and is stable, so among equal lines of one instant the one
    // written last takes the highest number and the earlier ids stay as they were.
    std::stable_sort(
        written.begin(), written.end(), [](const LogEntry& a, const LogEntry& b) { return a.date > b.date; });
    LogWindow result;
    result.entries = disambiguateIDs(std::move(written));
    QSet<QString> categories;
    for (const LogEntry& entry : result.entries) {
        ++result.levelCounts[static_cast<std::size_t>(entry.level)];
        categories.insert(entry.category);
    }
    result.categories = QStringList(categories.begin(), categories.end());
    // QString's operator< compares UTF-16 units, which is not code point order for
    // characters beyond the basic plane.
    std::sort(result.categories.begin(), result.categories.end(), [](const QString& a, const QString& b) {
        const QList<uint> x = a.toUcs4();
        const QList<uint> y = b.toUcs4();
        return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end());
    });
    return result;
}

LogWindow failedWindow(const QString& failure)
{
    LogWindow result;
    result.failure = failure;
    return result;
}

bool Filter::matches(const LogEntry& entry) const
{
    if (level && entry.level != *level)
        return false;
    if (tag && entry.category != *tag)
        return false;
    if (query.isEmpty())
        return true;
    return entry.message.contains(query, Qt::CaseInsensitive) || entry.category.contains(query, Qt::CaseInsensitive)
        || entry.subsystem.contains(query, Qt::CaseInsensitive)
        || (entry.sender && entry.sender->contains(query, Qt::CaseInsensitive));
}

} // namespace quorvik::LogEntries
