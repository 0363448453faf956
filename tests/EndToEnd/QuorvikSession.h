#pragma once

// The pieces of an end-to-end run of the program itself inside scripts/testenv: the
// program signed in through the keyring against the test backend, a microphone the
// test speaks into, the record binding held through XTest, and readers of what the
// program left on disk (the pending queue, the history).

#include "Account/AuthRecords.h"
#include "Account/AuthService.h"
#include "Audio/AudioFileReader.h"
#include "Config/UserDefaults.h"
#include "Linux/Desktop/KeychainStore.h"
#include "Linux/X11/X11ActiveApplication.h"
#include "Stores/SQLiteConnection.h"
#include "Stores/SQLiteStatement.h"
#include "Stores/SidecarMeta.h"
#include "Stores/StoredUUID.h"
#include "Utilities/UserDataPaths.h"
#include "support/PasteTargetProcess.h"
#include "support/TestBackend.h"
#include "support/TestEnvironment.h"
#include "support/XTestInput.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVariantHash>

#include <X11/keysym.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

namespace quorvik::test {

// `pactl` with these arguments: its output, or nothing when it failed.
inline std::optional<QByteArray> pactl(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("pactl"), arguments);
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return process.readAllStandardOutput().trimmed();
}

// A PulseAudio pipe source made the default source for as long as it lives: every
// recording program hears what the test writes to it, when it writes it. `play` writes
// 16 kHz mono samples at the pace a microphone would deliver them.
class PipeMicrophone {
public:
    static constexpr const char* sourceName = "quorvik_e2e_microphone";

    PipeMicrophone()
    {
        m_previousSource = pactl({ QStringLiteral("get-default-source") }).value_or(QByteArray());
        // PulseAudio makes the FIFO itself (it refuses one made beforehand).
        const QString fifo = m_dir.filePath(QStringLiteral("microphone"));
        const auto module = pactl({ QStringLiteral("load-module"), QStringLiteral("module-pipe-source"),
            QStringLiteral("source_name=") + QLatin1String(sourceName), QStringLiteral("file=") + fifo,
            QStringLiteral("format=s16le"), QStringLiteral("rate=16000"), QStringLiteral("channels=1") });
        bool ok = false;
        m_module = module ? module->toInt(&ok) : -1;
        if (!ok) {
            m_module = -1;
            return;
        }
        if (!pactl({ QStringLiteral("set-default-source"), QLatin1String(sourceName) }))
            return;
        m_fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        m_timer.setInterval(20);
        m_timer.callOnTimeout([this] { feed(); });
    }
    ~PipeMicrophone()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_previousSource.isEmpty())
            (void)pactl({ QStringLiteral("set-default-source"), QString::fromUtf8(m_previousSource) });
        if (m_module >= 0)
            (void)pactl({ QStringLiteral("unload-module"), QString::number(m_module) });
    }
    PipeMicrophone(const PipeMicrophone&) = delete;
    PipeMicrophone& operator=(const PipeMicrophone&) = delete;

    bool isReady() const { return m_module >= 0 && m_fd >= 0; }

    // Starts speaking the samples (16 kHz mono, -1...1) from now on.
    void play(const std::vector<float>& samples)
    {
        m_pcm.resize(qsizetype(samples.size() * 2));
        for (size_t i = 0; i < samples.size(); ++i) {
            const auto value = qint16(std::lround(std::clamp(samples[i], -1.0f, 1.0f) * 32767.0f));
            m_pcm[qsizetype(2 * i)] = char(value & 0xff);
            m_pcm[qsizetype(2 * i + 1)] = char((value >> 8) & 0xff);
        }
        m_written = 0;
        m_clock.start();
        m_timer.start();
        feed();
    }
    bool isPlaying() const { return m_written < m_pcm.size(); }
    // Runs the event loop until everything has been written.
    bool waitUntilPlayed(int timeoutMs = 60000)
    {
        return QTest::qWaitFor([this] { return !isPlaying(); }, timeoutMs);
    }
    // Runs the event loop until the first `samples` samples have been written.
    bool waitUntilPlayed(size_t samples, int timeoutMs = 60000)
    {
        const qsizetype bytes = std::min<qsizetype>(m_pcm.size(), qsizetype(samples * 2));
        return QTest::qWaitFor([this, bytes] { return m_written >= bytes; }, timeoutMs);
    }

