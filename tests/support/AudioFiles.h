#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>

#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

namespace quorvik::test {

// What ffprobe says about a file's first audio stream.
struct ProbedAudio {
    QString codec;
    int sampleRate = 0;
    int channels = 0;
    double duration = 0; // seconds, of the container
    QString formatName;
};

inline std::optional<ProbedAudio> ffprobe(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("ffprobe"),
        { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"), QStringLiteral("a:0"),
            QStringLiteral("-show_entries"),
            QStringLiteral("stream=codec_name,sample_rate,channels:format=duration,format_name"), QStringLiteral("-of"),
            QStringLiteral("json"), path });
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return std::nullopt;
    const QJsonObject root = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    const QJsonArray streams = root.value(QStringLiteral("streams")).toArray();
    if (streams.isEmpty())
        return std::nullopt;
    const QJsonObject s = streams.first().toObject();
    const QJsonObject f = root.value(QStringLiteral("format")).toObject();
    return ProbedAudio { s.value(QStringLiteral("codec_name")).toString(),
        s.value(QStringLiteral("sample_rate")).toString().toInt(), s.value(QStringLiteral("channels")).toInt(),
        f.value(QStringLiteral("duration")).toString().toDouble(), f.value(QStringLiteral("format_name")).toString() };
}

inline std::vector<float> sine(double frequency, double sampleRate, qsizetype frames, float amplitude = 0.5f)
{
    std::vector<float> s(static_cast<size_t>(frames));
    for (qsizetype i = 0; i < frames; ++i)
        s[size_t(i)] = amplitude * float(std::sin(2 * std::numbers::pi * frequency * double(i) / sampleRate));
    return s;
}

inline double rms(const std::vector<float>& s, size_t from = 0, size_t to = SIZE_MAX)
{
    to = std::min(to, s.size());
    if (to <= from)
        return 0;
    double sum = 0;
    for (size_t i = from; i < to; ++i)
        sum += double(s[i]) * s[i];
    return std::sqrt(sum / double(to - from));
}

// Normalised correlation of two signals over their common middle (edges left out,
// where encoders ramp in and out).
inline double correlation(const std::vector<float>& a, const std::vector<float>& b, size_t margin = 2048)
{
    const size_t n = std::min(a.size(), b.size());
    if (n <= 2 * margin)
        return 0;
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = margin; i < n - margin; ++i) {
        ab += double(a[i]) * b[i];
        aa += double(a[i]) * a[i];
        bb += double(b[i]) * b[i];
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
}

enum class WavSamples { u8, s16, s24, s32, f32 };

// A RIFF/WAVE file of interleaved samples (channels × frames, values in -1...1).
inline QByteArray wavFile(const std::vector<float>& interleaved, int sampleRate, int channels, WavSamples kind)
{
    const int bits = kind == WavSamples::u8 ? 8 : kind == WavSamples::s16 ? 16 : kind == WavSamples::s24 ? 24 : 32;
    const int bytesPerSample = bits / 8;
    QByteArray data;
    for (float v : interleaved) {
        const double c = std::clamp(double(v), -1.0, 1.0);
        switch (kind) {
        case WavSamples::u8:
            data.append(char(quint8(std::lround(c * 127.0 + 128.0))));
            break;
        case WavSamples::s16: {
            const qint16 x = qint16(std::lround(c * 32767.0));
            data.append(reinterpret_cast<const char*>(&x), 2);
            break;
        }
        case WavSamples::s24: {
            const qint32 x = qint32(std::lround(c * 8388607.0));
            data.append(reinterpret_cast<const char*>(&x), 3);
            break;
        }
        case WavSamples::s32: {
            const qint32 x = qint32(std::llround(c * 2147483647.0));
            data.append(reinterpret_cast<const char*>(&x), 4);
            break;
        }
        case WavSamples::f32: {
            const float x = float(c);
            data.append(reinterpret_cast<const char*>(&x), 4);
            break;
        }
        }
    }
    const auto u32 = [](quint32 v) { return QByteArray(reinterpret_cast<const char*>(&v), 4); };
    const auto u16 = [](quint16 v) { return QByteArray(reinterpret_cast<const char*>(&v), 2); };
    QByteArray fmt = u16(kind == WavSamples::f32 ? 3 : 1) + u16(quint16(channels)) + u32(quint32(sampleRate))
        + u32(quint32(sampleRate * channels * bytesPerSample)) + u16(quint16(channels * bytesPerSample))
        + u16(quint16(bits));
    QByteArray body = "WAVE" + QByteArray("fmt ") + u32(quint32(fmt.size())) + fmt + QByteArray("data")
        + u32(quint32(data.size())) + data;
    return "RIFF" + u32(quint32(body.size())) + body;
}

} // namespace quorvik::test
