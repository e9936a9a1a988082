#!/usr/bin/env bash
# Installs what Velmoor needs to build, test and run on Debian 12, and nothing that is already there.
# This is the one place that lists the project's dependencies.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config clang dpkg-dev lld
  # Qt 6
  qt6-base-dev qt6-declarative-dev qt6-webengine-dev qt6-pdf-dev qt6-5compat-dev
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-templates
  qml6-module-qtquick-window qml6-module-qtquick-layouts qml6-module-qtqml-workerscript
  qml6-module-qtwebengine qml6-module-qt-labs-platform
  # the QML view tests, the platform file dialog, and `compare` for the rendered views
  qml6-module-qttest qml6-module-qtquick-dialogs qml6-module-qt-labs-folderlistmodel imagemagick
  # libraries
  libboost-all-dev libsqlite3-dev sqlite3 libicu-dev libssl-dev libcurl4-openssl-dev
  libzstd-dev zstd libzip-dev zipcmp zipmerge ziptool zlib1g-dev libminizip-dev
  librapidxml-dev libical-dev libgumbo-dev libgmime-3.0-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth
  # independent tools the tests check our output against (TLS server, base64, e-mail parsing)
  openssl python3
  # FTP server the transfer tests start on loopback (runs under Debian's own python3)
  python3-pyftpdlib vsftpd openssh-server
  # Python's own e-mail test messages, real-world mail the message tests read
  libpython3.11-testsuite
  # mbox splitters the local mail tests and benchmark compare with (mdeliver -M, formail -s)
  mblaze procmail
  # xmllint --schema checks the XML requests we write
  libxml2-utils
  # IMAP server the IMAP tests start on loopback (its system service stays stopped), and the
  # IMAP sync tool the IMAP benchmark compares against
  dovecot-core dovecot-imapd isync
  # independent PST/OST readers that check the files the PST test builder writes
  pst-utils pff-tools python3-pypff
  # the desktop the shell's tests run the program on: a window manager, a tray host, a
  # notification daemon on a private D-Bus bus, window lookup, and the autostart entry's checker
  openbox trayer dunst xdotool desktop-file-utils dbus-x11 procps
  # the SVG image plugin: the logo, the name art, the splash and two of the program's icons are
  # SVG; the icon theme the program's icons are taken from (cmake/VelmoorIcons.cmake)
  libqt6svg6 adwaita-icon-theme
  # TIFF and the other image formats that contact photos come in
  qt6-image-formats-plugins
  # xdg-open: the desktop's handler that shows an export's output folder and a verified update
  xdg-utils
  # independent vCard and iCalendar parsers that check the card files the file stores write
  python3-vobject python3-icalendar
  # an independent RRULE expander that checks the recurrence lines the calendar converters write
  python3-dateutil
  # mail indexer the view-cache search benchmark compares against (notmuch count)
  notmuch
  # PDF page counts and text (pdfinfo, pdftotext) that check the PDF export's files
  poppler-utils
  # the removable-drive source (mount table monitor, volume labels); vfat images and the copy
  # tool the USB snapshot tests and benchmark use
  libmount-dev libblkid-dev dosfstools rsync
  # zip integrity check of the items lists that cloud synchronisation uploads
  unzip
)

# Sources that Debian builds without the pieces we need: zstd's format-0.3 legacy decoder,
# SQLite's ICU extension, the system's time-zone rules in ICU's form (ICU's tz tools and the
# tzdata source, whose rearguard form those tools read), and pugixml, which the program compiles
# in its header-only form. Only the source packages are fetched; nothing of them enters the
# repository.
SOURCE_PACKAGES=(libzstd sqlite3 icu tzdata pugixml)
SOURCE_CACHE="${VELMOOR_SOURCE_CACHE:-/var/cache/velmoor/sources}"

log() { printf '[setup] %s\n' "$*"; }

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# apt may be busy with another process (unattended upgrades, a parallel set-up): wait politely.
apt_retry() {
  local tries=0
  until as_root env DEBIAN_FRONTEND=noninteractive "$@"; do
    tries=$((tries + 1))
    if [ "$tries" -ge 30 ]; then log "apt keeps failing: $*"; return 1; fi
    log "apt is busy or failed; retrying in 10 s ($tries/30)"
    sleep 10
  done
}

missing_packages() {
  local p status
  for p in "${PACKAGES[@]}"; do
    status=$(dpkg-query -W -f='${db:Status-Abbrev}' "$p" 2>/dev/null || true)
    [ "${status:0:2}" = "ii" ] || printf '%s\n' "$p"
  done
}

