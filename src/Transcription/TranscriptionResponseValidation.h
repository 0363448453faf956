#pragma once

#include "Transcription/TranscriptionRequest.h"
#include "Transcription/TranscriptionResponse.h"

namespace quorvik {

// Whether a batch transcription answer may be delivered: the server proved there was
// nothing to deliver, or the answer's text is shown by the integrity check to say
// what its raw transcript said. Pure.
namespace TranscriptionResponseValidation {

bool accepts(const TranscriptionResponse& response, const TranscriptionRequest& request);

} // namespace TranscriptionResponseValidation

} // namespace quorvik
