# The pyftpdlib stand-in with explicit TLS for the desktop tests, sourced after desktop-session.sh:
#   ftp_standin_start <root> <password> [<port>]   # a certificate authority of the test's own
#                                         # and the server's certificate for 127.0.0.1 under
#                                         # $WORK/certs (made once); on a free port or <port>;
#                                         # sets FTP_SERVER (its process id), FTP_PORT and FTP_CA
#   FTP_CERTS=<folder> FTP_STANDIN_FLAGS="--tls-optional" ftp_standin_start …
#                                         # the server's certificate from that folder instead,
#                                         # with more flags for the stand-in
#   FTP_STANDIN_PLAIN=1 ftp_standin_start …  # a server that offers no TLS at all
#   ftp_standin_self_signed <folder>      # a self-signed certificate for 127.0.0.1 there, which
#                                         # no authority signed
#   ftp_standin_stop                      # stops it by its process id
#   ftp_standin_require                   # false, saying which, when a tool the tests need is missing
#   answer_is, answer_has, stack_has, stack_lacks, type_into: the FTP tests' reads and typing
#   ftp_space_form <password>             # the shown file-server form filled for it as a user
#                                         # types it (the test's type_into), user "alice"
# The server's command log goes to $WORK/server.commands.
FTP_STANDIN_SCRIPT="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/../../cloud/ftp/ftp_standin.py"
FTP_SERVER=
FTP_PORT=
FTP_CA=

ftp_standin_start() {
  local root=$1 password=$2 port=${3:-0} certs="${FTP_CERTS:-$WORK/certs}"
  local -a tls=(--tls "$certs/server.pem" "$certs/server.key")
  mkdir -p "$certs" "$root"
  if [ -n "${FTP_STANDIN_PLAIN:-}" ]; then
    tls=()
  else
    [ -s "$certs/server.pem" ] || ftp_standin_certificates "$certs" || return 1
  fi
  FTP_CA="$certs/ca.pem"
  rm -f "$WORK/server.out"
  mkfifo "$WORK/server.out"
  # shellcheck disable=SC2086
  /usr/bin/python3 "$FTP_STANDIN_SCRIPT" --root "$root" --password "$password" --port "$port" \
    "${tls[@]}" ${FTP_STANDIN_FLAGS:-} >"$WORK/server.out" 2>"$WORK/server.err" &
  FTP_SERVER=$!
  exec 3<"$WORK/server.out"
  FTP_PORT=
  read -r _ FTP_PORT <&3
  [ -n "${FTP_PORT:-}" ] || { cat "$WORK/server.err"; return 1; }
  # The command log is drained so that the server never blocks on a full pipe.
  cat <&3 >>"$WORK/server.commands" &
  exec 3<&-
}

ftp_standin_certificates() {
  local certs=$1
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout "$certs/ca.key" \
    -out "$certs/ca.pem" -subj "/CN=Velmoor Test CA" -days 2 2>/dev/null || return 1
  printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\n' >"$certs/server.ext"
  openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout "$certs/server.key" \
    -out "$certs/server.csr" -subj "/CN=pyftpdlib" 2>/dev/null || return 1
  openssl x509 -req -in "$certs/server.csr" -CA "$certs/ca.pem" -CAkey "$certs/ca.key" -CAcreateserial \
    -out "$certs/server.pem" -days 2 -extfile "$certs/server.ext" 2>/dev/null
}

ftp_standin_self_signed() {
  local certs=$1
  mkdir -p "$certs"
  printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\n' >"$certs/server.ext"
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout "$certs/server.key" \
    -out "$certs/server.pem" -subj "/CN=127.0.0.1" -days 2 -addext "subjectAltName=IP:127.0.0.1,DNS:localhost" \
    2>/dev/null
}

ftp_standin_stop() {
  [ -n "$FTP_SERVER" ] || return 0
  kill -TERM "$FTP_SERVER" 2>/dev/null
  wait "$FTP_SERVER" 2>/dev/null
  FTP_SERVER=
}

ftp_space_form() {
  check "the host is typed" type_into hostField "127.0.0.1"
  check "the port is typed" type_into portField "$FTP_PORT"
  check "the user is typed" type_into userField "alice"
  check "the password is typed" type_into passwordField "$1"
  check "the form holds the port" desktop_wait 10 answer_is "$(printf 'OK\n%s' "$FTP_PORT")" read "$MAIN\tportField\ttext"
}

ftp_standin_require() {
  local tool
  for tool in sqlite3 xdotool openssl; do
    command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; return 1; }
  done
  [ -d /usr/lib/python3/dist-packages/pyftpdlib ] || { echo "SKIP: pyftpdlib is not installed"; return 1; }
}

answer_is() { [ "$(control "${@:2}" 2>/dev/null)" = "$1" ]; }
answer_has() { local text=$1; shift; control "$@" 2>/dev/null | tail -n +2 | grep -qF -- "$text"; }
stack_has() { control stack "$MAIN" 2>/dev/null | grep -qF "$1"; }
stack_lacks() { ! stack_has "$1"; }
type_into() {  # type_into <item> <text>: keyboard focus to the item, its text selected and replaced
  control_ok focus "$MAIN\t$1" || return 1
  xdotool key --clearmodifiers ctrl+a BackSpace
  xdotool type --delay 15 --clearmodifiers -- "$2"
}
