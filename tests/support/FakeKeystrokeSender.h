#pragma once

#include "Paste/KeystrokeSender.h"

#include <QStringList>

#include <functional>

namespace quorvik::test {

// Records the keystrokes; `held` is the modifier state, `onCopy` plays the focused
// application answering the copy keystroke, `onPaste` whatever follows a paste.
class FakeKeystrokeSender : public KeystrokeSender {
public:
    bool postPaste(Chord chord) override
    {
        posted << (chord == Chord::terminal ? QStringLiteral("paste in terminal") : QStringLiteral("paste"));
        if (onPaste)
            onPaste();
        return pasteWorks;
    }
    void postCopy(Chord chord) override
    {
        posted << (chord == Chord::terminal ? QStringLiteral("copy in terminal") : QStringLiteral("copy"));
        if (onCopy)
            onCopy();
    }
    bool modifiersHeld() override
    {
        ++modifierChecks;
        return held ? held() : false;
    }

    QStringList posted;
    bool pasteWorks = true;
    int modifierChecks = 0;
    std::function<bool()> held;
    std::function<void()> onCopy;
    std::function<void()> onPaste;
};

} // namespace quorvik::test
