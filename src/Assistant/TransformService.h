#pragma once

#include "Assistant/Transform.h"
#include "Hotkeys/HotkeyHandling.h"
#include "Logging/Logger.h"

#include <QHash>
#include <QList>
#include <QObject>

#include <functional>
#include <optional>

namespace quorvik {

class UserDefaults;

// The transforms catalogue: six built-ins with fixed ids and texts, then the user's own.
// Keeps the custom transforms ("transforms.custom") and the built-ins' hotkeys
// ("transforms.builtin.hotkeys") as compact JSON data values, and registers every
// transform's hotkey so that pressing it calls the action given to wireUp() with the
// transform's id. Every change starts from what is stored. A stored value that does
// not decode is listed as nothing; before a change saves over it, its bytes are set
// aside under the same key plus ".corrupt". Lives on the main thread.
class TransformService final : public QObject {
    Q_OBJECT
public:
    static const QUuid& conciseID();
    static const QList<Transform>& builtIns();

    // `hotkeys` and `defaults` must outlive the service. Loads the catalogue; registers
    // no hotkey.
    TransformService(HotkeyHandling& hotkeys, UserDefaults& defaults, QObject* parent = nullptr);

    const QList<Transform>& transforms() const { return m_transforms; }
    std::optional<Transform> transform(const QUuid& id) const;

    // Keeps the action and registers the hotkey of every listed transform that has one.
    void wireUp(std::function<void(const QUuid&)> action);
    Transform add(const QString& name, const QString& description, const QString& prompt,
        std::optional<HotkeyBinding> hotkey = std::nullopt);
    // Changes a custom transform's texts, glyph or hotkey; built-ins never change.
    void update(const QUuid& id, const std::function<void(Transform&)>& mutate);
    // Gives a built-in or custom transform a hotkey, or clears it.
    void setHotkey(const QUuid& id, std::optional<HotkeyBinding> binding);
    // Removes a custom transform and unbinds its hotkey; built-ins stay.
    void deleteTransform(const QUuid& id);

signals:
    void transformsChanged();

private:
    template <typename T> struct Loaded {
        T value;
        std::optional<QByteArray> undecodable; // the stored bytes that did not decode
    };

    void rebuildCatalog();
    Loaded<QList<Transform>> loadCustoms() const;
    void saveCustoms(const Loaded<QList<Transform>>& customs);
    Loaded<QHash<QUuid, HotkeyBinding>> loadBuiltinHotkeys() const;
    void saveBuiltinHotkeys(const Loaded<QHash<QUuid, HotkeyBinding>>& map);
    void setAside(QLatin1String key, const QByteArray& bytes);
    void registerHotkey(const QUuid& id, std::optional<HotkeyBinding> binding);
    static bool isBuiltIn(const QUuid& id);

    Logger m_log { LogCategory::transforms };
    QList<Transform> m_transforms;
    std::function<void(const QUuid&)> m_action;
    HotkeyHandling& m_hotkeys;
    UserDefaults& m_defaults;
};

} // namespace quorvik
