#!/usr/bin/env bash
# The OAuth sign-in window on the real program: the test task "prompt" asks the Google Mail
# presenter; "Sign In" opens the provider's page in the browser, which here is a recording stub
# first on PATH that fetches the page from the OAuth stand-in (over TLS) and follows its redirect
# to the program's loopback listener. The window closes and the task holds "refresh\naccess"
# (compared by digest). A forged redirect to the listener while the sign-in waits changes nothing.
# Usage: oauth-sign-in-test.sh <velmoor program> <output folder>
set -u
PROGRAM=$1
OUT=$2
HERE=$(cd "$(dirname "$0")" && pwd)
SUPPORT="$HERE/../../support"
CLIENT="$SUPPORT/control-client.py"
source "$SUPPORT/desktop-session.sh"
# The redirect's fixed port is held by one test at a time on this machine (tests/CMakeLists.txt).
if [ -n "${VELMOOR_TEST_HOST_LOCK:-}" ]; then exec 9>>"$VELMOOR_TEST_HOST_LOCK" && flock 9; unset VELMOOR_TEST_HOST_LOCK; fi
desktop_require || exit 77
for tool in openssl curl sqlite3 sha256sum compare; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit 77; }
done

desktop_test_home "$OUT"
PROMPT_TEXT="Velmoor needs permission to access your Google Mail account via IMAP, please sign in to provide access to your emails."
APP=
STANDIN=

has_main_window() { control windows 2>/dev/null | tail -n +2 | cut -f2 | grep -qx mainwindow; }
anonymous_window() { control windows 2>/dev/null | tail -n +2 | awk -F'\t' '$2 == "anonymous" { print $1; exit }'; }
has_anonymous() { [ -n "$(anonymous_window)" ]; }
no_anonymous() { [ -z "$(anonymous_window)" ]; }
task_field() { control tasks 2>/dev/null | awk -F'\t' -v id="$1" -v field="$2" '$1 == id { print $field }'; }
cleanup() {
  [ -n "$APP" ] && kill -0 "$APP" 2>/dev/null && kill -KILL "$APP" 2>/dev/null
  [ -n "$STANDIN" ] && kill -TERM "$STANDIN" 2>/dev/null && wait "$STANDIN" 2>/dev/null
  desktop_stop
}
trap cleanup EXIT

# A throw-away authority and the stand-in's certificate.
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$WORK/ca.key" -out "$WORK/ca.pem" -days 2 \
  -subj /CN=velmoor-test-ca >/dev/null 2>&1
openssl req -newkey rsa:2048 -nodes -keyout "$WORK/standin.key" -out "$WORK/standin.csr" -subj /CN=standin \
  >/dev/null 2>&1
printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\n' >"$WORK/san.cnf"
openssl x509 -req -in "$WORK/standin.csr" -CA "$WORK/ca.pem" -CAkey "$WORK/ca.key" -CAcreateserial \
  -out "$WORK/standin.pem" -days 2 -extfile "$WORK/san.cnf" >/dev/null 2>&1
mkfifo "$WORK/standin.out"
python3 "$SUPPORT/oauth_standin.py" --cert "$WORK/standin.pem" --key "$WORK/standin.key" >"$WORK/standin.out" 2>"$WORK/standin.err" &
STANDIN=$!
read -r _ STANDIN_PORT <"$WORK/standin.out"
check "the OAuth stand-in serves" test -n "${STANDIN_PORT:-}"
BASE="https://127.0.0.1:$STANDIN_PORT"

# The browser: records the URL, then plays the provider's page and the redirect it answers with.
mkdir -p "$WORK/bin"
cat >"$WORK/bin/xdg-open" <<EOF
#!/bin/sh
printf '%s\n' "\$1" >>"$WORK/opened.txt"
location=\$(curl -s --cacert "$WORK/ca.pem" -o /dev/null -w '%{redirect_url}' "\$1")
printf '%s\n' "\$location" >>"$WORK/redirects.txt"
# A page of another origin sends its own code first; the listener must turn it away.
curl -s -o "$WORK/forged.html" "http://localhost:50169/com.orvane.velmoor.oauth2redirect?code=forged&state=guessed"
curl -s -o "$WORK/landing.html" "\$location"
EOF
chmod +x "$WORK/bin/xdg-open"

