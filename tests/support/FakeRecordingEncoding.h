#pragma once

#include "Stores/RecordingEncoding.h"

#include <QFile>
#include <QSemaphore>

#include <atomic>

namespace quorvik::test {

// Tells WAV from MPEG-4 by their magic bytes and "encodes" a WAV into a small MPEG-4
// stand-in (an ftyp box, then the WAV's bytes), or fails when told to.
class FakeRecordingEncoding : public RecordingEncoding {
public:
    Container sniff(const QByteArray& bytes) const override
    {
        if (bytes.size() >= 12 && bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WAVE")
            return Container::wav;
        if (bytes.size() >= 8 && bytes.mid(4, 4) == "ftyp")
            return Container::mp4;
        return Container::unknown;
    }

    tl::expected<void, QString> encodeAAC(const QString& wavPath, const QString& m4aPath) const override
    {
        ++encodes;
        if (holding)
            gate.acquire();
        if (failing)
            return tl::unexpected(QStringLiteral("encoder refused"));
        if (writesNothing)
            return {};
        QFile in(wavPath);
        if (!in.open(QIODevice::ReadOnly))
            return tl::unexpected(QStringLiteral("can't read the WAV"));
        QFile out(m4aPath);
        if (!out.open(QIODevice::WriteOnly))
            return tl::unexpected(QStringLiteral("can't write the output"));
        out.write(mp4Header());
        out.write(in.readAll());
        return {};
    }

    static QByteArray mp4Header()
    {
        return QByteArray("\x00\x00\x00\x18"
                          "ftypM4A \x00\x00\x02\x00"
                          "M4A mp42",
            24);
    }
    // A WAV of `bytes` bytes in all (a 44-byte header and silence).
    static QByteArray wav(qsizetype bytes = 1044, char fill = 0)
    {
        QByteArray data("RIFF\x00\x00\x00\x00WAVEfmt ", 16);
        data.resize(bytes, fill);
        return data.left(bytes);
    }
    static QByteArray mp4(qsizetype bytes = 500, char fill = 1)
    {
        QByteArray data = mp4Header();
        data.resize(bytes, fill);
        return data;
    }

    // While holding, each encode waits for one gate.release().
    mutable std::atomic<bool> holding = false;
    mutable QSemaphore gate;
    mutable std::atomic<bool> failing = false;
    // An encoder that reports success and writes no output.
    mutable std::atomic<bool> writesNothing = false;
    mutable std::atomic<int> encodes = 0;
};

} // namespace quorvik::test
