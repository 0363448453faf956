#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace quorvik {

// What a later launch (`quorvik --toggle-recording`, a desktop's own shortcut) or a
// D-Bus call asks of the running program. A desktop's shortcut runs a command once per
// press, so the record command toggles.
enum class InstanceCommand { show, toggleRecording, startRecording, stopRecording, cancel, ask };

namespace InstanceCommands {

// The command a launch's arguments ask for: `--show` or none is `show`; none when an
// argument names no command (the caller says so and ends).
std::optional<InstanceCommand> fromArguments(const QStringList& arguments);
// The launch option ("--toggle-recording") and the line the instance socket carries
// ("toggle-recording\n"; "reopen\n" for `show`, as older launches send it).
QString option(InstanceCommand command);
QByteArray requestLine(InstanceCommand command);
std::optional<InstanceCommand> fromRequestLine(const QByteArray& line);
// The D-Bus method's name ("ToggleRecording").
QString methodName(InstanceCommand command);
// Every option, one per line, for `--help`.
QString usage();

} // namespace InstanceCommands

} // namespace quorvik
