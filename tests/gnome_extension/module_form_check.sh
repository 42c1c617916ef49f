#!/bin/sh
# The extension's form for GNOME Shell 45 and later cannot run here (Debian 12 has GNOME Shell 43):
# gjs loads it as an ES module all the same, with the shell's own modules (and mutter's and the
# shell's libraries, which only the shell can load) replaced by stubs that name what the extension
# imports, and checks that its default export is an extension class with enable and disable.
# Usage: module_form_check.sh EXTENSION-FOLDER
set -eu
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
here=$(dirname "$0")
cp "$here/stubs/"*.js "$tmp/"
sed -e "s|'resource:///org/gnome/shell/ui/main.js'|'./main_stub.js'|" \
    -e "s|'resource:///org/gnome/shell/extensions/extension.js'|'./extension_stub.js'|" \
    -e "s|'gi://Meta'|'./meta_stub.js'|" -e "s|'gi://Shell'|'./shell_stub.js'|" \
    "$1/extension.js" > "$tmp/extension.js"
if grep -q "resource:///\|gi://Meta\|gi://Shell" "$tmp/extension.js"; then
  echo "module form: an import the stubs do not stand in for" >&2
  exit 1
fi
grep -q '"45"' "$1/metadata.json" || { echo "module form: metadata.json does not name GNOME Shell 45" >&2; exit 1; }
exec gjs -m "$tmp/check.js"
