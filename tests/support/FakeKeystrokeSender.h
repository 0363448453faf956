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
        posted << QStringLiteral("paste") + suffix(chord);
        if (onPaste)
            onPaste();
        return pasteWorks;
    }
    void postCopy(Chord chord) override
    {
        posted << QStringLiteral("copy") + suffix(chord);
        if (onCopy)
            onCopy();
    }
    bool modifiersHeld() override
    {
        ++modifierChecks;
        return held ? held() : false;
    }

    static QString suffix(Chord chord)
    {
        switch (chord) {
        case Chord::standard:
            return {};
        case Chord::terminal:
            return QStringLiteral(" in terminal");
        case Chord::primarySelection:
            return QStringLiteral(" of the primary selection");
        }
        return {};
    }

    QStringList posted;
    bool pasteWorks = true;
    int modifierChecks = 0;
    std::function<bool()> held;
    std::function<void()> onCopy;
    std::function<void()> onPaste;
};

} // namespace quorvik::test
