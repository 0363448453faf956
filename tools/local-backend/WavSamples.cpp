/*
 * Decodes a WAV file in memory into 16-bit samples, without converting rate or channels. It walks
 * the chunks in file order, remembers the format and returns at the first data chunk; chunks of
 * other kinds are skipped. Lengths are checked before the bytes they cover are read, and a refusal
 * carries a message that says why.
 */
#include "WavSamples.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quorvik::localbackend::WavSamples {

tl::expected<std::vector<qint16>, QString> decode(const QByteArray& file)
{
    const auto refuse = [](const char* why) { return tl::unexpected(QString::fromLatin1(why)); };
    if (file.size() < 12 || file.first(4) != "RIFF" || file.sliced(8, 4) != "WAVE")
        return refuse("The audio is not a WAV file.");
    const auto u16 = [&file](qsizetype at) { return qFromLittleEndian<quint16>(file.constData() + at); };
    const auto u32 = [&file](qsizetype at) { return qFromLittleEndian<quint32>(file.constData() + at); };

    bool haveFormat = false;
    quint16 format = 0;
    quint16 channels = 0;
    quint32 rate = 0;
    quint16 bits = 0;
    qsizetype at = 12;
    while (at + 8 <= file.size()) {
        const QByteArray id = file.sliced(at, 4);
        const qint64 size = u32(at + 4);
        const qsizetype body = at + 8;
        // Compares with what is left instead of adding to the position, and the 64-bit size holds
        // the full unsigned 32-bit range, so a huge size cannot wrap around.
        if (size > file.size() - body)
            return refuse("The WAV file is cut short.");
        if (id == "fmt ") {
            // The fields read below reach up to byte 15 of the chunk.
            if (size < 16)
                return refuse("The WAV format chunk is too short.");
            format = u16(body);
            channels = u16(body + 2);
            rate = u32(body + 4);
            bits = u16(body + 14);
            if (format == 0xFFFE && size >= 40)
                format = u16(body + 24); // the sub-format of an extensible header
            haveFormat = true;
        } else if (id == "data") {
            // The samples cannot be interpreted without the format, so it has to come first in the
            // file.
            if (!haveFormat)
                return refuse("The WAV file has no format chunk before its data.");
            if (rate != sampleRate || channels != 1)
                return refuse("The audio must be 16 kHz mono.");
            std::vector<qint16> samples;
            if (format == 1 && bits == 16) {
                // An odd last byte is dropped: 5 bytes give 2 samples.
                samples.resize(size_t(size / 2));
                for (size_t i = 0; i < samples.size(); ++i)
                    samples[i] = qFromLittleEndian<qint16>(file.constData() + body + qsizetype(2 * i));
                return samples;
            }
            if (format == 3 && bits == 32) {
                samples.resize(size_t(size / 4));
                for (size_t i = 0; i < samples.size(); ++i) {
                    // The word is read in little-endian order first and its bits are then copied
                    // into the float, so the result does not depend on the machine's byte order.
                    const quint32 word = u32(body + qsizetype(4 * i));
                    float value = 0;
                    std::memcpy(&value, &word, sizeof value);
                    // Clamping would let a NaN through, and rounding one to an integer has no
                    // defined result. Infinities become silence too.
                    if (!std::isfinite(value))
                        value = 0;
                    // Values beyond full scale are limited, not wrapped: 1.5 gives 32767, -1.0
                    // gives -32767 and 0.5 gives 16384.
                    samples[i] = qint16(std::lround(std::clamp(value, -1.0f, 1.0f) * 32767.0f));
                }
                return samples;
            }
            return refuse("The audio must be 16-bit integer or 32-bit float PCM.");
        }
        // A chunk of 5 bytes whose content starts at 20 puts the next header at 26, not 25.
        at = body + qsizetype(size) + (size % 2); // chunks are padded to an even size
    }
    return refuse("The WAV file has no data chunk.");
}

} // namespace quorvik::localbackend::WavSamples
