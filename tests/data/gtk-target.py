#!/usr/bin/python3
# A GTK 3 window with a focused entry (a multi-line text view with --text-view),
# driven like the paste target: it says "ready" once its window is active, then
# answers one command a line on standard input.
#   field       the field's text, base64
#   set B64     replaces the field's text; "ok"
import base64
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gtk  # noqa: E402

window = Gtk.Window(title="quorvik-gtk-target")
window.set_default_size(320, 80)
if "--text-view" in sys.argv[1:]:
    field = Gtk.TextView()
    buffer = field.get_buffer()

    def get_text():
        return buffer.get_text(buffer.get_start_iter(), buffer.get_end_iter(), True)

    def set_text(text):
        buffer.set_text(text)

else:
    field = Gtk.Entry()
    get_text = field.get_text
    set_text = field.set_text
window.add(field)
window.connect("destroy", Gtk.main_quit)
announced = False


def on_active(*_):
    global announced
    if window.is_active() and not announced:
        announced = True
        field.grab_focus()
        print("ready", flush=True)


def on_command(channel, condition):
    line = sys.stdin.readline()
    if not line:
        Gtk.main_quit()
        return False
    words = line.split()
    if words[:1] == ["field"]:
        print(base64.b64encode(get_text().encode()).decode(), flush=True)
    elif words[:1] == ["set"]:
        set_text(base64.b64decode(words[1]).decode() if len(words) > 1 else "")
        print("ok", flush=True)
    else:
        print("unknown", flush=True)
    return True


window.connect("notify::is-active", on_active)
GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, on_command)
window.show_all()
Gtk.main()
