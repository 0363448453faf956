/*
 * Looks a window class up in a fixed table and hands back the chord that pastes in that terminal,
 * or nothing when the class is not listed. The table is built on the first call and shared by
 * later ones, which only read it.
 */
#include "Paste/TerminalPasteKeys.h"

#include <QHash>

namespace quorvik {

std::optional<KeystrokeSender::Chord> TerminalPasteKeys::chordFor(const QString& windowClass)
{
    using Chord = KeystrokeSender::Chord;
    // By class, in lower case. xterm and rxvt paste the primary selection with
    // Shift+Insert and have no clipboard key of their own; the others take Ctrl+Shift+V.
    static const QHash<QString, Chord> known {
        { QStringLiteral("xterm"), Chord::primarySelection },
        { QStringLiteral("uxterm"), Chord::primarySelection },
        { QStringLiteral("urxvt"), Chord::primarySelection },
        { QStringLiteral("rxvt"), Chord::primarySelection },
        { QStringLiteral("gnome-terminal"), Chord::terminal },
        { QStringLiteral("gnome-terminal-server"), Chord::terminal },
        { QStringLiteral("mate-terminal"), Chord::terminal },
        { QStringLiteral("xfce4-terminal"), Chord::terminal },
        { QStringLiteral("lxterminal"), Chord::terminal },
        { QStringLiteral("qterminal"), Chord::terminal },
        { QStringLiteral("konsole"), Chord::terminal },
        { QStringLiteral("terminator"), Chord::terminal },
        { QStringLiteral("tilix"), Chord::terminal },
        { QStringLiteral("alacritty"), Chord::terminal },
        { QStringLiteral("kitty"), Chord::terminal },
        { QStringLiteral("st"), Chord::terminal },
        { QStringLiteral("st-256color"), Chord::terminal },
        { QStringLiteral("terminology"), Chord::terminal },
        { QStringLiteral("org.wezfurlong.wezterm"), Chord::terminal },
    };
    // The match is on the whole lowered name: "XTerm" becomes "xterm" and finds primarySelection,
    // while "xterm-256color" finds nothing. A new key must be written in lower case, or no lookup
    // can reach it.
    const auto it = known.constFind(windowClass.toLower());
    // An unlisted class is an ordinary result, not an error, so the caller has to choose the chord
    // itself.
    if (it == known.cend())
        return std::nullopt;
    return *it;
}

} // namespace quorvik