private:
    void feed()
    {
        // 32 bytes a millisecond: 16000 samples a second of two bytes each.
        const qsizetype due = std::min<qsizetype>(m_pcm.size(), qsizetype(m_clock.elapsed()) * 32);
        while (m_written < due) {
            const ssize_t n = ::write(m_fd, m_pcm.constData() + m_written, size_t(due - m_written));
            if (n <= 0)
                break; // a full pipe takes the rest on the next tick
            m_written += n;
        }
        if (!isPlaying())
            m_timer.stop();
    }

    QTemporaryDir m_dir;
    QByteArray m_previousSource;
    int m_module = -1;
    int m_fd = -1;
    QByteArray m_pcm;
    qsizetype m_written = 0;
    QElapsedTimer m_clock;
    QTimer m_timer;
};

// One part of a multipart/form-data request body, by its name.
inline std::optional<QByteArray> multipartPart(const RecordedRequest& request, const QByteArray& name)
{
    const QByteArray type = request.header("Content-Type");
    const qsizetype at = type.indexOf("boundary=");
    if (at < 0)
        return std::nullopt;
    const QByteArray delimiter = "--" + type.mid(at + 9).trimmed();
    const QByteArray& body = request.body;
    qsizetype start = body.indexOf(delimiter);
    while (start >= 0) {
        const qsizetype headStart = start + delimiter.size() + 2; // past the line break
        const qsizetype headEnd = body.indexOf("\r\n\r\n", headStart);
        if (headEnd < 0)
            return std::nullopt;
        const qsizetype next = body.indexOf("\r\n" + delimiter, headEnd);
        if (next < 0)
            return std::nullopt;
        if (body.mid(headStart, headEnd - headStart).contains("name=\"" + name + "\""))
            return body.mid(headEnd + 4, next - headEnd - 4);
        start = next + 2;
    }
    return std::nullopt;
}

// A history row as the program stored it.
struct HistoryRow {
    QString text;
    bool aiProcessed = false;
};

// The program (the built `quorvik`) in a home folder of its own, signed in as one
// user through a session saved in the keyring, its backend the test backend on a free
// port (the live upgrade refused with 503, so every capture takes the batch road;
// usage and vocabulary answered). The session's home, keyring item and backend last
// as long as this object, across launches: `kill` and `start` again is a restart.
//
//     QuorvikSession session(QUORVIK_EXECUTABLE);
//     session.backend.route("POST", QuorvikSession::transcribePath, ...);
//     QVERIFY(session.start());
class QuorvikSession {
public:
    static inline const QString userID = QStringLiteral("e2e-user");
    static inline const QString transcribePath = QStringLiteral("/functions/v1/transcribe");
    static inline const QString cleanupPath = QStringLiteral("/functions/v1/cleanup");

    explicit QuorvikSession(QString executable)
        : m_executable(std::move(executable))
    {
        backend.installAsBackend();
        backend.refuseLiveUpgrade(503, QByteArray("{\"error\":\"live transcription unavailable\"}"));
        backend.route("GET", QStringLiteral("/functions/v1/usage"), ScriptedReply::json(500, QByteArray("{}")));
        backend.route("GET", QStringLiteral("/rest/v1/vocabulary_terms"), ScriptedReply::json(200, QByteArray("[]")));
        m_signedIn
            = m_keychain.setString(QString::fromUtf8(session().encoded()), QLatin1String(AuthService::sessionItem));
        // Past the first run, so no window takes the focus; the binding is held, not tapped.
        UserDefaults settings(
            QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath(QStringLiteral("quorvik/quorvik.conf")));
        settings.setValue(QStringLiteral("onboarding.completed"), true);
        settings.setValue(QStringLiteral("recording.mode"), QStringLiteral("holdOrDoubleTap"));
        settings.setValue(QStringLiteral("sounds.enabled"), false);
    }
    ~QuorvikSession()
    {
        kill();
        m_keychain.remove(QLatin1String(AuthService::sessionItem));
        if (QTest::currentTestFailed() || qEnvironmentVariableIsSet("QUORVIK_E2E_LOG"))
            qInfo().noquote() << "quorvik's log:\n" << QString::fromUtf8(m_allLogs + m_log);
    }
    QuorvikSession(const QuorvikSession&) = delete;
    QuorvikSession& operator=(const QuorvikSession&) = delete;

