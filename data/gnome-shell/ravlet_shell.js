// Ravlet's part inside GNOME Shell: it starts Ravlet, hands it every new plain text of the
// shell's clipboard and sets the clipboard to what Ravlet publishes. The shell offers no
// clipboard protocol to other programs, and this is the one way a background program sees each
// copy. The build puts this body between the imports of one form of extension (GNOME Shell 43-44
// or 45 and later) and that form's entry; both name the same things.
//
// Whom it serves: only the Ravlet it started itself. That process inherits the two ends of its
// standard input and output, and nothing else ever reaches them; no clipboard text travels on
// the session bus, where any program of the user can listen. The bus carries one call, Start,
// which starts Ravlet (the installed program, never one the caller names) or shows the one that
// runs; a call that brings descriptors or arguments Ravlet does not know is refused.
//
// The rules of Ravlet's other clipboard bridges hold here, so that a text never leaves the shell
// when it must not: the text types in one order, the password manager's hint read first and
// alone ("secret", or a hint that cannot be read, and the text is not read at all), a text of
// 16,384 bytes or more refused, a deadline on every read. When the owner of a secret text quits,
// mutter serves a copy of that text itself, without the hint: that copy is secret too.

const RAVLET_BUS_NAME = 'org.ravlet.Shell';
const RAVLET_OBJECT_PATH = '/org/ravlet/Shell';
const RAVLET_INTERFACE = `
<node>
  <interface name="org.ravlet.Shell1">
    <method name="Start">
      <arg type="as" name="arguments" direction="in"/>
    </method>
  </interface>
</node>`;
// The arguments a caller may pass on to a Ravlet that starts.
const RAVLET_START_ARGUMENTS = ['--minimized', '--pause'];

// The channel's frames: one byte of kind, the payload's length (4 bytes, little-endian), the
// payload. To Ravlet: a new clipboard text (UTF-8 or Latin-1), a change that brings none, or a
// request to show its window. From Ravlet: publish a text, forget one, pause or resume the reading.
const FRAME_HEAD = 5;
const TO_RAVLET_TEXT = 0x54; // 'T'
const TO_RAVLET_LATIN1 = 0x4c; // 'L'
const TO_RAVLET_NO_TEXT = 0x4e; // 'N'
const TO_RAVLET_SHOW = 0x53; // 'S'
const FROM_RAVLET_PUBLISH = 0x50; // 'P'
const FROM_RAVLET_FORGET = 0x46; // 'F'
const FROM_RAVLET_PAUSE = 0x5a; // 'Z'
const FROM_RAVLET_RESUME = 0x52; // 'R'

// A text of this many bytes or more before its first NUL is never taken.
const TEXT_LIMIT = 16384;
// The hint is one short word; a longer value cannot tell.
const HINT_LIMIT = 64;
const HINT_TYPE = 'x-kde-passwordManagerHint';
// The text types, best first; STRING is Latin-1.
const TEXT_TYPES = ['text/plain;charset=utf-8', 'UTF8_STRING', 'text/plain', 'STRING'];
const LATIN1_TYPE = 'STRING';
const PUBLISHED_TYPE = 'text/plain;charset=utf-8';
// A read still running after this long is given up (the X11 bridge's figure).
const READ_DEADLINE_MS = 10000;
// Frames waiting for a Ravlet that does not read: past this many, the newest are dropped.
const QUEUE_LIMIT = 64;
// A window Ravlet maps this soon after it was asked to show itself is focused.
const SHOW_PATIENCE_MS = 5000;

function ravletHintIsSecret(bytes) {
    if (bytes.length >= HINT_LIMIT)
        return true;
    let word = '';
    for (const b of bytes)
        word += String.fromCharCode(b);
    // eslint-disable-next-line no-control-regex
    word = word.replace(/[\u0000\s]+/g, '').toLowerCase();
    return word === 'secret' || word === '';
}

function ravletSameBytes(a, b) {
    if (!a || !b || a.length !== b.length)
        return false;
    for (let i = 0; i < a.length; i++) {
        if (a[i] !== b[i])
            return false;
    }
    return true;
}

function ravletFrame(kind, payload) {
    const frame = new Uint8Array(FRAME_HEAD + payload.length);
    frame[0] = kind;
    frame[1] = payload.length & 0xff;
    frame[2] = (payload.length >>> 8) & 0xff;
    frame[3] = (payload.length >>> 16) & 0xff;
    frame[4] = (payload.length >>> 24) & 0xff;
    frame.set(payload, FRAME_HEAD);
    return frame;
}

