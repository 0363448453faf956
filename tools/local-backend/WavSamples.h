#pragma once

#include <QByteArray>
#include <QString>

#include <tl/expected.hpp>

#include <vector>

namespace quorvik::localbackend {

// The samples of a WAV file the recogniser can take as it is: RIFF/WAVE, 16 kHz,
// one channel, 16-bit integer or 32-bit float PCM. Anything else is refused with a
// sentence saying why; nothing is resampled.
namespace WavSamples {

inline constexpr int sampleRate = 16000;

tl::expected<std::vector<qint16>, QString> decode(const QByteArray& file);

} // namespace WavSamples
} // namespace quorvik::localbackend
