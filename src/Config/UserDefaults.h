#pragma once

#include <QByteArray>
#include <QObject>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <memory>
#include <optional>

namespace quorvik {

// The program's settings: one file of its own, every key named once in
// `SettingsKeys` ("hotkey.record", "sounds.enabled", ...). Lives on the main
// thread; `changed` fires after every write or removal.
class UserDefaults : public QObject {
    Q_OBJECT
public:
    // The program's own settings file (~/.config/quorvik/quorvik.conf).
    explicit UserDefaults(QObject* parent = nullptr);
    // A settings file at a given path.
    explicit UserDefaults(const QString& filePath, QObject* parent = nullptr);
    ~UserDefaults() override;

    // A fresh, empty store in a temporary folder that is removed with it (for tests).
    static std::unique_ptr<UserDefaults> makeTemporary();

    QString filePath() const;

    bool contains(const QString& key) const;
    QVariant value(const QString& key) const;

    std::optional<bool> boolValue(const QString& key) const;
    bool boolValue(const QString& key, bool fallback) const;
    std::optional<QString> stringValue(const QString& key) const;
    std::optional<QByteArray> dataValue(const QString& key) const;
    std::optional<qint64> integerValue(const QString& key) const;
    std::optional<double> doubleValue(const QString& key) const;
    std::optional<QStringList> stringListValue(const QString& key) const;

    void setValue(const QString& key, const QVariant& value);
    void remove(const QString& key);
    void sync();

signals:
    void changed(const QString& key);

private:
    std::unique_ptr<QTemporaryDir> m_tempDir;
    std::unique_ptr<QSettings> m_settings;
};

} // namespace quorvik
