#!/usr/bin/env bash
# The layering check catches what it is for: in a scratch copy of the sources, each planted
# include below must fail the check and be named in its output; the allowed ones must pass.
set -euo pipefail
source_dir=$1
check=$source_dir/scripts/check-layering.sh
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# clang-format off
# expected  file that gets the include      the include
cases='
fail  history/history_store.cpp            platform/pm.h
fail  platform/privacy/text_arena.cpp      platform/core/window_system.h
fail  platform/clipboard/clipboard_store.cpp platform/core/window_system.h
fail  platform/core/focus.cpp              platform/controls/standard_controls.h
fail  platform/core/focus.cpp              platform/drivers/x11/x11_driver.h
fail  platform/drivers/x11/x11_input.cpp   platform/drivers/wayland/wayland_keyboard.h
fail  platform/drivers/x11/x11_input.cpp   <xkbcommon/xkbcommon.h>
fail  platform/drivers/x11/connection/x11_connection.cpp platform/drivers/x11/x11_driver.h
fail  platform/session/instance_socket.cpp program/start_arguments.h
fail  mainwin/list_view.cpp                platform/core/window_system.h
pass  mainwin/list_view.cpp                editor/edit_command.h
pass  editor/edit_command.cpp              mainwin/main_window.h
pass  program/front.cpp                    platform/core/window_system.h
'
# clang-format on

# The sources and scripts alone (outside a git checkout the check lists the files it finds).
mkdir "$scratch/tree"
(cd "$source_dir" && tar --exclude='./build*' --exclude=./.git --exclude=./tests/fuzz/corpus -cf - .) |
  tar -xf - -C "$scratch/tree"

failures=0
while read -r expected file include; do
  [ -n "$expected" ] || continue
  cp "$scratch/tree/$file" "$scratch/kept"
  if [[ $include == '<'* ]]; then line="#include $include"; else line="#include \"$include\""; fi
  printf '%s\n' "$line" >> "$scratch/tree/$file"
  if RAVLET_LAYERING_ROOT="$scratch/tree" "$check" > "$scratch/out" 2>&1; then got=pass; else got=fail; fi
  if [ "$got" != "$expected" ]; then
    echo "FAIL: $file including $include: the check gave $got, expected $expected"
    cat "$scratch/out"
    failures=$((failures + 1))
  elif [ "$got" = fail ] && ! grep -qF "$file" "$scratch/out"; then
    echo "FAIL: $file including $include failed the check without naming the file"
    failures=$((failures + 1))
  fi
  cp "$scratch/kept" "$scratch/tree/$file"
done <<< "$cases"
[ "$failures" -eq 0 ] && echo "every planted include was judged as expected"
exit "$failures"
