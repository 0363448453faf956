#include "Config/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace quorvik {

namespace {
QString defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/quorvik/quorvik.conf");
}
} // namespace

UserDefaults::UserDefaults(QObject* parent)
    : UserDefaults(defaultPath(), parent)
{
}

UserDefaults::UserDefaults(const QString& filePath, QObject* parent)
    : QObject(parent)
    , m_settings(std::make_unique<QSettings>(filePath, QSettings::IniFormat))
{
    QDir().mkpath(QFileInfo(filePath).absolutePath());
}

UserDefaults::~UserDefaults()
{
    m_settings->sync();
}

std::unique_ptr<UserDefaults> UserDefaults::makeTemporary()
{
    auto dir = std::make_unique<QTemporaryDir>();
    auto defaults = std::make_unique<UserDefaults>(dir->filePath(QStringLiteral("defaults.conf")));
    defaults->m_tempDir = std::move(dir);
    return defaults;
}

QString UserDefaults::filePath() const
{
    return m_settings->fileName();
}

bool UserDefaults::contains(const QString& key) const
{
    return m_settings->contains(key);
}

QVariant UserDefaults::value(const QString& key) const
{
    return m_settings->value(key);
}

std::optional<bool> UserDefaults::boolValue(const QString& key) const
{
    const QVariant v = m_settings->value(key);
    if (!v.isValid())
        return std::nullopt;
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
    const QVariant v = m_settings->value(key);
    if (!v.isValid() || v.typeId() == QMetaType::QStringList || v.typeId() == QMetaType::QVariantList)
        return std::nullopt;
    if (v.typeId() == QMetaType::QByteArray)
        return std::nullopt;
    return v.toString();
}

std::optional<QByteArray> UserDefaults::dataValue(const QString& key) const
{
    const QVariant v = m_settings->value(key);
    if (!v.isValid() || v.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    return v.toByteArray();
}

std::optional<qint64> UserDefaults::integerValue(const QString& key) const
{
    const QVariant v = m_settings->value(key);
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

std::optional<double> UserDefaults::doubleValue(const QString& key) const
{
    const QVariant v = m_settings->value(key);
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? std::optional<double>(d) : std::nullopt;
}

std::optional<QStringList> UserDefaults::stringListValue(const QString& key) const
{
    const QVariant v = m_settings->value(key);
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
    m_settings->setValue(key, value);
    emit changed(key);
}

void UserDefaults::remove(const QString& key)
{
    m_settings->remove(key);
    emit changed(key);
}

void UserDefaults::sync()
{
    m_settings->sync();
}

} // namespace quorvik
