#!/usr/bin/env bash
# Installs the desktop program into a temporary DESTDIR and checks what lands there, validates
# its desktop entries and manual page, then builds the Debian package and checks that it holds
# the same files and that lintian finds neither an error nor a warning in it.
# Usage: install_test.sh BUILD_DIR
set -uo pipefail
build=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# 1. The install, at the default prefix.
root=$tmp/root
DESTDIR=$root cmake --install "$build" > "$tmp/install.log" || { cat "$tmp/install.log"; exit 1; }
prefix=$root/usr/local
for f in bin/ravlet share/applications/ravlet.desktop share/icons/hicolor/scalable/apps/ravlet.svg \
         share/man/man1/ravlet.1.gz share/doc/ravlet/copyright share/doc/ravlet/changelog.gz; do
  [ -f "$prefix/$f" ] || fail "missing $f under the prefix"
done
# The GNOME Shell extension, where the shell looks whatever the prefix, starting the installed
# program and no other.
extension=$root/usr/share/gnome-shell/extensions/ravlet@ravlet
for f in extension.js metadata.json schemas/gschemas.compiled; do
  [ -f "$extension/$f" ] || fail "missing the GNOME Shell extension's $f"
done
grep -qF "const RAVLET_PROGRAM = '/usr/local/bin/ravlet';" "$extension/extension.js" ||
  fail "the installed extension does not start the installed program"
autostart=$root/etc/xdg/autostart/ravlet.desktop
[ -f "$autostart" ] || fail "missing the autostart entry at /etc/xdg/autostart"
[ -x "$prefix/bin/ravlet" ] || fail "the program is not executable"

# 2. The desktop entries: valid (desktop-file-validate exits 0 on warnings, so its output
#    counts), matched to the window's class, the autostart one starting minimised.
for entry in "$prefix/share/applications/ravlet.desktop" "$autostart"; do
  out=$(desktop-file-validate "$entry" 2>&1)
  [ -z "$out" ] || fail "desktop-file-validate $entry: $out"
  grep -qx 'StartupWMClass=Ravlet' "$entry" || fail "$entry has no StartupWMClass=Ravlet"
done
grep -qx 'Exec=ravlet --minimized' "$autostart" || fail "the autostart entry does not start Ravlet minimised"
grep -q '<svg' "$prefix/share/icons/hicolor/scalable/apps/ravlet.svg" || fail "the icon is no SVG"

# 3. The manual page: no remark from mandoc's lint, the installed program's options named.
gzip -dc "$prefix/share/man/man1/ravlet.1.gz" > "$tmp/ravlet.1"
out=$(mandoc -T lint "$tmp/ravlet.1" 2>&1)
[ -z "$out" ] || fail "mandoc -T lint: $out"
"$prefix/bin/ravlet" --version | grep -q '^ravlet ' || fail "the installed program does not answer --version"
# The program's display halves call into its front and their libraries; bound all at once here,
# a call that has nothing to bind to fails the load instead of a run that makes it one day. The
# whole half answers --version; the X11 half is loaded by a start on X11, which then finds no
# display.
LD_BIND_NOW=1 "$prefix/bin/ravlet" --version > "$tmp/bind_now.txt" 2>&1 ||
  fail "the display half does not load with every call bound: $(cat "$tmp/bind_now.txt")"
env -u WAYLAND_DISPLAY DISPLAY=:99999 XDG_RUNTIME_DIR="$tmp" LD_BIND_NOW=1 "$prefix/bin/ravlet" \
  > "$tmp/bind_now_x11.txt" 2>&1
grep -q 'cannot open display ":99999"' "$tmp/bind_now_x11.txt" ||
  fail "the X11 display half does not load with every call bound: $(cat "$tmp/bind_now_x11.txt")"

# 4. The package: the same files (under /usr instead of /usr/local), the autostart entry a
#    conffile, stripped, and nothing lintian warns about.
(cd "$build" && cpack -G DEB -B "$tmp/package" > "$tmp/cpack.log") || { cat "$tmp/cpack.log"; exit 1; }
deb=$(ls "$tmp"/package/ravlet_*_*.deb 2>/dev/null | head -1)
if [ -z "$deb" ]; then
  fail "cpack made no ravlet_<version>_<arch>.deb"
else
  (cd "$root" && find . -type f | sed -e 's|^\./usr/local/|./usr/|' | sort) > "$tmp/installed.txt"
  dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort > "$tmp/packaged.txt"
  diff -u "$tmp/installed.txt" "$tmp/packaged.txt" || fail "the package and the install hold different files"
  dpkg-deb -e "$deb" "$tmp/control"
  grep -qx '/etc/xdg/autostart/ravlet.desktop' "$tmp/control/conffiles" || fail "the autostart entry is no conffile"
  grep -q '^Depends: .*libx11' "$tmp/control/control" || fail "no library dependencies in the control file"
  dpkg-deb -x "$deb" "$tmp/unpacked"
  file "$tmp/unpacked/usr/bin/ravlet" | grep -q ', stripped' || fail "the packaged program is not stripped"
  grep -qF "const RAVLET_PROGRAM = '/usr/bin/ravlet';" \
    "$tmp/unpacked/usr/share/gnome-shell/extensions/ravlet@ravlet/extension.js" ||
    fail "the packaged extension does not start the packaged program"
  # A warning fails as an error does: what lintian flags is fixed, or overridden with its reason
  # in data/ravlet.lintian-overrides.
  lintian --allow-root "$deb" > "$tmp/lintian.txt" 2>&1
  if grep -q '^[EW]:' "$tmp/lintian.txt"; then fail "lintian: $(grep '^[EW]:' "$tmp/lintian.txt")"; fi
fi

[ "$failures" -eq 0 ] && echo "install and package: all checks passed"
exit $((failures > 0))
