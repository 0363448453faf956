/*
 * Loads the bundled text faces and the symbol font into Qt's font database and builds the fonts
 * the program draws with. One function-local registry remembers what loaded, and the availability
 * queries fill it on first use. A mono font takes three steps: the weight is snapped to a bundled
 * face, the registry tells whether that face loaded, and the result is either the bundled family
 * or the system fixed font. Every font built here has its size rounded by the same function.
 */
#include "Views/Theme/AppFonts.h"

#include "Logging/LogCategories.h"
#include "Logging/Logger.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace quorvik {

namespace {

const Logger& themeLog()
{
    static const Logger logger(QString::fromLatin1(LogCategory::theme));
    return logger;
}

struct Face {
    const char* postScriptName;
    QFont::Weight weight;
};

constexpr Face faces[] = {
    { "JetBrainsMono-Thin", QFont::Thin },
    { "JetBrainsMono-Light", QFont::Light },
    { "JetBrainsMono-Regular", QFont::Normal },
    { "JetBrainsMono-Medium", QFont::Medium },
    { "JetBrainsMono-SemiBold", QFont::DemiBold },
    { "JetBrainsMono-Bold", QFont::Bold },
};
constexpr const char* symbolFontFile = "MaterialIcons-Regular";

struct Registry {
    bool done = false;
    QSet<QString> loaded;
    bool symbolLoaded = false;
};

Registry& registry()
{
    static Registry r;
    return r;
}

bool addFont(const QString& name)
{
    return QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/%1.ttf").arg(name)) >= 0;
}

// Maps a weight to its table row: 200 falls to Thin, 800 and 900 to Bold, and an unlisted value
// such as 450 to Regular. The face name and the snapped weight both come from this row, so they
// agree.
const Face& faceFor(int weight)
{
    const auto find = [](QFont::Weight w) -> const Face& {
        for (const Face& face : faces)
            if (face.weight == w)
                return face;
        // Index 2 is the Regular row, so reordering the table changes this fallback.
        return faces[2];
    };
    switch (weight) {
    case QFont::Thin:
    case QFont::ExtraLight:
        return find(QFont::Thin);
    case QFont::Light:
        return find(QFont::Light);
    case QFont::Medium:
        return find(QFont::Medium);
    case QFont::DemiBold:
        return find(QFont::DemiBold);
    case QFont::Bold:
    case QFont::ExtraBold:
    case QFont::Black:
        return find(QFont::Bold);
    default:
        return find(QFont::Normal);
    }
}

} // namespace

void AppFonts::registerBundled()
{
    Registry& r = registry();
    // Without a QGuiApplication nothing is recorded, so a call made too early leaves the work to a
    // later one. Once started, loading is not repeated, even for faces that failed.
    if (r.done || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    r.done = true;
    for (const Face& face : faces) {
        const QString name = QString::fromLatin1(face.postScriptName);
        if (addFont(name))
            r.loaded.insert(name);
        else
            themeLog().error("Font face %1 is missing; the system monospace font stands in", name);
    }
    r.symbolLoaded = addFont(QString::fromLatin1(symbolFontFile));
    if (!r.symbolLoaded)
        themeLog().error("The symbol font is missing; symbols are drawn as text");
}

bool AppFonts::hasFace(const QString& postScriptName)
{
    registerBundled();
    return registry().loaded.contains(postScriptName);
}

bool AppFonts::hasSymbolFont()
{
    registerBundled();
    return registry().symbolLoaded;
}

QString AppFonts::jetBrainsMonoFace(int weight)
{
    return QString::fromLatin1(faceFor(weight).postScriptName);
}

QFont::Weight AppFonts::snappedWeight(int weight)
{
    return faceFor(weight).weight;
}

int AppFonts::pixelSize(qreal size)
{
    // Converting NaN or infinity to int is undefined, so they become 1 here. For finite sizes,
    // 16.5 gives 17, and 0.3 gives 0, which is raised to 1.
    if (!std::isfinite(size))
        return 1;
    return std::max(1, static_cast<int>(std::floor(size + 0.5)));
}

QFont AppFonts::mono(qreal size, int weight)
{
    QFont font;
    if (hasFace(jetBrainsMonoFace(weight))) {
        font = QFont(QString::fromLatin1(monoFamily));
        font.setWeight(snappedWeight(weight));
        // With no style name set, the weight decides which face is matched.
        font.setStyleName(QString());
    } else {
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setWeight(static_cast<QFont::Weight>(std::clamp(weight, 1, 1000)));
    }
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(pixelSize(size));
    return font;
}

QFont AppFonts::display(qreal size, int weight)
{
    QFont font = QGuiApplication::font();
    font.setWeight(static_cast<QFont::Weight>(std::clamp(weight, 1, 1000)));
    font.setPixelSize(pixelSize(size));
    return font;
}

QFont AppFonts::symbol(qreal size)
{
    QFont font(QString::fromLatin1(symbolFamily));
    font.setPixelSize(pixelSize(size));
    return font;
}

qreal AppFonts::displayTracking(qreal size)
{
    return -0.02 * size;
}

} // namespace quorvik
