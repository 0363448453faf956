#pragma once

#include "Stores/ClipboardEntry.h"
#include "Views/Screens/History/HistoryDetailModel.h"
#include "Views/Screens/History/HistoryEditModel.h"
#include "Views/Screens/History/HistoryRowsModel.h"
#include "Views/Window/ScreenModel.h"
#include "Views/Window/WindowEnvironment.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace quorvik {

class ClipboardHistory;
class DictionaryLearningAnalyzing;
class Pasteboard;
class UserDefaults;
class VocabularyManaging;
class Workspace;

// The History screen: the search over the entries' stored text and application
// names, the rows, which entry the detail pane shows and which row is highlighted,
// Clear All and Delete with their Undo notice, the Find command while the screen is in front and the Save
// command while its edit can be saved. It keeps an edit model by entry id until its
// save has returned, so a save that fails after its pane was replaced reopens that
// entry's next pane on the draft with the error. Main thread only.
class HistoryScreenModel : public quorvik::ScreenModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(quorvik::HistoryRowsModel* rows READ rows CONSTANT)
    Q_PROPERTY(QString totalLine READ totalLine NOTIFY listChanged)
    Q_PROPERTY(QString filteredLine READ filteredLine NOTIFY listChanged)
    Q_PROPERTY(QString footerText READ footerText NOTIFY listChanged)
    Q_PROPERTY(bool listEmpty READ listEmpty NOTIFY listChanged)
    Q_PROPERTY(bool clearEnabled READ clearEnabled NOTIFY listChanged)
    Q_PROPERTY(bool hasDisplayed READ hasDisplayed NOTIFY displayedChanged)
    Q_PROPERTY(QString displayedID READ displayedIDText NOTIFY displayedChanged)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
public:
    struct Services {
        ClipboardHistory* history = nullptr;
        DictionaryLearningAnalyzing* learning = nullptr;
        VocabularyManaging* vocabulary = nullptr;
        const UserDefaults* defaults = nullptr;
        Workspace* workspace = nullptr;
        Pasteboard* pasteboard = nullptr;
        // The re-transcription of an entry; none: Transcribe only flashes.
        std::function<QCoro::Task<>(QUuid id)> onTranscribe;
        // The Report mail's address; empty: no Report.
        QString supportEmail;
        // Tests: the time the ages are measured to.
        std::function<QDateTime()> now;
    };

    static constexpr const char* findCommandTitle = "Find in History";
    static constexpr const char* saveCommandTitle = "Save Transcription";

    // `history`, `learning`, `vocabulary` and `defaults` must be set and outlive it.
    // Selects the newest entry.
    HistoryScreenModel(Services services, WindowEnvironment environment, QObject* parent = nullptr);
    // Made by the screen's QML over its window's services.
    // Without its four services it stays empty: the screen then shows no model
    // (WindowServices::historyAvailable).
    explicit HistoryScreenModel(QObject* parent = nullptr);
    ~HistoryScreenModel() override;

    QString query() const { return m_query; }
    void setQuery(const QString& query);
    HistoryRowsModel* rows() const { return m_rows; }
    // The entries the search shows, newest first.
    const QList<ClipboardEntry>& filtered() const { return m_rows->entries(); }

    QString totalLine() const;
    QString filteredLine() const;
    QString footerText() const;
    bool listEmpty() const { return filtered().isEmpty(); }
    bool clearEnabled() const;

    std::optional<QUuid> selectedID() const { return m_selectedID; }
    // The entry the detail pane shows: the selected one when the search shows it,
    // else the first shown.
    std::optional<ClipboardEntry> displayed() const;
    // The row drawn selected: the selected entry, else the first while none is.
    std::optional<QUuid> highlighted() const;
    bool hasDisplayed() const { return displayed().has_value(); }
    QString displayedIDText() const;

    // In front: lends the window "Find in History" and, while the shown edit can be
    // saved, "Save Transcription".
    bool active() const { return m_active; }
    void setActive(bool active);

    // The application's display name of an entry; "Unknown app" without an id.
    QString appName(const ClipboardEntry& entry) const;
    QString appName(const QString& appID) const;

    Q_INVOKABLE void select(const QString& entryID);
    Q_INVOKABLE void selectRow(int row);
    Q_INVOKABLE void clearAll();
    // The detail pane of the displayed entry, owned by `pane`; null with none shown.
    Q_INVOKABLE quorvik::HistoryDetailModel* makeDetail(QObject* pane);
    // The pane shown now (null while none).
    HistoryDetailModel* detail() const { return m_detail; }
    // The edit model the screen keeps for an entry, if any.
    HistoryEditModel* editModelFor(const QUuid& id) const { return m_editModels.value(id); }

    // Clear All and Delete take one click and offer Undo on a window notice while it
    // shows: the entries and their recordings are kept till then (ClipboardHistory's
    // deleteUndoably), and its going makes the delete final.
    void deleteEntry(const QUuid& id);
    QCoro::Task<> transcribe(QUuid id);
    // The notice's text for `count` deleted entries: "1 entry deleted", "8 entries deleted".
    static QString deletedNotice(qsizetype count);

signals:
    void queryChanged();
    void listChanged();
    void displayedChanged();
    void activeChanged();
    // The Find command: the search field takes the focus.
    void focusSearchRequested();

private:
    void build(const WindowServices& window) override;
    void start(Services services, WindowEnvironment environment);
    struct Folded {
        QString text; // as stored, to see when it changes
        QString folded;
    };

    void historyChanged();
    void audioChanged();
    void refilter(bool reset);
    void refreshAppNames();
    bool matches(const ClipboardEntry& entry, const QString& foldedQuery) const;
    void selectionChanged();
    HistoryEditModel* takeEditModel(const QUuid& id);
    void releaseEditModel(const QUuid& id);
    void editSaveFinished(const QUuid& id);
    void updateCommands();
    // Hides the entries and offers their Undo; `clearing` resets the selection once they are hidden.
    static QCoro::Task<> deleteTask(QPointer<HistoryScreenModel> self, QPointer<ClipboardHistory> history,
        WindowEnvironment environment, QList<QUuid> ids, bool clearing);

    Services m_services;
    WindowEnvironment m_environment;
    HistoryRowsModel* m_rows = nullptr;
    QString m_query;
    QString m_appliedQuery;
    std::optional<QUuid> m_selectedID;
    std::optional<QUuid> m_shownID;
    QHash<QString, QString> m_appNames;
    QHash<QString, QString> m_foldedAppNames;
    QHash<QUuid, Folded> m_folded;
    QHash<QUuid, HistoryEditModel*> m_editModels;
    QHash<QUuid, int> m_editHolders;
    QPointer<HistoryDetailModel> m_detail;
    QPointer<HistoryEditModel> m_watchedEdit;
    QMetaObject::Connection m_editConnection;
    bool m_active = false;
    bool m_findPublished = false;
    bool m_savePublished = false;
};

} // namespace quorvik
