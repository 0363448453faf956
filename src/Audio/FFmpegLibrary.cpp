#include "Audio/FFmpegLibrary.h"

#include <QFile>

#include <dlfcn.h>

#include <mutex>
#include <optional>
#include <vector>

namespace quorvik {

#define QUORVIK_FFMPEG_DEFINITION(name) decltype(&::name) name = nullptr;
QUORVIK_FFMPEG_FUNCTIONS(QUORVIK_FFMPEG_DEFINITION)
#undef QUORVIK_FFMPEG_DEFINITION

namespace FFmpegLibrary {

namespace {

#define QUORVIK_SONAME(library, major) QStringLiteral("lib" library ".so." AV_STRINGIFY(major))

std::mutex& loadMutex()
{
    static std::mutex mutex;
    return mutex;
}

QStringList& names()
{
    static QStringList list = defaultNames();
    return list;
}

std::optional<tl::expected<void, QString>>& outcome()
{
    static std::optional<tl::expected<void, QString>> answer;
    return answer;
}

tl::expected<void, QString> open()
{
    // The libraries stay open for the life of the process: the pointers are global.
    std::vector<void*> handles;
    for (const QString& name : names()) {
        // Local: FFmpeg's symbols never stand in for those of a library that Qt's own
        // media back-end may bring in later.
        void* handle = dlopen(QFile::encodeName(name).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* why = dlerror();
            return tl::unexpected(why ? QString::fromLocal8Bit(why) : name);
        }
        handles.push_back(handle);
    }
    const auto take = [&handles](const char* name) -> void* {
        for (void* handle : handles)
            if (void* found = dlsym(handle, name))
                return found;
        return nullptr;
    };
    QStringList missing;
#define QUORVIK_FFMPEG_TAKE(fn)                                                                                        \
    fn = reinterpret_cast<decltype(fn)>(take(#fn));                                                                    \
    if (!fn)                                                                                                           \
        missing << QStringLiteral(#fn);
    QUORVIK_FFMPEG_FUNCTIONS(QUORVIK_FFMPEG_TAKE)
#undef QUORVIK_FFMPEG_TAKE
    if (!missing.isEmpty())
        return tl::unexpected(QStringLiteral("missing %1").arg(missing.join(QStringLiteral(", "))));
    // FFmpeg's chatter (encoder statistics, container hints) is not ours to show; its
    // errors come back to us as codes and reach our log as text.
    av_log_set_level(AV_LOG_FATAL);
    return {};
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
    std::lock_guard lock(loadMutex());
    if (!outcome()) {
        auto opened = open();
        if (!opened)
            opened = tl::unexpected(QStringLiteral("the audio codecs could not be loaded (%1)").arg(opened.error()));
        outcome() = opened;
    }
    return *outcome();
}

void setNamesForTesting(const QStringList& list)
{
    std::lock_guard lock(loadMutex());
    names() = list;
}

} // namespace FFmpegLibrary
} // namespace quorvik
