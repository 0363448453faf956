/*
 * Keeps the program's start at login as one desktop-entry file, and reads that file back to tell
 * whether the start would work. The file on disk is the only state consulted: status() parses it
 * afresh at each call, so changes made by the user or the desktop are seen. registerItem() builds
 * the Exec value with execValue(), and status() takes it apart again with programOf(), so the
 * escaping in one must stay the inverse of the other.
 */
#include "Linux/Desktop/XdgAutostartLoginItem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace quorvik {

// An empty argument picks the default. The default executable needs the QCoreApplication to exist
// already, since its path is asked for here.
XdgAutostartLoginItem::XdgAutostartLoginItem(QString autostartDir, QString executable)
    : m_dir(autostartDir.isEmpty()
            ? QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart")
            : std::move(autostartDir))
    , m_executable(executable.isEmpty() ? QCoreApplication::applicationFilePath() : std::move(executable))
{
}

QString XdgAutostartLoginItem::filePath() const
{
    return m_dir + u'/' + QString::fromLatin1(fileName);
}

std::optional<QString> XdgAutostartLoginItem::execValue(const QString& program)
{
    // The argument is quoted, with ", `, $ and \ escaped inside the quotes; "%" starts
    // a field code and is doubled; then the value, being a desktop-entry string, has
    // every backslash escaped once more.
    QString quoted = QStringLiteral("\"");
    for (QChar c : program) {
        // A line break inside the value would end the Exec line early, so a path with a control
        // character is refused as a whole rather than altered.
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return std::nullopt;
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        if (c == u'%')
            quoted += u'%';
        quoted += c;
    }
    quoted += u'"';
    // Must come last, so that it doubles the backslashes added above too. The path /opt/a$b
    // becomes "/opt/a\$b" in the loop and "/opt/a\\$b" here; a backslash in the path itself ends
    // up as four.
    quoted.replace(u'\\', QStringLiteral("\\\\"));
    return quoted;
}

// Undoes execValue() in the opposite order: string escapes, then quotes, then the doubled percent
// sign. "/opt/a\\$b" becomes "/opt/a\$b" after the first loop and /opt/a$b after the second.
std::optional<QString> XdgAutostartLoginItem::programOf(const QString& value)
{
    // Undo the string escapes first.
    QString text;
    for (qsizetype i = 0; i < value.size(); ++i) {
        // A lone backslash at the very end has nothing to escape and is kept as it stands.
        if (value[i] != u'\\' || i + 1 == value.size()) {
            text += value[i];
            continue;
        }
        const QChar next = value[++i];
        text += next == u's' ? QChar(u' ')
            : next == u'n'   ? QChar(u'\n')
            : next == u't'   ? QChar(u'\t')
            : next == u'r'   ? QChar(u'\r')
                             : next;
    }
    text = text.trimmed();
    QString program;
    if (text.startsWith(u'"')) {
        qsizetype i = 1;
        for (; i < text.size() && text[i] != u'"'; ++i) {
            // Steps over the backslash and takes the next character as it is, so an escaped quote
            // does not end the argument.
            if (text[i] == u'\\' && i + 1 < text.size())
                ++i;
            program += text[i];
        }
        if (i >= text.size())
            return std::nullopt; // no closing quote
    } else {
        // Without quotes the program ends at the first space; what follows is arguments.
        program = text.section(u' ', 0, 0);
    }
    program.replace(QStringLiteral("%%"), QStringLiteral("%"));
    if (program.isEmpty())
        return std::nullopt;
    return program;
}

LoginItem::Status XdgAutostartLoginItem::status()
{
    QFile file(filePath());
    // An entry that cannot be opened counts the same as one that does not exist.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return Status::notRegistered;
    bool inEntry = false;
    std::optional<QString> exec;
    bool hidden = false;
    bool disabled = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(u'[')) {
            // Any other group header switches reading off, so an Exec key in a desktop action's
            // group is not taken for the entry's own.
            inEntry = line == u"[Desktop Entry]";
            continue;
        }
        if (!inEntry)
            continue;
        const qsizetype eq = line.indexOf(u'=');
        // Skips lines with no equals sign and lines with nothing before it.
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (key == u"Exec")
            exec = value;
        else if (key == u"Hidden")
            hidden = value == u"true";
        else if (key == u"X-GNOME-Autostart-enabled")
            disabled = value == u"false";
    }
    // Hidden or switched off by the desktop's own settings: there, but not starting.
    if (hidden || disabled)
        return Status::notRegistered;
    // Reached only for an entry that is switched on, so a disabled entry whose program is gone
    // answers notRegistered, not notFound.
    const std::optional<QString> program = exec ? programOf(*exec) : std::nullopt;
    if (!program)
        return Status::notFound;
    const QFileInfo info(*program);
    if (!info.isAbsolute() || !info.isFile() || !info.isExecutable())
        return Status::notFound;
    return Status::enabled;
}

tl::expected<void, QString> XdgAutostartLoginItem::registerItem()
{
    const std::optional<QString> exec = execValue(m_executable);
    // Checked before anything on disk is touched, so a refused path leaves an existing entry as it
    // was.
    if (!QFileInfo(m_executable).isAbsolute() || !exec)
        return tl::unexpected(QStringLiteral("The program's path cannot start at login"));
    if (!QDir().mkpath(m_dir))
        return tl::unexpected(QStringLiteral("The autostart folder could not be created"));
    QSaveFile file(filePath());
    // Unbuffered, so that the write answers what reached the file: a buffered one takes
    // every byte and the flush at commit drops a short write unseen.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return tl::unexpected(QStringLiteral("The autostart entry could not be written: ") + file.errorString());
    // The path is put in by a single arg() call, which does not look for place markers in the
    // inserted text, so a percent sign in the path is harmless.
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=Quorvik\n"
                                         "Comment=Dictation assistant\n"
                                         "Exec=%1\n"
                                         "Icon=quorvik\n"
                                         "StartupWMClass=quorvik\n"
                                         "Terminal=false\n"
                                         "X-GNOME-Autostart-enabled=true\n")
                              .arg(*exec);
    // A short write (a full disk) would leave a cut entry: drop it and fail the change,
    // so the switch shows the item as it really is.
    const QByteArray bytes = entry.toUtf8();
    if (file.write(bytes) != bytes.size()) {
        // The reason is read first because cancelWriting() sets an error state of its own.
        const QString reason = file.errorString();
        file.cancelWriting();
        return tl::unexpected(QStringLiteral("The autostart entry could not be written: ") + reason);
    }
    // The entry takes its final name only here; on every earlier return the previous file stays in
    // place.
    if (!file.commit())
        return tl::unexpected(QStringLiteral("The autostart entry could not be saved: ") + file.errorString());
    return {};
}

tl::expected<void, QString> XdgAutostartLoginItem::unregisterItem()
{
    QFile file(filePath());
    // A missing file is already the wished state, so removing twice succeeds.
    if (!file.exists() || file.remove())
        return {};
    return tl::unexpected(QStringLiteral("The autostart entry could not be removed: ") + file.errorString());
}

} // namespace quorvik