class RavletShell {
    constructor(settings) {
        this._settings = settings;
        this._selection = null;
        this._ownerChangedId = 0;
        this._exported = null;
        this._nameId = 0;
        this._child = null;
        this._read = null;
        this._published = null; // our source, while it may own the clipboard
        this._publishedText = null;
        this._showWatch = 0;
        this._showTimer = 0;
        this._windowWatch = 0;
        this._ownerSecret = false; // the present owner's text is secret
        this._departedSecret = false; // a secret owner just went: mutter's copy comes next
    }

    enable() {
        this._selection = global.display.get_selection();
        this._ownerChangedId = this._selection.connect('owner-changed',
            (selection, type, source) => this._ownerChanged(type, source));
        this._exported = Gio.DBusExportedObject.wrapJSObject(RAVLET_INTERFACE, this);
        this._exported.export(Gio.DBus.session, RAVLET_OBJECT_PATH);
        this._nameId = Gio.bus_own_name_on_connection(Gio.DBus.session, RAVLET_BUS_NAME,
            Gio.BusNameOwnerFlags.NONE, null, null);
        this._windowWatch = global.display.connect('window-created', (display, w) => this._windowCreated(w));
        Main.wm.addKeybinding('summon-key', this._settings, Meta.KeyBindingFlags.NONE,
            Shell.ActionMode.NORMAL | Shell.ActionMode.OVERVIEW, () => this._startOrShow([]));
    }

    disable() {
        Main.wm.removeKeybinding('summon-key');
        if (this._nameId)
            Gio.bus_unown_name(this._nameId);
        this._nameId = 0;
        if (this._exported)
            this._exported.unexport();
        this._exported = null;
        if (this._ownerChangedId)
            this._selection.disconnect(this._ownerChangedId);
        this._ownerChangedId = 0;
        this._stopRead();
        this._stopShowWatch();
        if (this._windowWatch)
            global.display.disconnect(this._windowWatch);
        this._windowWatch = 0;
        // Ravlet ends with its channel, as a program ends with its display.
        if (this._child)
            this._closeChannel(this._child);
        this._selection = null;
    }

    // The bus's one method.
    StartAsync(parameters, invocation) {
        const [args] = parameters;
        const fds = invocation.get_message().get_unix_fd_list();
        if (fds && fds.get_length() > 0) {
            invocation.return_dbus_error('org.ravlet.Shell.Error.Refused',
                'Ravlet takes no descriptors from callers');
            return;
        }
        if (!args.every(a => RAVLET_START_ARGUMENTS.includes(a))) {
            invocation.return_dbus_error('org.ravlet.Shell.Error.Refused',
                `Ravlet is started with ${RAVLET_START_ARGUMENTS.join(' or ')} only`);
            return;
        }
        try {
            this._startOrShow(args);
        } catch (e) {
            invocation.return_dbus_error('org.ravlet.Shell.Error.Failed', `cannot start Ravlet: ${e.message}`);
            return;
        }
        invocation.return_value(null);
    }

    // --- Ravlet's process and its channel -----------------------------------------------------

    _startOrShow(args) {
        if (this._child) {
            this._show(this._child);
            return;
        }
        const launcher = new Gio.SubprocessLauncher({
            flags: Gio.SubprocessFlags.STDIN_PIPE | Gio.SubprocessFlags.STDOUT_PIPE,
        });
        launcher.setenv('RAVLET_SHELL_CHANNEL', '0,1', true);
        launcher.unsetenv('XDG_ACTIVATION_TOKEN');
        launcher.unsetenv('DESKTOP_STARTUP_ID');
        const process = launcher.spawnv([RAVLET_PROGRAM, ...args]);
        const child = {
            process,
            pid: Number(process.get_identifier()),
            input: process.get_stdout_pipe(),
            output: process.get_stdin_pipe(),
            cancellable: new Gio.Cancellable(),
            queue: [],
            writing: false,
            paused: args.includes('--pause'),
        };
        this._child = child;
        process.wait_async(null, () => this._closeChannel(child));
        this._readFrames(child);
        // What the clipboard holds now is Ravlet's first text, unless it is secret (mutter's
        // copy of a secret text has no hint left to read).
        if (this._ownerSecret)
            this._send(TO_RAVLET_NO_TEXT, new Uint8Array(0));
        else
            this._readSelection();
    }

