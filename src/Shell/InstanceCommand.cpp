/*
 * Translates a command between the forms it travels in: launch option, socket line and D-Bus
 * method name. One table supplies the words, and the functions look a command up in it or search
 * it for a match. fromRequestLine decodes by comparing with what requestLine encodes, so both
 * directions of the socket follow the same rule.
 */
#include "Shell/InstanceCommand.h"

#include <array>

namespace quorvik::InstanceCommands {

namespace {

struct Entry {
    InstanceCommand command;
    const char* word; // the option without its dashes, and the socket's line
    const char* method;
    const char* help;
};

// A new command needs a row here and a larger array size. The row for show stays first, because
// entryOf falls back to the first row.
constexpr std::array<Entry, 6> entries { {
    { InstanceCommand::show, "show", "Show", "show the window" },
    { InstanceCommand::toggleRecording, "toggle-recording", "ToggleRecording",
        "start a dictation, or stop the one under way and paste it" },
    { InstanceCommand::startRecording, "start-recording", "StartRecording", "start a dictation" },
    { InstanceCommand::stopRecording, "stop-recording", "StopRecording", "stop the dictation and paste it" },
    { InstanceCommand::cancel, "cancel", "Cancel", "drop the dictation under way" },
    { InstanceCommand::ask, "ask", "Ask", "start asking by voice, or send the question" },
} };

const Entry& entryOf(InstanceCommand command)
{
    for (const Entry& entry : entries) {
        if (entry.command == command)
            return entry;
    }
    return entries[0];
}

} // namespace

std::optional<InstanceCommand> fromArguments(const QStringList& arguments)
{
    // An empty list leaves this default. The list must come without the program's own name, which
    // would be refused below for lacking the dashes.
    std::optional<InstanceCommand> found = InstanceCommand::show;
    bool named = false;
    for (const QString& argument : arguments) {
        if (!argument.startsWith(QLatin1String("--")))
            return std::nullopt;
        std::optional<InstanceCommand> match;
        for (const Entry& entry : entries) {
            if (argument.mid(2) == QLatin1String(entry.word))
                match = entry.command;
        }
        // One command a launch: two would need an order nobody asked for.
        if (!match || named)
            return std::nullopt;
        found = match;
        named = true;
    }
    return found;
}

QString option(InstanceCommand command)
{
    return QStringLiteral("--") + QLatin1String(entryOf(command).word);
}

QByteArray requestLine(InstanceCommand command)
{
    // Because of this case fromRequestLine accepts "reopen\n" and refuses "show\n".
    if (command == InstanceCommand::show)
        return QByteArrayLiteral("reopen\n");
    return QByteArray(entryOf(command).word) + '\n';
}

std::optional<InstanceCommand> fromRequestLine(const QByteArray& line)
{
    for (const Entry& entry : entries) {
        if (line == requestLine(entry.command))
            return entry.command;
    }
    return std::nullopt;
}

QString methodName(InstanceCommand command)
{
    return QLatin1String(entryOf(command).method);
}

QString usage()
{
    QString text;
    // The width of -18 pads each word on the right: "show" gets 14 spaces, so the help texts line
    // up.
    for (const Entry& entry : entries)
        text += QStringLiteral("  --%1  %2\n").arg(QLatin1String(entry.word), -18).arg(QLatin1String(entry.help));
    return text;
}

} // namespace quorvik::InstanceCommands
