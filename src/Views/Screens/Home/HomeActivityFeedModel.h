#pragma once

#include "Logging/Logger.h"
#include "Stores/ClipboardEntry.h"
#include "Utilities/ContinuousSleep.h"
#include "Views/Screens/Home/HomeActivityFeed.h"
#include "Views/Window/WindowEnvironment.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace quorvik {

class AudioPlaybackController;
class ClipboardHistory;
class NavigationModel;
class Pasteboard;

// The Home screen's feed of recent captures: the search, the rows grouped by day and
// the three row actions (copy, play or pause, transcribe again) with their marks. The
// copied mark clears itself after 1.5 s and the transcribing mark when the work ends,
// each only while it still names its own entry, so an older task never clears a newer
// mark. Lends the window "Find in Activity" while in front. Main thread only.
class HomeActivityFeedModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the Home screen")
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    // HomeActivityFeed::sections of the shown entries.
    Q_PROPERTY(QList<quorvik::HomeActivityFeed::Day> groups READ groups NOTIFY listChanged)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY listChanged)
    Q_PROPERTY(QString emptyMessage READ emptyMessage NOTIFY listChanged)
    Q_PROPERTY(QString activeID READ activeID NOTIFY playbackChanged)
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY playbackChanged)
    Q_PROPERTY(QString copiedID READ copiedIDText NOTIFY copiedIDChanged)
    Q_PROPERTY(QString transcribingID READ transcribingIDText NOTIFY transcribingIDChanged)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
public:
    struct Services {
        ClipboardHistory* history = nullptr;
        AudioPlaybackController* playback = nullptr;
        NavigationModel* nav = nullptr;
        Pasteboard* pasteboard = nullptr;
        // The re-transcription of an entry; none: the mark only flashes.
        std::function<QCoro::Task<>(QUuid id)> onTranscribe;
        // How the copied mark waits (continuousSleep() when unset).
        Sleep sleep;
    };

    static constexpr const char* findCommandTitle = "Find in Activity";

    // Every service may be null (no rows, nothing plays, nothing is copied).
    HomeActivityFeedModel(Services services, WindowEnvironment environment, QObject* parent = nullptr);
    ~HomeActivityFeedModel() override;

    QString searchText() const { return m_searchText; }
    void setSearchText(const QString& text);
    QList<HomeActivityFeed::Day> groups() const { return m_groups; }
    const QList<ClipboardEntry>& shown() const { return m_shown; }
    bool isEmpty() const { return m_shown.isEmpty(); }
    QString emptyMessage() const;
    QString activeID() const;
    bool isPlaying() const;
    std::optional<QUuid> copiedID() const { return m_copiedID; }
    std::optional<QUuid> transcribingID() const { return m_transcribingID; }
    QString copiedIDText() const;
    QString transcribingIDText() const;
    bool active() const { return m_active; }
    void setActive(bool active);

    // The row actions, by the entry's id text.
    Q_INVOKABLE void copy(const QString& entryID);
    Q_INVOKABLE void togglePlayback(const QString& entryID);
    Q_INVOKABLE void transcribe(const QString& entryID);
    Q_INVOKABLE void viewAll();

    // Writes `text` to the clipboard and marks `id` copied; the mark stays as it was
    // when the write fails.
    void copyText(const QString& text, const QUuid& id);
    void transcribe(const QUuid& id);

signals:
    void searchTextChanged();
    void listChanged();
    void playbackChanged();
    void copiedIDChanged();
    void transcribingIDChanged();
    void activeChanged();
    // The Find command: the search field takes the focus.
    void focusSearchRequested();

private:
    void refilter();
    std::optional<ClipboardEntry> shownEntry(const QString& entryID) const;
    void setCopiedID(std::optional<QUuid> id);
    void setTranscribingID(std::optional<QUuid> id);
    static QCoro::Task<> clearCopied(QPointer<HomeActivityFeedModel> self, Sleep sleep, QUuid id);
    static QCoro::Task<> runCopy(QPointer<HomeActivityFeedModel> self, Pasteboard& pasteboard, QString text, QUuid id);
    static QCoro::Task<> runTranscribe(
        QPointer<HomeActivityFeedModel> self, std::function<QCoro::Task<>(QUuid id)> onTranscribe, QUuid id);

    const Logger m_log { LogCategory::homeActivityFeed };
    Services m_services;
    WindowEnvironment m_environment;
    QString m_searchText;
    QList<ClipboardEntry> m_shown;
    QList<HomeActivityFeed::Day> m_groups;
    std::optional<QUuid> m_copiedID;
    std::optional<QUuid> m_transcribingID;
    bool m_active = false;
};

} // namespace quorvik
