#!/usr/bin/env bash
# Builds the Debian package from a finished build folder into a scratch folder and checks what a
# user's machine would receive: the program with its resources beside it, the command on the PATH,
# the menu entry and icons, the udev rule, and dependencies taken from the libraries the program
# really links.
#   tests/release/check_package.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

(cd "$build" && cpack -G DEB -B "$scratch" >"$scratch/cpack.log" 2>&1) || { cat "$scratch/cpack.log"; exit 1; }
deb=$(ls "$scratch"/quarn-host_*.deb)
files=$(dpkg-deb -c "$deb" | awk '{print $6}')
depends=$(dpkg-deb -f "$deb" Depends)
failed=0

expect_file() {
    grep -qx "./$1" <<<"$files" || { echo "missing from the package: $1"; failed=1; }
}
expect_file usr/lib/quarn-host/quarn-host
expect_file usr/lib/quarn-host/icon.ico
expect_file usr/lib/quarn-host/en_US.qm
[ -f "$source/resources/Li-ion.csv" ] && expect_file usr/lib/quarn-host/Li-ion.csv
[ -f "$source/resources/SarasaFixedSC-SemiBold.ttf" ] && expect_file usr/lib/quarn-host/SarasaFixedSC-SemiBold.ttf
expect_file usr/bin/quarn-host
expect_file usr/bin/quarn-cli
expect_file usr/share/applications/quarn-host.desktop
expect_file usr/share/icons/hicolor/64x64/apps/quarn-host.png
expect_file usr/lib/udev/rules.d/60-quarn-tester.rules

for dep in libqt6widgets6 libqt6serialport6 libqt6network6 libqcustomplot2.1-qt6 libc6 fonts-noto-cjk qt6-translations-l10n; do
    grep -q "\b$dep\b" <<<"$depends" || { echo "Depends lacks $dep: $depends"; failed=1; }
done
# Build-only packages must not become the users' dependencies.
for dep in qt6-base-dev libgtest-dev libbenchmark-dev; do
    grep -q "\b$dep\b" <<<"$depends" && { echo "Depends names a build package $dep"; failed=1; }
done

# The menu entry starts the installed program by its full path.
dpkg-deb -x "$deb" "$scratch/root"
grep -qx "Exec=/usr/lib/quarn-host/quarn-host %F" "$scratch/root/usr/share/applications/quarn-host.desktop" \
    || { echo "menu entry does not start /usr/lib/quarn-host/quarn-host"; failed=1; }
[ "$(readlink "$scratch/root/usr/bin/quarn-host")" = "../lib/quarn-host/quarn-host" ] \
    || { echo "usr/bin/quarn-host does not point at the program"; failed=1; }
grep -q 'ATTRS{idVendor}=="07e7", ATTRS{idProduct}=="5a42", GROUP="dialout"' \
    "$scratch/root/usr/lib/udev/rules.d/60-quarn-tester.rules" || { echo "udev rule lacks the bootloader"; failed=1; }

echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes"
echo "Depends: $depends"
exit $failed
