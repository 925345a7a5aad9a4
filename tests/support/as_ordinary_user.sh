#!/usr/bin/env bash
# Runs a test program as an ordinary user (nobody) when the tests run as root, for what root's
# rights would hide: a file root reads whatever its mode, a folder root writes into anyway.
#
#   tests/support/as_ordinary_user.sh PROGRAM [ARGUMENT...]
#
# Skips (77) when the tests run as an ordinary user already, which then covers it, and when that
# user cannot run the program (a build tree in a folder of root's alone).
set -euo pipefail
skip=77
user=nobody
if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: the tests run as an ordinary user already"
  exit "$skip"
fi
if ! command -v setpriv >/dev/null || ! id "$user" >/dev/null 2>&1; then
  echo "skipped: needs setpriv and the user $user"
  exit "$skip"
fi
as_user=(setpriv --reuid="$(id -u "$user")" --regid="$(id -g "$user")" --clear-groups
  env TMPDIR=/tmp)
if ! "${as_user[@]}" test -x "$1"; then
  echo "skipped: $user cannot run $1"
  exit "$skip"
fi
cd /tmp
exec "${as_user[@]}" "$@"
