#!/usr/bin/python3
# A GTK 3 window with a focused entry, driven like the paste target: it says "ready"
# once its window is active, then answers one command a line on standard input.
#   field       the entry's text, base64
#   set B64     replaces the entry's text; "ok"
import base64
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gtk  # noqa: E402

window = Gtk.Window(title="quorvik-gtk-target")
window.set_default_size(320, 80)
entry = Gtk.Entry()
window.add(entry)
window.connect("destroy", Gtk.main_quit)
announced = False


def on_active(*_):
    global announced
    if window.is_active() and not announced:
        announced = True
        entry.grab_focus()
        print("ready", flush=True)


def on_command(channel, condition):
    line = sys.stdin.readline()
    if not line:
        Gtk.main_quit()
        return False
    words = line.split()
    if words[:1] == ["field"]:
        print(base64.b64encode(entry.get_text().encode()).decode(), flush=True)
    elif words[:1] == ["set"]:
        entry.set_text(base64.b64decode(words[1]).decode() if len(words) > 1 else "")
        print("ok", flush=True)
    else:
        print("unknown", flush=True)
    return True


window.connect("notify::is-active", on_active)
GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, on_command)
window.show_all()
Gtk.main()
