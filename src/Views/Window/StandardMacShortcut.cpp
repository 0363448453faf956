/*
 * Keeps the fixed table of shortcuts and answers lookups on it in both directions. Going from a
 * case to its row is an array index, while going from a key combination to its case is a scan from
 * the top. Title and binding both read through row, so the table is the one place that sets them.
 */
#include "Views/Window/StandardMacShortcut.h"

namespace quorvik {

namespace {

using Case = StandardMacShortcut::Case;
// Short names for the table below: Alt is the option mask and Super the command mask.
constexpr std::uint32_t ctrl = HotkeyBinding::controlMask;
constexpr std::uint32_t shift = HotkeyBinding::shiftMask;
constexpr std::uint32_t alt = HotkeyBinding::optionMask;
constexpr std::uint32_t super = HotkeyBinding::commandMask;

// Key codes are the stored, position-based ones (0 = A, 103 = F11, 126 = Up).
constexpr StandardMacShortcut::Row rows[] = {
    { Case::newItem, "New", { 45, ctrl }, "Ctrl+N" },
    { Case::save, "Save", { 1, ctrl }, "Ctrl+S" },
    { Case::find, "Find", { 3, ctrl }, "Ctrl+F" },
    { Case::findNext, "Find Next", { 5, ctrl }, "Ctrl+G" },
    { Case::findPrevious, "Find Previous", { 5, ctrl | shift }, "Ctrl+Shift+G" },
    { Case::useSelectionForFind, "Use Selection for Find", { 14, ctrl }, "Ctrl+E" },
    { Case::jumpToSelection, "Jump to Selection", { 38, ctrl }, "Ctrl+J" },
    { Case::closeWindow, "Close Window", { 13, ctrl }, "Ctrl+W" },
    { Case::minimize, "Minimize", { 46, super }, "Meta+M" },
    { Case::fullScreen, "Full Screen", { 103, 0 }, "F11" },
    { Case::quit, "Quit", { 12, ctrl }, "Ctrl+Q" },
    { Case::settings, "Settings", { 43, ctrl }, "Ctrl+," },
    { Case::hideApp, "Hide Quorvik", { 4, super }, "Meta+H" },
    { Case::hideOthers, "Hide Others", { 4, super | alt }, "Meta+Alt+H" },
    { Case::cut, "Cut", { 7, ctrl }, "Ctrl+X" },
    { Case::copy, "Copy", { 8, ctrl }, "Ctrl+C" },
    { Case::paste, "Paste", { 9, ctrl }, "Ctrl+V" },
    { Case::selectAll, "Select All", { 0, ctrl }, "Ctrl+A" },
    { Case::undo, "Undo", { 6, ctrl }, "Ctrl+Z" },
    { Case::redo, "Redo", { 6, ctrl | shift }, "Ctrl+Shift+Z" },
    { Case::previousSidebarItem, "Previous Sidebar Item", { 126, ctrl }, "Ctrl+Up" },
    { Case::nextSidebarItem, "Next Sidebar Item", { 125, ctrl }, "Ctrl+Down" },
    { Case::toggleSidebar, "Toggle Sidebar", { 11, ctrl }, "Ctrl+B" },
};

} // namespace

std::span<const StandardMacShortcut::Row> StandardMacShortcut::table()
{
    return rows;
}

const StandardMacShortcut::Row& StandardMacShortcut::row(Case shortcut)
{
    // The enum value is the index, so the rows must stay in the enum's order: fullScreen is 9 and
    // its row is the tenth. A row moved alone would give its neighbours the wrong keys.
    return rows[static_cast<int>(shortcut)];
}

QString StandardMacShortcut::title(Case shortcut)
{
    return QString::fromLatin1(row(shortcut).title);
}

HotkeyBinding StandardMacShortcut::binding(Case shortcut)
{
    return row(shortcut).binding;
}

bool StandardMacShortcut::isAppCommand(Case shortcut)
{
    return shortcut == Case::previousSidebarItem || shortcut == Case::nextSidebarItem
        || shortcut == Case::toggleSidebar;
}

std::optional<StandardMacShortcut::Case> StandardMacShortcut::command(const HotkeyBinding& binding)
{
    // Both fields must match exactly. Key 5 with Ctrl and Shift passes over Find Next, which has
    // Ctrl alone, and returns findPrevious; with Super added it matches nothing.
    for (const Row& r : rows)
        if (r.binding.keyCode == binding.keyCode && r.binding.modifiers == binding.modifiers)
            return r.shortcut;
    return std::nullopt;
}

} // namespace quorvik