    TestBackend backend;

    // Variables the program's next launches get beside the test's own (a Wayland
    // session's, say).
    void setEnvironment(const QString& name, const QString& value) { m_environment.insert(name, value); }
    // `quorvik` with these arguments, as a desktop's own shortcut runs it while the
    // program runs: true once it has ended well (the running program took the command).
    bool runCommand(const QStringList& arguments)
    {
        QProcess command;
        command.setProcessEnvironment(environment());
        command.start(m_executable, arguments);
        return command.waitForFinished(30000) && command.exitStatus() == QProcess::NormalExit
            && command.exitCode() == 0;
    }
    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const QString& name : m_environment.keys())
            environment.insert(name, m_environment.value(name));
        return environment;
    }

    // Launches the program and waits until it is up, signed in, its pending queue read.
    bool start()
    {
        if (!m_signedIn)
            return false;
        m_allLogs += m_log;
        m_log.clear();
        QObject::disconnect(m_reader);
        m_reader = QObject::connect(
            &m_process, &QProcess::readyReadStandardError, [this] { m_log += m_process.readAllStandardError(); });
        m_process.setProgram(m_executable);
        m_process.setProcessEnvironment(environment());
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start();
        return m_process.waitForStarted(10000) && waitForLog(QStringLiteral("Pending refreshed:"))
            && waitForLog(QStringLiteral("Quorvik started"));
    }
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    qint64 pid() const { return m_process.processId(); }
    // SIGKILL: the program gets no chance to tidy up.
    void kill()
    {
        if (!isRunning())
            return;
        m_process.kill();
        m_process.waitForFinished(10000);
        m_log += m_process.readAllStandardError();
    }

    // What the program wrote to standard error since its latest launch.
    QString log() const { return QString::fromUtf8(m_log); }
    bool waitForLog(const QString& text, int timeoutMs = 30000) { return waitForLogSince(0, text, timeoutMs); }
    // The log's length now, in bytes: where `waitForLogSince` starts looking.
    qsizetype logLength() const { return m_log.size(); }
    // Waits for a line written after the log was `from` bytes long.
    bool waitForLogSince(qsizetype from, const QString& text, int timeoutMs = 30000)
    {
        const QByteArray wanted = text.toUtf8();
        return QTest::qWaitFor([&] { return m_log.indexOf(wanted, from) >= 0 || !isRunning(); }, timeoutMs)
            && m_log.indexOf(wanted, from) >= 0;
    }

    QString pendingDirectory() const { return UserDataPaths::pendingDirectory(userID); }
    QString recordingsDirectory() const { return UserDataPaths::recordingsDirectory(userID); }
    QStringList pendingFiles() const
    {
        return QDir(pendingDirectory()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    // Each sidecar of the pending queue, decoded (unreadable ones left out).
    QList<SidecarMeta> pendingSidecars() const
    {
        QList<SidecarMeta> found;
        for (const QString& name : QDir(pendingDirectory()).entryList({ QStringLiteral("*.json") }, QDir::Files)) {
            QFile file(QDir(pendingDirectory()).filePath(name));
            if (!file.open(QIODevice::ReadOnly))
                continue;
            if (auto meta = SidecarMeta::decode(file.readAll()))
                found.append(*meta);
        }
        return found;
    }
    // The id of the one capture queued, by its two files (<ID>.wav and <ID>.json);
    // empty unless the queue holds exactly those.
    QString pendingCaptureID() const
    {
        const QStringList files = pendingFiles();
        const QString id = QFileInfo(files.value(0)).completeBaseName();
        // The live road's M4A, or its WAV where the encoder failed.
        for (const QString& audio : { QStringLiteral(".m4a"), QStringLiteral(".wav") }) {
            if (files == QStringList({ id + QStringLiteral(".json"), id + audio }))
                return id;
        }
        return {};
    }
    QString pendingAudioPath(const QString& id) const
    {
        const QDir folder(pendingDirectory());
        const QString m4a = folder.filePath(id + QStringLiteral(".m4a"));
        return QFileInfo::exists(m4a) ? m4a : folder.filePath(id + QStringLiteral(".wav"));
    }
    QByteArray pendingAudio(const QString& id) const
    {
        QFile file(pendingAudioPath(id));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The loudest sample of the queued recording (0 for silence or an unreadable file).
    float pendingAudioPeak(const QString& id) const
    {
        const auto read = AudioFileReader::readAll(pendingAudioPath(id), AudioFileReader::Containers::wavOrMP4);
        float peak = 0;
        if (read && read->hasFloatData()) {
            for (const auto& channel : read->channels) {
                for (float sample : channel)
                    peak = std::max(peak, std::abs(sample));
            }
        }
        return peak;
    }
    // The history's row of that id (the stores' upper-case text), read from its file.
    std::optional<HistoryRow> historyRow(const QString& id) const
    {
        auto db = SQLiteConnection::open(UserDataPaths::clipboardStoreURL(userID));
        if (!db)
            return std::nullopt;
        auto statement = db->prepare("SELECT text, ai_processed FROM entries WHERE id = ?", QStringLiteral("read"));
        if (!statement || statement->bindText(1, id) != SQLITE_OK || statement->step() != SQLITE_ROW)
            return std::nullopt;
        return HistoryRow { statement->columnText(0).value_or(QString()), statement->columnInt64(1) != 0 };
    }
    // The ids of every history row, as the stores keep them.
    QStringList historyIDs() const
    {
        QStringList ids;
        auto db = SQLiteConnection::open(UserDataPaths::clipboardStoreURL(userID));
        if (!db)
            return ids;
        auto statement = db->prepare("SELECT id FROM entries", QStringLiteral("read"));
        while (statement && statement->step() == SQLITE_ROW)
            ids.append(statement->columnText(0).value_or(QString()));
        return ids;
    }
    // How many entries the history holds (none without its file).
    int historyCount() const
    {
        auto db = SQLiteConnection::open(UserDataPaths::clipboardStoreURL(userID));
        if (!db)
            return 0;
        auto statement = db->prepare("SELECT COUNT(*) FROM entries", QStringLiteral("count"));
        if (!statement || statement->step() != SQLITE_ROW)
            return 0;
        return int(statement->columnInt64(0));
    }
    // The recordings the history keeps of that id, whatever their format.
    QStringList recordingsOf(const QString& id) const
    {
        return QDir(recordingsDirectory()).entryList({ id + QStringLiteral(".*") }, QDir::Files);
    }

private:
    // A JSON Web Token valid for an hour (its signature is junk).
    static QString accessToken()
    {
        const QByteArray payload = "{\"exp\":" + QByteArray::number(QDateTime::currentSecsSinceEpoch() + 3600)
            + ",\"sub\":\"" + userID.toUtf8() + "\"}";
        return QStringLiteral("eyJhbGciOiJIUzI1NiJ9.")
            + QString::fromLatin1(payload.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals))
            + QStringLiteral(".c2ln");
    }
    static StoredSession session()
    {
        AuthUser user;
        user.id = userID;
        user.email = QStringLiteral("e2e@example.com");
        return StoredSession { accessToken(), QStringLiteral("refresh-e2e"), QStringLiteral("password"), user };
    }

    ScopedTempHome m_home; // the program's home, and its data and settings folders
    QString m_executable;
    KeychainStore m_keychain;
    bool m_signedIn = false;
    QProcessEnvironment m_environment;
    QProcess m_process;
    QMetaObject::Connection m_reader;
    QByteArray m_log;
    QByteArray m_allLogs;
};

// A batch transcription answer with only a raw text: no proof of a verified clean-up,
// so a capture that asked for one must have the raw text cleaned up separately.
inline QByteArray unverifiedBatchAnswer(const QString& raw)
{
    QJsonObject answer { { QStringLiteral("text"), raw }, { QStringLiteral("raw"), raw },
        { QStringLiteral("engine"), QStringLiteral("test-engine") }, { QStringLiteral("cleaned"), false } };
    return QJsonDocument(answer).toJson(QJsonDocument::Compact);
}

// The clean-up of a raw text, with the proof of a complete AI answer.
inline QByteArray verifiedCleanupAnswer(const QString& raw, const QString& clean)
{
    QJsonObject answer { { QStringLiteral("text"), clean }, { QStringLiteral("raw"), raw },
        { QStringLiteral("cleaned"), true }, { QStringLiteral("ai_succeeded"), true },
        { QStringLiteral("finish_reason"), QStringLiteral("stop") }, { QStringLiteral("truncated"), false } };
    return QJsonDocument(answer).toJson(QJsonDocument::Compact);
}

// Waits until the window manager names the target's window the active one, as the
// program reads it when a capture starts. The target sees its focus a moment before
// that: a capture started in between would not know where it began.
inline bool waitUntilFrontmost(const PasteTargetProcess& target)
{
    X11ActiveApplication desktop;
    return QTest::qWaitFor(
        [&] {
            const auto front = desktop.frontmostApplication();
            return front && front->processID == target.pid();
        },
        30000);
}

// Holds the record binding (Shift+Super+Space) over whatever has the focus while the
// microphone speaks the samples, and lets it go once they are all spoken. The microphone
// then goes on with `after` (a room's silence, say) while the program stops, as a real
// one goes on delivering audio. Any program runner with `waitForLogSince` will do. Only
// lines written after the press count: an earlier dictation's would let the microphone
// speak before this recording has started, and the release come before it is heard.
template <typename Session>
inline bool dictate(Session& session, PipeMicrophone& microphone, const std::vector<float>& samples,
    const std::vector<float>& after = {})
{
    XTestInput input;
    const qsizetype from = session.logLength();
    input.holdKeys({ XK_Shift_L, XK_Super_L, XK_space });
    const bool started = session.waitForLogSince(from, QStringLiteral("Recording started"));
    if (started) {
        std::vector<float> heard = samples;
        heard.insert(heard.end(), after.begin(), after.end());
        microphone.play(heard);
        microphone.waitUntilPlayed(samples.size());
    }
    input.releaseKeys({ XK_Shift_L, XK_Super_L, XK_space });
    return started && session.waitForLogSince(from, QStringLiteral("hold released"));
}

namespace detail {

// The window's WM_CLASS (instance and class, separated by a NUL), or nothing.
inline QByteArray windowClass(xcb_connection_t* c, xcb_window_t window)
{
    const auto cookie = xcb_get_property(c, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(c, cookie, nullptr);
    if (!reply)
        return {};
    const QByteArray value(
        static_cast<const char*>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
    std::free(reply);
    return value;
}

inline bool isViewable(xcb_connection_t* c, xcb_window_t window)
{
    xcb_get_window_attributes_reply_t* reply
        = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
    const bool viewable = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(reply);
    return viewable;
}

// A viewable window of the program's own (WM_CLASS "quorvik") below a window of
// trayer's: the tray icon, embedded in the tray.
inline xcb_window_t findTrayIcon(xcb_connection_t* c, xcb_window_t window, bool insideTray)
{
    const QByteArray wmClass = windowClass(c, window).toLower();
    if (insideTray && wmClass.contains("quorvik") && isViewable(c, window))
        return window;
    insideTray = insideTray || wmClass.contains("trayer");
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
    if (!tree)
        return XCB_NONE;
    xcb_window_t found = XCB_NONE;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree) && found == XCB_NONE; ++i)
        found = findTrayIcon(c, children[i], insideTray);
    std::free(tree);
    return found;
}

// The program's largest viewable window outside the tray (its main window, inside the
// window manager's frame), or none.
inline xcb_window_t findMainWindow(xcb_connection_t* c, xcb_window_t window, bool insideTray, int& area)
{
    const QByteArray wmClass = windowClass(c, window).toLower();
    insideTray = insideTray || wmClass.contains("trayer");
    xcb_window_t found = XCB_NONE;
    if (!insideTray && wmClass.contains("quorvik") && isViewable(c, window)) {
        xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
        if (geometry && geometry->width * geometry->height > area) {
            area = geometry->width * geometry->height;
            found = window;
        }
        std::free(geometry);
    }
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
    if (!tree)
        return found;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i)
        if (const xcb_window_t larger = findMainWindow(c, children[i], insideTray, area); larger != XCB_NONE)
            found = larger;
    std::free(tree);
    return found;
}

} // namespace detail

