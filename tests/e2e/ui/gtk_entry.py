# A GTK 3 window with one text entry, to paste into: its title is the first argument, and each
# change of the entry's text is printed as one line. Runs under X11 or, with GDK_BACKEND=wayland,
# natively on a Wayland compositor.
import sys

import gi

# Every namespace is pinned: left free, Gdk resolves to the newest installed (4.0 where GTK 4's
# introspection data is installed too), which GTK 3 then cannot load beside it.
gi.require_version("GLib", "2.0")
gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gtk  # noqa: E402

window = Gtk.Window(title=sys.argv[1])
window.set_default_size(300, 60)
entry = Gtk.Entry()
entry.connect("changed", lambda e: print(e.get_text(), flush=True))
window.add(entry)
window.connect("destroy", Gtk.main_quit)
window.show_all()
Gtk.main()
