#!/usr/bin/env bash
# Fails when a source includes across a layer it must not cross; prints each forbidden include.
#
# The layers (DESIGN.md): only the X11 driver includes X11 headers and only the Wayland driver
# Wayland ones (tests and benchmarks are display clients of their own and may); the application
# sees pm.h, the clipboard exchange, history and itself; history sees only itself; the core and
# the controls know a driver only through driver.h.
set -euo pipefail
cd "$(dirname "$0")/.."

# The project's top folders: an include that starts with one of them names a project file.
project_root='^(history|platform|mainwin|editor|tests|bench)/'

# Every include of every source, one "file<TAB>line<TAB>quote<TAB>target" per include.
list_includes() {
  scripts/list-sources.sh | tr '\n' '\0' | xargs -0 -r awk '
    match($0, /^[ \t]*#[ \t]*include[ \t]*[<"][^>"]*[>"]/) {
      included = substr($0, RSTART, RLENGTH)
      sub(/^[ \t]*#[ \t]*include[ \t]*/, "", included)
      print FILENAME "\t" FNR "\t" substr(included, 1, 1) "\t" substr(included, 2, length(included) - 2)
    }'
}

# Sets `rule` to the rule a file breaks by including `target`, empty when none. System headers
# come as <name>.
broken_rule() {
  local file=$1 target=$2
  rule=""
  # 1. Display headers belong to their driver (and to tests and benchmarks, which are clients).
  case $file in tests/* | bench/*) ;; *)
    if [[ $target == '<X11/'* && $file != platform/drivers/x11/* ]]; then
      rule="X11 headers only in platform/drivers/x11/"
      return
    fi
    if [[ $target =~ ^\<(wayland-|.*-client-protocol\.h) && $file != platform/drivers/wayland/* ]]; then
      rule="Wayland headers only in platform/drivers/wayland/"
      return
    fi
    # xkbcommon serves both display drivers (keysyms to characters, keymaps) and the key table
    # they share, nothing else.
    if [[ $target == '<xkbcommon/'* && $file != platform/drivers/x11/* && $file != platform/drivers/wayland/* &&
          $file != platform/drivers/driver_keys.cpp ]]; then
      rule="xkbcommon only in the display drivers"
      return
    fi
    ;;
  esac
  [[ $target =~ $project_root ]] || return 0
  # 2. The application sees pm.h, the clipboard exchange, history and itself.
  case $file in mainwin/* | editor/*)
    case $target in
      platform/pm.h | platform/clipboard_exchange.h | history/* | mainwin/* | editor/*) ;;
      *) rule="the application sees only platform/pm.h, platform/clipboard_exchange.h, history/, mainwin/, editor/" ;;
    esac
    return
    ;;
  esac
  # 3. History sees only itself.
  if [[ $file == history/* && $target != history/* ]]; then
    rule="history/ includes nothing of the project outside history/"
    return
  fi
  # 4. The core and the controls know drivers only through driver.h.
  if [[ $file =~ ^platform/(core|controls)/ && $target == platform/drivers/* && $target != platform/drivers/driver.h ]]; then
    rule="core/ and controls/ know drivers only through platform/drivers/driver.h"
  fi
}

failures=0
while IFS=$'\t' read -r file line quote target; do
  # A project file written relative to the including file's folder, by its path from the root;
  # a system header as <name>.
  if ! [[ $target =~ $project_root ]]; then
    if [ "$quote" = '"' ] && [ -e "$(dirname "$file")/$target" ]; then
      target=$(realpath -m --relative-to=. "$(dirname "$file")/$target")
    else
      target="<$target>"
    fi
  fi
  broken_rule "$file" "$target"
  if [ -n "$rule" ]; then
    echo "$file:$line: includes $target: $rule" >&2
    failures=$((failures + 1))
  fi
done < <(list_includes)

if [ "$failures" -ne 0 ]; then
  echo "check-layering: $failures forbidden include(s)" >&2
  exit 1
fi
echo "check-layering: every include keeps to its layer"
