#pragma once

#include "Utilities/ContinuousTimer.h"
#include "Utilities/SerialQueue.h"
#include "Views/Components/LabelledValue.h"
#include "Views/Screens/Logs/LogEntryRows.h"
#include "Views/Screens/Logs/LogFilterChoice.h"
#include "Views/Screens/Logs/LogSource.h"
#include "Views/Window/ScreenModel.h"
#include "Views/Window/WindowEnvironment.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace quorvik {

class Pasteboard;

// The Logs screen: the program's own log lines of the last ten minutes, read again
// every two seconds while tailing; filters by level, tag and text; one selected line
// shown in full; its message copied to the clipboard. A read runs on the screen's own
// queue; one read at a time (a tick finding one still running does nothing), and a
// read that lands after a newer one started is dropped, so an older window never
// replaces a newer one. The rows are updated by id, never reset. Main thread only.
class LogsScreenModel : public quorvik::ScreenModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList metaLines READ metaLines NOTIFY changed)
    Q_PROPERTY(QList<quorvik::LogFilterChoice> levelPills READ levelPills NOTIFY changed)
    Q_PROPERTY(QList<quorvik::LogFilterChoice> tagChips READ tagChips NOTIFY changed)
    Q_PROPERTY(int tagColumnCharacters READ tagColumnCharacters NOTIFY changed)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY changed)
    Q_PROPERTY(bool tailing READ tailing WRITE setTailing NOTIFY changed)
    Q_PROPERTY(quorvik::LogEntryRows* rows READ rows CONSTANT)
    Q_PROPERTY(bool showsEmptyHint READ showsEmptyHint NOTIFY changed)
    Q_PROPERTY(bool emptyIsFailure READ emptyIsFailure NOTIFY changed)
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY changed)
    Q_PROPERTY(QString emptyDetail READ emptyDetail NOTIFY changed)
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY changed)
    Q_PROPERTY(QString selectedID READ selectedIDText NOTIFY changed)
    Q_PROPERTY(QString detailTime READ detailTime NOTIFY changed)
    Q_PROPERTY(QString detailLevel READ detailLevel NOTIFY changed)
    Q_PROPERTY(QString detailCategory READ detailCategory NOTIFY changed)
    Q_PROPERTY(QString detailMessage READ detailMessage NOTIFY changed)
    Q_PROPERTY(QList<quorvik::LabelledValue> detailMeta READ detailMeta NOTIFY changed)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
public:
    static constexpr int windowMinutes = 10;
    static constexpr std::chrono::milliseconds pollInterval { 2000 };
    static constexpr const char* findCommandTitle = "Find in Logs";

    struct Services {
        std::shared_ptr<LogSource> source;
        Pasteboard* pasteboard = nullptr; // none: Copy does nothing
        std::function<QDateTime()> now; // the wall clock when unset
        std::function<std::unique_ptr<ContinuousTimer>()> makeTimer; // a ContinuousTimer when unset
    };

    // Reads once at once, then on every tick while tailing.
    // Made by the screen's QML over its window's services.
    explicit LogsScreenModel(QObject* parent = nullptr);
    LogsScreenModel(Services inputs, WindowEnvironment environment, QObject* parent = nullptr);
    ~LogsScreenModel() override;

    QStringList metaLines() const;
    // "All" and the four levels: label, count over every loaded entry, active.
    QList<LogFilterChoice> levelPills() const;
    // "all" and each loaded category in code-point order: label, active.
    QList<LogFilterChoice> tagChips() const;
    // How many characters of the mono font the table's tag column holds: the longest
    // category in the window, at least 6 and at most 24 (a longer one is cut).
    int tagColumnCharacters() const;
    QString query() const { return m_query; }
    void setQuery(const QString& query);
    bool tailing() const { return m_tailing; }
    void setTailing(bool tailing);
    LogEntryRows* rows() const { return m_rows; }

    bool showsEmptyHint() const { return m_rows->rowCount() == 0; }
    bool emptyIsFailure() const { return m_loadError.has_value(); }
    QString emptyTitle() const;
    QString emptyDetail() const; // empty: no detail line

    const QVector<LogEntry>& entries() const { return m_window.entries; }
    std::optional<QString> loadError() const { return m_loadError; }
    std::optional<LogLevel> levelFilter() const { return m_filter.level; }
    std::optional<QString> tagFilter() const { return m_filter.tag; }
    std::optional<QString> selectedID() const { return m_selectedID; }
    std::optional<QString> hoveredID() const { return m_hoveredID; }
    // The selected entry while it passes the filters.
    std::optional<LogEntry> selectedEntry() const;
    bool hasSelection() const { return selectedEntry().has_value(); }
    QString selectedIDText() const { return m_selectedID.value_or(QString()); }
    QString detailTime() const; // "yyyy-MM-dd HH:mm:ss.SSS", local time
    QString detailLevel() const;
    QString detailCategory() const;
    QString detailMessage() const;
    // Subsystem, Process, Thread ("—" for 0), Sender ("—" for none): label, value.
    QList<LabelledValue> detailMeta() const;

    // In front: lends the window "Find in Logs".
    bool active() const { return m_active; }
    void setActive(bool active);

    // 0 is "All", 1 to 4 the levels info, ok, warn, err: the active one clears.
    Q_INVOKABLE void pickLevel(int index);
    // 0 is "all", then the categories of tagChips.
    Q_INVOKABLE void pickTag(int index);
    Q_INVOKABLE void clickRow(const QString& id);
    Q_INVOKABLE void pointerEntered(const QString& id);
    // Clears the hover only while this row holds it.
    Q_INVOKABLE void pointerLeft(const QString& id);
    Q_INVOKABLE void closeDetail();
    // The selected message alone, as plain text.
    Q_INVOKABLE void copyMessage();
    // A read now, whatever runs: the newer read is the one that applies.
    Q_INVOKABLE void reload();
    // The tick: a read while tailing and none running.
    void tick();
    int readsInFlight() const { return m_readsInFlight; }

signals:
    void changed();
    void activeChanged();
    // The Find command: the search field takes the focus.
    void searchFocusRequested();

private:
    void build(const WindowServices& window) override;
    void start(Services inputs, WindowEnvironment environment);
    static QCoro::Task<> read(QPointer<LogsScreenModel> self, std::shared_ptr<SerialQueue> queue,
        std::shared_ptr<LogSource> source, QDateTime since, quint64 generation);
    void finishRead(LogWindow window, quint64 generation);
    void refilter();
    void pruneSelection();
    void setFilter(LogEntries::Filter filter);
    void publishMarks();

    Services m_inputs;
    WindowEnvironment m_environment;
    std::shared_ptr<SerialQueue> m_queue;
    std::unique_ptr<ContinuousTimer> m_timer;
    LogEntryRows* m_rows = nullptr;

    LogWindow m_window;
    std::optional<QString> m_loadError;
    LogEntries::Filter m_filter;
    QString m_query;
    bool m_tailing = true;
    std::optional<QString> m_selectedID;
    std::optional<QString> m_hoveredID;
    bool m_active = false;
    quint64 m_generation = 0;
    int m_readsInFlight = 0;
};

} // namespace quorvik
