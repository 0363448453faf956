#pragma once

#include <QString>

namespace quorvik::pipelineMessages {

// Texts that more than one of the pipeline's roads shows.
inline const QString noTranscriptionReceived = QStringLiteral("No transcription received");
inline const QString retainedAudioNotRemoved
    = QStringLiteral("Delivery succeeded, but retained audio could not be removed");
inline const QString historyNotSaved
    = QStringLiteral("Complete text was produced, but private history could not be saved");

} // namespace quorvik::pipelineMessages
