#pragma once

#include "support/PrivateXServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QStringList>
#include <QTest>

#include <algorithm>
#include <functional>

namespace quorvik::test {

// On a loaded machine the window manager may still be busy with the previous step:
// the input is given again (at most three times) until its effect shows.
inline bool retried(const std::function<void()>& act, const std::function<bool()>& done)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        act();
        if (QTest::qWaitFor(done, 5000))
            return true;
    }
    return false;
}

// This process's accessible tree as another program (`reader`, quorvik_atspi_tree)
// reads it over the AT-SPI bus: "role<TAB>name" lines, read again for up to 30 s until
// `wanted` holds, since the bridge may register a window after it maps. This
// process's bridge answers the reader from the event loop the wait runs. `mode` is the
// reader's further arguments ("selected": only the selected elements).
inline QStringList ownAtSpiTree(
    const QString& reader, const std::function<bool(const QStringList&)>& wanted, const QStringList& mode = {})
{
    QStringList tree;
    QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired()) {
        QProcess process;
        QSignalSpy finished(&process, &QProcess::finished);
        process.start(reader, QStringList { QString::number(QCoreApplication::applicationPid()) } + mode);
        if (!finished.wait(20000))
            break;
        tree = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'));
        if (wanted(tree))
            break;
    }
    return tree;
}

// The first of the `expected` lines this process's accessible tree lacks, with the tree
// as read, or nothing when it holds them all (read again for a while until it does).
inline QString missingFromOwnAtSpiTree(const QString& reader, const QStringList& expected)
{
    const QStringList tree = ownAtSpiTree(reader, [&](const QStringList& lines) {
        return std::all_of(expected.begin(), expected.end(), [&](const QString& line) { return lines.contains(line); });
    });
    for (const QString& line : expected)
        if (!tree.contains(line))
            return line + QStringLiteral(" not in:\n") + tree.join(u'\n');
    return {};
}

// Runs a window test on a display of its own, with openbox: nothing else takes the
// focus or the pointer from its XTest input. The accessibility bridge talks to the
// AT-SPI bus whatever the desktop's setting.
template <typename Test> int runOnOwnDesktop(int argc, char** argv)
{
    PrivateXServer xserver(PrivateXServer::Options { QSize(1440, 900), true });
    if (!xserver.serveApplication())
        return 1;
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QGuiApplication app(argc, argv);
    Test test;
    return QTest::qExec(&test, argc, argv);
}

} // namespace quorvik::test
