#pragma once

#include <QSet>
#include <QString>

#include <functional>

namespace quorvik {

// Decides, on the system spell checker's answer, whether a word of a correction is
// worth a place in the personal dictionary. `isKnownWord` says whether that exact
// spelling is an ordinary known word; it must not block (a lookup in a set filled
// beforehand), and it is only ever asked about the spellings `lookupForms` names.
struct CorrectionWordJudge {
    std::function<bool(const QString&)> isKnownWord;

    // The word, its lower case or its capitalised form is known.
    bool isKnown(const QString& word) const;
    // A special spelling: letter-led codes (GPT4), inner capitals (iPhone), acronyms
    // whose letters are no known word (NASA), or words known in none of their case forms.
    bool isSpecial(const QString& word) const;
    // Capitalised, letters only, no further capital, and unknown as a common word.
    bool isProperNounOnly(const QString& word) const;

    // Every spelling the three tests above can ask `isKnownWord` about for this word,
    // composed; nothing for a stretched word, which is never judged.
    static QSet<QString> lookupForms(const QString& word);
};

} // namespace quorvik
