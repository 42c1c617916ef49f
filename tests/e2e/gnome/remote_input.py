#!/usr/bin/python3
# Input for the tests through mutter's remote-desktop interface, the one way to type and click in
# a headless GNOME Shell (its seat has no keyboard and no pointer): a virtual keyboard and pointer
# of one remote-desktop session, ended when this program ends.
# Usage: remote_input.py STEP...
#   key:COMBO     press and release COMBO, modifiers joined by + ("ctrl+c", "super+shift+v", "F2")
#   move:X,Y      move the pointer to X,Y of the screen (from the top-left corner)
#   press:B       press button B (1 left), release:B release it
import sys
import time

import gi
gi.require_version('Gio', '2.0')
from gi.repository import Gio, GLib

KEYSYMS = {
    'ctrl': 0xffe3, 'shift': 0xffe1, 'alt': 0xffe9, 'super': 0xffeb,
    'return': 0xff0d, 'escape': 0xff1b, 'tab': 0xff09, 'up': 0xff52, 'down': 0xff54,
    'home': 0xff50, 'end': 0xff57, 'f2': 0xffbf, 'f10': 0xffc7, 'delete': 0xffff,
}
BUTTONS = {1: 0x110, 2: 0x112, 3: 0x111}  # evdev codes of left, middle, right


def keysym(name):
    low = name.lower()
    if low in KEYSYMS:
        return KEYSYMS[low]
    if len(name) == 1:
        return ord(name)
    raise SystemExit(f'remote_input: no key named {name}')


def main():
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    call = lambda path, iface, method, args=None: bus.call_sync(
        'org.gnome.Mutter.RemoteDesktop', path, iface, method, args, None, Gio.DBusCallFlags.NONE, 5000, None)
    session = call('/org/gnome/Mutter/RemoteDesktop', 'org.gnome.Mutter.RemoteDesktop', 'CreateSession')[0]
    iface = 'org.gnome.Mutter.RemoteDesktop.Session'
    call(session, iface, 'Start')
    # The session's keyboard joins the seat with its first key, and a Wayland program binds it only
    # once the compositor tells it so: a modifier alone first, and a moment for that news to
    # travel, so that the steps' keys are not sent to a keyboard nobody listens to yet.
    call(session, iface, 'NotifyKeyboardKeysym', GLib.Variant('(ub)', (KEYSYMS['shift'], True)))
    call(session, iface, 'NotifyKeyboardKeysym', GLib.Variant('(ub)', (KEYSYMS['shift'], False)))
    time.sleep(0.5)
    x = y = None
    for step in sys.argv[1:]:
        x, y = run_step(call, session, iface, step, x, y)
        # The shell takes each event in its own time; a round trip keeps them in order with it.
        bus.call_sync('org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus', 'GetId',
                      None, None, Gio.DBusCallFlags.NONE, 5000, None)
    # Released keys reach the program before its keyboard leaves the seat with the session.
    time.sleep(0.3)
    call(session, iface, 'Stop')


def run_step(call, session, iface, step, x, y):
    kind, _, what = step.partition(':')
    if kind == 'key':
        keys = [keysym(k) for k in what.split('+')]
        for k in keys:
            call(session, iface, 'NotifyKeyboardKeysym', GLib.Variant('(ub)', (k, True)))
        for k in reversed(keys):
            call(session, iface, 'NotifyKeyboardKeysym', GLib.Variant('(ub)', (k, False)))
    elif kind == 'move':
        # Absolute motion needs a screen-cast stream; relative motion from the top-left
        # corner, where a large motion up and left leaves the pointer, does not.
        nx, ny = (float(v) for v in what.split(','))
        if x is None:
            call(session, iface, 'NotifyPointerMotionRelative', GLib.Variant('(dd)', (-100000.0, -100000.0)))
            x = y = 0.0
        call(session, iface, 'NotifyPointerMotionRelative', GLib.Variant('(dd)', (nx - x, ny - y)))
        x, y = nx, ny
    elif kind in ('press', 'release'):
        call(session, iface, 'NotifyPointerButton', GLib.Variant('(ib)', (BUTTONS[int(what)], kind == 'press')))
    else:
        raise SystemExit(f'remote_input: unknown step {step}')
    return x, y


main()
