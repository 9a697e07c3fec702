#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package with the package preset and checks what an administrator relies on:
# Depends names Qt and ALSA, lintian finds no error and no warning, the program is hardened as
# Debian builds it and carries no search path of its own, and without dpkg-shlibdeps there is
# no package at all rather than one that cannot start.
# Usage: package.sh <build directory> [cmake options...]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$1
shift

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --preset package -B "$build" "$@" >"$work/configure.log" || { cat "$work/configure.log"; exit 1; }
cmake --build "$build" -j"$(nproc)" >"$work/build.log" 2>&1 || { cat "$work/build.log"; exit 1; }
rm -f "$build"/vozurezuv_*.deb
(cd "$build" && cpack -G DEB >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; exit 1; }
debs=("$build"/vozurezuv_*.deb)
deb=${debs[0]}
[[ -f "$deb" ]] || fail "cpack made no package in $build"

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for lib in libqt6core6 libqt6gui6 libqt6widgets6 libqt6network6 libqrencode4 libasound2 libsndfile1 \
    fonts-liberation fonts-urw-base35 libxcb-xinerama0; do
    [[ ", $depends," == *", $lib "* || ", $depends," == *", $lib,"* || "$depends" == "$lib "* ]] ||
        fail "Depends does not name $lib"
done

# Errors and warnings fail; the informational tags are shown.
status=0
lintian --fail-on error,warning --display-level '>=info' "$deb" >"$work/lintian.log" 2>&1 || status=$?
grep -v '^running with root' "$work/lintian.log" || true
((status == 0)) || fail "lintian reports errors or warnings (status $status)"

dpkg-deb -x "$deb" "$work/root"
program="$work/root/usr/bin/vozurezuv"
dynamic=$(readelf -dW "$program")
grep -Eq '\((RPATH|RUNPATH)\)' <<<"$dynamic" && fail "the program has a library search path: $(grep -E 'R(UN)?PATH' <<<"$dynamic")"
grep -Eq 'FLAGS_1\).*\bNOW\b.*\bPIE\b|FLAGS_1\).*\bPIE\b.*\bNOW\b' <<<"$dynamic" || fail "the program is not a PIE bound now"
grep -q GNU_RELRO <<<"$(readelf -lW "$program")" || fail "the program has no read-only relocations"
grep -q __stack_chk_fail <<<"$(nm -D "$program")" || fail "the program has no stack protector"
grep -q -- '-D_FORTIFY_SOURCE=' "$build/compile_commands.json" || fail "the program is built without _FORTIFY_SOURCE"
# The browser view's module, where the program looks for it (beside its folder) and as hardened.
module="$work/root/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/vozurezuv/vozurezuv-lan.so"
[[ -s "$module" ]] || fail "the package lacks the browser view's module ${module#"$work/root"}"
grep -Eq 'FLAGS\).*\bBIND_NOW\b|FLAGS_1\).*\bNOW\b' <<<"$(readelf -dW "$module")" || fail "the browser view's module is not bound now"
grep -q GNU_RELRO <<<"$(readelf -lW "$module")" || fail "the browser view's module has no read-only relocations"
for file in usr/share/man/man1/vozurezuv.1.gz usr/share/doc/vozurezuv/copyright usr/share/doc/vozurezuv/changelog.gz; do
    [[ -s "$work/root/$file" ]] || fail "the package lacks /$file"
done
grep -q '^License: GPL-3+' "$work/root/usr/share/doc/vozurezuv/copyright" || fail "copyright names no GPL-3+"
version=$(dpkg-deb -f "$deb" Version)
[[ "$("$program" --version)" == "Vozurezuv $version"$'\n'* ]] || fail "the packaged program does not say version $version"

# Without dpkg-shlibdeps (neither on PATH nor in the system's directories) cpack refuses.
mkdir "$work/empty" "$work/out"
if (cd "$build" && env PATH="$work/empty" "$(command -v cpack)" -G DEB -B "$work/out" \
        -D CMAKE_FIND_USE_CMAKE_SYSTEM_PATH=FALSE) >"$work/refused.log" 2>&1; then
    cat "$work/refused.log"
    fail "cpack built a package without dpkg-shlibdeps"
fi
grep -q 'dpkg-shlibdeps was not found' "$work/refused.log" || { cat "$work/refused.log"; fail "no clear message without dpkg-shlibdeps"; }
compgen -G "$work/out/*.deb" >/dev/null && fail "a package was left behind without dpkg-shlibdeps"
echo "PASS: $(basename "$deb"): complete Depends, lintian clean, hardened, refused without dpkg-shlibdeps"
