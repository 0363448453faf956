#pragma once

#include <QByteArray>
#include <QHash>
#include <QLocale>
#include <QString>

#include <optional>

namespace quorvik {

// The "[Desktop Entry]" group of a desktop entry file, read as the desktop's own
// launchers read it: comments and other groups skipped, the first of a repeated key
// kept, values unescaped (\s, \n, \t, \r, \\). Commas, semicolons and
// equals signs in a value are its own.
class DesktopEntry {
public:
    // None when the file cannot be read.
    static std::optional<DesktopEntry> read(const QString& path);
    static DesktopEntry parse(const QByteArray& content);

    // The value of a key as written (`key` may carry its locale: "Name[de]").
    std::optional<QString> value(const QString& key) const;
    // A localised key for `locale` ("de_DE"): Name[de_DE], then Name[de], then Name;
    // an empty value counts as none.
    std::optional<QString> localizedValue(const QString& key, const QLocale& locale = QLocale()) const;

    static QString unescape(QStringView value);

private:
    QHash<QString, QString> m_values;
};

} // namespace quorvik
