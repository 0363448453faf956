#include "Audio/FFmpegLibrary.h"

#include "Utilities/RuntimeLibraries.h"

namespace quorvik {

#define QUORVIK_FFMPEG_DEFINITION(name) decltype(&::name) name = nullptr;
QUORVIK_FFMPEG_FUNCTIONS(QUORVIK_FFMPEG_DEFINITION)
#undef QUORVIK_FFMPEG_DEFINITION

namespace FFmpegLibrary {

namespace {

#define QUORVIK_SONAME(library, major) QStringLiteral("lib" library ".so." AV_STRINGIFY(major))

RuntimeLibraries& libraries()
{
    static RuntimeLibraries set(defaultNames());
    return set;
}

QStringList takeFunctions(const RuntimeLibraries& from)
{
    QStringList missing;
#define QUORVIK_FFMPEG_TAKE(fn) from.take(fn, #fn, missing);
    QUORVIK_FFMPEG_FUNCTIONS(QUORVIK_FFMPEG_TAKE)
#undef QUORVIK_FFMPEG_TAKE
    if (missing.isEmpty()) {
        // FFmpeg's chatter (encoder statistics, container hints) is not ours to show;
        // its errors come back to us as codes and reach our log as text.
        av_log_set_level(AV_LOG_FATAL);
    }
    return missing;
}

} // namespace

QStringList defaultNames()
{
    return { QUORVIK_SONAME("avutil", LIBAVUTIL_VERSION_MAJOR),
        QUORVIK_SONAME("swresample", LIBSWRESAMPLE_VERSION_MAJOR), QUORVIK_SONAME("avcodec", LIBAVCODEC_VERSION_MAJOR),
        QUORVIK_SONAME("avformat", LIBAVFORMAT_VERSION_MAJOR) };
}

tl::expected<void, QString> load()
{
    const auto opened = libraries().open(takeFunctions);
    if (!opened)
        return tl::unexpected(QStringLiteral("the audio codecs could not be loaded (%1)").arg(opened.error()));
    return {};
}

void setNamesForTesting(const QStringList& names)
{
    libraries().setNames(names);
}

} // namespace FFmpegLibrary
} // namespace quorvik
