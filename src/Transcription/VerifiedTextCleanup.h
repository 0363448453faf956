#pragma once

#include "Backend/HttpCancellation.h"
#include "Transcription/CleanupRequest.h"
#include "Transcription/VerifiedTextCleanupOutcome.h"

#include <QCoro/QCoroTask>

namespace quorvik {

class CleanupFormatting;

// One clean-up of a transcript that already exists (a retried capture, a History
// entry, a failed clean-up), reduced to one outcome; only its verified text may be
// pasted. Never fails. Main thread.
namespace VerifiedTextCleanup {

QCoro::Task<VerifiedTextCleanupOutcome> run(
    CleanupRequest request, CleanupFormatting& formatter, HttpCancellation cancellation = {});

} // namespace VerifiedTextCleanup

} // namespace quorvik
