#pragma once

#include <QString>

#include <optional>

namespace quorvik {

class Workspace;

// The frontmost application as the indicator, the history and the pipeline name it.
namespace FrontmostApp {

// The display name of an application by its id: its desktop entry's name, else
// nameFromID. Never fails; an empty id gives "".
QString appName(const Workspace& workspace, const QString& appID);
// A name read from the id alone: the last piece of a reverse-domain id
// ("org.example.Editor" is "Editor"), else the whole id: a window class such as
// "Gtk_field.py" (a script's) is no domain, and "py" names nothing.
QString nameFromID(const QString& appID);

// The title of the active window; none when there is none or it is empty.
std::optional<QString> windowTitle(const Workspace& workspace);
// The same title, only while the frontmost application is still `appID`: a title
// read after the user switched away would name another program's window.
std::optional<QString> windowTitle(const Workspace& workspace, const std::optional<QString>& appID);

} // namespace FrontmostApp

} // namespace quorvik
