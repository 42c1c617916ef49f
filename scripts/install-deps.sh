#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks to build, run and test Ravlet; installs nothing
# that is already there.
set -euo pipefail

packages=(
  # build, and the checks before it
  g++ cmake ninja-build pkg-config clang-format git
  # libraries
  libcairo2-dev libpango1.0-dev libx11-dev libx11-xcb-dev libxfixes-dev libxkbcommon-dev
  libwayland-dev wayland-protocols
  # title bars where the compositor draws none (mutter), and the plugin that draws them
  libdecor-0-dev libdecor-0-plugin-1-cairo
  # the accessibility bridge (a module loaded only when accessibility is on)
  libatk1.0-dev libatk-bridge2.0-dev
  fonts-dejavu-core
  # the Unicode Character Database: the case folding table of the UTF-8 module is made from it
  unicode-data
  # tests and benchmarks
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  xvfb openbox xclip xsel xdotool x11-utils libxtst-dev x11-xkb-utils
  # a terminal to paste into
  xterm
  # a real input-method server, and the locale sources to make a locale it serves
  uim-xim locales
  # the Wayland tests: a headless compositor and its clients
  sway wl-clipboard wtype grim
  # a second compositor, KDE's, typed into through its fake input, and the bus it runs on
  kwin-wayland plasma-wayland-protocols dbus
  # GNOME Shell, headless, with a stand-in for logind on a system bus of its own
  gnome-shell python3-dbusmock
  # the GNOME Shell extension's settings schema, compiled at build time
  libglib2.0-bin
  # X programs in the Wayland session: Xwayland, and xhost to let the tests' user in
  xwayland x11-xserver-utils
  # prlimit and setpriv: ravlet run unprivileged under a lock limit
  util-linux
  # a preloaded allocator, which the wiping heap must survive
  libjemalloc2
  # fuzzing (clang's libFuzzer and its sanitizer runtimes)
  clang libclang-rt-14-dev
  # a real GTK program as a clipboard peer; GTK 4's introspection data beside GTK 3's, as on most
  # desktops, so that the peer shows it loads GTK 3's whole set whatever else is installed
  python3-gi gir1.2-gtk-3.0 gir1.2-gtk-4.0
  # the install and package test
  desktop-file-utils mandoc dpkg-dev file lintian
  # the translations: compiled and checked with gettext's tools, and a font for Chinese and Japanese
  gettext fonts-wqy-microhei
  # the accessibility tests: the accessibility bus and its registry, a reader (pyatspi), a real
  # screen reader, and JSON for the reader's answers
  at-spi2-core python3-pyatspi orca nlohmann-json3-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
