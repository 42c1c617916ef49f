# A GTK 3 window that is accessible already, to prove the accessibility harness on: titled
# "Harness", with a menu bar (File, Help), a list of three rows (the first selected), a text view
# and a button. A click of the button prints "clicked"; each change of the text view's text is
# printed as "text: " and the text.
import gi

# Every namespace is pinned: left free, Gdk resolves to the newest installed (4.0 where GTK 4's
# introspection data is installed too), which GTK 3 then cannot load beside it.
gi.require_version("GLib", "2.0")
gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gtk  # noqa: E402

ROWS = ["Alpha", "Bravo", "Charlie"]


def menu_bar():
    bar = Gtk.MenuBar()
    for title, items in (("_File", ["_Quit"]), ("_Help", ["_About"])):
        menu = Gtk.Menu()
        for item in items:
            menu.append(Gtk.MenuItem.new_with_mnemonic(item))
        top = Gtk.MenuItem.new_with_mnemonic(title)
        top.set_submenu(menu)
        bar.append(top)
    return bar


def row_list():
    store = Gtk.ListStore(str)
    for row in ROWS:
        store.append([row])
    view = Gtk.TreeView(model=store)
    view.append_column(Gtk.TreeViewColumn("Entry", Gtk.CellRendererText(), text=0))
    view.get_selection().select_path(Gtk.TreePath.new_first())
    view.set_cursor(Gtk.TreePath.new_first(), None, False)
    return view


def text_view():
    view = Gtk.TextView()
    buffer = view.get_buffer()
    buffer.connect("changed", lambda b: print("text: " + b.get_text(b.get_start_iter(), b.get_end_iter(), True),
                                              flush=True))
    view.set_size_request(-1, 80)
    return view


window = Gtk.Window(title="Harness")
window.set_default_size(320, 300)
box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL, spacing=4)
rows = row_list()
button = Gtk.Button(label="Press")
button.connect("clicked", lambda b: print("clicked", flush=True))
for child in (menu_bar(), rows, text_view(), button):
    box.pack_start(child, False, False, 0)
window.add(box)
window.connect("destroy", Gtk.main_quit)
window.show_all()
rows.grab_focus()
Gtk.main()
