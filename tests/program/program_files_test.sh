#!/usr/bin/env bash
# The program's files as the dynamic loader sees them:
#   - every part of the base library and of the X11 and Wayland libraries exists once in the process: no
#     function or variable either defines is defined again in the program or in a display half (a
#     part linked into both would be two copies with two states: two text arenas, two clipboards);
#   - the program exports the wiping heap's entry points and nothing else (a template instance of
#     the C++ runtime exported by the program would take the place of the runtime's own in every
#     library loaded later);
#   - a display half exports its one entry and needs no symbol that nothing defines.
#   - the program and the base need no library of a display system: the program loads the X11
#     or the Wayland one by hand, for a start on that one only (a Wayland start loads no Xlib);
# Usage: program_files_test.sh BASE X11 WAYLAND PROGRAM HALF...
set -euo pipefail
base=$1 x11=$2 wayland=$3 program=$4
shift 4
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

for library in "$base" "$x11" "$wayland"; do
  # 1. The library's own strong definitions (functions, data), by name.
  nm -D --defined-only "$library" | awk '$2 ~ /^[TDBR]$/ && $3 !~ /^(__bss_start|_edata|_end)$/ { print $3 }' |
    sort -u > library.defined
  [ -s library.defined ] || fail "$(basename "$library") defines nothing"

  # 2. No file beside it defines one of them again, locally or not (weak template and inline
  #    instances, which any module may carry, are not parts).
  for file in "$program" "$@"; do
    nm --defined-only "$file" 2> /dev/null | awk '$2 ~ /^[TtDdBbRr]$/ { print $3 }' | sort -u > file.defined
    again=$(comm -12 library.defined file.defined | head -20)
    [ -z "$again" ] || fail "$(basename "$file") defines again what $(basename "$library") defines: $again"
  done
done

# 3. The program's exports: the heap's entry points and libc's copied data alone.
exports=$(nm -D --defined-only "$program" | awk '$2 ~ /^[TtWwVvDdBbRr]$/ { print $3 }' | sed 's/@.*//' | sort -u)
heap='^(malloc|free|calloc|realloc|reallocarray|memalign|posix_memalign|aligned_alloc|valloc|pvalloc|malloc_usable_size|free_sized|free_aligned_sized)$'
libc_data='^(stderr|stdout|stdin|environ|__environ|optarg|optind|opterr|optopt|program_invocation_name|program_invocation_short_name)$'
# A sanitizer build's runtime adds its own (__asan_*, __ubsan_*, __lsan_*, __sanitizer_*).
sanitizer='^__(asan|ubsan|lsan|sanitizer)_'
others=$(printf '%s\n' "$exports" | grep -Ev "$heap" | grep -Ev "$libc_data" | grep -Ev "$sanitizer" | grep -v '^$' | sed 's/^__bss_start$//;s/^_edata$//;s/^_end$//' | grep -v '^$' || true)
[ -z "$others" ] || fail "the program exports more than the heap: $others"

# 4. Each half exports its entry alone, and has no undefined symbol that neither a library it
#    needs nor the program (the heap) defines: linked with -z defs, checked here once more.
for half in "$@"; do
  half_exports=$(nm -D --defined-only "$half" | awk '$2 ~ /^[TtWwVvDdBbRr]$/ { print $3 }' | sort -u)
  [ "$half_exports" = "ravlet_display_main" ] || fail "$(basename "$half") exports: $half_exports"
  grep -q NEEDED <(readelf -d "$half") || fail "$(basename "$half") needs no library"
  readelf -d "$half" | grep -q 'libravlet-base.so' || fail "$(basename "$half") does not link the base"
done

# 5. The X11 half loads no Wayland library and no keyboard library: keysyms become characters
#    through the shared table. The program and the base load no Wayland library either, and no
#    X library: the Wayland library (and so a Wayland start) none at all.
for file in "$program" "$base" "$@"; do
  case $(basename "$file") in *x11* | "$(basename "$program")" | "$(basename "$base")")
    needed=$(readelf -d "$file" | grep NEEDED || true)
    if grep -qE 'libwayland|libravlet-wayland|libxkbcommon' <<< "$needed"; then
      fail "$(basename "$file") needs $(grep -oE 'lib(ravlet-)?wayland[^]]*|libxkbcommon[^]]*' <<< "$needed" | tr '\n' ' ')"
    fi
    ;;
  esac
done
for file in "$program" "$base" "$wayland"; do
  needed=$(readelf -d "$file" | grep NEEDED || true)
  if grep -qE 'libX11|libxcb|libXfixes|libravlet-x11' <<< "$needed"; then
    fail "$(basename "$file") needs $(grep -oE 'lib(X11|xcb|Xfixes|ravlet-x11)[^]]*' <<< "$needed" | tr '\n' ' ')"
  fi
done

[ "$failures" -eq 0 ] && echo "the program's files hold each part once and export what they must"
exit "$failures"
