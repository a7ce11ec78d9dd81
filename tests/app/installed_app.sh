#!/bin/sh
# The installed form: `cmake --install` into a temporary prefix lays out the executable, the
# string tables, the desktop entry, the icons and the AppStream data; the desktop files pass
# their validators; the installed copy answers --version and runs its self-test with the
# string tables of its own <prefix>/share/purslet; and a missing or unreadable icon or
# metainfo never stops it.
#   installed_app.sh BUILD_DIR SOURCE_DIR
set -eu
build="$1"
source="$2"
id=org.purslet.Purslet
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
fail() { echo "FAIL: $*"; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

desktop="$prefix/share/applications/$id.desktop"
metainfo="$prefix/share/metainfo/$id.metainfo.xml"
svg="$prefix/share/icons/hicolor/scalable/apps/$id.svg"
png="$prefix/share/icons/hicolor/128x128/apps/$id.png"
for file in "$prefix/bin/purslet" "$prefix/share/purslet/en.lproj/Localizable.strings" \
  "$prefix/share/purslet/ru.lproj/Localizable.strings" "$desktop" "$metainfo" "$svg" "$png" \
  "$prefix/share/man/man1/purslet.1.gz" "$prefix/share/doc/purslet/copyright" \
  "$prefix/share/doc/purslet/changelog.Debian.gz"; do
  [ -f "$file" ] || fail "not installed: ${file#$prefix/}"
done

# Validators: any complaint (even a hint) counts.
out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $out"
[ -z "$out" ] || fail "desktop-file-validate: $out"
# Pedantic notes are style advice (the id's capitals are the id); errors, warnings and infos are not.
out=$(appstreamcli validate --no-net --pedantic "$metainfo" 2>&1) || fail "appstreamcli validate: $out"
if echo "$out" | grep -Eq '^[EWI]:'; then fail "appstreamcli validate: $out"; fi

# The desktop entry starts the installed executable and names the icon and the window class.
grep -qx "Exec=purslet %f" "$desktop" || fail "Exec"
grep -qx "MimeType=text/csv;" "$desktop" || fail "MimeType"
grep -qx "Icon=$id" "$desktop" || fail "Icon"
grep -qx "StartupWMClass=Purslet" "$desktop" || fail "StartupWMClass"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" || fail "launchable"
# Every screenshot the metainfo names is a file of the repository.
for name in $(sed -n 's|.*<image[^>]*>.*/\([^/<]*\)</image>.*|\1|p' "$metainfo"); do
  [ -f "$source/data/screenshots/$name" ] || fail "screenshot $name is not in data/screenshots"
done

# The manual page lists what --help lists, and the copyright file is machine-readable.
man=$(gzip -dc "$prefix/share/man/man1/purslet.1.gz" | sed 's/\\-/-/g')
for option in -ui-testing "-appLanguage=<code>" "--store=<file>" "--window-size=<w>x<h>" --self-test --version "<file>"; do
  echo "$man" | grep -qF -- "$option" || fail "the manual page lacks $option"
done
head -1 "$prefix/share/doc/purslet/copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' \
  || fail "copyright is not machine-readable"
gzip -dc "$prefix/share/doc/purslet/changelog.Debian.gz" | head -1 | grep -Eq '^purslet \([0-9.]+-[^)]+\) unstable; urgency=' \
  || fail "changelog.Debian"

# The icons: an SVG document and a 128 x 128 PNG.
grep -q "<svg" "$svg" || fail "the scalable icon is not SVG"
python3 - "$png" <<'PY' || fail "the PNG icon is not 128 x 128"
import struct, sys
data = open(sys.argv[1], "rb").read(24)
assert data[:8] == b"\x89PNG\r\n\x1a\n" and data[12:16] == b"IHDR"
assert struct.unpack(">II", data[16:24]) == (128, 128)
PY

# The installed copy, away from the build tree.
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work"
version=$("$prefix/bin/purslet" --version) || fail "--version"
echo "$version" | grep -Eq '^Purslet [0-9]+\.[0-9]+\.[0-9]+ \(build [^)]+\)$' || fail "--version printed: $version"
run_self_test() {
  out=$("$prefix/bin/purslet" --self-test -appLanguage=ru 2>"$work/stderr") || fail "self-test ($1): $(cat "$work/stderr")"
  echo "$out" | grep -qxF "string tables: $prefix/share/purslet (en, ru)" || fail "string tables ($1): $out"
  echo "$out" | grep -q "^first frame after" || fail "no first frame ($1): $out"
}
run_self_test "installed"
# Without a display: one line, status 1 (not the toolkit's abort).
status=0
out=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM= "$prefix/bin/purslet" 2>&1) || status=$?
[ "$status" -eq 1 ] || fail "without a display: status $status ($out)"
[ "$(echo "$out" | wc -l)" -eq 1 ] || fail "without a display, more than one line: $out"
echo "$out" | grep -q "no display" || fail "without a display: $out"
[ -f "$work/data/purslet/purslet.sqlite" ] || fail "the installed copy did not open its on-disk store"

# Icons and metainfo that cannot be read: a FIFO (reading it would block), garbage, nothing.
rm -f "$png" "$metainfo"
mkfifo "$png"
printf 'not an svg' > "$svg"
run_self_test "unreadable icon and metainfo"
rm -f "$png" "$svg"
run_self_test "no icon"
