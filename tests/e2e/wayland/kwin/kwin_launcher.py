#!/usr/bin/python3
# A launcher as a desktop's own (a panel, a run dialog) is one: a focused GTK 3 window on
# Wayland that, when F5 is pressed in it, asks the compositor for an activation token for the
# program it would start, and prints it as "token TOKEN" on stdout. KWin grants tokens only to
# the client with the focus and a recent input, as it does on a user's desktop.
import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gio", "2.0")
gi.require_version("GLib", "2.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, Gio, Gtk  # noqa: E402


def on_key(_widget, event):
    if event.keyval == Gdk.KEY_F5:
        program = Gio.AppInfo.create_from_commandline("ravlet", "ravlet", Gio.AppInfoCreateFlags.NONE)
        context = Gdk.Display.get_default().get_app_launch_context()
        print("token", context.get_startup_notify_id(program, []) or "", flush=True)
    return False


window = Gtk.Window(title="launcher")
window.add(Gtk.Entry())
window.connect("key-press-event", on_key)
window.connect("destroy", Gtk.main_quit)
window.show_all()
print("ready", flush=True)
Gtk.main()
