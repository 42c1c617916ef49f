#!/usr/bin/env python3
"""A desktop settings portal for the tests: org.freedesktop.portal.Settings on the session bus.

Usage: settings_portal.py VERSION NAMESPACE.KEY=GVARIANT...

Version 1 speaks as Debian 12's portal (1.16) does: Read only, the value wrapped in a second
variant. Version 2 adds ReadOne, which gives the value as it is. The settings can be changed while
it runs through org.ravlet.TestPortal.Set (namespace, key, value), which emits SettingChanged as a
portal does. It prints "ready" once it owns its name.
"""
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

PATH = "/org/freedesktop/portal/desktop"
INTERFACES = """
<node>
  <interface name="org.freedesktop.portal.Settings">
    <method name="Read">
      <arg type="s" name="namespace" direction="in"/>
      <arg type="s" name="key" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    %s
    <signal name="SettingChanged">
      <arg type="s" name="namespace"/>
      <arg type="s" name="key"/>
      <arg type="v" name="value"/>
    </signal>
    <property name="version" type="u" access="read"/>
  </interface>
  <interface name="org.ravlet.TestPortal">
    <method name="Set">
      <arg type="s" name="namespace" direction="in"/>
      <arg type="s" name="key" direction="in"/>
      <arg type="v" name="value" direction="in"/>
    </method>
  </interface>
</node>
"""
READ_ONE = """
    <method name="ReadOne">
      <arg type="s" name="namespace" direction="in"/>
      <arg type="s" name="key" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>"""

version = int(sys.argv[1])
settings = {}
for arg in sys.argv[2:]:
    name, value = arg.split("=", 1)
    namespace, key = name.rsplit(".", 1)
    settings[(namespace, key)] = GLib.Variant.parse(None, value, None, None)

bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
node = Gio.DBusNodeInfo.new_for_xml(INTERFACES % (READ_ONE if version >= 2 else ""))


def on_call(connection, sender, path, interface, method, parameters, invocation):
    if method == "Set":
        namespace, key, value = parameters.unpack()[0], parameters.unpack()[1], parameters.get_child_value(2)
        value = value.get_variant()
        settings[(namespace, key)] = value
        connection.emit_signal(None, PATH, "org.freedesktop.portal.Settings", "SettingChanged",
                               GLib.Variant("(ssv)", (namespace, key, value)))
        invocation.return_value(None)
        return
    namespace, key = parameters.unpack()
    value = settings.get((namespace, key))
    if value is None:
        invocation.return_dbus_error("org.freedesktop.portal.Error.NotFound", "Requested setting not found")
        return
    if method == "Read":
        # The wrapping of version 1: a variant holding a variant.
        invocation.return_value(GLib.Variant("(v)", (GLib.Variant("v", value),)))
    else:
        invocation.return_value(GLib.Variant("(v)", (value,)))


def on_property(connection, sender, path, interface, name):
    return GLib.Variant("u", version)


for interface in node.interfaces:
    bus.register_object(PATH, interface, on_call, on_property, None)


def on_name(connection, name):
    print("ready", flush=True)


Gio.bus_own_name_on_connection(bus, "org.freedesktop.portal.Desktop", Gio.BusNameOwnerFlags.NONE, on_name, None)
GLib.MainLoop().run()
