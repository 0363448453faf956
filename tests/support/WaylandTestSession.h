#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTest>

#include <optional>

namespace quorvik::test {

// The headless compositor of `scripts/testenv --wayland`: its socket, or nothing
// outside such a session (the tests then skip, saying why).
inline std::optional<QString> testWaylandDisplay()
{
    const QString socket = qEnvironmentVariable("QUORVIK_TEST_WAYLAND_DISPLAY");
    if (socket.isEmpty())
        return std::nullopt;
    return socket;
}

inline constexpr const char* needsWayland = "needs the headless compositor of `scripts/testenv --wayland`";

// The headless KWin of `scripts/testenv --wayland`, where KWin is installed.
inline std::optional<QString> testKWinDisplay()
{
    const QString socket = qEnvironmentVariable("QUORVIK_TEST_KWIN_DISPLAY");
    if (socket.isEmpty())
        return std::nullopt;
    return socket;
}

inline constexpr const char* needsKWin
    = "needs the headless KWin of `scripts/testenv --wayland` (kwin-wayland and xdg-desktop-portal-kde installed)";

// One of wl-clipboard's programs on that compositor: its output, or nothing when it
// failed. `input` goes to its standard input. The event loop runs meanwhile: the
// clipboard it reads may be this process's own.
inline std::optional<QByteArray> wlClipboard(
    const QString& socket, const QString& program, const QStringList& arguments, const QByteArray& input = {})
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), socket);
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForStarted(10000))
        return std::nullopt;
    if (!input.isEmpty())
        process.write(input);
    process.closeWriteChannel();
    if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 10000)
        || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return process.readAllStandardOutput();
}

} // namespace quorvik::test
