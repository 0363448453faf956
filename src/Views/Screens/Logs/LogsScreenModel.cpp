/*
 * Drives the Logs screen: it polls the log source, keeps the newest window and narrows it to the
 * rows shown. The timer or a direct reload starts a read on a serial queue, finishRead accepts
 * only the newest result, and refilter passes the matching entries to m_rows. The selection is
 * held as an id, and the detail texts look it up among the rows shown. The start method must run
 * before reads, filters or row marks, since it creates the queue and the rows.
 */
#include "Views/Screens/Logs/LogsScreenModel.h"

#include "Views/Screens/Logs/LogStoreSource.h"

#include "Logging/Logger.h"
#include "Paste/Pasteboard.h"
#include "Utilities/FireAndForget.h"

#include <algorithm>

namespace quorvik {

namespace {

const Logger& logsLog()
{
    static const Logger log(QString::fromLatin1(LogCategory::logsUI));
    return log;
}

const QString dash = QStringLiteral("\u2014");

QString capitalised(const QString& word)
{
    return word.isEmpty() ? word : word.left(1).toUpper() + word.mid(1);
}

} // namespace

LogsScreenModel::LogsScreenModel(QObject* parent)
    : ScreenModel(parent)
{
}

LogsScreenModel::LogsScreenModel(Services inputs, WindowEnvironment environment, QObject* parent)
    : ScreenModel(parent)
{
    start(std::move(inputs), std::move(environment));
}

void LogsScreenModel::build(const WindowServices& window)
{
    Services inputs;
    // This process's log unless the window reads another.
    inputs.source = window.services().logSource ? window.services().logSource : std::make_shared<LogStoreSource>();
    inputs.pasteboard = window.services().pasteboard;
    inputs.makeTimer = window.services().logsTimer;
    start(std::move(inputs), window.environment());
}

// Both build and the constructor that takes services end here. The queue and rows must exist
// before the last line starts the first read, which spares the screen a wait for the first poll.
void LogsScreenModel::start(Services inputs, WindowEnvironment environment)
{
    m_inputs = std::move(inputs);
    m_environment = std::move(environment);
    m_queue = std::make_shared<SerialQueue>(QStringLiteral("com.quorvik.logs-read"));
    m_rows = new LogEntryRows(this);
    if (!m_inputs.now)
        m_inputs.now = [] { return QDateTime::currentDateTimeUtc(); };
    m_timer = m_inputs.makeTimer ? m_inputs.makeTimer() : std::make_unique<ContinuousTimer>();
    connect(m_timer.get(), &ContinuousTimer::timeout, this, [this] {
        m_timer->start(pollInterval);
        tick();
    });
    m_timer->start(pollInterval);
    reload();
}

LogsScreenModel::~LogsScreenModel()
{
    m_environment.withdraw(AppCommands::Slot::find, this);
}

// --- reading ---

void LogsScreenModel::reload()
{
    if (!m_inputs.source)
        return;
    // A direct reload may overlap a running read: the generation tells which read is newest, and
    // the counter tells tick that one is still out.
    const quint64 generation = ++m_generation;
    ++m_readsInFlight;
    const QDateTime since = m_inputs.now().addSecs(-windowMinutes * 60);
    fireAndForget(read(QPointer(this), m_queue, m_inputs.source, since, generation));
}

void LogsScreenModel::tick()
{
    // Skipping while a read is out keeps slow reads from piling up on the queue. Pausing the tail
    // stops these reads, not the timer.
    if (m_tailing && m_readsInFlight == 0)
        reload();
}

// Queue and source are held by shared pointers and the model by a guarded one, so a read can
// finish after the screen is gone and its result is then dropped. Sorting and counting run on the
// queue with the read.
QCoro::Task<> LogsScreenModel::read(QPointer<LogsScreenModel> self, std::shared_ptr<SerialQueue> queue,
    std::shared_ptr<LogSource> source, QDateTime since, quint64 generation)
{
    auto reading = queue->run([source, since] {
        auto lines = source->read(since);
        return lines ? LogEntries::window(std::move(*lines)) : LogEntries::failedWindow(lines.error());
    });
    LogWindow window = co_await reading;
    if (self)
        self->finishRead(std::move(window), generation);
}

void LogsScreenModel::finishRead(LogWindow window, quint64 generation)
{
    // Counted down before the check below, so a superseded read also frees tick. With reads 5 and
    // 6 out, 5 returns, takes the counter from 2 to 1 and is dropped; 6 is then shown.
    --m_readsInFlight;
    // A newer read has started since: its window is the one to show.
    if (generation != m_generation)
        return;
    // A failure is logged when it appears or its text changes, not on each poll that meets it
    // again.
    const bool failureChanged = window.failure != m_loadError;
    if (failureChanged) {
        if (window.failure)
            logsLog().error("Log store read failed: %1", *window.failure);
        m_loadError = window.failure;
    }
    // Tallies and categories derive from the entries, so equal entries leave nothing to redraw. A
    // changed failure still goes through, even when both lists are empty.
    if (window.entries == m_window.entries && !failureChanged)
        return;
    m_window = std::move(window);
    if (m_selectedID && std::none_of(m_window.entries.begin(), m_window.entries.end(), [&](const LogEntry& e) {
            return e.id == *m_selectedID;
        }))
        m_selectedID.reset();
    refilter();
    emit changed();
}

// --- filters ---

void LogsScreenModel::refilter()
{
    QVector<LogEntry> shown;
    shown.reserve(m_window.entries.size());
    for (const LogEntry& entry : m_window.entries)
        if (m_filter.matches(entry))
            shown.push_back(entry);
    m_rows->apply(shown);
    publishMarks();
}

void LogsScreenModel::pruneSelection()
{
    if (m_selectedID && m_rows->indexOf(*m_selectedID) < 0) {
        m_selectedID.reset();
        publishMarks();
    }
}

void LogsScreenModel::setFilter(LogEntries::Filter filter)
{
    if (filter == m_filter)
        return;
    m_filter = std::move(filter);
    // The rows are filtered first because pruneSelection looks for the selected id among them.
    refilter();
    pruneSelection();
    emit changed();
}

void LogsScreenModel::setQuery(const QString& query)
{
    if (query == m_query)
        return;
    // The typed text is kept as it is and the filter gets it trimmed. Going from "err" to "err "
    // leaves the filter equal and setFilter silent, so changed is emitted below for the text
    // itself.
    m_query = query;
    LogEntries::Filter filter = m_filter;
    filter.query = query.trimmed();
    setFilter(std::move(filter));
    emit changed();
}

void LogsScreenModel::setTailing(bool tailing)
{
    if (tailing == m_tailing)
        return;
    m_tailing = tailing;
    emit changed();
}

void LogsScreenModel::pickLevel(int index)
{
    // Index 0 is the "All" pill and the others are one past their place in allCases, the order
    // levelPills lists them in. An index out of range also clears the level, and picking the
    // active level again switches it off.
    LogEntries::Filter filter = m_filter;
    if (index <= 0 || index > static_cast<int>(LogLevels::allCases.size())) {
        filter.level.reset();
    } else {
        const LogLevel level = LogLevels::allCases[static_cast<std::size_t>(index - 1)];
        filter.level = filter.level == level ? std::nullopt : std::optional(level);
    }
    setFilter(std::move(filter));
}

void LogsScreenModel::pickTag(int index)
{
    // Same scheme as the levels, over the window's categories in tagChips order. The tag is kept
    // by name, so chips that move after a reload leave the filter as it was.
    LogEntries::Filter filter = m_filter;
    if (index <= 0 || index > m_window.categories.size()) {
        filter.tag.reset();
    } else {
        const QString& category = m_window.categories.at(index - 1);
        filter.tag = filter.tag == category ? std::nullopt : std::optional(category);
    }
    setFilter(std::move(filter));
}

// --- rows and selection ---

void LogsScreenModel::publishMarks()
{
    m_rows->setMarks(m_selectedID, m_hoveredID);
}

void LogsScreenModel::clickRow(const QString& id)
{
    if (m_selectedID == id)
        m_selectedID.reset();
    else
        m_selectedID = id;
    publishMarks();
    emit changed();
}

void LogsScreenModel::pointerEntered(const QString& id)
{
    m_hoveredID = id;
    publishMarks();
}

void LogsScreenModel::pointerLeft(const QString& id)
{
    // If entering row B is reported before leaving row A, the late leave for A must not clear B's
    // hover.
    if (m_hoveredID != id)
        return;
    m_hoveredID.reset();
    publishMarks();
}

void LogsScreenModel::closeDetail()
{
    if (!m_selectedID)
        return;
    m_selectedID.reset();
    publishMarks();
    emit changed();
}

namespace {

// The message is taken by value so that the coroutine owns it, as the caller's entry may be gone
// once this suspends. The pasteboard is only referenced and must outlive the copying.
QCoro::Task<> copyLogMessage(Pasteboard& pasteboard, QString message)
{
    auto copying = copyToPasteboard(pasteboard, message);
    const bool copied = co_await copying;
    if (!copied)
        logsLog().error("Copying a log message to the clipboard failed");
}

} // namespace

std::optional<LogEntry> LogsScreenModel::selectedEntry() const
{
    if (!m_selectedID)
        return std::nullopt;
    // Searched among the rows shown, so an entry the filters hide gives none. The result is a
    // copy, which later row changes do not touch.
    const int row = m_rows->indexOf(*m_selectedID);
    if (row < 0)
        return std::nullopt;
    return m_rows->entries().at(row);
}

void LogsScreenModel::copyMessage()
{
    const std::optional<LogEntry> entry = selectedEntry();
    if (!entry || !m_inputs.pasteboard)
        return;
    fireAndForget(copyLogMessage(*m_inputs.pasteboard, entry->message));
}

// --- what the screen shows ---

QStringList LogsScreenModel::metaLines() const
{
    return { m_loadError ? QStringLiteral("log store unavailable")
                         : QStringLiteral("live \u00b7 %1m window").arg(windowMinutes),
        m_tailing ? QStringLiteral("tail \u00b7 on") : QStringLiteral("tail \u00b7 paused") };
}

QList<LogFilterChoice> LogsScreenModel::levelPills() const
{
    QList<LogFilterChoice> pills { { .label = QStringLiteral("All"),
        .count = static_cast<int>(m_window.entries.size()),
        .active = !m_filter.level.has_value() } };
    // Counts come from the whole window, so they hold still while filters change.
    for (const LogLevel level : LogLevels::allCases)
        pills.append({ .label = capitalised(LogLevels::label(level)),
            .count = m_window.levelCounts[static_cast<std::size_t>(level)],
            .active = m_filter.level == level });
    return pills;
}

QList<LogFilterChoice> LogsScreenModel::tagChips() const
{
    QList<LogFilterChoice> chips { { .label = QStringLiteral("all"), .active = !m_filter.tag.has_value() } };
    for (const QString& category : m_window.categories)
        chips.append({ .label = category, .active = m_filter.tag == category });
    return chips;
}

int LogsScreenModel::tagColumnCharacters() const
{
    constexpr qsizetype least = 6;
    constexpr qsizetype most = 24;
    // Measured over the window rather than the rows shown, so filtering does not resize the
    // column. No categories give 6, a longest of 9 gives 9, and one of 30 gives 24.
    qsizetype longest = least;
    for (const QString& category : m_window.categories)
        longest = std::max(longest, category.size());
    return int(std::min(longest, most));
}

QString LogsScreenModel::emptyTitle() const
{
    // The failure is tested first because a failed read also leaves an empty list.
    if (m_loadError)
        return QStringLiteral("Couldn't read the system log store.");
    if (m_window.entries.isEmpty())
        return QStringLiteral("No log entries in the last %1 minutes.").arg(windowMinutes);
    return QStringLiteral("No log entries match the current filters.");
}

QString LogsScreenModel::emptyDetail() const
{
    if (m_loadError)
        return *m_loadError;
    if (m_window.entries.isEmpty())
        return QStringLiteral("Activity from Quorvik appears here as you use it.");
    return {};
}

QString LogsScreenModel::detailTime() const
{
    const std::optional<LogEntry> entry = selectedEntry();
    return entry ? entry->date.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) : QString();
}

