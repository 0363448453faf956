#pragma once

#include "Paste/KeystrokeSender.h"

#include <QStringList>

#include <functional>

namespace quorvik::test {

// Records the keystrokes; `held` is the modifier state, `onCopy` plays the focused
// application answering the copy keystroke, `onPaste` whatever follows a paste.
// `types` makes it a sender that types pastes (recorded as "type <text>"), `typable`
// says which texts it can type.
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

    bool typesText() const override { return types; }
    bool canType(const QString& text) const override { return typable ? typable(text) : true; }
    bool typeText(const QString& text) override
    {
        posted << QStringLiteral("type ") + text;
        return typingWorks;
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
    bool types = false;
    bool typingWorks = true;
    std::function<bool(const QString&)> typable;
    int modifierChecks = 0;
    std::function<bool()> held;
    std::function<void()> onCopy;
    std::function<void()> onPaste;
};

} // namespace quorvik::test