    // Shows, raises and focuses Ravlet's main window. Ravlet maps a window it hid (minimised
    // where mutter offers no such state), and the shell focuses it, which Ravlet itself could only
    // ask for: a window mapped a moment later is focused as it comes.
    _show(child) {
        const ravlets = w => w.get_pid() === child.pid && w.get_window_type() === Meta.WindowType.NORMAL &&
            !w.get_transient_for();
        this._send(TO_RAVLET_SHOW, new Uint8Array(0));
        for (const w of global.display.list_all_windows().filter(ravlets))
            Main.activateWindow(w);
        this._stopShowWatch();
        this._showWatch = global.display.connect('window-created', (display, w) => {
            if (!ravlets(w))
                return;
            const shown = w.connect('shown', () => {
                w.disconnect(shown);
                Main.activateWindow(w);
            });
            this._stopShowWatch();
        });
        this._showTimer = GLib.timeout_add(GLib.PRIORITY_DEFAULT, SHOW_PATIENCE_MS, () => {
            this._showTimer = 0;
            this._stopShowWatch();
            return GLib.SOURCE_REMOVE;
        });
    }

    // A window Ravlet opens while it has the focus (its editor, a message box) gets the focus, as
    // a program's own dialog does: mutter would refuse it to a Wayland program that cannot name
    // the input that opened it.
    _windowCreated(w) {
        const child = this._child;
        const focus = global.display.focus_window;
        if (!child || w.get_pid() !== child.pid || !focus || focus.get_pid() !== child.pid)
            return;
        const shown = w.connect('shown', () => {
            w.disconnect(shown);
            Main.activateWindow(w);
        });
    }

    _stopShowWatch() {
        if (this._showWatch)
            global.display.disconnect(this._showWatch);
        this._showWatch = 0;
        if (this._showTimer)
            GLib.source_remove(this._showTimer);
        this._showTimer = 0;
    }

    _closeChannel(child) {
        if (this._child !== child)
            return;
        this._child = null;
        child.cancellable.cancel();
        child.queue = [];
        try {
            child.output.close(null);
        } catch (e) {
        }
        try {
            child.input.close(null);
        } catch (e) {
        }
    }

    _send(kind, payload) {
        const child = this._child;
        if (!child)
            return;
        if (child.queue.length >= QUEUE_LIMIT)
            return;
        child.queue.push(ravletFrame(kind, payload));
        this._pump(child);
    }

    // Writes the queue's frames in order: one asynchronous write at a time on the stream.
    _pump(child) {
        if (child.writing || child.queue.length === 0)
            return;
        child.writing = true;
        const frame = child.queue[0];
        child.output.write_bytes_async(new GLib.Bytes(frame), GLib.PRIORITY_DEFAULT, child.cancellable,
            (stream, result) => {
                child.writing = false;
                let written;
                try {
                    written = stream.write_bytes_finish(result);
                } catch (e) {
                    this._closeChannel(child);
                    return;
                }
                frame.fill(0);
                if (written < frame.length)
                    child.queue[0] = frame.slice(written);
                else
                    child.queue.shift();
                this._pump(child);
            });
    }

    _readExactly(child, count, done) {
        const buffer = new Uint8Array(count);
        let got = 0;
        const step = () => {
            if (got === count) {
                done(buffer);
                return;
            }
            child.input.read_bytes_async(count - got, GLib.PRIORITY_DEFAULT, child.cancellable,
                (stream, result) => {
                    let bytes;
                    try {
                        bytes = stream.read_bytes_finish(result).toArray();
                    } catch (e) {
                        done(null);
                        return;
                    }
                    if (bytes.length === 0) {
                        done(null);
                        return;
                    }
                    buffer.set(bytes, got);
                    got += bytes.length;
                    step();
                });
        };
        step();
    }

    _readFrames(child) {
        this._readExactly(child, FRAME_HEAD, head => {
            if (!head) {
                this._closeChannel(child);
                return;
            }
            const length = (head[1] | head[2] << 8 | head[3] << 16 | head[4] << 24) >>> 0;
            if (length >= TEXT_LIMIT) {
                this._closeChannel(child);
                return;
            }
            const payloadDone = payload => {
                if (!payload) {
                    this._closeChannel(child);
                    return;
                }
                this._fromRavlet(child, head[0], payload);
                this._readFrames(child);
            };
            if (length === 0)
                payloadDone(new Uint8Array(0));
            else
                this._readExactly(child, length, payloadDone);
        });
    }

    _fromRavlet(child, kind, payload) {
        if (this._child !== child)
            return;
        switch (kind) {
        case FROM_RAVLET_PUBLISH:
            this._publish(payload);
            break;
        case FROM_RAVLET_FORGET:
            // A text taken out of the history is never served again: an empty text of ours
            // replaces it (given up, mutter would serve its own copy of it).
            if (this._published && ravletSameBytes(payload, this._publishedText))
                this._publish(new Uint8Array(0));
            break;
        case FROM_RAVLET_PAUSE:
            child.paused = true;
            this._stopRead();
            break;
        case FROM_RAVLET_RESUME:
            child.paused = false;
            break;
        default:
            this._closeChannel(child);
        }
    }

