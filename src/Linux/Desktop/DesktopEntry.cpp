/*
 * Reads the main group of a desktop entry file into a hash of unescaped values. read loads the
 * bytes and hands them to parse, which walks the lines once and passes each kept value through
 * unescape. Localised keys are stored under their full name, such as "Name[de]", and
 * localizedValue finds them by building those names from most to least specific.
 */
#include "Linux/Desktop/DesktopEntry.h"

#include <QFile>

namespace quorvik {

namespace {

// A desktop entry is a few kilobytes; anything far larger is not one.
constexpr qint64 maxEntryBytes = 1024 * 1024;

} // namespace

std::optional<DesktopEntry> DesktopEntry::read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // A longer file is cut at the limit, and parse sees only the first part.
    return parse(file.read(maxEntryBytes));
}

DesktopEntry DesktopEntry::parse(const QByteArray& content)
{
    DesktopEntry entry;
    const QString text = QString::fromUtf8(content);
    bool inEntry = false;
    for (QStringView line : QStringView(text).split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        const QStringView trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(u'#'))
            continue;
        if (trimmed.startsWith(u'[')) {
            // Any other header ends the group: keys after "[Desktop Action new]" are skipped.
            inEntry = trimmed == u"[Desktop Entry]";
            continue;
        }
        if (!inEntry)
            continue;
        // Only the first equals sign splits the line: "Exec=env A=1 app" gives the key Exec and
        // the value "env A=1 app". A line without one, or with nothing before it, is skipped.
        const qsizetype equals = line.indexOf(u'=');
        if (equals <= 0)
            continue;
        const QString key = line.left(equals).trimmed().toString();
        if (key.isEmpty() || entry.m_values.contains(key))
            continue;
        // Trimming comes before unescaping, so a space written as \s at either end of the value
        // survives.
        entry.m_values.insert(key, unescape(line.mid(equals + 1).trimmed()));
    }
    return entry;
}

QString DesktopEntry::unescape(QStringView value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A lone backslash at the very end has nothing to escape and is kept.
        if (c != u'\\' || i + 1 == value.size()) {
            out.append(c);
            continue;
        }
        // The escaped character is consumed here, so it cannot start another escape: \\n yields a
        // backslash and an n, not a line break.
        const QChar next = value.at(++i);
        switch (next.unicode()) {
        case 's':
            out.append(u' ');
            break;
        case 'n':
            out.append(u'\n');
            break;
        case 't':
            out.append(u'\t');
            break;
        case 'r':
            out.append(u'\r');
            break;
        case '\\':
            out.append(u'\\');
            break;
        default:
            // Not an escape of a single value (\; separates list items): kept as written.
            out.append(c);
            out.append(next);
        }
    }
    return out;
}

// Tells a missing key (no value) from one present but empty.
std::optional<QString> DesktopEntry::value(const QString& key) const
{
    const auto found = m_values.constFind(key);
    if (found == m_values.cend())
        return std::nullopt;
    return *found;
}

std::optional<QString> DesktopEntry::localizedValue(const QString& key, const QLocale& locale) const
{
    const QString name = locale.name(); // "de_DE", or "C"
    QStringList candidates;
    // The C locale has no translations, so only the plain key is tried.
    if (name != QLatin1String("C")) {
        candidates << key + u'[' + name + u']';
        const qsizetype underscore = name.indexOf(u'_');
        if (underscore > 0)
            candidates << key + u'[' + name.left(underscore) + u']';
    }
    candidates << key;
    for (const QString& candidate : std::as_const(candidates)) {
        const std::optional<QString> found = value(candidate);
        if (found && !found->isEmpty())
            return found;
    }
    return std::nullopt;
}

} // namespace quorvik