# The agreement accepted and the Google client of the stand-in configured.
mkdir -p "$DATA"
sqlite3 "$DATA/.preferences" "CREATE TABLE IF NOT EXISTS AppPreferences (ROWID INTEGER PRIMARY KEY AUTOINCREMENT UNIQUE, KEY TEXT, VALUE BLOB, UNIQUE(KEY));
INSERT OR REPLACE INTO AppPreferences (KEY, VALUE) VALUES ('com.orvane.licenseagreed', 'true');
INSERT OR REPLACE INTO AppPreferences (KEY, VALUE) VALUES ('com.orvane.oauth.google.clientid', 'client-id');
INSERT OR REPLACE INTO AppPreferences (KEY, VALUE) VALUES ('com.orvane.oauth.google.clientsecret', 'client-secret');"

desktop_start "$WORK/desktop" || exit 1
PATH="$WORK/bin:$PATH" VELMOOR_TEST_CONTROL_SOCKET="$SOCKET" VELMOOR_TEST_CA_FILE="$WORK/ca.pem" \
  VELMOOR_TEST_OAUTH_BASE="$BASE" "$PROGRAM" >"$WORK/program.log" 2>&1 &
APP=$!
check "the main window shows" desktop_wait 60 has_main_window
check "the start completes" desktop_wait 60 grep -q "VMRApp::Initialize - Complete" "$LOG"

ACCOUNT="gmail.user@example.org"
WINDOW="Please provide authentication for: $ACCOUNT"
TASK=$(control task prompt orvane.velmoor.gmailauth "$ACCOUNT" | sed -n 's/^OK //p')
check "the prompt task is added" test -n "$TASK"
has_window() { control windows 2>/dev/null | tail -n +2 | cut -f1 | grep -qxF "$1"; }
check "the Google sign-in window opens" desktop_wait 60 has_window "$WINDOW"
check "it explains why access is needed" sh -c "\"$CLIENT\" \"$SOCKET\" read \"$WINDOW\tdesc\ttext\" | grep -qF 'Google Mail account'"
check "the window looks as reviewed" grab_looks_like "$WINDOW" "$OUT/oauth-sign-in.png" "$HERE/oauth-sign-in.png" 3000
check "its button is Sign In" sh -c "\"$CLIENT\" \"$SOCKET\" read \"$WINDOW\tactionButton\ttext\" | grep -qx 'Sign In'"
check "Sign In is clicked" control_ok click "$WINDOW\tactionButton"
check "the browser was sent to the provider" desktop_wait 30 grep -q "^$BASE/" "$WORK/opened.txt"
check "the window closes" desktop_wait 60 sh -c "! \"$CLIENT\" \"$SOCKET\" windows | cut -f1 | grep -qxF '$WINDOW'"
check "the forged redirect was turned away" sh -c "! grep -q 'Token received' '$WORK/forged.html'"
check "the browser's redirect completed the sign-in" grep -q "Token received" "$WORK/landing.html"
WANT=$(printf 'refresh-1\naccess-1' | sha256sum | cut -d' ' -f1)
check "the task holds refresh and access token" desktop_wait 30 sh -c "[ \"\$(\"$CLIENT\" \"$SOCKET\" tasks | awk -F'\t' -v id='$TASK' '\$1 == id { print \$5 }')\" = '$WANT' ]"
check "the tokens are in no log" sh -c "! grep -rqaF 'access-1' '$LOG' '$WORK/program.log'"

control_ok tray Quit
check "quitting ends the program" desktop_wait 60 sh -c "! kill -0 $APP 2>/dev/null"
check "no sanitizer report" sh -c "! grep -q Sanitizer '$WORK/program.log' '$LOG'"
if [ "$FAILURES" -ne 0 ]; then
  echo "--- program output"; tail -40 "$WORK/program.log"
  echo "--- log"; tail -40 "$LOG" 2>/dev/null
  echo "--- browser"; cat "$WORK/opened.txt" "$WORK/redirects.txt" 2>/dev/null
  echo "--- stand-in"; tail -20 "$WORK/standin.err"
fi
trap - EXIT
cleanup
[ -n "${KEEP_WORK:-}" ] && echo "work folder kept: $WORK" || rm -rf "$WORK"
exit $((FAILURES > 0))
