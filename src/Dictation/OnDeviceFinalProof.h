#pragma once

#include <QString>
#include <QStringList>

namespace quorvik {

// Whether a streaming on-device recogniser's final may stand as the capture's text. A
// final shorter than a partial already shown, or one that came with a failure, would
// silently lose words; the caller then sends the complete recording to the cloud.
namespace OnDeviceFinalProof {

// A received final, no recognition or microphone failure, not before the stop, no lost
// tail; an empty final only when no partial ever had words.
bool accepts(const QString& text, bool receivedFinal, bool sawNonemptyPartial, bool recognitionFailed,
    bool captureFailed, const QString& strongestPartialText, bool finalArrivedBeforeStop);

// The final has fewer words than the strongest partial (never when the partial has none).
bool lostRecognizedTail(const QString& finalText, const QString& strongestPartialText);

// The lower-cased text's maximal runs of letters and numbers, walked by user-perceived
// character: anything else (space, punctuation, apostrophe, symbol, emoji) separates.
QStringList tokens(const QString& text);

} // namespace OnDeviceFinalProof
} // namespace quorvik
