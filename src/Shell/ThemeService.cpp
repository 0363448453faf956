/*
 * Holds the light or dark mode, keeps it in the settings and puts it on screen through an applier
 * function. The constructor only reads the stored mode, so apply() has to be called once for it to
 * show. Later changes go through setMode(), which announces, stores and applies in that order.
 */
#include "Shell/ThemeService.h"

#include "Config/SettingsKeys.h"
#include "Logging/Logger.h"

#include <QGuiApplication>

namespace quorvik {

namespace {

const Logger& themeLog()
{
    static const Logger logger(LogCategory::theme);
    return logger;
}

void applyPalette(ThemeService::Mode mode)
{
    // With a plain QCoreApplication, or none, there is no palette to set and this does nothing.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QGuiApplication::setPalette(ThemeService::palette(mode));
}

} // namespace

ThemeService::ThemeService(UserDefaults& defaults, Applier applier, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_applier(applier ? std::move(applier) : Applier(applyPalette))
{
    const std::optional<QString> stored = m_defaults.stringValue(SettingsKeys::themeMode);
    // A stored "blue" or no value becomes light and is written back as "light"; a stored "dark" is
    // kept without a write.
    m_mode = stored == rawValue(Mode::dark) ? Mode::dark : Mode::light;
    if (stored != rawValue(m_mode))
        m_defaults.setValue(SettingsKeys::themeMode, rawValue(m_mode));
}

void ThemeService::setMode(Mode mode)
{
    m_mode = mode;
    // Slots already see the new mode() here, while the setting and the palette have yet to follow.
    emit modeChanged(mode);
    m_defaults.setValue(SettingsKeys::themeMode, rawValue(mode));
    apply();
}

void ThemeService::apply()
{
    m_applier(m_mode);
    themeLog().info("Theme applied: %1", rawValue(m_mode));
}

QString ThemeService::rawValue(Mode mode)
{
    // The settings hold these texts: with another spelling here, a stored "dark" would be read as
    // light.
    return mode == Mode::dark ? QStringLiteral("dark") : QStringLiteral("light");
}

QString ThemeService::label(Mode mode)
{
    return mode == Mode::dark ? QStringLiteral("Dark") : QStringLiteral("Light");
}

QPalette ThemeService::palette(Mode mode)
{
    struct Colors {
        QColor window, text, base, alternateBase, button, mid, dim, highlight, highlightedText, link;
    };
    // The values are matched to the fields by position and share one type, so a changed field
    // order would still compile and swap colours silently.
    const Colors c = mode == Mode::dark
        ? Colors { QColor(0x1e, 0x1e, 0x1e), QColor(0xf0, 0xf0, 0xf0), QColor(0x26, 0x26, 0x26),
              QColor(0x2e, 0x2e, 0x2e), QColor(0x33, 0x33, 0x33), QColor(0x4a, 0x4a, 0x4a), QColor(0x8c, 0x8c, 0x8c),
              QColor(0x3d, 0x7d, 0xff), QColor(0xff, 0xff, 0xff), QColor(0x6c, 0x9e, 0xff) }
        : Colors { QColor(0xf5, 0xf5, 0xf5), QColor(0x1d, 0x1d, 0x1f), QColor(0xff, 0xff, 0xff),
              QColor(0xf0, 0xf0, 0xf0), QColor(0xe8, 0xe8, 0xe8), QColor(0xc8, 0xc8, 0xc8), QColor(0x8e, 0x8e, 0x93),
              QColor(0x2f, 0x6f, 0xed), QColor(0xff, 0xff, 0xff), QColor(0x1f, 0x5f, 0xd6) };
    QPalette p;
    p.setColor(QPalette::Window, c.window);
    p.setColor(QPalette::WindowText, c.text);
    p.setColor(QPalette::Base, c.base);
    p.setColor(QPalette::AlternateBase, c.alternateBase);
    p.setColor(QPalette::ToolTipBase, c.base);
    p.setColor(QPalette::ToolTipText, c.text);
    p.setColor(QPalette::PlaceholderText, c.dim);
    p.setColor(QPalette::Text, c.text);
    p.setColor(QPalette::Button, c.button);
    p.setColor(QPalette::ButtonText, c.text);
    p.setColor(QPalette::BrightText, Qt::red);
    p.setColor(QPalette::Mid, c.mid);
    p.setColor(QPalette::Highlight, c.highlight);
    p.setColor(QPalette::HighlightedText, c.highlightedText);
    p.setColor(QPalette::Link, c.link);
    // Must follow the calls above, which set a role for all colour groups and would overwrite the
    // disabled text colour.
    for (QPalette::ColorRole role : { QPalette::WindowText, QPalette::Text, QPalette::ButtonText })
        p.setColor(QPalette::Disabled, role, c.dim);
    return p;
}

} // namespace quorvik
