# A reader of the desktop's accessibility tree, as a screen reader sees it (pyatspi), driven over
# stdin and stdout: one command a line, one JSON object a line for each answer, and one for each
# event it listens to. A command is a JSON array of strings (["find", "app", "push button"]) or,
# typed by hand, words as a shell splits them (find app "push button").
#
# Answers: {"answer": N, "ok": true, "result": ...} or {"answer": N, "ok": false, "error": "..."},
# N counting the commands from 1. Events: {"event": {"serial": N, "type": ..., ...}}.
#
# An object is named by its path: the application's name and the index of each object in its
# parent from the application down, "gtk_list_window.py/0/1/3"; the application alone is its name.
#
# Commands (each answer's result):
#   apps                            the applications: name, pid, toolkit, child_count, children
#   wait-app NAME [SECONDS]         that application's summary, once it is there with a window
#   tree PATH | node PATH           the object with (or without) its descendants: role, name,
#                                   description, states, attributes, index, child_count,
#                                   interfaces, extents (window, screen), text (text, characters,
#                                   caret, selections), editable, actions (name, description,
#                                   key_binding), selected (children), children
#   find PATH ROLE [NAME]           the first such object below PATH, as node gives it
#   focused PATH                    the deepest focused object below PATH, as node gives it
#   action PATH NAME|INDEX          done (true or false) and the action's name
#   set-text PATH TEXT              done
#   insert-text PATH OFFSET TEXT    done (OFFSET in characters)
#   listen TYPE...                  the serial of the last event, and every type listened to
#   mark [NAME]                     the serial of the last event, after all NAME sent before
# Events: type, detail1, detail2, source and any_data_object (role, name, path), any_data (text).
#
# The reader must outlive what it reads: an application that hangs costs a call its timeout, not
# the reader; a call that fails becomes an error answer, never the end of the reader.
import json
import os
import shlex
import sys
import time
import warnings

import gi