    _publish(payload) {
        const source = Meta.SelectionSourceMemory.new(PUBLISHED_TYPE, new GLib.Bytes(payload));
        // Set before the owner changes: the change this causes is our own, and not read.
        this._published = source;
        this._publishedText = payload;
        this._selection.set_owner(Meta.SelectionType.SELECTION_CLIPBOARD, source);
    }

    // --- The shell's selection ----------------------------------------------------------------

    _ownerChanged(type, source) {
        if (type !== Meta.SelectionType.SELECTION_CLIPBOARD)
            return;
        // 1. The owner went. mutter then makes its copy of that owner's text the owner (at once,
        //    after this handler): when the text was secret, so is that copy.
        if (!source) {
            this._departedSecret = this._ownerSecret;
            this._stopRead();
            return;
        }
        const inheritsSecret = this._departedSecret && source instanceof Meta.SelectionSourceMemory;
        this._departedSecret = false;
        this._stopRead();
        // 2. Our own text: Ravlet has it.
        if (source === this._published) {
            this._ownerSecret = false;
            return;
        }
        this._published = null;
        this._publishedText = null;
        if (inheritsSecret) {
            this._ownerSecret = true;
            this._send(TO_RAVLET_NO_TEXT, new Uint8Array(0));
            return;
        }
        // 3. Any other owner: its hint first, then its text.
        this._readSelection();
    }

    _stopRead() {
        const read = this._read;
        if (!read)
            return;
        this._read = null;
        read.cancellable.cancel();
        if (read.timer)
            GLib.source_remove(read.timer);
        read.timer = 0;
    }

    _readSelection() {
        this._stopRead();
        const types = this._selection.get_mimetypes(Meta.SelectionType.SELECTION_CLIPBOARD);
        const offered = wanted => types.find(t => t.toLowerCase() === wanted.toLowerCase());
        const read = {cancellable: new Gio.Cancellable(), timer: 0};
        this._read = read;
        read.timer = GLib.timeout_add(GLib.PRIORITY_DEFAULT, READ_DEADLINE_MS, () => {
            read.timer = 0;
            read.cancellable.cancel();
            return GLib.SOURCE_REMOVE;
        });
        const hint = offered(HINT_TYPE);
        this._ownerSecret = Boolean(hint);
        if (!hint) {
            this._readText(read, offered);
            return;
        }
        this._transfer(read, hint, HINT_LIMIT, bytes => {
            if (!bytes || ravletHintIsSecret(bytes)) {
                this._endRead(read, TO_RAVLET_NO_TEXT, new Uint8Array(0));
                return;
            }
            this._ownerSecret = false;
            this._readText(read, offered);
        });
    }

    _readText(read, offered) {
        const type = TEXT_TYPES.map(offered).find(t => t !== undefined);
        if (!this._child || this._child.paused || !type) {
            this._endRead(read, TO_RAVLET_NO_TEXT, new Uint8Array(0));
            return;
        }
        this._transfer(read, type, TEXT_LIMIT, bytes => {
            if (!bytes) {
                this._endRead(read, TO_RAVLET_NO_TEXT, new Uint8Array(0));
                return;
            }
            // The plain-text format ends at its first NUL.
            const end = bytes.indexOf(0);
            const text = end < 0 ? bytes : bytes.subarray(0, end);
            if (text.length >= TEXT_LIMIT) {
                bytes.fill(0);
                this._endRead(read, TO_RAVLET_NO_TEXT, new Uint8Array(0));
                return;
            }
            const latin1 = type.toUpperCase() === LATIN1_TYPE;
            this._endRead(read, latin1 ? TO_RAVLET_LATIN1 : TO_RAVLET_TEXT, text);
            bytes.fill(0);
        });
    }

    // Reads `limit` bytes of `type` at most; done(null) when the read failed, was given up or
    // was overtaken by a newer owner.
    _transfer(read, type, limit, done) {
        const output = Gio.MemoryOutputStream.new_resizable();
        this._selection.transfer_async(Meta.SelectionType.SELECTION_CLIPBOARD, type, limit, output,
            read.cancellable, (selection, result) => {
                let ok = false;
                try {
                    ok = selection.transfer_finish(result);
                } catch (e) {
                    ok = false;
                }
                if (this._read !== read)
                    return;
                if (!ok || read.cancellable.is_cancelled()) {
                    done(null);
                    return;
                }
                output.close(null);
                done(output.steal_as_bytes().toArray());
            });
    }

    _endRead(read, kind, payload) {
        if (this._read !== read)
            return;
        this._stopRead();
        this._send(kind, payload);
    }
}
