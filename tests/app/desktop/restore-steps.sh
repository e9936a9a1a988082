# Steps shared by the restore desktop tests (sourced): typing into a field, the listing of
# restored and backed-up messages that imaplib and Python's mailbox read, and the way from the
# profile card's Export Data to the destination picker. They use the caller's MAIN, ADDRESS,
# PASSWORD, PORT, CA, WORK, MESSAGES, ACCOUNT, SEED and DATA and its control, check and stack_has
# helpers.
# The backup's source, an mbox of MESSAGES notes each with a date of its own in the past
# (note_mbox <file> <subject word> <Message-ID prefix>), and the Dovecot account the restore
# writes into, served over TLS (serve_account: sets SERVER, PORT and CA; ends the test when the
# account cannot be served); then the data folder seeded with one mbox profile of the source.
note_mbox() {
  python3 - "$1" "$MESSAGES" "$2" "$3" <<'PY'
import sys
with open(sys.argv[1], "w", newline="\n") as out:
    for i in range(int(sys.argv[2])):
        out.write("From ann@example.org Mon Jan  5 09:00:00 2026\n"
                  "From: Ann <ann@example.org>\nTo: Alice <alice@example.test>\nSubject: %s note %d\n"
                  "Message-ID: <%s-%d@example.org>\nDate: Mon, %02d Nov 2026 %02d:%02d:05 +0100\n\n"
                  "Body of note %d.\n\n" % (sys.argv[3], i, sys.argv[4], i, 1 + i % 28, i % 24, (i * 7) % 60, i))
PY
}
serve_account_and_seed() {
  mkfifo "$WORK/server.out"
  DOVECOT_IMAPS=1 DOVECOT_PASSWORD="$PASSWORD" "$ACCOUNT" "$ADDRESS" 1 >"$WORK/server.out" 2>"$WORK/server.err" &
  SERVER=$!
  read -r _ PORT CA _ <"$WORK/server.out"
  check "the Dovecot account is served" test -n "${CA:-}"
  [ -n "${CA:-}" ] || { cat "$WORK/server.err"; exit 1; }
  env -u DISPLAY -u DBUS_SESSION_BUS_ADDRESS "$SEED" "$DATA" "$WORK/stores" \
    mbox "Mail Archive" "$WORK/mbox" >"$WORK/seed.txt" 2>&1
  check "the data folder is seeded" grep -qx "SEED 0" "$WORK/seed.txt"
}

type_into() {  # type_into <item> <text>: keyboard focus to the item, its text selected and replaced
  control_ok focus "$MAIN\t$1" || return 1
  xdotool key --clearmodifiers ctrl+a BackSpace
  xdotool type --delay 15 --clearmodifiers -- "$2"
}

