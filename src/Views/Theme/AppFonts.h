#pragma once

#include <QFont>
#include <QString>

namespace quorvik {

// The program's typography: the system font for display text, the bundled JetBrains
// Mono faces for the mono role, and the bundled icon font the symbol table draws from.
// Sizes are logical pixels; main thread only.
class AppFonts {
public:
    static constexpr const char* monoFamily = "JetBrains Mono";
    static constexpr const char* symbolFamily = "Material Icons";

    // Adds the bundled faces to the font database, once; later calls do nothing. A face
    // that cannot be added is logged once, and the system monospace font stands in for
    // it. Called before any QML loads; the font functions below call it too.
    static void registerBundled();
    static bool hasFace(const QString& postScriptName);
    static bool hasSymbolFont();

    // The JetBrains Mono face for a weight ("JetBrainsMono-Regular" for any weight the
    // table does not name).
    static QString jetBrainsMonoFace(int weight);
    // The weight of that face. Asking the font database for any other weight lets the
    // system's own ExtraLight or ExtraBold faces win at 200 and from 800 up.
    static QFont::Weight snappedWeight(int weight);
    // Qt takes whole pixel sizes and rounds fractional point sizes unevenly, so every
    // size goes through this: half up, at least 1.
    static int pixelSize(qreal size);

    static QFont mono(qreal size, int weight = QFont::Normal);
    static QFont display(qreal size, int weight = QFont::Normal);
    static QFont symbol(qreal size);
    // Letter spacing for display-size text: -0.02 of the size.
    static qreal displayTracking(qreal size);

    static QFont screenTitle() { return display(29, QFont::Bold); }
    static QFont cardTitle() { return display(16.5, QFont::Bold); }
    static QFont heroNumber() { return display(58, QFont::Bold); }
    static QFont eyebrow() { return mono(10.5, QFont::Medium); }
    static QFont button() { return display(11.5, QFont::DemiBold); }
};

} // namespace quorvik