gi.require_version("Atspi", "2.0")
gi.require_version("GLib", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

import pyatspi  # noqa: E402

# Debian 12's introspection data marks the action names deprecated without a replacement that
# Python can call; the warning would only fill the reader's error output.
warnings.filterwarnings("ignore", category=DeprecationWarning)

# A call to an application waits this long at most (milliseconds), and longer in the application's
# first moments on the bus (libatspi's start-up time). libatspi's 0.8 s is short for a loaded
# machine; its 15 s start-up time would make a program frozen at its start cost each call 15 s.
CALL_TIMEOUT_MS = 3000
STARTUP_TIMEOUT_MS = 5000


class ReaderError(Exception):
    """A command that cannot be done: its answer says why."""


def is_timeout(error):
    return isinstance(error, GLib.Error) and ("Timeout" in error.message or "timeout" in error.message
                                              or "No reply" in error.message)


def out(obj):
    sys.stdout.write(json.dumps(obj, ensure_ascii=False) + "\n")
    sys.stdout.flush()


# --- Finding objects --------------------------------------------------------------------------

def desktop():
    return pyatspi.Registry.getDesktop(0)


def applications():
    apps = []
    d = desktop()
    for i in range(d.get_child_count()):
        try:
            app = d.get_child_at_index(i)
        except GLib.Error:
            continue
        if app is not None:
            apps.append(app)
    return apps


def application(name):
    # An application that does not answer in time gives libatspi no name: "" (or an error).
    nameless = 0
    for app in applications():
        try:
            found = app.get_name()
        except GLib.Error:
            found = ""
        if found == name:
            return app
        nameless += found == ""
    if nameless:
        raise ReaderError("no application named %s; %d gave no name (hung or gone)" % (name, nameless))
    raise ReaderError("no application named " + name)


def resolve(path):
    parts = path.split("/")
    obj = application(parts[0])
    for part in parts[1:]:
        try:
            index = int(part)
        except ValueError:
            raise ReaderError("not an index: " + part)
        if index < 0 or index >= obj.get_child_count():
            raise ReaderError("no child %d in %s" % (index, path))
        obj = obj.get_child_at_index(index)
        if obj is None:
            raise ReaderError("child %d of %s is gone" % (index, path))
    return obj


def path_of(obj):
    """The object's path, or None when it is no longer in its application's tree."""
    indexes = []
    current = obj
    for _ in range(256):
        parent = current.get_parent()
        if parent is None:
            return None
        if parent.get_role() == Atspi.Role.DESKTOP_FRAME:
            return "/".join([current.get_name()] + [str(i) for i in reversed(indexes)])
        index = current.get_index_in_parent()
        if index < 0:
            return None
        indexes.append(index)
        current = parent
    return None


# --- Describing objects -----------------------------------------------------------------------

def attempt(describe, errors, what):
    """describe(), or None with the error noted; a timeout ends the whole command."""
    try:
        return describe()
    except GLib.Error as e:
        if is_timeout(e):
            raise ReaderError("the application did not answer (%s): %s" % (what, e.message))
        errors.append("%s: %s" % (what, e.message))
        return None


def rect(extents):
    return [extents.x, extents.y, extents.width, extents.height]


def text_of(obj):
    count = obj.get_character_count()
    selections = []
    for i in range(obj.get_n_selections()):
        r = obj.get_selection(i)
        selections.append([r.start_offset, r.end_offset])
    return {"text": obj.get_text(0, count), "characters": count, "caret": obj.get_caret_offset(),
            "selections": selections}


def actions_of(obj):
    return [{"name": obj.get_action_name(i), "description": obj.get_action_description(i),
             "key_binding": obj.get_key_binding(i)} for i in range(obj.get_n_actions())]


def selected_of(obj):
    selected = []
    for i in range(obj.get_n_selected_children()):
        child = obj.get_selected_child(i)
        if child is not None:
            selected.append({"index": child.get_index_in_parent(), "role": child.get_role_name(),
                             "name": child.get_name()})
    return selected


def states_of(obj):
    return sorted(Atspi.StateType(s).value_nick for s in obj.get_state_set().get_states())


def describe(obj, path):
    """One object's properties, without its children."""
    errors = []
    node = {"path": path}
    node["role"] = attempt(obj.get_role_name, errors, "role")
    node["name"] = attempt(obj.get_name, errors, "name")
    node["description"] = attempt(obj.get_description, errors, "description")
    node["states"] = attempt(lambda: states_of(obj), errors, "states") or []
    node["attributes"] = attempt(lambda: dict(obj.get_attributes() or {}), errors, "attributes") or {}
    node["index"] = attempt(obj.get_index_in_parent, errors, "index")
    node["child_count"] = attempt(obj.get_child_count, errors, "child count")
    interfaces = attempt(obj.get_interfaces, errors, "interfaces") or []
    node["interfaces"] = sorted(interfaces)
    if "Component" in interfaces:
        node["extents"] = {
            "window": attempt(lambda: rect(obj.get_extents(Atspi.CoordType.WINDOW)), errors, "window extents"),
            "screen": attempt(lambda: rect(obj.get_extents(Atspi.CoordType.SCREEN)), errors, "screen extents")}
    if "Text" in interfaces:
        node["text"] = attempt(lambda: text_of(obj), errors, "text")
    node["editable"] = "EditableText" in interfaces
    if "Action" in interfaces:
        node["actions"] = attempt(lambda: actions_of(obj), errors, "actions") or []
    if "Selection" in interfaces:
        node["selected"] = attempt(lambda: selected_of(obj), errors, "selection") or []
    if errors:
        node["errors"] = errors
    return node


def tree(obj, path, depth=0):
    node = describe(obj, path)
    children = []
    if depth < 64:
        for i in range(node["child_count"] or 0):
            child = attempt(lambda: obj.get_child_at_index(i), [], "child %d" % i)
            if child is not None:
                children.append(tree(child, "%s/%d" % (path, i), depth + 1))
    node["children"] = children
    return node


def find(obj, path, role, name):
    """The first object below obj (depth first, obj included) of the role (and name): its path."""
    if obj.get_role_name() == role and (name is None or obj.get_name() == name):
        return path
    for i in range(obj.get_child_count()):
        child = obj.get_child_at_index(i)
        if child is not None:
            found = find(child, "%s/%d" % (path, i), role, name)
            if found:
                return found
    return None


def app_summary(app):
    """Name, pid, toolkit and windows of an application; one that gives no name (it hangs, or is
    gone) is not asked for more, as each further call would wait out its timeout too."""
    errors = []
    summary = {"name": attempt(app.get_name, errors, "name") or "",
               "pid": attempt(app.get_process_id, errors, "pid")}
    if not summary["name"]:
        summary["answered"] = False
        return summary
    summary["toolkit"] = attempt(app.get_toolkit_name, errors, "toolkit")
    children = []
    for i in range(app.get_child_count()):
        child = attempt(lambda: app.get_child_at_index(i), errors, "child")
        if child is not None:
            children.append([attempt(child.get_role_name, errors, "role"), attempt(child.get_name, errors, "name")])
    summary["child_count"] = len(children)
    summary["children"] = children
    summary["answered"] = True
    return summary


# --- Events -----------------------------------------------------------------------------------

def brief(obj):
    """Role, name and path of an object an event names; what could be read of it."""
    errors = []
    return {"role": attempt(obj.get_role_name, errors, "role"), "name": attempt(obj.get_name, errors, "name"),
            "path": attempt(lambda: path_of(obj), errors, "path")}


class Events:
    def __init__(self):
        self.serial = 0
        self.types = set()
        self.listener = Atspi.EventListener.new(self.on_event)

    def listen(self, types):
        for t in types:
            if t not in self.types:
                self.listener.register(t)
                self.types.add(t)

    def on_event(self, event):
        try:
            self.serial += 1
            record = {"serial": self.serial, "type": event.type, "detail1": event.detail1,
                      "detail2": event.detail2}
            try:
                record["source"] = brief(event.source)
            except ReaderError as e:
                record["source"] = {"error": str(e)}
            data = event.any_data
            if isinstance(data, Atspi.Accessible):
                # An object (the new active descendant, the child added): its name as the text.
                try:
                    record["any_data_object"] = brief(data)
                    record["any_data"] = record["any_data_object"]["name"] or ""
                except ReaderError as e:
                    record["any_data"] = ""
                    record["any_data_object"] = {"error": str(e)}
            elif isinstance(data, Atspi.Rect):
                record["any_data"] = "%d %d %d %d" % (data.x, data.y, data.width, data.height)
            elif data is not None:
                record["any_data"] = str(data)
            out({"event": record})
        except Exception as e:  # an event the reader cannot describe must not end it
            out({"event": {"serial": self.serial, "type": getattr(event, "type", "?"), "error": repr(e)}})


# --- Commands ---------------------------------------------------------------------------------

def drain_pending():
    """Delivers every message already received (events the application sent before now)."""
    context = GLib.MainContext.default()
    while context.pending():
        context.iteration(False)


class Reader:
    def __init__(self, loop):
        self.loop = loop
        self.events = Events()
        self.count = 0
        self.buffer = b""

    def answer(self, number, result=None, error=None):
        if error is None:
            out({"answer": number, "ok": True, "result": result})
        else:
            out({"answer": number, "ok": False, "error": error})

    def on_input(self, fd, condition):
        data = os.read(fd, 65536)
        if not data:
            self.loop.quit()
            return False
        self.buffer += data
        while b"\n" in self.buffer:
            line, self.buffer = self.buffer.split(b"\n", 1)
            if line.strip():
                self.count += 1
                self.run(self.count, line.decode("utf-8", "replace"))
        return True

    def run(self, number, line):
        try:
            words = json.loads(line) if line.lstrip().startswith("[") else shlex.split(line)
            if not words or not all(isinstance(w, str) for w in words):
                raise ReaderError("a command is a list of words")
            command = COMMANDS.get(words[0])
            if command is None:
                raise ReaderError("no command " + words[0])
            command(self, number, *words[1:])
        except TypeError as e:
            self.answer(number, error="wrong arguments: %s" % e)
        except ReaderError as e:
            self.answer(number, error=str(e))
        except GLib.Error as e:
            self.answer(number, error="%s: %s" % ("timeout" if is_timeout(e) else "error", e.message))
        except Exception as e:  # the reader stays up whatever a command meets
            self.answer(number, error=repr(e))

    # Each command answers once: at once, or (the waits) when what it waits for came or its time
    # ran out, while the main loop goes on delivering events.

    def apps(self, number):
        self.answer(number, [app_summary(app) for app in applications()])

    def wait_app(self, number, name, timeout="10"):
        deadline = time.monotonic() + float(timeout)

        def check():
            try:
                app = application(name)
                if app.get_child_count() > 0:
                    self.answer(number, app_summary(app))
                    return False
            except (ReaderError, GLib.Error):
                pass
            if time.monotonic() >= deadline:
                self.answer(number, error="no application named %s with a window within %s s" % (name, timeout))
                return False
            return True

        if check():
            GLib.timeout_add(50, check)

    def tree(self, number, path):
        self.answer(number, tree(resolve(path), path))

    def node(self, number, path):
        self.answer(number, describe(resolve(path), path))

    def find(self, number, path, role, name=None):
        found = find(resolve(path), path, role, name)
        if found is None:
            raise ReaderError("no %s%s in %s" % (role, "" if name is None else " named " + name, path))
        self.answer(number, describe(resolve(found), found))

    def focused(self, number, path):
        """The object of the application that has the focus state."""
        found = find_state(resolve(path), path, Atspi.StateType.FOCUSED)
        if found is None:
            raise ReaderError("nothing focused in " + path)
        self.answer(number, describe(resolve(found), found))

    def action(self, number, path, action):
        obj = resolve(path)
        names = [obj.get_action_name(i) for i in range(obj.get_n_actions())]
        index = names.index(action) if action in names else int(action) if action.isdigit() else -1
        if index < 0 or index >= len(names):
            raise ReaderError("no action %s in %s (it has %s)" % (action, path, names))
        self.answer(number, {"done": obj.do_action(index), "action": names[index]})

    def set_text(self, number, path, text):
        self.answer(number, {"done": editable(resolve(path)).set_text_contents(text)})

    def insert_text(self, number, path, offset, text):
        # The length is in bytes of UTF-8, as the toolkits take it.
        done = editable(resolve(path)).insert_text(int(offset), text, len(text.encode("utf-8")))
        self.answer(number, {"done": done})

    def listen(self, number, *types):
        if not types:
            raise ReaderError("listen to what?")
        self.events.listen(types)
        self.answer(number, {"serial": self.events.serial, "types": sorted(self.events.types)})

    def mark(self, number, name=None):
        """The serial of the last event delivered, after everything the application (when named)
        sent before this command: one call to it and back, whose answer comes after those events
        on the bus, then each message already received is delivered."""
        if name is not None:
            application(name).get_child_count()
        drain_pending()
        self.answer(number, {"serial": self.events.serial})


def find_state(obj, path, state):
    """The deepest object of obj's tree (obj included) in the state: a toolkit marks a list that
    has the focus and its focused row both, and the row is what a reader speaks."""
    found = None
    if obj.get_state_set().contains(state):
        found = path
    for i in range(obj.get_child_count()):
        child = obj.get_child_at_index(i)
        if child is not None:
            deeper = find_state(child, "%s/%d" % (path, i), state)
            if deeper:
                return deeper
    return found


def editable(obj):
    if "EditableText" not in obj.get_interfaces():
        raise ReaderError("not editable text")
    return obj


COMMANDS = {
    "apps": Reader.apps,
    "wait-app": Reader.wait_app,
    "tree": Reader.tree,
    "node": Reader.node,
    "find": Reader.find,
    "focused": Reader.focused,
    "action": Reader.action,
    "set-text": Reader.set_text,
    "insert-text": Reader.insert_text,
    "listen": Reader.listen,
    "mark": Reader.mark,
}


def main():
    # The reader runs GLib's main loop itself, not Atspi.event_main(): libatspi then caches nothing
    # but an object's interfaces, so every answer is asked from the application when it is given,
    # never what was true before. (Atspi.Accessible.set_cache_mask would turn caching back on, and
    # a mask without states makes libatspi call the application from inside its own message
    # dispatch, which deadlocks the reader.)
    Atspi.set_timeout(CALL_TIMEOUT_MS, STARTUP_TIMEOUT_MS)
    loop = GLib.MainLoop()
    reader = Reader(loop)
    GLib.io_add_watch(sys.stdin.fileno(), GLib.PRIORITY_DEFAULT, GLib.IO_IN | GLib.IO_HUP | GLib.IO_ERR,
                      reader.on_input)
    out({"ready": True})
    loop.run()


if __name__ == "__main__":
    main()
