# A GTK 3 program for the clipboard tests: "copy TEXT" copies and ends its main loop (GTK then
# asks the clipboard manager to keep the text), says "stored" and runs on until its input ends,
# so that who owns the clipboard can be seen while it still runs; "paste" prints the
# clipboard's text.
import sys

import gi

# Every namespace imported is pinned: left free, Gdk resolves to the newest installed (4.0 where
# GTK 4's introspection data is installed too), which GTK 3 then cannot load beside it.
gi.require_version("GLib", "2.0")
gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

clipboard = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD)
if sys.argv[1] == "copy":
    clipboard.set_text(sys.argv[2], -1)
    GLib.timeout_add(300, Gtk.main_quit)
    Gtk.main()
    print("stored", flush=True)
    sys.stdin.read()
else:
    text = clipboard.wait_for_text()
    print(text if text is not None else "(none)", flush=True)