// How many of the program's popups are open (viewable override-redirect top-level
// windows of its own, tooltips aside): a menu, then its submenu. Keys sent before a
// menu is up would go to the focused window instead.
inline int openPopupMenus()
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    int open = 0;
    if (!xcb_connection_has_error(c)) {
        const char* tooltipName = "_NET_WM_WINDOW_TYPE_TOOLTIP";
        const auto typeCookie
            = xcb_intern_atom(c, 0, uint16_t(std::strlen("_NET_WM_WINDOW_TYPE")), "_NET_WM_WINDOW_TYPE");
        const auto tooltipCookie = xcb_intern_atom(c, 0, uint16_t(std::strlen(tooltipName)), tooltipName);
        xcb_intern_atom_reply_t* type = xcb_intern_atom_reply(c, typeCookie, nullptr);
        xcb_intern_atom_reply_t* tooltip = xcb_intern_atom_reply(c, tooltipCookie, nullptr);
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
        const xcb_window_t* children = tree ? xcb_query_tree_children(tree) : nullptr;
        for (int i = 0; type && tooltip && tree && i < xcb_query_tree_children_length(tree); ++i) {
            if (!detail::windowClass(c, children[i]).toLower().contains("quorvik"))
                continue;
            xcb_get_window_attributes_reply_t* attributes
                = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr);
            const bool popup
                = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE && attributes->override_redirect;
            std::free(attributes);
            if (!popup)
                continue;
            xcb_get_property_reply_t* types = xcb_get_property_reply(
                c, xcb_get_property(c, 0, children[i], type->atom, XCB_ATOM_ATOM, 0, 32), nullptr);
            const auto* values = types ? static_cast<const xcb_atom_t*>(xcb_get_property_value(types)) : nullptr;
            const int count = types ? xcb_get_property_value_length(types) / int(sizeof(xcb_atom_t)) : 0;
            if (std::find(values, values + count, tooltip->atom) == values + count)
                ++open;
            std::free(types);
        }
        std::free(tree);
        std::free(type);
        std::free(tooltip);
    }
    xcb_disconnect(c);
    return open;
}

