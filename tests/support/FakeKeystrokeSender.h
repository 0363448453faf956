#pragma once

#include "Paste/KeystrokeSender.h"

#include <QStringList>

#include <functional>

namespace quorvik::test {

// Records the keystrokes; `held` is the modifier state, `onCopy` plays the focused
// application answering the copy keystroke.
class FakeKeystrokeSender : public KeystrokeSender {
public:
    bool postPaste() override
    {
        posted << QStringLiteral("paste");
        return pasteWorks;
    }
    void postCopy() override
    {
        posted << QStringLiteral("copy");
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
};

} // namespace quorvik::test
