#pragma once

#include <QString>
#include <QStringList>

namespace quorvik::localbackend {

// The local backend's clean-up: no language model, only rules that keep to the
// program's integrity budgets. Filler words go (when the request turns them on:
// its own list, else the usual four), keyterms keep their spelling, "i" becomes
// "I", sentences start with a capital and end with a full stop. A result the
// integrity check would refuse is never sent: the raw text goes back instead.
namespace RuleCleanup {

struct Request {
    QString text;
    bool fillerWordsEnabled = false;
    QStringList fillerWords;
    QStringList vocabulary;
};

// The filler words the integrity check ignores for this request.
QStringList ignoredWords(const Request& request);
// The cleaned text; empty when everything said was filler words.
QString clean(const Request& request);

} // namespace RuleCleanup
} // namespace quorvik::localbackend
