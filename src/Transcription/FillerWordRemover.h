#pragma once

#include <QString>
#include <QStringList>

namespace quorvik {

// Removes filler words from a text, whole words only and ignoring case, longest first
// (so "you know" goes before a shorter word it holds), then tidies the spaces and
// punctuation the removal leaves behind. Pure; never fails.
namespace FillerWordRemover {

// With no usable word the text comes back unchanged, not even trimmed.
QString remove(const QString& text, const QStringList& words);

} // namespace FillerWordRemover
} // namespace quorvik
