#pragma once

#include "Shell/LoginItem.h"

#include <QString>

#include <optional>

namespace quorvik {

// The login item as XDG desktops keep it: "quorvik.desktop" in the user's autostart
// folder ($XDG_CONFIG_HOME/autostart), written atomically, starting the program by its
// absolute path, quoted in Exec=.
class XdgAutostartLoginItem : public LoginItem {
public:
    static constexpr const char* fileName = "quorvik.desktop";

    // The defaults are the user's autostart folder and the running program.
    explicit XdgAutostartLoginItem(QString autostartDir = {}, QString executable = {});

    QString filePath() const;

    Status status() override;
    [[nodiscard]] tl::expected<void, QString> registerItem() override;
    [[nodiscard]] tl::expected<void, QString> unregisterItem() override;

    // The Exec= value that starts `program` with no arguments; none when the path
    // cannot be written there (a control character).
    static std::optional<QString> execValue(const QString& program);
    // The program an Exec= value starts (its first argument), unquoted; none when the
    // value is malformed.
    static std::optional<QString> programOf(const QString& execValue);

private:
    QString m_dir;
    QString m_executable;
};

} // namespace quorvik
