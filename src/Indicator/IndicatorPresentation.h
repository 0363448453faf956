#pragma once

#include "Indicator/IndicatorHitRegion.h"
#include "Indicator/IndicatorState.h"

#include <QtGlobal>

#include <array>
#include <chrono>
#include <initializer_list>
#include <optional>

namespace quorvik {

// How each indicator state is drawn and how it behaves, one row per kind: the capsule
// the view draws, the margin the panel adds around it, how long the state stays before
// it fades to idle, the click regions it offers, whether it takes the pointer and the
// key focus, and whether it follows the paste target. Each size is written once here:
// the controller sizes the panel from it and the view model draws the capsule from it.
namespace IndicatorPresentation {

using Kind = IndicatorState::Kind;
using namespace std::chrono_literals;

struct Size {
    int width = 0;
    int height = 0;
    constexpr bool operator==(const Size&) const = default;
};

// How the panel's size follows from a row.
enum class PanelSizing {
    pillPlusMargin, // the capsule and the margin around it
    idleBar, // the idle bar's panel, or the control cluster while expanded
    resultCard, // `panel.width` wide, as tall as the card's chrome and transcript
    askCard, // the same for the answer card, whose chrome grows with its sources
    fixed, // `panel`: the state draws a capsule of its own
};

struct Row {
    Kind kind = Kind::hidden;
    Size pill; // none: the view draws no capsule of the common kind
    PanelSizing sizing = PanelSizing::pillPlusMargin;
    Size margin; // with pillPlusMargin
    Size panel; // with fixed; the width of the cards
    bool widensForPasteTarget = false; // the capsule and the panel make room for the target's icon
    std::optional<std::chrono::milliseconds> fade; // none: the state stays until the next one
    quint32 regions = 0; // the clickable regions, one bit per IndicatorHitRegion
    bool acceptsMouse = false;
    bool takesFocus = false;
    bool tracksPasteTarget = false;

    constexpr bool offers(IndicatorHitRegion region) const { return regions & (quint32(1) << int(region)); }

    // The builders the table below is written with.
    static constexpr Row capsule(Kind kind, Size pill, Size margin)
    {
        Row row;
        row.kind = kind;
        row.pill = pill;
        row.margin = margin;
        return row;
    }
    static constexpr Row sized(Kind kind, Size pill, PanelSizing sizing, Size panel)
    {
        Row row;
        row.kind = kind;
        row.pill = pill;
        row.sizing = sizing;
        row.panel = panel;
        return row;
    }
    constexpr Row fading(std::chrono::milliseconds after) const
    {
        Row row = *this;
        row.fade = after;
        return row;
    }
    constexpr Row clicks(std::initializer_list<IndicatorHitRegion> offered) const
    {
        Row row = *this;
        for (const IndicatorHitRegion region : offered)
            row.regions |= quint32(1) << int(region);
        return row;
    }
    constexpr Row pointer() const
    {
        Row row = *this;
        row.acceptsMouse = true;
        return row;
    }
    constexpr Row focus() const
    {
        Row row = *this;
        row.takesFocus = true;
        return row;
    }
    constexpr Row followsPasteTarget(bool widens) const
    {
        Row row = *this;
        row.tracksPasteTarget = true;
        row.widensForPasteTarget = widens;
        return row;
    }
};

// The idle bar's panel; the bar itself is 40 × 6.
inline constexpr Size idleBarPanel { 210, 40 };
// The idle bar's invisible target around it, where the pointer opens the controls.
inline constexpr Size idleBarTarget { 72, 26 };

using R = IndicatorHitRegion;
inline constexpr std::array<Row, 16> rows {
    Row::sized(Kind::hidden, { 40, 6 }, PanelSizing::fixed, idleBarPanel),
    Row::sized(Kind::idle, { 40, 6 }, PanelSizing::idleBar, idleBarPanel).clicks({ R::bar }).pointer(),
    Row::capsule(Kind::recording, { 64, 24 }, { 16, 12 }).pointer().followsPasteTarget(false),
    Row::capsule(Kind::askRecording, { 132, 32 }, { 16, 12 }).clicks({ R::confirm }).pointer(),
    Row::capsule(Kind::askProcessing, { 156, 32 }, { 16, 12 }),
    Row::capsule(Kind::processing, { 36, 26 }, { 16, 12 }).followsPasteTarget(true),
    Row::capsule(Kind::done, { 36, 26 }, { 16, 12 }).fading(800ms).followsPasteTarget(true),
    Row::capsule(Kind::signInRequired, { 348, 44 }, { 12, 8 }).fading(10s).pointer().focus(),
    // Shown in the middle of a dictation, a clean-up or a rewrite, over the field the text
    // goes to: taking the focus would move the user's typing and the paste into the
    // panel. Its buttons take the first click all the same.
    Row::capsule(Kind::usageLimitReached, { 348, 44 }, { 12, 8 }).fading(10s).pointer(),
    Row::capsule(Kind::cleanupFailed, { 268, 46 }, { 16, 8 })
        .fading(6s)
        .clicks({ R::cleanupRetry, R::cleanupDismiss })
        .pointer(),
    Row::sized(Kind::result, {}, PanelSizing::resultCard, { 332, 0 }).clicks({ R::close, R::copyText }).pointer(),
    Row::capsule(Kind::learnedTerms, { 340, 32 }, { 16, 12 }).fading(5s).clicks({ R::learnedUndo }).pointer(),
    // The source regions join as the answer has sources.
    Row::sized(Kind::askAnswer, {}, PanelSizing::askCard, { 360, 0 }).clicks({ R::close, R::copyText }).pointer(),
    Row::capsule(Kind::notice, { 300, 32 }, { 20, 12 }).fading(4s),
    Row::capsule(Kind::actionConfirmation, { 300, 32 }, { 20, 12 }).fading(4s),
    Row::sized(Kind::error, {}, PanelSizing::fixed, { 470, 44 }).fading(4s),
};

constexpr bool rowsInKindOrder()
{
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].kind != Kind(i))
            return false;
    }
    return true;
}
static_assert(rowsInKindOrder(), "one row per kind, in the order of IndicatorState::Kind");

constexpr const Row& of(Kind kind)
{
    return rows[std::size_t(kind)];
}

} // namespace IndicatorPresentation

} // namespace quorvik
