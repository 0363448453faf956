#pragma once

#include <QtGlobal>

#include <vector>

namespace quorvik {

// Decoded PCM audio, one sample vector per channel (planar, 32-bit float). A buffer
// that holds no float data has no channels at all.
struct AudioPCMBuffer {
    double sampleRate = 16000.0;
    std::vector<std::vector<float>> channels;

    int channelCount() const { return int(channels.size()); }
    qsizetype frameLength() const { return channels.empty() ? 0 : qsizetype(channels.front().size()); }
    bool hasFloatData() const { return !channels.empty(); }
};

} // namespace quorvik
