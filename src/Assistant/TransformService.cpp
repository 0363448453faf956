#include "Assistant/TransformService.h"

#include "Config/SettingsKeys.h"
#include "Config/UserDefaults.h"
#include "Utilities/TextUnits.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

namespace quorvik {

namespace {

Transform builtIn(const char* id, const char* name, const char* glyph, const char* description, const QString& prompt)
{
    return Transform { QUuid::fromString(QLatin1String(id)), QString::fromLatin1(name),
        QString::fromLatin1(description), prompt, std::nullopt, true, QString::fromLatin1(glyph) };
}

} // namespace

const QUuid& TransformService::conciseID()
{
    static const QUuid id = QUuid::fromString(QLatin1String("11111111-0000-0000-0000-00000000B002"));
    return id;
}

const QList<Transform>& TransformService::builtIns()
{
    static const QList<Transform> list {
        builtIn("11111111-0000-0000-0000-00000000B001", "Polish", "sparkles",
            "Improve clarity and concision while preserving meaning, names, numbers, and tone.",
            QStringLiteral("Improve the clarity and concision of the user's text. Preserve all meaning, names, "
                           "numbers, and the original tone. Do not add new information.")),
        builtIn("11111111-0000-0000-0000-00000000B002", "Concise", "arrow.down.right.and.arrow.up.left",
            "Make this shorter and tighter, preserve meaning.",
            QStringLiteral(
                "Rewrite the user's text to be shorter and tighter while preserving meaning, names, and numbers.")),
        builtIn("11111111-0000-0000-0000-00000000B003", "Formal", "text.justify.left",
            "Rewrite in a more formal, professional register.",
            QStringLiteral("Rewrite the user's text in a more formal, professional register. Preserve meaning, "
                           "names, numbers, and intent.")),
        builtIn("11111111-0000-0000-0000-00000000B004", "Casual", "bubble.left.and.bubble.right",
            "Rewrite in a casual, conversational register.",
            QStringLiteral("Rewrite the user's text in a casual, conversational register. Preserve meaning, names, "
                           "numbers, and intent.")),
        builtIn("11111111-0000-0000-0000-00000000B005", "Bullet points", "list.bullet",
            "Convert this into a tight bulleted list. Preserve all info.",
            QStringLiteral("Convert the user's text into a tight bulleted list. Preserve every piece of information; "
                           "do not add new content. Start every list item with the Unicode bullet character and a "
                           "space (`\u2022 `). Do not use hyphens, dashes, asterisks, numbering, or other Markdown "
                           "list markers.")),
        builtIn("11111111-0000-0000-0000-00000000B006", "Email reply", "envelope",
            "Draft a brief, professional reply to this message.",
            QStringLiteral("Treat the user's text as a message you have received. Draft a brief, professional reply. "
                           "Keep it courteous and to the point. Do not include greetings or sign-offs unless clearly "
                           "warranted by context.")),
    };
    return list;
}

TransformService::TransformService(HotkeyHandling& hotkeys, UserDefaults& defaults, QObject* parent)
    : QObject(parent)
    , m_hotkeys(hotkeys)
    , m_defaults(defaults)
{
    rebuildCatalog();
}

bool TransformService::isBuiltIn(const QUuid& id)
{
    for (const Transform& t : builtIns())
        if (t.id == id)
            return true;
    return false;
}

std::optional<Transform> TransformService::transform(const QUuid& id) const
{
    for (const Transform& t : m_transforms)
        if (t.id == id)
            return t;
    return std::nullopt;
}

// --- Changes ---

void TransformService::wireUp(std::function<void(const QUuid&)> action)
{
    m_action = std::move(action);
    const QList<Transform> listed = m_transforms;
    for (const Transform& t : listed)
        if (t.hotkey)
            registerHotkey(t.id, t.hotkey);
}

Transform TransformService::add(
    const QString& name, const QString& description, const QString& prompt, std::optional<HotkeyBinding> hotkey)
{
    const Transform created { QUuid::createUuid(), TextUnits::trimWhitespaceAndNewlines(name), description, prompt,
        hotkey, false, QStringLiteral("wand.and.stars") };
    auto customs = loadCustoms();
    customs.value.append(created);
    saveCustoms(customs);
    rebuildCatalog();
    if (hotkey)
        registerHotkey(created.id, hotkey);
    m_log.info(QStringLiteral("Transform added: %1 name=%2"), Public(uppercaseUuid(created.id)), Private(created.name));
    return created;
}

void TransformService::update(const QUuid& id, const std::function<void(Transform&)>& mutate)
{
    if (isBuiltIn(id)) {
        // The callback sees a copy; built-in texts and glyphs never change.
        Transform copy = transform(id).value_or(Transform {});
        if (copy.id.isNull())
            for (const Transform& t : builtIns())
                if (t.id == id)
                    copy = t;
        mutate(copy);
        return;
    }
    auto customs = loadCustoms();
    const auto it
        = std::find_if(customs.value.begin(), customs.value.end(), [&](const Transform& t) { return t.id == id; });
    if (it == customs.value.end()) {
        m_log.error(QStringLiteral("update(): unknown id %1"), Public(uppercaseUuid(id)));
        return;
    }
    const std::optional<HotkeyBinding> before = it->hotkey;
    mutate(*it);
    const std::optional<HotkeyBinding> after = it->hotkey;
    saveCustoms(customs);
    rebuildCatalog();
    if (after != before)
        registerHotkey(id, after);
}

void TransformService::setHotkey(const QUuid& id, std::optional<HotkeyBinding> binding)
{
    if (isBuiltIn(id)) {
        auto map = loadBuiltinHotkeys();
        if (binding)
            map.value.insert(id, *binding);
        else
            map.value.remove(id);
        saveBuiltinHotkeys(map);
    } else {
        auto customs = loadCustoms();
        const auto it
            = std::find_if(customs.value.begin(), customs.value.end(), [&](const Transform& t) { return t.id == id; });
        if (it == customs.value.end()) {
            m_log.error(QStringLiteral("setHotkey(): unknown id %1"), Public(uppercaseUuid(id)));
            return;
        }
        it->hotkey = binding;
        saveCustoms(customs);
    }
    rebuildCatalog();
    registerHotkey(id, binding);
}

void TransformService::deleteTransform(const QUuid& id)
{
    if (isBuiltIn(id)) {
        m_log.info(QStringLiteral("delete(): built-in id %1 ignored"), Public(uppercaseUuid(id)));
        return;
    }
    auto customs = loadCustoms();
    if (customs.value.removeIf([&](const Transform& t) { return t.id == id; }) == 0)
        return;
    saveCustoms(customs);
    rebuildCatalog();
    registerHotkey(id, std::nullopt);
    m_log.info(QStringLiteral("Transform deleted: %1"), Public(uppercaseUuid(id)));
}

// --- Catalogue and storage ---

void TransformService::rebuildCatalog()
{
    const auto map = loadBuiltinHotkeys();
    QList<Transform> list;
    for (Transform t : builtIns()) {
        const auto it = map.value.constFind(t.id);
        if (it != map.value.constEnd())
            t.hotkey = *it;
        list.append(t);
    }
    list.append(loadCustoms().value);
    m_transforms = std::move(list);
    emit transformsChanged();
}

TransformService::Loaded<QList<Transform>> TransformService::loadCustoms() const
{
    const auto data = m_defaults.dataValue(SettingsKeys::transformsCustom);
    if (!data)
        return {};
    const auto fail = [&](const DecodingError& error) {
        m_log.error(QStringLiteral("Failed to decode customs: %1"), Public(error.description()));
        return Loaded<QList<Transform>> { {}, *data };
    };
    auto list = decodeTransformList(*data);
    if (!list)
        return fail(list.error());
    return { std::move(*list), std::nullopt };
}

void TransformService::saveCustoms(const Loaded<QList<Transform>>& customs)
{
    if (customs.undecodable)
        setAside(SettingsKeys::transformsCustom, *customs.undecodable);
    QJsonArray array;
    for (const Transform& t : customs.value)
        array.append(t.toJson());
    m_defaults.setValue(SettingsKeys::transformsCustom, QJsonDocument(array).toJson(QJsonDocument::Compact));
}

TransformService::Loaded<QHash<QUuid, HotkeyBinding>> TransformService::loadBuiltinHotkeys() const
{
    const auto data = m_defaults.dataValue(SettingsKeys::transformsBuiltinHotkeys);
    if (!data)
        return {};
    const auto fail = [&](const DecodingError& error) {
        m_log.error(QStringLiteral("Failed to decode builtin hotkeys: %1"), Public(error.description()));
        return Loaded<QHash<QUuid, HotkeyBinding>> { {}, *data };
    };
    auto map = decodeTransformHotkeys(*data);
    if (!map)
        return fail(map.error());
    return { std::move(*map), std::nullopt };
}

void TransformService::saveBuiltinHotkeys(const Loaded<QHash<QUuid, HotkeyBinding>>& map)
{
    if (map.undecodable)
        setAside(SettingsKeys::transformsBuiltinHotkeys, *map.undecodable);
    QJsonObject object;
    for (auto it = map.value.constBegin(); it != map.value.constEnd(); ++it)
        object.insert(uppercaseUuid(it.key()), it.value().toJsonObject());
    m_defaults.setValue(SettingsKeys::transformsBuiltinHotkeys, QJsonDocument(object).toJson(QJsonDocument::Compact));
}

void TransformService::setAside(QLatin1String key, const QByteArray& bytes)
{
    const QString aside = QString(key) + SettingsKeys::setAsideSuffix;
    m_defaults.setValue(aside, bytes);
    m_log.error(QStringLiteral("Undecodable %1 set aside under %2 (%3 bytes)"), Public(QString(key)), Public(aside),
        bytes.size());
}

void TransformService::registerHotkey(const QUuid& id, std::optional<HotkeyBinding> binding)
{
    QPointer<TransformService> self(this);
    m_hotkeys.registerTransformHotkey(id, binding, [self](const QUuid& pressed) {
        // Read at the press, so an action set by a later wireUp() is the one called.
        if (self && self->m_action)
            self->m_action(pressed);
    });
}

} // namespace quorvik
