#!/bin/sh
# A headless GNOME Shell for the tests, run as an unprivileged user (the shell wants one), with
# everything it needs of a desktop session: a runtime folder, a system bus of its own with a
# stand-in for logind on it (python3-dbusmock), and a session bus. The shell starts Xwayland,
# whose display the tests find from its command line (its -auth file lies in RUNTIME).
# Each extension folder given (a folder named by its uuid) is the user's, and is enabled, in the
# session's own settings, before the shell starts.
# Usage: gnome_shell_session.sh HOME RUNTIME SOCKET-NAME [EXTENSION-FOLDER...]
set -eu
export HOME="$1" XDG_RUNTIME_DIR="$2"
socket="$3"
shift 3
enabled=""
for folder in "$@"; do
  mkdir -p "$HOME/.local/share/gnome-shell/extensions"
  cp -r "$folder" "$HOME/.local/share/gnome-shell/extensions/"
  enabled="$enabled${enabled:+, }'$(basename "$folder")'"
done
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
mkdir -p "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
# The system bus stays in this process group (no --fork, which would leave the group and outlive
# the tests), so that ending the group ends it too; its address comes through a file.
address_file="$XDG_RUNTIME_DIR/system-bus-address"
dbus-daemon --session --nofork --nopidfile --print-address=3 3> "$address_file" &
tries=0
until [ -s "$address_file" ]; do
  tries=$((tries + 1))
  [ $tries -lt 200 ] || { echo "gnome_shell_session: the system bus did not start" >&2; exit 1; }
  sleep 0.05
done
DBUS_SYSTEM_BUS_ADDRESS=$(head -n 1 "$address_file")
export DBUS_SYSTEM_BUS_ADDRESS
/usr/bin/python3 -m dbusmock --system --template logind &
# The stand-in answers once it owns its name on the bus.
tries=0
until dbus-send --bus="$DBUS_SYSTEM_BUS_ADDRESS" --print-reply --dest=org.freedesktop.login1 \
    /org/freedesktop/login1 org.freedesktop.DBus.Peer.Ping > /dev/null 2>&1; do
  tries=$((tries + 1))
  [ $tries -lt 200 ] || { echo "gnome_shell_session: logind's stand-in did not start" >&2; exit 1; }
  sleep 0.05
done
# No accessibility bridge: nothing here reads it. With it, the shell started an accessibility bus
# and registry of its own on the way, and on a loaded machine (two busy cores, KWin's suite beside
# it) its Xwayland then answered nobody for over 30 s in one start of two; without it, 0 of 10.
export NO_AT_BRIDGE=1
export RAVLET_TEST_ENABLED="[$enabled]"
exec dbus-run-session -- sh -c 'gsettings set org.gnome.shell enabled-extensions "$RAVLET_TEST_ENABLED" &&
  exec gnome-shell --headless --wayland --virtual-monitor 1280x1024 --wayland-display="$0"' "$socket"