# Each restored message as "mailbox<TAB>Message-ID<TAB>INTERNALDATE in UTC<TAB>digest of BODY[]"
# (line ends made LF), and the same lines for the mbox's messages ("-", the Date header).
listing() {
  python3 - "$@" <<'PY'
import datetime, email, email.utils, hashlib, imaplib, mailbox, re, ssl, sys
def digest(data):
    return hashlib.sha256(data.replace(b"\r\n", b"\n").rstrip(b"\n")).hexdigest()
lines = []
if sys.argv[1] == "mbox":
    box = mailbox.mbox(sys.argv[2], create=False)
    for key in box.keys():
        data = box.get_bytes(key)
        message = email.message_from_bytes(data)
        when = email.utils.parsedate_to_datetime(message["Date"]).astimezone(datetime.timezone.utc)
        lines.append("\t".join(["-", message["Message-ID"], when.strftime("%Y-%m-%dT%H:%M:%SZ"), digest(data)]))
else:
    port, user, password, ca, prefix = sys.argv[2:7]
    m = imaplib.IMAP4_SSL("127.0.0.1", int(port), ssl_context=ssl.create_default_context(cafile=ca))
    m.login(user, password)
    for entry in m.list()[1]:
        name = re.match(rb"\(.*?\) \S+ (.*)", entry).group(1).strip(b"\x22").decode()
        if not name.startswith(prefix):
            continue
        count = int(m.select("\x22" + name + "\x22", readonly=True)[1][0])
        if count == 0:
            continue
        for part in m.fetch("1:*", "(INTERNALDATE BODY.PEEK[])")[1]:
            if not isinstance(part, tuple):
                continue
            when = re.search(rb"INTERNALDATE \x22([^\x22]*)\x22", part[0]).group(1).decode()
            when = datetime.datetime.strptime(when.strip(), "%d-%b-%Y %H:%M:%S %z").astimezone(datetime.timezone.utc)
            message = email.message_from_bytes(part[1])
            lines.append("\t".join([name, message["Message-ID"], when.strftime("%Y-%m-%dT%H:%M:%SZ"), digest(part[1])]))
print("\n".join(sorted(lines, key=lambda l: l.split("\t")[1])))
PY
}
same_messages() {  # same_messages <mailbox prefix>: every message once, with its date and bytes
  listing imap "$PORT" "$ADDRESS" "$PASSWORD" "$CA" "$1" | cut -f2- >"$WORK/restored.txt"
  listing mbox "$WORK/mbox/Inbox.mbox" | cut -f2- >"$WORK/source.txt"
  [ "$(wc -l <"$WORK/source.txt")" -eq "$MESSAGES" ] && diff "$WORK/source.txt" "$WORK/restored.txt" >&2
}

# restore_to_picker: from the card's command to the destination picker.
restore_to_picker() {
  check "My Backup Profiles is chosen in the sidebar" \
    desktop_wait 20 control_ok invoke "$MAIN\tsidebar\thandleSelection\tMy Backup Profiles"
  check "the card offers Export Data" desktop_wait 20 answer_has "Export Data" read "$MAIN\texportDataButton\ttext"
  check "Export Data is pressed" control_ok click "$MAIN\texportDataButton"
  check "the choice of what to do shows" desktop_wait 20 stack_has "qrc:/ListSelectionView.qml"
  check "Restore is chosen" control_ok invoke "$MAIN\tselectionList\thandleItemSelection\trestore."
  check "the account list shows" desktop_wait 20 stack_has "qrc:/DVFileDialogWrapper.qml"
  # The account list is a list page of its own inside the dialog wrapper, above the first one.
  check "the account list shows in the wrapper" desktop_wait 10 \
    answer_has "selectionList" read "$MAIN\tbaseLoader/selectionList\tobjectName"
  check "Email Account is chosen" \
    control_ok invoke "$MAIN\tbaseLoader/selectionList\thandleItemSelection\trestore.server.upload"
  check "the provider page shows" desktop_wait 10 stack_has "qrc:/IconSelectionView.qml"
  check "IMAP Server is picked" control_ok invoke "$MAIN\ticonSelection\thandleItemSelection\tserver.imap.others"
  check "the server form shows" desktop_wait 10 stack_has "qrc:/MailServerSettingsView.qml"
  check "the address is typed" type_into emailField "$ADDRESS"
  check "the password is typed" type_into passwordField "$PASSWORD"
  check "the manual configuration opens" control_ok click "$MAIN\tmanualButton"
  check "its port row shows" desktop_wait 10 answer_has "993" read "$MAIN\tportField\ttext"
  check "the host is typed" type_into hostField "127.0.0.1"
  check "the port is typed" type_into portField "$PORT"
  check "the form holds the port" desktop_wait 10 answer_has "$PORT" read "$MAIN\tportField\ttext"
  check "Login is pressed" control_ok click "$MAIN\tloginButton"
  check "the folder choice shows" desktop_wait 90 stack_has "qrc:/StoreContentView.qml"
  check "Continue is pressed" control_ok invoke "$MAIN\tstoreContentView\thandleActionClicked"
  check "the destination picker shows" desktop_wait 60 stack_has "qrc:/DestFolderSelectView.qml"
}

