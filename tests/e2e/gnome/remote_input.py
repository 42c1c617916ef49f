#!/usr/bin/python3
# Input for the tests through mutter's remote-desktop interface, the one way to type and click in
# a headless GNOME Shell (its seat has no keyboard and no pointer): a virtual keyboard and pointer
# of one remote-desktop session, ended when this program ends. It runs for a whole suite, so that
# the seat has its keyboard and pointer from the start, as a desktop's seat has (a keyboard that
# joins the seat later reaches a running program only once it has bound it): each file named
# NNNN.steps that appears in FOLDER is one run of steps, and NNNN.done follows when they were sent.
# Usage: remote_input.py FOLDER
# Steps, separated by white space:
#   key:COMBO     press and release COMBO, modifiers joined by + ("ctrl+c", "super+shift+v", "F2")
#   move:X,Y      move the pointer to X,Y of the screen (from the top-left corner)
#   press:B       press button B (1 left), release:B release it
import os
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
    # The session's keyboard and pointer join the seat with their first events.
    call(session, iface, 'NotifyKeyboardKeysym', GLib.Variant('(ub)', (KEYSYMS['shift'], True)))
    call(session, iface, 'NotifyKeyboardKeysym', GLib.Variant('(ub)', (KEYSYMS['shift'], False)))
    call(session, iface, 'NotifyPointerMotionRelative', GLib.Variant('(dd)', (-100000.0, -100000.0)))
    folder = sys.argv[1]
    open(os.path.join(folder, 'ready'), 'w').close()
    x = y = 0.0
    while True:
        runs = sorted(f for f in os.listdir(folder) if f.endswith('.steps'))
        if not runs:
            time.sleep(0.02)
            continue
        path = os.path.join(folder, runs[0])
        with open(path) as f:
            steps = f.read().split()
        os.unlink(path)
        for step in steps:
            x, y = run_step(call, session, iface, step, x, y)
            # The shell takes each event in its own time; a round trip keeps them in order with it.
            bus.call_sync('org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus', 'GetId',
                          None, None, Gio.DBusCallFlags.NONE, 5000, None)
        open(path[:-len('.steps')] + '.done', 'w').close()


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
        call(session, iface, 'NotifyPointerMotionRelative', GLib.Variant('(dd)', (nx - x, ny - y)))
        x, y = nx, ny
    elif kind in ('press', 'release'):
        call(session, iface, 'NotifyPointerButton', GLib.Variant('(ib)', (BUTTONS[int(what)], kind == 'press')))
    else:
        raise SystemExit(f'remote_input: unknown step {step}')
    return x, y


main()
