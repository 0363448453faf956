#pragma once

#include "Config/UserDefaults.h"

#include <QObject>
#include <QPalette>
#include <QString>

#include <functional>

namespace quorvik {

// The user's light or dark appearance, kept under "theme.mode" and applied to the
// whole program whatever the desktop's own setting: the application palette (widgets,
// the tray menu, dialogs) and the `dark` flag the QML theme tokens read. Main thread
// only.
class ThemeService : public QObject {
    Q_OBJECT
    Q_PROPERTY(Mode mode READ mode WRITE setMode NOTIFY modeChanged)
    Q_PROPERTY(bool dark READ isDark NOTIFY modeChanged)
public:
    enum class Mode { light, dark };
    Q_ENUM(Mode)

    using Applier = std::function<void(Mode)>;

    // Reads the stored mode (writing "light" when it is missing or unknown); does not
    // apply it. `applier` puts a mode on screen (the application palette by default).
    explicit ThemeService(UserDefaults& defaults, Applier applier = {}, QObject* parent = nullptr);

    Mode mode() const { return m_mode; }
    bool isDark() const { return m_mode == Mode::dark; }
    // Every assignment, the current mode included, stores and applies it.
    void setMode(Mode mode);
    // Puts the current mode on screen.
    Q_INVOKABLE void apply();

    static QString rawValue(Mode mode);
    static QString label(Mode mode);
    static QPalette palette(Mode mode);

signals:
    void modeChanged(quorvik::ThemeService::Mode mode);

private:
    UserDefaults& m_defaults;
    Applier m_applier;
    Mode m_mode = Mode::light;
};

} // namespace quorvik
