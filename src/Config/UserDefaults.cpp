/*
 * Keeps the settings in a hash in memory and mirrors changes to an ini file through a writer with
 * its own queue. The constructor makes the folder, starts the writer and loads the file before it
 * returns, so later reads never touch the disk. A write or removal changes the hash first, then
 * queues the same change for the file, then emits the signal. The typed getters differ in what
 * they accept, because a value read from the file may be text where the one set in memory had a
 * type.
 */
#include "Config/UserDefaults.h"

#include "Utilities/SerialQueue.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <atomic>

namespace quorvik {

namespace {
QString defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/quorvik/quorvik.conf");
}
} // namespace

// The file's QSettings, made, changed and synced only on the writer's thread. Changes
// queued in one burst share one sync.
class UserDefaults::Writer {
public:
    explicit Writer(const QString& filePath)
        : m_queue(QStringLiteral("com.quorvik.settings.writer"))
    {
        // Waiting here means m_settings exists before any change can be queued, and that the
        // reference to filePath stays valid while it is used.
        m_queue.sync([&] { m_settings = std::make_unique<QSettings>(filePath, QSettings::IniFormat); });
    }
    ~Writer()
    {
        // This block runs behind the changes already queued, so they are applied before the last
        // sync. The QSettings is destroyed on the queue too, as it was made there.
        m_queue.sync([&] {
            m_settings->sync();
            m_settings.reset();
        });
    }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    void sync(const std::function<void(QSettings&)>& read)
    {
        m_queue.sync([&] { read(*m_settings); });
    }
    void change(std::function<void(QSettings&)> change)
    {
        // The lambda owns the change, because the caller has returned by the time it runs. The
        // captured pointer stays good since the destructor waits for the queue.
        m_queue.async([this, change = std::move(change)] { change(*m_settings); });
        if (m_syncQueued.exchange(true))
            return;
        m_queue.async([this] {
            // Changes queued from here on queue a sync of their own.
            m_syncQueued = false;
            m_settings->sync();
        });
    }

private:
    SerialQueue m_queue;
    std::unique_ptr<QSettings> m_settings; // the queue's
    std::atomic<bool> m_syncQueued = false;
};

UserDefaults::UserDefaults(QObject* parent)
    : UserDefaults(defaultPath(), parent)
{
}

UserDefaults::UserDefaults(const QString& filePath, QObject* parent)
    : QObject(parent)
{
    QDir().mkpath(QFileInfo(filePath).absolutePath());
    m_writer = std::make_unique<Writer>(filePath);
    // The hash is filled on the writer's thread while the constructor waits. After that only the
    // store's own methods touch it, so it needs no lock.
    m_writer->sync([&](QSettings& settings) {
        m_filePath = settings.fileName();
        const QStringList keys = settings.allKeys();
        m_values.reserve(keys.size());
        for (const QString& key : keys)
            m_values.insert(key, settings.value(key));
    });
}

// Defined here because Writer is incomplete in the header. Members go in reverse order of
// declaration: m_writer makes its last sync before m_tempDir removes the folder, so their order in
// the class must stay.
UserDefaults::~UserDefaults() = default;

std::unique_ptr<UserDefaults> UserDefaults::makeTemporary()
{
    auto dir = std::make_unique<QTemporaryDir>();
    auto defaults = std::make_unique<UserDefaults>(dir->filePath(QStringLiteral("defaults.conf")));
    defaults->m_tempDir = std::move(dir);
    return defaults;
}

QString UserDefaults::filePath() const
{
    return m_filePath;
}

bool UserDefaults::contains(const QString& key) const
{
    return m_values.contains(key);
}

QVariant UserDefaults::value(const QString& key) const
{
    return m_values.value(key);
}

std::optional<bool> UserDefaults::boolValue(const QString& key) const
{
    const QVariant v = value(key);
    if (!v.isValid())
        return std::nullopt;
    // A value set in this run is still a bool; one loaded from the file is text. Other text, such
    // as "yes", gives nothing, so the overload with a fallback returns the fallback.
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    // The ini format stores booleans as text.
    const QString s = v.toString().trimmed().toLower();
    if (s == u"true" || s == u"1")
        return true;
    if (s == u"false" || s == u"0")
        return false;
    return std::nullopt;
}

bool UserDefaults::boolValue(const QString& key, bool fallback) const
{
    return boolValue(key).value_or(fallback);
}

std::optional<QString> UserDefaults::stringValue(const QString& key) const
{
    const QVariant v = value(key);
    // Lists and byte arrays are refused rather than converted, but a number passes: 5 is returned
    // as "5".
    if (!v.isValid() || v.typeId() == QMetaType::QStringList || v.typeId() == QMetaType::QVariantList)
        return std::nullopt;
    if (v.typeId() == QMetaType::QByteArray)
        return std::nullopt;
    return v.toString();
}

std::optional<QByteArray> UserDefaults::dataValue(const QString& key) const
{
    const QVariant v = value(key);
    if (!v.isValid() || v.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    return v.toByteArray();
}

std::optional<qint64> UserDefaults::integerValue(const QString& key) const
{
    // A missing key needs no test of its own: converting an invalid QVariant leaves ok false. Text
    // such as "42" from the file converts.
    const QVariant v = value(key);
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

std::optional<double> UserDefaults::doubleValue(const QString& key) const
{
    const QVariant v = value(key);
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? std::optional<double>(d) : std::nullopt;
}

std::optional<QStringList> UserDefaults::stringListValue(const QString& key) const
{
    const QVariant v = value(key);
    if (!v.isValid())
        return std::nullopt;
    if (v.typeId() == QMetaType::QStringList || v.typeId() == QMetaType::QVariantList)
        return v.toStringList();
    if (v.typeId() == QMetaType::QString)
        return QStringList { v.toString() }; // the ini format reads a one-element list back as text
    return std::nullopt;
}

void UserDefaults::setValue(const QString& key, const QVariant& value)
{
    // Memory changes before the signal, so a slot that reads the key sees the new value. The
    // signal fires even when the value is the same as before.
    m_values.insert(key, value);
    write([key, value](QSettings& settings) { settings.setValue(key, value); });
    emit changed(key);
}

void UserDefaults::remove(const QString& key)
{
    // As the file does: the key and every key below it.
    const QString below = key + u'/';
    // An empty key clears everything, as it does in QSettings. Otherwise only "/" marks a level:
    // removing "hotkey" drops "hotkey/x" but keeps "hotkey.record".
    if (key.isEmpty())
        m_values.clear();
    else
        m_values.removeIf(
            [&](const QHash<QString, QVariant>::iterator it) { return it.key() == key || it.key().startsWith(below); });
    write([key](QSettings& settings) { settings.remove(key); });
    // Sent once with the key as given; keys removed below it get no signal of their own.
    emit changed(key);
}

void UserDefaults::sync()
{
    // The block waits its turn behind earlier changes, so those are in the QSettings before it
    // syncs.
    m_writer->sync([](QSettings& settings) { settings.sync(); });
}

void UserDefaults::write(std::function<void(QSettings&)> change)
{
    m_writer->change(std::move(change));
}

} // namespace quorvik
