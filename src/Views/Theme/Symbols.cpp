/*
 * Translates symbol names into characters of the bundled icon font. A constant table pairs each
 * name with a glyph name and a code, and lookups scan it on demand, so the object itself holds no
 * state. Text lookups first ask AppFonts whether the icon font loaded, then search the table, and
 * hand back the caller's fallback if either step fails. The resulting character has to be drawn
 * with the icon font, which is offered both as a family name and as a sized QFont.
 */
#include "Views/Theme/Symbols.h"

#include "Views/Theme/AppFonts.h"

#include <QQmlEngine>

namespace quorvik {

namespace {

// Names with no fitting glyph in the icon font ("shift", "escape", "delete.right",
// "fn") are left out, so their views fall back to text.
constexpr Symbols::Entry entries[] = {
    // key caps
    { "control", "keyboard_control_key", 0xeae6 },
    { "option", "keyboard_option_key", 0xeae8 },
    { "command", "keyboard_command_key", 0xeae7 },
    { "space", "space_bar", 0xe256 },
    { "return", "keyboard_return", 0xe31b },
    { "arrow.right.to.line", "keyboard_tab", 0xe31c },
    { "delete.left", "backspace", 0xe14a },
    { "arrow.left", "arrow_back", 0xe5c4 },
    { "arrow.right", "arrow_forward", 0xe5c8 },
    { "arrow.up", "arrow_upward", 0xe5d8 },
    { "arrow.down", "arrow_downward", 0xe5db },
    { "arrow.up.left", "north_west", 0xf1e2 },
    { "arrow.down.right", "south_east", 0xf1e4 },
    { "arrow.up.to.line", "vertical_align_top", 0xe25a },
    { "arrow.down.to.line", "vertical_align_bottom", 0xe258 },
    // banners and notices
    { "checkmark.circle.fill", "check_circle", 0xe86c },
    { "exclamationmark.triangle.fill", "warning", 0xe002 },
    { "xmark.octagon.fill", "dangerous", 0xe99a },
    { "xmark.circle.fill", "cancel", 0xe5c9 },
    { "info.circle.fill", "info", 0xe88e },
    { "info.circle", "info_outline", 0xe88f },
    { "questionmark.circle", "help_outline", 0xe8fd },
    { "wave.3.right.circle.fill", "sensors", 0xe51e },
    // window, sidebar and account
    { "sidebar.left", "view_sidebar", 0xf114 },
    { "person.fill", "person", 0xe7fd },
    { "person.crop.circle", "account_circle", 0xe853 },
    { "chevron.down", "expand_more", 0xe5cf },
    { "chevron.right", "chevron_right", 0xe5cc },
    { "chevron.left", "chevron_left", 0xe5cb },
    { "hand.raised", "pan_tool", 0xe925 },
    { "cloud.sun.fill", "wb_cloudy", 0xe42d },
    { "cart.fill", "shopping_cart", 0xe8cc },
    { "checkmark.shield", "verified_user", 0xe8e8 },
    { "sun.max", "light_mode", 0xe518 },
    { "moon.fill", "dark_mode", 0xe51c },
    // transform glyphs
    { "sparkles", "auto_awesome", 0xe65f },
    { "pencil", "edit", 0xe3c9 },
    { "text.justify.left", "format_align_justify", 0xe235 },
    { "bubble.left", "chat_bubble_outline", 0xe0cb },
    { "list.bullet", "format_list_bulleted", 0xe241 },
    { "envelope", "mail_outline", 0xe0e1 },
    { "wand.and.stars", "auto_fix_high", 0xe663 },
    { "bubble.left.and.bubble.right", "forum", 0xe0bf },
    // screens
    { "text.alignleft", "format_align_left", 0xe236 },
    { "magnifyingglass", "search", 0xe8b6 },
    { "exclamationmark.triangle", "warning_amber", 0xf083 },
    { "ellipsis", "more_horiz", 0xe5d3 },
    { "text.bubble", "chat_bubble_outline", 0xe0cb },
    { "bolt.fill", "bolt", 0xea0b },
    { "lock.shield", "shield", 0xe9e0 },
    { "mic.fill", "mic", 0xe029 },
    { "waveform", "graphic_eq", 0xe1b8 },
    { "xmark", "close", 0xe5cd },
    { "checkmark", "check", 0xe5ca },
    { "plus", "add", 0xe145 },
    { "cloud", "cloud", 0xe2bd },
    // The icon font's cloud is already filled.
    { "cloud.fill", "cloud", 0xe2bd },
    { "globe", "language", 0xe894 },
    { "cpu", "memory", 0xe322 },
    { "photo", "photo", 0xe410 },
    { "scope", "gps_fixed", 0xe1b3 },
    { "checklist", "checklist", 0xe6b1 },
    { "circle.fill", "circle", 0xef4a },
    { "circle", "radio_button_unchecked", 0xe836 },
    { "star.fill", "star", 0xe838 },
    { "star", "star_border", 0xe83a },
    { "trash", "delete", 0xe872 },
    { "map.fill", "map", 0xe55b },
    { "newspaper.fill", "newspaper", 0xeb81 },
    { "character.book.closed", "menu_book", 0xea19 },
    { "play.rectangle.fill", "play_circle", 0xe1c4 },
    // the Home activity feed's row actions
    { "play", "play_arrow", 0xe037 },
    { "pause", "pause", 0xe034 },
    { "doc.on.doc", "content_copy", 0xe14d },
    // the floating indicator
    { "mic.slash.fill", "mic_off", 0xe02b },
    { "arrow.down.right.and.arrow.up.left", "close_fullscreen", 0xf1cf },
    { "square.grid.2x2", "grid_view", 0xe9b0 },
    { "link", "link", 0xe157 },
    // main window: routes, title bar and window buttons
    { "house", "home", 0xe88a },
    { "clock", "schedule", 0xe8b5 },
    { "terminal", "terminal", 0xeb8e },
    { "chart.bar", "bar_chart", 0xe26b },
    { "chart.bar.fill", "insert_chart", 0xe24b },
    { "keyboard", "keyboard", 0xe312 },
    { "mic", "mic_none", 0xe02a },
    { "gearshape", "settings", 0xe8b8 },
    { "minus", "remove", 0xe15b },
};

} // namespace

Symbols::Symbols(QObject* parent)
    : QObject(parent)
{
    // Neither family() nor font() registers the icon font itself, so it is added to the font
    // database here, before QML can use either through this object.
    AppFonts::registerBundled();
}

Symbols* Symbols::create(QQmlEngine* engine, QJSEngine*)
{
    // The engine becomes the parent, so the object is destroyed along with it. Each call makes a
    // new object.
    return new Symbols(engine);
}

// The span views the constant table, which has static storage, so it stays valid for the whole run
// and nothing is copied.
std::span<const Symbols::Entry> Symbols::table()
{
    return entries;
}

// Scans from the top for an exact, case-sensitive match, so if a name were listed twice the first
// row would win. Different names may share a glyph: "bubble.left" and "text.bubble" both give
// 0xe0cb. The answer does not depend on whether the font loaded; has() and text() check that
// themselves.
std::optional<char16_t> Symbols::codepoint(const QString& name)
{
    for (const Entry& entry : entries)
        if (name == QLatin1String(entry.name))
            return entry.codepoint;
    // A name such as "shift" ends here; an empty optional lets callers tell it from a real code.
    return std::nullopt;
}

QString Symbols::family()
{
    return QString::fromLatin1(AppFonts::symbolFamily);
}

// Tests the same two conditions under which text() returns a glyph, so a view can learn beforehand
// whether it would get the fallback.
bool Symbols::has(const QString& name)
{
    return AppFonts::hasSymbolFont() && codepoint(name).has_value();
}

QString Symbols::text(const QString& name, const QString& fallback)
{
    if (!AppFonts::hasSymbolFont())
        return fallback;
    const std::optional<char16_t> glyph = codepoint(name);
    // Each code must fit one UTF-16 unit, since a single QChar carries it. "checkmark" gives a
    // one-character string holding 0xe5ca, while "fn" gives the fallback.
    return glyph ? QString(QChar(*glyph)) : fallback;
}

// Text holding a glyph needs this font: the table's codes lie in Unicode's private use area, where
// other fonts have no agreed characters. The size is rounded to whole pixels, so 16.5 gives 17.
QFont Symbols::font(qreal size)
{
    return AppFonts::symbol(size);
}

} // namespace quorvik
