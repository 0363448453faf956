#pragma once

#include "support/RunProgram.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <fcntl.h>
#include <numbers>
#include <thread>
#include <unistd.h>

namespace quorvik::test {

// Pipe sources on the session's audio server, unloaded when it goes.
class PipeSources {
public:
    // Loads a source named `name` and answers the file it reads from; `extra` adds
    // source properties after the description.
    QString load(const QString& name, const QString& format, int rate, int channels, const QString& extra = {})
    {
        const QString fifo = m_dir.filePath(name + QStringLiteral(".fifo"));
        m_modules << runProgram(QStringLiteral("pactl"),
            { QStringLiteral("load-module"), QStringLiteral("module-pipe-source"), "source_name=" + name,
                "file=" + fifo, "format=" + format, "rate=" + QString::number(rate),
                "channels=" + QString::number(channels),
                "source_properties=\"device.description=" + name + (extra.isEmpty() ? "" : " " + extra) + "\"" });
        return fifo;
    }
    // Unloads the last source loaded.
    void unloadLast()
    {
        if (!m_modules.isEmpty())
            runProgram(QStringLiteral("pactl"), { QStringLiteral("unload-module"), m_modules.takeLast() });
    }
    void unloadAll()
    {
        while (!m_modules.isEmpty())
            unloadLast();
    }
    ~PipeSources() { unloadAll(); }

private:
    QTemporaryDir m_dir;
    QStringList m_modules;
};

// Feeds a pipe source with a 500 Hz sine in its first channel, about as fast as a
// device would deliver it, until destroyed.
class PipeSourceFeeder {
public:
    PipeSourceFeeder(const QString& fifo, int rate, int channels, bool asFloat, double amplitude)
    {
        using namespace std::chrono_literals;
        const int frames = rate / 20; // 50 ms
        for (int i = 0; i < frames; ++i) {
            for (int c = 0; c < channels; ++c) {
                const double v = c == 0 ? amplitude * std::sin(2 * std::numbers::pi * 500 * i / double(rate)) : 0.0;
                if (asFloat) {
                    const float x = float(v);
                    m_chunk.append(reinterpret_cast<const char*>(&x), 4);
                } else {
                    const qint16 x = qint16(std::lround(v * 32767));
                    m_chunk.append(reinterpret_cast<const char*>(&x), 2);
                }
            }
        }
        m_thread = std::thread([this, path = QFile::encodeName(fifo)] {
            const int fd = ::open(path.constData(), O_WRONLY | O_CLOEXEC);
            // A suspended source stops reading: a full pipe drops the chunk instead of
            // blocking the feeder (and its destructor) for good.
            if (fd >= 0)
                ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
            while (fd >= 0 && !m_stop) {
                if (::write(fd, m_chunk.constData(), size_t(m_chunk.size())) < 0 && errno != EAGAIN)
                    break;
                std::this_thread::sleep_for(45ms);
            }
            if (fd >= 0)
                ::close(fd);
        });
    }
    ~PipeSourceFeeder()
    {
        m_stop = true;
        m_thread.join();
    }

private:
    QByteArray m_chunk;
    std::atomic<bool> m_stop { false };
    std::thread m_thread;
};

} // namespace quorvik::test