install_packages() {
  mapfile -t missing < <(missing_packages)
  if [ "${#missing[@]}" -eq 0 ]; then return 0; fi
  log "installing: ${missing[*]}"
  apt_retry apt-get update -q
  apt_retry apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# The tzdata source of the installed tzdata when the archive has it, else the newest version whose
# files the archive still serves. The version taken is recorded beside the tree: the build compiles
# the program's zone rules from it and the tests check that ICU reports it.
fetch_tzdata_source() {
  local dir=$1; shift
  local installed versions v
  installed=$(dpkg-query -W -f='${Version}' tzdata 2>/dev/null || true)
  versions=$(apt-cache "$@" showsrc tzdata | awk '/^Version:/ {print $2}' | sort -u -r -V)
  if [ -n "$installed" ] && printf '%s\n' "$versions" | grep -qxF "$installed"; then
    versions=$installed
  fi
  for v in $versions; do
    if (cd "$dir" && as_root apt-get "$@" source -q "tzdata=$v" >/dev/null 2>&1); then
      printf '%s\n' "$v" | as_root tee "$dir/VERSION" >/dev/null
      log "tzdata source $v (installed tzdata: ${installed:-none})"
      return 0
    fi
    as_root find "$dir" -mindepth 1 -delete
  done
  log "no tzdata source version could be fetched"
  return 1
}

# A private apt configuration that adds deb-src entries for the archive the system already uses,
# so the system's own apt set-up stays untouched.
fetch_sources() {
  local need=0 p
  for p in "${SOURCE_PACKAGES[@]}"; do
    [ -f "$SOURCE_CACHE/$p.ready" ] || need=1
  done
  [ "$need" -eq 1 ] || return 0

  local aptdir="$SOURCE_CACHE/apt"
  as_root mkdir -p "$aptdir/lists/partial" "$aptdir/sources.list.d"
  local uri suite
  uri=$(awk '/^URIs:/ {print $2; exit}' /etc/apt/sources.list.d/debian.sources 2>/dev/null || true)
  [ -n "$uri" ] || uri=$(awk '/^deb / {print $2; exit}' /etc/apt/sources.list 2>/dev/null || true)
  [ -n "$uri" ] || uri="http://deb.debian.org/debian"
  suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
  printf 'deb-src %s %s main\ndeb-src %s %s-updates main\n' "$uri" "$suite" "$uri" "$suite" \
    | as_root tee "$aptdir/sources.list" >/dev/null
  local opts=(-o "Dir::Etc::SourceList=$aptdir/sources.list" -o "Dir::Etc::SourceParts=$aptdir/sources.list.d"
              -o "Dir::State::Lists=$aptdir/lists" -o "APT::Sandbox::User=root")
  apt_retry apt-get "${opts[@]}" update -q
  for p in "${SOURCE_PACKAGES[@]}"; do
    [ -f "$SOURCE_CACHE/$p.ready" ] && continue
    log "fetching the source package $p"
    as_root rm -rf "$SOURCE_CACHE/$p"
    as_root mkdir -p "$SOURCE_CACHE/$p"
    if [ "$p" = tzdata ]; then
      fetch_tzdata_source "$SOURCE_CACHE/$p" "${opts[@]}" || return 1
    else
      (cd "$SOURCE_CACHE/$p" && apt_retry apt-get "${opts[@]}" source -q "$p" >/dev/null)
    fi
    # The unpacked tree is the one folder that is not a file of the download.
    local tree
    tree=$(find "$SOURCE_CACHE/$p" -mindepth 1 -maxdepth 1 -type d | head -n 1)
    [ -n "$tree" ] || { log "the source package $p did not unpack"; return 1; }
    as_root ln -sfn "$tree" "$SOURCE_CACHE/$p/tree"
    as_root touch "$SOURCE_CACHE/$p.ready"
  done
}

# Installing Dovecot starts its system service on ports 143 and 993 where a service manager
# runs; the tests start private servers of their own, so the system one stays stopped.
keep_system_dovecot_stopped() {
  if command -v systemctl >/dev/null 2>&1 && [ -d /run/systemd/system ]; then
    as_root systemctl disable --now dovecot.service dovecot.socket >/dev/null 2>&1 || true
  fi
}

install_packages
keep_system_dovecot_stopped
fetch_sources
log "ready (sources in $SOURCE_CACHE)"
