#pragma once

#include "Live/LiveCaptureBuffers.h"
#include "Live/LiveTaskHandle.h"

#include <chrono>
#include <memory>

namespace quorvik {

class LiveTranscriptionClient;

// Takes the capture's frames out of its LiveFrameQueue, groups them into batches of at
// least 100 ms and sends each over the live socket, no faster than 38400 bytes per second
// counted from `startedAt` (the backlog drains at 1.2 times real time). Runs on the
// live-socket thread beside its client, with no hop per batch. Batches that are due together
// (a pump that fell behind) go to the socket in one write, each still its own binary frame,
// in order. Its result is the number of
// bytes whose send succeeded; it never fails. A stop ends a frame wait (the queue ends) or
// a pacing sleep, and nothing more is sent after it.
namespace LiveFramePump {

LiveTaskHandle<qint64> launch(std::shared_ptr<LiveFrameQueue> queue, std::shared_ptr<LiveTranscriptionClient> client,
    std::chrono::steady_clock::time_point startedAt);

} // namespace LiveFramePump

} // namespace quorvik