QString LogsScreenModel::detailLevel() const
{
    const std::optional<LogEntry> entry = selectedEntry();
    return entry ? LogLevels::rawValue(entry->level) : QString();
}

QString LogsScreenModel::detailCategory() const
{
    const std::optional<LogEntry> entry = selectedEntry();
    return entry ? entry->category : QString();
}

QString LogsScreenModel::detailMessage() const
{
    const std::optional<LogEntry> entry = selectedEntry();
    return entry ? entry->message : QString();
}

QList<LabelledValue> LogsScreenModel::detailMeta() const
{
    const std::optional<LogEntry> entry = selectedEntry();
    if (!entry)
        return {};
    // A thread id of 0, the entry's default, shows as a dash, and so does an absent sender.
    return { { QStringLiteral("Subsystem"), entry->subsystem, {} },
        { QStringLiteral("Process"), QString::number(entry->processID), {} },
        { QStringLiteral("Thread"), entry->threadID == 0 ? dash : QString::number(entry->threadID), {} },
        { QStringLiteral("Sender"), entry->sender.value_or(dash), {} } };
}

// --- commands ---

void LogsScreenModel::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    if (m_active) {
        // The published action holds a guarded pointer, so running it after the model is destroyed
        // does nothing.
        QPointer<LogsScreenModel> self(this);
        m_environment.publish(AppCommands::Slot::find,
            AppCommandAction { QString::fromLatin1(findCommandTitle),
                [self] {
                    if (self)
                        emit self->searchFocusRequested();
                } },
            this);
    } else {
        m_environment.withdraw(AppCommands::Slot::find, this);
    }
    emit activeChanged();
}

} // namespace quorvik
