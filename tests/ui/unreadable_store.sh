#!/bin/sh
# The app starts on an unreadable store file (falling back to temporary data) and leaves the file's
# bytes exactly as they were.
set -eu
app="$1"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
printf 'SQLite format 3\000 but truncated and damaged' > "$dir/purslet.sqlite"
before=$(sha256sum "$dir/purslet.sqlite")
XDG_CONFIG_HOME="$dir/config" "$app" --self-test "--store=$dir/purslet.sqlite"
after=$(sha256sum "$dir/purslet.sqlite")
[ "$before" = "$after" ] || { echo "the store file was changed"; exit 1; }
[ "$(ls "$dir")" = "config
purslet.sqlite" ] || [ "$(ls "$dir")" = "purslet.sqlite" ] || { echo "side files were left: $(ls "$dir")"; exit 1; }
