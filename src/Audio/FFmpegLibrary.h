#pragma once

// FFmpeg's libraries, opened on first use instead of linked: with their codecs they are
// over eighty libraries, which a launch would otherwise map and relocate before the
// tray icon shows. Files that call FFmpeg include this header in place of FFmpeg's own:
// inside namespace quorvik each function named below is a pointer of the same name and
// type, which FFmpegLibrary::load() fills, so calls read as plain FFmpeg calls. Call
// load() (it is cheap once done) before any of them and give up with its reason when it
// fails.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <QString>
#include <QStringList>

#include <tl/expected.hpp>

// Every FFmpeg function the program calls.
#define QUORVIK_FFMPEG_FUNCTIONS(X)                                                                                    \
    X(av_audio_fifo_alloc)                                                                                             \
    X(av_audio_fifo_free)                                                                                              \
    X(av_audio_fifo_read)                                                                                              \
    X(av_audio_fifo_size)                                                                                              \
    X(av_audio_fifo_write)                                                                                             \
    X(av_channel_layout_copy)                                                                                          \
    X(av_channel_layout_default)                                                                                       \
    X(av_channel_layout_uninit)                                                                                        \
    X(av_dict_free)                                                                                                    \
    X(av_dict_set)                                                                                                     \
    X(av_find_best_stream)                                                                                             \
    X(av_frame_alloc)                                                                                                  \
    X(av_frame_free)                                                                                                   \
    X(av_frame_get_buffer)                                                                                             \
    X(av_frame_unref)                                                                                                  \
    X(av_free)                                                                                                         \
    X(av_freep)                                                                                                        \
    X(av_get_packed_sample_fmt)                                                                                        \
    X(av_guess_format)                                                                                                 \
    X(av_log_set_level)                                                                                                \
    X(av_malloc)                                                                                                       \
    X(av_packet_alloc)                                                                                                 \
    X(av_packet_free)                                                                                                  \
    X(av_packet_rescale_ts)                                                                                            \
    X(av_packet_unref)                                                                                                 \
    X(av_read_frame)                                                                                                   \
    X(av_samples_alloc_array_and_samples)                                                                              \
    X(av_strdup)                                                                                                       \
    X(av_strerror)                                                                                                     \
    X(av_write_frame)                                                                                                  \
    X(av_write_trailer)                                                                                                \
    X(avcodec_alloc_context3)                                                                                          \
    X(avcodec_find_encoder)                                                                                            \
    X(avcodec_free_context)                                                                                            \
    X(avcodec_open2)                                                                                                   \
    X(avcodec_parameters_from_context)                                                                                 \
    X(avcodec_parameters_to_context)                                                                                   \
    X(avcodec_receive_frame)                                                                                           \
    X(avcodec_receive_packet)                                                                                          \
    X(avcodec_send_frame)                                                                                              \
    X(avcodec_send_packet)                                                                                             \
    X(avformat_alloc_output_context2)                                                                                  \
    X(avformat_close_input)                                                                                            \
    X(avformat_find_stream_info)                                                                                       \
    X(avformat_free_context)                                                                                           \
    X(avformat_new_stream)                                                                                             \
    X(avformat_open_input)                                                                                             \
    X(avformat_write_header)                                                                                           \
    X(avio_alloc_context)                                                                                              \
    X(avio_context_free)                                                                                               \
    X(avio_flush)                                                                                                      \
    X(swr_alloc_set_opts2)                                                                                             \
    X(swr_convert)                                                                                                     \
    X(swr_free)                                                                                                        \
    X(swr_get_out_samples)                                                                                             \
    X(swr_init)

namespace quorvik {

#define QUORVIK_FFMPEG_POINTER(name) extern decltype(&::name) name;
QUORVIK_FFMPEG_FUNCTIONS(QUORVIK_FFMPEG_POINTER)
#undef QUORVIK_FFMPEG_POINTER

namespace FFmpegLibrary {

// The libraries' file names, in the order they are opened (their sonames, as built
// against).
QStringList defaultNames();

// Opens the libraries and takes every function, once per process and from any thread;
// also quiets FFmpeg's own messages. Afterwards the same answer every time: nothing, or
// why the codecs cannot be used ("the audio codecs could not be loaded (...)").
[[nodiscard]] tl::expected<void, QString> load();

// For tests: the file names load() opens, set before its first call.
void setNamesForTesting(const QStringList& names);

} // namespace FFmpegLibrary
} // namespace quorvik
