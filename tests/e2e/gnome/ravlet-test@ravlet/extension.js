// The end-to-end tests' probe inside GNOME Shell: the shell's own copy (St.Clipboard, as the
// shell's text fields copy), which window has the focus (and focusing one, as a click would), a
// window's frame and the content within it, and a screenshot of part of the screen, which the
// shell's own screenshot interface gives only to the shell's callers. Test use only: it carries
// the tests' own texts on the bus.
'use strict';

const {Gio, Meta, Shell, St} = imports.gi;
const Main = imports.ui.main;

const PROBE_INTERFACE = `
<node>
  <interface name="org.ravlet.ShellTest">
    <method name="SetClipboard"><arg type="s" name="text" direction="in"/></method>
    <method name="FocusedPid"><arg type="i" name="pid" direction="out"/></method>
    <method name="Focus"><arg type="i" name="pid" direction="in"/></method>
    <method name="FocusedTitle"><arg type="s" name="title" direction="out"/></method>
    <method name="WindowFrame">
      <arg type="i" name="pid" direction="in"/>
      <arg type="i" name="x" direction="out"/><arg type="i" name="y" direction="out"/>
      <arg type="i" name="width" direction="out"/><arg type="i" name="height" direction="out"/>
    </method>
    <method name="WindowContent">
      <arg type="i" name="pid" direction="in"/>
      <arg type="i" name="x" direction="out"/><arg type="i" name="y" direction="out"/>
      <arg type="i" name="width" direction="out"/><arg type="i" name="height" direction="out"/>
    </method>
    <method name="WindowAtRest">
      <arg type="i" name="pid" direction="in"/><arg type="b" name="at_rest" direction="out"/>
    </method>
    <method name="GrabbedPid"><arg type="i" name="pid" direction="out"/></method>
    <method name="ScreenshotArea">
      <arg type="i" name="x" direction="in"/><arg type="i" name="y" direction="in"/>
      <arg type="i" name="width" direction="in"/><arg type="i" name="height" direction="in"/>
      <arg type="s" name="path" direction="in"/>
    </method>
  </interface>
</node>`;

class Probe {
    SetClipboard(text) {
        St.Clipboard.get_default().set_text(St.ClipboardType.CLIPBOARD, text);
    }

    FocusedPid() {
        const w = global.display.focus_window;
        return w ? w.get_pid() : 0;
    }

    FocusedTitle() {
        const w = global.display.focus_window;
        return w ? w.get_title() || '' : '';
    }

    // Focuses the pid's main window, as a click on it would.
    Focus(pid) {
        const w = this._mainWindow(pid);
        if (w)
            Main.activateWindow(w);
    }

    _mainWindow(pid) {
        return global.display.list_all_windows().find(win =>
            win.get_pid() === pid && win.get_window_type() === Meta.WindowType.NORMAL && !win.get_transient_for());
    }

    // The frame of the pid's main window (title bar and border included), or all -1.
    WindowFrame(pid) {
        const w = this._mainWindow(pid);
        if (!w)
            return [-1, -1, -1, -1];
        const r = w.get_frame_rect();
        return [r.x, r.y, r.width, r.height];
    }

    // Where the pid's main window shows its own surface (the content, without decorations drawn
    // around it), or all -1.
    WindowContent(pid) {
        const w = this._mainWindow(pid);
        if (!w)
            return [-1, -1, -1, -1];
        const r = w.get_buffer_rect();
        return [r.x, r.y, r.width, r.height];
    }

    // The area of the screen as the shell shows it, written as PNG to path (a file the shell's
    // user may write).
    ScreenshotAreaAsync([x, y, width, height, path], invocation) {
        const fail = e => invocation.return_dbus_error('org.ravlet.ShellTest.Error', e.message);
        try {
            const stream = Gio.File.new_for_path(path).replace(null, false, Gio.FileCreateFlags.NONE, null);
            new Shell.Screenshot().screenshot_area(x, y, width, height, stream, (screenshot, result) => {
                try {
                    screenshot.screenshot_area_finish(result);
                    stream.close(null);
                    invocation.return_value(null);
                } catch (e) {
                    fail(e);
                }
            });
        } catch (e) {
            fail(e);
        }
    }

    // Whether the pid's main window is shown as it stays: painted, and its opening animation (it
    // grows and fades in, where neither a screenshot nor the pointer finds it in place) is over.
    WindowAtRest(pid) {
        const w = this._mainWindow(pid);
        const actor = w ? w.get_compositor_private() : null;
        if (!actor || !actor.visible || !w.showing_on_its_workspace())
            return false;
        const easing = ['opacity', 'scale-x', 'scale-y', 'translation-x', 'translation-y'].some(
            name => actor.get_transition(name));
        return !easing && actor.opacity === 255 && actor.scale_x === 1 && actor.scale_y === 1;
    }

    // The pid of the window the user moves or resizes with the pointer now, 0 for none.
    GrabbedPid() {
        return this._grabbed ? this._grabbed.get_pid() : 0;
    }
}

class Extension {
    enable() {
        const probe = new Probe();
        this._grabSignals = [
            global.display.connect('grab-op-begin', (display, window) => {
                probe._grabbed = window;
            }),
            global.display.connect('grab-op-end', () => {
                probe._grabbed = null;
            }),
        ];
        this._exported = Gio.DBusExportedObject.wrapJSObject(PROBE_INTERFACE, probe);
        this._exported.export(Gio.DBus.session, '/org/ravlet/ShellTest');
        this._name = Gio.bus_own_name_on_connection(Gio.DBus.session, 'org.ravlet.ShellTest',
            Gio.BusNameOwnerFlags.NONE, null, null);
    }

    disable() {
        this._grabSignals.forEach(id => global.display.disconnect(id));
        Gio.bus_unown_name(this._name);
        this._exported.unexport();
    }
}

// eslint-disable-next-line no-unused-vars
function init() {
    return new Extension();
}
