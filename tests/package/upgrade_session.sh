#!/usr/bin/env bash
# The user's side of upgrade_test.sh, run as that user in a private X server and D-Bus session
# (scripts/with-display.sh) with the throw-away home as HOME. It asks the root side for each
# upgrade by writing its name to the pipe "steps" in QUOVAN_WORK, and waits for "done-<name>".
set -euo pipefail
work=${QUOVAN_WORK:?}
hub_log="$work/hub.jsonl"
export NO_AT_BRIDGE=1 GDK_BACKEND=x11 GSETTINGS_BACKEND=keyfile
if [ -d "$work/schemas" ]; then export GSETTINGS_SCHEMA_DIR="$work/schemas"; fi
entry="$HOME/.config/autostart/app.quovan.Hub.desktop"
app=""
# A failure part-way leaves no app behind.
trap 'if [ -n "$app" ]; then kill -KILL "$app" 2>/dev/null || true; fi' EXIT
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}
say() { echo "--- $*"; }

# Polls a command until it succeeds, for at most $1 seconds.
await() {
  local limit=$1
  shift
  for _ in $(seq 1 $((limit * 4))); do
    if "$@"; then return 0; fi
    sleep 0.25
  done
  "$@"
}

# The hub's log from line $1 on: the session cookie of each request ("-" for none), one a line;
# only of the requests for the hub's page when $2 is "page".
cookies() {
  tail -n +"$1" "$hub_log" 2>/dev/null | python3 -c '
import json, sys
for line in sys.stdin:
    r = json.loads(line)
    if r.get("kind") == "request" and (sys.argv[1] != "page" or r.get("path") == "/"):
        print(r.get("cookie") or "-")' "${2:-any}"
}
lines() { if [ -e "$hub_log" ]; then wc -l <"$hub_log"; else echo 0; fi; }
signed_in() { [ -n "$(cookies "$1" | grep -v '^-$' | head -n1)" ]; }
first_page_request() { [ -n "$(cookies "$1" page | head -n1)" ]; }

ask() {
  say "asking for: $1"
  echo "$1" >"$work/steps"
  await 600 test -e "$work/done-$1" || { fail "no answer to $1"; exit 1; }
}

# Ends the app as a session's end does, and waits until it has gone (the app is single-instance:
# a start while it still runs would only bring it forward).
end_app() {
  kill -TERM "$1" 2>/dev/null || true
  if ! await 30 bash -c "! kill -0 $1 2>/dev/null"; then
    fail "the app did not end within 30 s of SIGTERM"
    kill -KILL "$1" 2>/dev/null || true
  fi
  wait "$1" 2>/dev/null || true
}

favorites() { gsettings get org.gnome.shell favorite-apps; }

say "$(dpkg-query -W -f='${Package} ${Version}' quovan-hub): pinned, then signed in"
gsettings set org.gnome.shell favorite-apps "['org.gnome.Nautilus.desktop', 'quovan-hub.desktop']"
favorites
[ -e /usr/share/applications/quovan-hub.desktop ] ||
  fail "the release does not install quovan-hub.desktop"
mark=$(($(lines) + 1))
# The release's app is started a second time if its page never comes: the release is what it is
# (its faults are mended in this build, not there), and what is tested is the upgrade from it.
for try in 1 2; do
  /usr/bin/quovan-hub >"$HOME/old.out" 2>&1 &
  app=$!
  if await 60 signed_in "$mark"; then break; fi
  say "the release's app got no cookie within 60 s (try $try); what it said:"
  cat "$HOME/old.out"
  if ((try == 2)); then
    fail "the hub's page never got its cookie"
    exit 1
  fi
  kill -KILL "$app" 2>/dev/null || true
  wait "$app" 2>/dev/null || true
  app=""
done
cookie=$(cookies "$mark" | grep -v '^-$' | head -n1)
say "signed in: the hub gave cookie $cookie"
# Kept by WebKit on disk before the upgrade comes (its cookie database, wherever it lives).
has_cookie_db() {
  local db
  while IFS= read -r -d '' db; do
    [ "$(sqlite3 "$db" "select count(*) from moz_cookies where name='quovan_session'" \
      2>/dev/null)" -ge 1 ] 2>/dev/null && return 0
  done < <(find "$HOME" -name 'cookies.sqlite' -print0 2>/dev/null)
  return 1
}
await 30 has_cookie_db || fail "no cookie database in the home holds the session cookie"
find "$HOME" -name 'cookies.sqlite' | sed "s#^$HOME#~#"

ask upgrade
kill -0 "$app" 2>/dev/null || fail "the release's app ended during the upgrade"
end_app "$app"

say "$(dpkg-query -W -f='${Package} ${Version}' quovan-hub): started from the launcher"
launcher=/usr/share/applications/app.quovan.Hub.desktop
[ -e "$launcher" ] || fail "no $launcher"
[ ! -e /usr/share/applications/quovan-hub.desktop ] || fail "the old entry is still installed"
grep -Eq '^X-Flatpak-RenamedFrom=(.*;)?quovan-hub\.desktop;' "$launcher" ||
  fail "$launcher does not name the old id quovan-hub.desktop"
grep -q '<id>quovan-hub.desktop</id>' /usr/share/metainfo/app.quovan.Hub.metainfo.xml ||
  fail "the metainfo does not provide the old id"
mark=$(($(lines) + 1))
/usr/bin/quovan-hub >"$HOME/new.out" 2>&1 &
app=$!
await 90 first_page_request "$mark" || { fail "the upgraded app never asked for the hub"; cat "$HOME/new.out"; }
seen=$(cookies "$mark" page | head -n1)
[ "$seen" = "$cookie" ] || fail "signed out by the upgrade: the hub saw cookie $seen, not $cookie"
pinned() { favorites | grep -q "'app.quovan.Hub.desktop'" && ! favorites | grep -q "'quovan-hub.desktop'"; }
await 20 pinned || fail "the favourite was not carried to app.quovan.Hub.desktop: $(favorites)"
favorites

ask reinstall
exe=$(readlink "/proc/$app/exe" || true)
say "the running app's program now reads: $exe"
[[ "$exe" == *" (deleted)" ]] || fail "the reinstall did not replace the running program's file"
gdbus call --session --dest app.quovan.Hub --object-path /app/quovan/Hub/window/1 \
  --method org.gtk.Actions.Activate toggleStartAtLogin "[]" "{}" >/dev/null ||
  fail "Start at Login could not be turned on"
await 10 test -e "$entry" || fail "no login entry at $entry"
exec_line=$(sed -n 's/^Exec=//p' "$entry" | head -n1)
say "the login entry: Exec=$exec_line"
[[ "$exec_line" != *deleted* ]] || fail "the login entry names the replaced file: $exec_line"
end_app "$app"

say "a login: the entry's Exec line"
read -r -a words <<<"$exec_line"
mark=$(($(lines) + 1))
env "${words[@]}" >"$HOME/login.out" 2>&1 &
app=$!
if await 90 first_page_request "$mark"; then
  seen=$(cookies "$mark" page | head -n1)
  [ "$seen" = "$cookie" ] || fail "signed out at login: the hub saw cookie $seen, not $cookie"
else
  fail "the login entry started no app that asked for the hub"
  cat "$HOME/login.out"
fi
kill -0 "$app" 2>/dev/null || fail "the app started at login ended by itself"
pinned || fail "the favourite did not last: $(favorites)"
end_app "$app"
echo "end" >"$work/steps"
exit "$failed"
