#pragma once

#include "Hotkeys/HotkeyBinding.h"

#include <QString>

#include <optional>
#include <span>

namespace quorvik {

// The standard shortcuts of the main window and of the desktop that a new hotkey must
// not take, in the order the conflict check tries them. Command shortcuts are Ctrl
// shortcuts here; Hide, Hide Others and Minimize keep Super, and Full Screen is F11.
// No two rows share a key combination.
class StandardMacShortcut {
public:
    enum class Case {
        newItem,
        save,
        find,
        findNext,
        findPrevious,
        useSelectionForFind,
        jumpToSelection,
        closeWindow,
        minimize,
        fullScreen,
        quit,
        settings,
        hideApp,
        hideOthers,
        cut,
        copy,
        paste,
        selectAll,
        undo,
        redo,
        previousSidebarItem,
        nextSidebarItem,
        toggleSidebar,
    };

    struct Row {
        Case shortcut;
        const char* title;
        HotkeyBinding binding;
        // The same keys as a Qt key sequence, for the window's shortcuts.
        const char* sequence;
    };

    static std::span<const Row> table();
    static const Row& row(Case shortcut);
    static QString title(Case shortcut);
    static HotkeyBinding binding(Case shortcut);
    // The program's own commands (the sidebar's three) as opposed to the standard ones.
    static bool isAppCommand(Case shortcut);
    // The first row whose key code and whole modifier mask equal the binding's.
    static std::optional<Case> command(const HotkeyBinding& binding);
};

} // namespace quorvik
