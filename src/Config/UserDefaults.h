#pragma once

#include <QByteArray>
#include <QHash>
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
// thread; `changed` fires after every write or removal. The file is read once, when
// the store is made; reads come from memory, and writes reach the file on a thread of
// the store's own, so the main thread never waits for a file that has grown large.
// `sync()` and the destructor wait for what is still on its way.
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
    // Waits until the file holds every write and removal made so far.
    void sync();

signals:
    void changed(const QString& key);

private:
    class Writer;
    void write(std::function<void(QSettings&)> change);

    std::unique_ptr<QTemporaryDir> m_tempDir;
    QString m_filePath;
    QHash<QString, QVariant> m_values;
    std::unique_ptr<Writer> m_writer;
};

} // namespace quorvik
