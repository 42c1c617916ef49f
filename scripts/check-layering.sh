#!/usr/bin/env bash
# Fails when a source includes across a layer it must not cross; prints each forbidden include.
#
# The layers, lowest first: a file may include its own unit and any unit of a
# lower rank, never a higher one nor another unit of its own rank (the drivers do not include each
# other). The one exception: mainwin/ and editor/ include each other, since the Edit command and
# the main window call each other both ways. Then the rules no rank can say: only the X11 driver
# includes X11 headers and only the Wayland driver Wayland ones (tests and benchmarks are display
# clients of their own and may); xkbcommon is the Wayland driver's and the shared key table's,
# never the X11 half's; the application sees pm.h, the clipboard exchange, history and itself;
# the core and the controls know drivers only through the seam's headers (platform/drivers/*.h).
set -euo pipefail
cd "${RAVLET_LAYERING_ROOT:-$(dirname "$0")/..}"

# clang-format off
# rank  unit (a folder with its final '/', or the start of a file's name); the longest unit a path
# starts with is its unit
layers='
0  history/
1  platform/text/
1  platform/pm.h
2  platform/privacy/
3  platform/cairo_handles.h
3  platform/session/
4  platform/drivers/
7  platform/drivers/gnome/
5  platform/drivers/shared/
6  platform/drivers/x11/connection/
7  platform/drivers/x11/clipboard/
8  platform/drivers/x11/
8  platform/drivers/wayland/
8  platform/drivers/headless/
8  platform/clipboard/
9  platform/core/
10 platform/controls/
10 platform/accessibility/
11 platform/clipboard_exchange.
12 mainwin/
12 editor/
13 program/
'
# clang-format on

# Sets `unit` and `rank` for a path: its longest unit; both empty for a path of no unit (tests,
# benchmarks, system headers).
unit_of() {
  local path=$1 r u
  unit=""
  rank=""
  while read -r r u; do
    [ -n "$u" ] || continue
    if [[ $path == "$u"* && ${#u} -gt ${#unit} ]]; then
      unit=$u
      rank=$r
    fi
  done <<< "$layers"
}

# The project's top folders: an include that starts with one of them names a project file.
project_root='^(history|platform|mainwin|editor|program|tests|bench)/'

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
    # xkbcommon serves the Wayland driver (keymaps) and the key table the drivers share (the
    # keysyms' names); the X11 half loads no keyboard library.
    if [[ $target == '<xkbcommon/'* && $file != platform/drivers/wayland/* &&
          $file != platform/drivers/shared/driver_keys.cpp ]]; then
      rule="xkbcommon only in the Wayland driver and the shared key table"
      return
    fi
    ;;
  esac
  [[ $target =~ $project_root ]] || return 0
  # 2. The application sees pm.h, the clipboard exchange, history and itself.
  case $file in mainwin/* | editor/*)
    case $target in
      platform/pm.h | platform/clipboard_exchange.h | history/* | mainwin/* | editor/*) ;;
      *) rule="the application sees only platform/pm.h, platform/clipboard_exchange.h, history/, mainwin/, editor/"; return ;;
    esac
    ;;
  esac
  # 3. The core and the controls know drivers only through the seam's headers.
  if [[ $file =~ ^platform/(core|controls)/ && $target == platform/drivers/*/* ]]; then
    rule="core/ and controls/ know drivers only through the headers of platform/drivers/"
    return
  fi
  # 4. Down the layers only.
  local file_unit file_rank
  unit_of "$file"
  file_unit=$unit
  file_rank=$rank
  [ -n "$file_unit" ] || return 0
  unit_of "$target"
  [ -n "$unit" ] || return 0
  [ "$unit" = "$file_unit" ] && return 0
  if [[ ($file_unit == mainwin/ && $unit == editor/) || ($file_unit == editor/ && $unit == mainwin/) ]]; then
    return 0
  fi
  if [ "$rank" -ge "$file_rank" ]; then
    rule="$file_unit (layer $file_rank) may not include $unit (layer $rank): includes go down the layers"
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