// Gives the program's main window the keyboard focus, as a click on it would; false
// when it has none on screen.
inline bool focusMainWindow()
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    bool focused = false;
    if (!xcb_connection_has_error(c)) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        int area = 0;
        const xcb_window_t window = detail::findMainWindow(c, root, false, area);
        if (window != XCB_NONE) {
            xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
            std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
            focused = true;
        }
    }
    xcb_disconnect(c);
    return focused;
}

// The middle of the program's icon in the session's tray (trayer, docked by
// scripts/testenv), in root coordinates; nothing while it is not docked there.
inline std::optional<QPoint> trayIconCentre()
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    std::optional<QPoint> centre;
    if (!xcb_connection_has_error(c)) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        const xcb_window_t icon = detail::findTrayIcon(c, root, false);
        xcb_get_geometry_reply_t* geometry
            = icon == XCB_NONE ? nullptr : xcb_get_geometry_reply(c, xcb_get_geometry(c, icon), nullptr);
        if (geometry && geometry->width > 1 && geometry->height > 1) {
            xcb_translate_coordinates_reply_t* at = xcb_translate_coordinates_reply(c,
                xcb_translate_coordinates(c, icon, root, qint16(geometry->width / 2), qint16(geometry->height / 2)),
                nullptr);
            if (at)
                centre = QPoint(at->dst_x, at->dst_y);
            std::free(at);
        }
        std::free(geometry);
    }
    xcb_disconnect(c);
    return centre;
}

} // namespace quorvik::test
