#pragma once

#include "Audio/AudioPCMBuffer.h"
#include "Audio/AudioRecorderError.h"

#include <QByteArray>
#include <QString>

#include <tl/expected.hpp>

#include <memory>
#include <mutex>
#include <optional>

namespace quorvik {

// The settings of every stored recording: AAC-LC in an MPEG-4 audio file (.m4a).
// `quality` is the encoder quality the program has always asked for (medium); the
// encoder here works to the bit rate, which decides the quality on its own.
struct AACFileSettings {
    int sampleRate = 16000;
    int channelCount = 1;
    int bitRate = 32000; // bits per second
    int quality = 64;

    bool operator==(const AACFileSettings&) const = default;
};

// The layout of the buffers handed to a writer: planar 32-bit float.
struct PCMInputFormat {
    double sampleRate = 16000.0;
    int channelCount = 1;
};

// The first thing that went wrong, kept once and never replaced. Safe from any thread.
class AACWriterFailureLatch {
public:
    // Stores the message and returns it when nothing was stored yet; otherwise none.
    std::optional<QString> record(const QString& message);
    std::optional<QString> failure() const;

private:
    mutable std::mutex m_mutex;
    std::optional<QString> m_failure;
};

// Turns a stream of PCM buffers into one AAC file. Once built it never fails loudly:
// the first failure is latched, returned by the append that caused it and again by
// finish(), and every later append is skipped. The file is created new, mode 0600
// (it holds the user's voice); creation fails when anything exists at the path. The
// file may instead be built in memory, for a caller that wants its bytes and no file.
// append() (capture queue) and finish() (main thread) exclude each other.
class AACFileWriter {
public:
    // Fails with prepareFailed when the input cannot be converted to the file's
    // format, or fileFailed with the reason when the file cannot be created or
    // started. A failed construction leaves no file behind.
    [[nodiscard]] static tl::expected<std::unique_ptr<AACFileWriter>, AudioRecorderError> create(
        const QString& path, const AACFileSettings& settings, const PCMInputFormat& inputFormat);
    // The same file built in memory; `reserveBytes` are set aside at once, so appends
    // up to that size never reallocate. Fails with prepareFailed as above, or
    // fileFailed when the encoder cannot be started.
    [[nodiscard]] static tl::expected<std::unique_ptr<AACFileWriter>, AudioRecorderError> createInMemory(
        const AACFileSettings& settings, const PCMInputFormat& inputFormat, qsizetype reserveBytes = 0);
    ~AACFileWriter();

    AACFileWriter(const AACFileWriter&) = delete;
    AACFileWriter& operator=(const AACFileWriter&) = delete;

    // Converts and encodes one buffer; the message only when this call failed first.
    std::optional<QString> append(const AudioPCMBuffer& buffer);
    // Encodes what is still buffered, writes the trailer and closes the file; returns
    // the latched failure, if any. Later calls return the same and do nothing else.
    std::optional<QString> finish();
    // The bytes of a file built in memory, once finish() succeeded; they are handed
    // over once. None for a file on disk, before finish(), after a failure or a second time.
    std::optional<QByteArray> takeFileBytes();

    // "16000 Hz mono AAC".
    QString formatDescription() const;
    // Frames (at the file's rate) handed to the encoder so far.
    qint64 encodedFrameCount() const;
    const AACWriterFailureLatch& failureLatch() const { return m_latch; }

private:
    struct State;
    AACFileWriter(std::unique_ptr<State> state, int targetRate);
    static tl::expected<std::unique_ptr<AACFileWriter>, AudioRecorderError> build(const std::optional<QString>& path,
        const AACFileSettings& settings, const PCMInputFormat& inputFormat, qsizetype reserveBytes);
    std::optional<QString> fail(const QString& message);
    bool encodeBuffered(bool final, QString* error);

    mutable std::mutex m_mutex;
    std::unique_ptr<State> m_state; // none once finished
    const int m_targetRate;
    AACWriterFailureLatch m_latch;
    qint64 m_encodedFrames = 0;
    std::optional<QByteArray> m_finishedBytes; // a file built in memory, once finished whole
};

} // namespace quorvik
