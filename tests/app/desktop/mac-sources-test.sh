#!/usr/bin/env bash
# Apple Mail and Outlook for Mac sources through "Import Data" and "Convert" of the real program,
# every row left ticked as the pages offer them:
#  1. an Apple Mail tree (Mailboxes/<name>.mbox/Messages, nested) into a new import profile: the
#     run ends successfully and the view cache holds every message's Message-ID;
#  2. a folder of loose .emlx files into that profile: its messages end in the view cache;
#  3. an Outlook for Mac archive of the shape Outlook writes (Local root, nested folders, the
#     attachments folder beside the messages, nested address books, directory entries, a repeated
#     "Accounts/" entry, stored entries with UTF-8 names) into that profile: every message; the
#     same layout with every record in the ZIP64 form Outlook writes (sizes and offsets marked
#     0xFFFFFFFF in the local headers, the central records and the end record) into a new profile:
#     every message with its attachment, and every contact of the nested address books;
#  4. the Apple Mail tree converted to MBOX and to an Outlook PST: Python's mailbox and pypff read
#     every message back, and both logs give the same counts and verdict (its file that holds no
#     message is skipped by both, and named);
#  5. runs that throw inside: an import ends failed (its notification, the profile log, its card),
#     and a conversion shows its log with the reason and leaves through "Done";
#  6. an import held running says "N% done" on its page and is cancelled from there: the page and
#     its activity end;
#  7. a conversion held running, an item written, counts "X of Y done" on its page and is cancelled
#     from there: its log says it was cancelled, not completed, and its activity ends;
#  8. an import whose source folder is taken away while it runs (held once an item is copied, its
#     page saying "N% done"): its notification and its card say it failed, and the profile log says why.
# Usage: mac-sources-test.sh <velmoor program> <seeding program> <output folder>
set -u
PROGRAM=$1
SEED=$2
OUT=$3
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/../../support/desktop-session.sh"
desktop_require || exit 77
command -v sqlite3 >/dev/null 2>&1 || { echo "SKIP: sqlite3 is not installed"; exit 77; }

desktop_test_home "$OUT"
STORAGE="$WORK/storage"
CONVERTED="$WORK/converted"
FAILED_EXPORT="$WORK/failed-export"
CANCELLED_EXPORT="$WORK/cancelled-export"
PST_OUT="$WORK/pst"
APPLE="$WORK/apple"
LOOSE="$WORK/loose"
OLM="$WORK/Outlook für Mac.olm"
OLM64="$WORK/Outlook 2019 ZIP64.olm"

answer_has() { local text=$1; shift; control "$@" 2>/dev/null | tail -n +2 | grep -qF -- "$text"; }
stack_has() { answer_has "$1" stack "$MAIN"; }
stack_lacks() { ! stack_has "$1"; }
value_is() { [ "$(control read "$1" 2>/dev/null | tail -n +2)" = "$2" ]; }
list_has() {  # list_has <list> <title> <text>
  control rows "$MAIN\t$1/rows" 2>/dev/null | grep -F "	title=$2	" | grep -qF -- "$3"
}
open_sources() {  # open_sources <entry>
  control_ok invoke "$MAIN\tsidebar\thandleSelection\t$1" || return 1
  desktop_wait 20 stack_has "qrc:/DVFileDialogWrapper.qml" &&
    desktop_wait 10 value_is "$MAIN\ticonSelection\tobjectName" iconSelection
}
# A tile, a row of its list page and the dialog answered, up to the folder page's "Continue".
choose_listed() {  # choose_listed <tile id> <row id> <path>
  control_ok invoke "$MAIN\ticonSelection\thandleItemSelection\t$1" || return 1
  desktop_wait 20 value_is "$MAIN\tentry_$2\tobjectName" "entry_$2" || return 1
  control_ok invoke "$MAIN\tselectionList\thandleItemSelection\t$2" || return 1
  control_ok file "$MAIN\t$3" || return 1
  desktop_wait 60 stack_has "qrc:/StoreContentView.qml" &&
    desktop_wait 60 value_is "$MAIN\tstoreContentView\tactionTitle" "Continue"
}
# "Continue" on the folder page, then into the existing profile and its proposed folder.
into_existing() {
  control_ok invoke "$MAIN\tstoreContentView\thandleActionClicked" || return 1
  desktop_wait 30 value_is "$MAIN\tentry_profile.existing\tobjectName" entry_profile.existing || return 1
  control_ok invoke "$MAIN\tselectionList\thandleItemSelection\tprofile.existing" || return 1
  desktop_wait 20 value_is "$MAIN\tentry_$PROFILE_UID\tobjectName" "entry_$PROFILE_UID" || return 1
  control_ok invoke "$MAIN\tselectionList\thandleItemSelection\t$PROFILE_UID" || return 1
  desktop_wait 30 stack_has "qrc:/DestFolderSelectView.qml" || return 1
  control_ok click "$MAIN\tcontinueButton"
}
# "Import Data" of a folder of loose files into a new profile on the local disk, up to "Save";
# NEW_NAME is the name the settings page proposed for it.
import_into_new() {  # import_into_new <folder>
  NEW_NAME=
  desktop_wait 20 open_sources "Import Data" || return 1
  choose_listed apple.mail apple.mail.folder "$1" || return 1
  control_ok invoke "$MAIN\tstoreContentView\thandleActionClicked" || return 1
  desktop_wait 30 value_is "$MAIN\tentry_profile.new\tobjectName" entry_profile.new || return 1
  control_ok invoke "$MAIN\tselectionList\thandleItemSelection\tprofile.new" || return 1
  desktop_wait 30 stack_has "qrc:/ProfileSettingsView.qml" || return 1
  NEW_NAME=$(control read "$MAIN\tnameField\ttext" 2>/dev/null | tail -n +2)
  control_ok invoke "$MAIN\tprofileSettingsView\thandleSpaceAddition\t$LOCAL_ROW" || return 1
  control_ok file "$MAIN\t$STORAGE" || return 1
  desktop_wait 30 one_store || return 1
  control_ok click "$MAIN\tsaveButton"
}
# The progress page's count line, matched whole against an extended expression: an import counts
# in per cent ("52% done"), a conversion in items ("186 of 186 done").
count_line() { control read "$MAIN\tprogressCount\ttext" 2>/dev/null | tail -n +2; }
count_reads() { count_line | grep -qxE -- "$1"; }
PERCENT_DONE='[0-9]+% done'
ITEMS_DONE='[0-9][0-9,. ]* of [0-9][0-9,. ]* done'
# The logs of the profiles made after mark_logs, read for a line: the others are there already.
mark_logs() { KNOWN_LOGS=$(find "$DATA" -name orvane.profile.log | sort); }
new_log_has() {
  local log
  for log in $(find "$DATA" -name orvane.profile.log | sort); do
    printf '%s\n' "$KNOWN_LOGS" | grep -qxF "$log" && continue
    grep -qaF -- "$1" "$log" && return 0
  done
  return 1
}
# The Message-IDs of the view caches (optionally below one named folder) against the expected ones.
cache_holds() {  # cache_holds <file of ids> [<folder name>]
  python3 - "$1" "$DATA" "${2:-}" "$HERE" <<'EOF'
import sys
sys.path.insert(0, sys.argv[4])
from view_cache_ids import cached_ids
expected = {line.strip() for line in open(sys.argv[1]) if line.strip()}
data, under = sys.argv[2], sys.argv[3]
cached = cached_ids(data, under)
if expected and expected <= cached:
    sys.exit(0)
print("  expected %d cached %d missing %s" % (len(expected), len(cached), sorted(expected - cached)[:3]))
sys.exit(1)
EOF
}
profile_log_has() { grep -rqF -- "$1" "$DATA" --include='*.txt' 2>/dev/null; }
# The rows of every view cache below the data folder (each row's values joined by a space) hold
# every line of the file.
cache_rows_hold() {  # cache_rows_hold <file of expected lines> <SQL>
  python3 - "$1" "$DATA" "$2" <<'EOF'
import os, sqlite3, sys
expected = {line.strip() for line in open(sys.argv[1]) if line.strip()}
found = set()
for top, _, files in os.walk(sys.argv[2]):
    for name in files:
        try:
            db = sqlite3.connect("file:" + os.path.join(top, name) + "?mode=ro", uri=True)
            found |= {" ".join(str(value or "").strip().strip("<>") for value in row) for row in db.execute(sys.argv[3])}
            db.close()
        except sqlite3.Error:
            pass
if expected and expected <= found:
    sys.exit(0)
print("  missing %s of %s" % (sorted(expected - found)[:3], sorted(found)[:6]))
sys.exit(1)
EOF
}

# The sources, each message with a Message-ID of its own; the lists of the IDs each should give.
python3 - "$APPLE" "$LOOSE" "$OLM" "$WORK" "$OLM64" <<'EOF'
import os, struct, sys, zipfile, zlib
apple, loose, olm, work, olm64 = sys.argv[1:6]
def emlx(path, ident, subject):
    message = ("From: ann@example.org\nTo: bob@example.org\nSubject: %s\nMessage-ID: <%s>\n"
               "Date: Mon, 5 Jan 2026 09:00:00 +0000\n\nBody of %s.\n" % (subject, ident, subject)).encode()
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        out.write(b"%d\n" % len(message) + message + b'<?xml version="1.0"?><plist version="1.0"><dict/></plist>\n')
ids = {"apple": [], "loose": [], "olm": [], "olm64": [], "olm64-contacts": [], "olm64-attached": []}
for box, count in (("Inbox", 3), ("Work.mbox/Projects", 2), ("Sent", 1)):
    for n in range(count):
        ident = "%s-%d@apple.example.org" % (os.path.basename(box), n)
        emlx(os.path.join(apple, "Mailboxes", box + ".mbox", "Messages", "%d.emlx" % (n + 1)), ident, box)
        ids["apple"].append(ident)
# A message file that holds no message (its count line says 0): every conversion skips it alike.
with open(os.path.join(apple, "Mailboxes", "Inbox.mbox", "Messages", "9.emlx"), "wb") as out:
    out.write(b"0\n")
for n in range(4):
    ident = "loose-%d@apple.example.org" % n
    emlx(os.path.join(loose, "%d.emlx" % (n + 1)), ident, "Loose %d" % n)
    ids["loose"].append(ident)
def message(subject, ident, attachment=None, kind="olm"):
    listed = ""
    if attachment:
        listed = ('<OPFMessageCopyAttachmentList><messageAttachment OPFAttachmentContentExtension="txt" '
                  'OPFAttachmentContentFileSize="5" OPFAttachmentContentType="text/plain" '
                  'OPFAttachmentName="note.txt" OPFAttachmentURL="%s"/></OPFMessageCopyAttachmentList>' % attachment)
    ids[kind].append(ident)
    if attachment and kind + "-attached" in ids:
        ids[kind + "-attached"].append(ident + " note.txt")
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<emails><email><OPFMessageCopySubject>%s</OPFMessageCopySubject>'
            '<OPFMessageCopyMessageID>&lt;%s&gt;</OPFMessageCopyMessageID>'
            '<OPFMessageCopySentTime>2021-03-04T05:06:07</OPFMessageCopySentTime>'
            '<OPFMessageCopyFromAddresses><emailAddress OPFContactEmailAddressAddress="ann@example.org" '
            'OPFContactEmailAddressName="Ann"/></OPFMessageCopyFromAddresses>'
            '<OPFMessageCopyBody>Body of %s</OPFMessageCopyBody>%s</email></emails>\n'
            % (subject, ident, subject, listed)).encode()
def contacts(*names, kind=None):
    if kind:
        ids[kind + "-contacts"].extend(names)
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<contacts elementCount="%d">%s</contacts>\n' % (
        len(names), "".join("<contact><OPFContactCopyDisplayName>%s</OPFContactCopyDisplayName></contact>" % n
                            for n in names))).encode()
mail = "Local/com.microsoft.__Messages/"
files = mail + "Inbox/com.microsoft.__Attachments/"
entries = [("Categories.xml", b'<?xml version="1.0"?><categories/>'), ("Accounts/", b""), ("Local/", b""),
           ("Local/Calendar/", b""), ("Local/Tasks/", b""), ("Accounts/", b""),
           ("Local/Address Book/Contacts.xml", contacts("Ann Example", "Bob Example")),
           ("Local/Address Book/Address Book (Büro)/Contacts.xml", contacts("Cleo Example")),
           (mail + "Inbox/", b""), (files, b""), (files + "1001_0000", b"first"),
           (mail + "Inbox/message_00000.xml", message("First", "olm-0@olm.example.org", files + "1001_0000")),
           (mail + "Inbox/message_00001.xml", message("Second", "olm-1@olm.example.org")),
           (mail + "Inbox/Projekte/", b""),
           (mail + "Inbox/Projekte/message_00000.xml", message("Nested", "olm-2@olm.example.org")),
           (mail + "Inbox/Projekte/Älter/message_00000.xml", message("Deeper", "olm-3@olm.example.org")),
           ("Local/Notes/", b""), (mail + "Sent Items/message_00000.xml", message("Sent", "olm-4@olm.example.org")),
           ("Accounts/", b""), ("Accounts/", b"")]
import warnings
warnings.simplefilter("ignore")
with zipfile.ZipFile(olm, "w", zipfile.ZIP_STORED) as archive:
    for name, data in entries:
        info = zipfile.ZipInfo(name, date_time=(2021, 1, 2, 3, 4, 6))
        info.flag_bits |= 0x800
        archive.writestr(info, data)
# The same layout as Outlook for Mac writes it: every record in its ZIP64 form, which zipfile does
# not write (it keeps the true sizes in the central records).
def zip64_archive(path, entries):
    out, central = b"", b""
    for name, data in entries:
        encoded = name.encode()
        crc, size, offset = zlib.crc32(data), len(data), len(out)
        local_extra = struct.pack("<HHQQ", 1, 16, size, size)
        out += struct.pack("<IHHHIIIIHH", 0x04034B50, 45, 0x800, 0, 0x52A6305B, crc, 0xFFFFFFFF, 0xFFFFFFFF,
                           len(encoded), len(local_extra)) + encoded + local_extra + data
        central_extra = struct.pack("<HHQQQ", 1, 24, size, size, offset)
        central += struct.pack("<IHHHHIIIIHHHHHII", 0x02014B50, 45, 45, 0x800, 0, 0x52A6305B, crc, 0xFFFFFFFF,
                               0xFFFFFFFF, len(encoded), len(central_extra), 0, 0, 0,
                               0x10 if name.endswith("/") else 0, 0xFFFFFFFF) + encoded + central_extra
    start, end = len(out), len(out) + len(central)
    out += central
    out += struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, 45, 45, 0, 0, len(entries), len(entries), len(central), start)
    out += struct.pack("<IIQI", 0x07064B50, 0, end, 1)
    out += struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 0xFFFF, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0)
    with open(path, "wb") as archive:
        archive.write(out)
inbox = mail + "Posteingang/"
zip64_archive(olm64, [
    ("Categories.xml", b'<?xml version="1.0"?><categories/>'), ("Accounts/", b""), ("Local/", b""),
    ("Local/Address Book/", b""),
    ("Local/Address Book/Contacts.xml", contacts("Ann Zipper", "Bob Zipper", kind="olm64")),
    ("Local/Address Book/Address Book (Büro)/Contacts.xml", contacts("Cleo Zipper", kind="olm64")),
    ("Local/Address Book/Address Book (Büro)/Address Book (Alt)/Contacts.xml", contacts("Dan Zipper", kind="olm64")),
    (inbox, b""), (inbox + "com.microsoft.__Attachments/", b""),
    (inbox + "com.microsoft.__Attachments/3003_0000", b"zip64"),
    (inbox + "message_00000.xml",
     message("Zip First", "olm64-0@olm.example.org", inbox + "com.microsoft.__Attachments/3003_0000", "olm64")),
    (inbox + "Projekte/", b""),
    (inbox + "Projekte/com.microsoft.__Attachments/3004_0000", b"later"),
    (inbox + "Projekte/message_00000.xml",
     message("Zip Nested", "olm64-1@olm.example.org", inbox + "Projekte/com.microsoft.__Attachments/3004_0000",
             "olm64")),
    (inbox + "Projekte/Älter/message_00000.xml", message("Zip Deeper", "olm64-2@olm.example.org", None, "olm64")),
    (mail + "Gesendet/message_00000.xml", message("Zip Sent", "olm64-3@olm.example.org", None, "olm64")),
    ("Accounts/", b"")])
for kind, values in ids.items():
    with open(os.path.join(work, kind + "-ids.txt"), "w") as out:
        out.write("\n".join(values) + "\n")
EOF
env -u DISPLAY -u DBUS_SESSION_BUS_ADDRESS "$SEED" "$DATA" "$WORK/stores" >"$WORK/seed.txt" 2>&1
check "the data folder is made" grep -qx "SEED 0" "$WORK/seed.txt"
mkdir -p "$STORAGE" "$CONVERTED" "$FAILED_EXPORT" "$CANCELLED_EXPORT" "$PST_OUT"

desktop_start "$WORK/desktop" || exit 1
desktop_program_start

# 1. The Apple Mail tree into a new profile, every row ticked.
check "Import Data pushes the import" desktop_wait 20 open_sources "Import Data"
check "the Apple Mail tree opens with its folders" choose_listed apple.mail apple.mail.folder "$APPLE"
check "Continue is pressed" control_ok invoke "$MAIN\tstoreContentView\thandleActionClicked"
check "with no profile the settings page follows" desktop_wait 30 stack_has "qrc:/ProfileSettingsView.qml"
NAME=$(control read "$MAIN\tnameField\ttext" 2>/dev/null | tail -n +2)
LOCAL_ROW=$(control rows "$MAIN\tstorageMenu" 2>/dev/null | tail -n +2 | grep -n "On My Computer" | head -1 | cut -d: -f1)
LOCAL_ROW=$(( ${LOCAL_ROW:-1} - 1 ))
check "the local disk is chosen" control_ok invoke "$MAIN\tprofileSettingsView\thandleSpaceAddition\t$LOCAL_ROW"
check "its folder dialog is answered" control_ok file "$MAIN\t$STORAGE"
one_store() { [ "$(control rows "$MAIN\tstorageGroups" 2>/dev/null | tail -n +2 | grep -c .)" -eq 1 ]; }
check "the space is listed" desktop_wait 30 one_store
check "Save is pressed" control_ok click "$MAIN\tsaveButton"
check "the import ends successfully" desktop_wait 180 list_has notifications "$NAME" "Data was successfully imported on "
check "the view cache holds every Apple Mail message" desktop_wait 60 cache_holds "$WORK/apple-ids.txt"
PROFILE_UID=$(sqlite3 -readonly "$DATA/orvane.vmragent" \
  "SELECT PROFILEUID FROM 'VMRTeamProfileManager.ProfileInfoV1' WHERE PROFILENAME = '$NAME'" 2>/dev/null)
check "the profile is recorded" test -n "$PROFILE_UID"
check "the import's page is left" desktop_wait 60 stack_lacks "qrc:/ProgressView.qml"

# 2. Loose .emlx files into that profile.
check "Import Data pushes the import again" desktop_wait 20 open_sources "Import Data"
check "the folder of loose files opens" choose_listed apple.mail apple.mail.folder "$LOOSE"
check "the loose files go into the existing profile" into_existing
check "the loose import ends" desktop_wait 180 stack_lacks "qrc:/ProgressView.qml"
check "the view cache holds the loose messages" desktop_wait 60 cache_holds "$WORK/loose-ids.txt"

# 3. The Outlook for Mac archive into that profile.
check "Import Data pushes the archive's import" desktop_wait 20 open_sources "Import Data"
check "the archive opens with its folders" \
  choose_listed microsoft.outlook microsoft.outlook.browse.file "$OLM"
check "the archive goes into the existing profile" into_existing
check "the archive's import ends" desktop_wait 180 stack_lacks "qrc:/ProgressView.qml"
check "the view cache holds every message of the archive" desktop_wait 60 cache_holds "$WORK/olm-ids.txt"
check "Import Data pushes the ZIP64 archive's import" desktop_wait 20 open_sources "Import Data"
check "the ZIP64 archive opens with its folders" \
  choose_listed microsoft.outlook microsoft.outlook.browse.file "$OLM64"
check "Continue is pressed for the ZIP64 archive" control_ok invoke "$MAIN\tstoreContentView\thandleActionClicked"
check "the branch choice shows for it" desktop_wait 30 value_is "$MAIN\tentry_profile.new\tobjectName" entry_profile.new
check "Create new profile is chosen for it" control_ok invoke "$MAIN\tselectionList\thandleItemSelection\tprofile.new"
check "its settings page follows" desktop_wait 30 stack_has "qrc:/ProfileSettingsView.qml"
ZIP64_NAME=$(control read "$MAIN\tnameField\ttext" 2>/dev/null | tail -n +2)
check "the local disk is chosen for the ZIP64 archive" \
  control_ok invoke "$MAIN\tprofileSettingsView\thandleSpaceAddition\t$LOCAL_ROW"
check "the ZIP64 archive's folder dialog is answered" control_ok file "$MAIN\t$STORAGE"
check "the ZIP64 archive's space is listed" desktop_wait 30 one_store
check "Save is pressed for the ZIP64 archive" control_ok click "$MAIN\tsaveButton"
check "the ZIP64 archive's import ends successfully" \
  desktop_wait 180 list_has notifications "$ZIP64_NAME" "Data was successfully imported on "
check "the view cache holds every message of the ZIP64 archive" desktop_wait 60 cache_holds "$WORK/olm64-ids.txt"
check "each of its messages holds its attachment" desktop_wait 60 cache_rows_hold "$WORK/olm64-attached-ids.txt" \
  "SELECT m.MESSAGEID, a.FILENAME FROM MessageAttachments x JOIN AttachmentNames a ON a.ROWID = x.ATTACHMENTID
   JOIN MessageDetailsV1 m ON m.ROWID = x.MESSAGEID"
check "every contact of its nested address books is imported" \
  desktop_wait 60 cache_rows_hold "$WORK/olm64-contacts-ids.txt" "SELECT CONTACTNAME FROM ContactDetailsV1"
check "the ZIP64 archive's page is left" desktop_wait 60 stack_lacks "qrc:/ProgressView.qml"

# 4. The Apple Mail tree converted to MBOX, every row ticked.
check "Convert pushes the conversion" desktop_wait 20 open_sources "Convert"
check "the Apple Mail tree opens for the conversion" choose_listed apple.mail apple.mail.folder "$APPLE"
check "Continue is pressed for the conversion" control_ok invoke "$MAIN\tstoreContentView\thandleActionClicked"
check "the format list shows" desktop_wait 30 stack_has "qrc:/DVFileDialogWrapper.qml"
check "MBOX Files is chosen" control_ok invoke "$MAIN\ticonSelection\thandleItemSelection\texport.generic.mbox.file"
check "the export directory is answered" control_ok file "$MAIN\t$CONVERTED"
check "the log view follows" desktop_wait 180 stack_has "qrc:/LogView.qml"
check "Done is pressed" control_ok invoke "$MAIN\tlogView\thandleActionClicked"
check "the conversion ends" desktop_wait 20 stack_lacks "qrc:/LogView.qml"
check "Python's mailbox reads every message back" python3 - "$CONVERTED" "$WORK/apple-ids.txt" <<'EOF'
import mailbox, os, sys
expected = {line.strip() for line in open(sys.argv[2]) if line.strip()}
read = []
for top, _, files in os.walk(sys.argv[1]):
    for name in files:
        path = os.path.join(top, name)
        if os.path.getsize(path) and not name.endswith(".txt"):
            read += [(m["Message-ID"] or "").strip().strip("<>") for m in mailbox.mbox(path)]
print("  read %d, expected %d" % (len(read), len(expected)))
sys.exit(0 if sorted(read) == sorted(expected) else 1)
EOF

# 4b. The Apple Mail tree converted to an Outlook PST, every row ticked: pypff reads every message.
check "Convert pushes the PST conversion" desktop_wait 20 open_sources "Convert"
check "the Apple Mail tree opens for it" choose_listed apple.mail apple.mail.folder "$APPLE"
check "Continue is pressed for the PST" control_ok invoke "$MAIN\tstoreContentView\thandleActionClicked"
check "the format list shows for the PST" desktop_wait 30 stack_has "qrc:/DVFileDialogWrapper.qml"
check "Microsoft Outlook PST is chosen" \
  control_ok invoke "$MAIN\ticonSelection\thandleItemSelection\texport.microsoft.outlook.pst.file"
check "the split size page shows" desktop_wait 20 stack_has "qrc:/SingleEntryView.qml"
check "its Continue is pressed" control_ok invoke "$MAIN\tsingleEntryView\thandleActionClicked"
check "the PST's directory is answered" control_ok file "$MAIN\t$PST_OUT"
check "the PST's log view follows" desktop_wait 180 stack_has "qrc:/LogView.qml"
check "Done is pressed after the PST" control_ok invoke "$MAIN\tlogView\thandleActionClicked"
check "the PST conversion ends" desktop_wait 20 stack_lacks "qrc:/LogView.qml"
check "pypff reads every message of the PST" /usr/bin/python3 - "$PST_OUT" "$WORK/apple-ids.txt" <<'EOF'
import os, re, sys
import pypff
expected = {line.strip() for line in open(sys.argv[2]) if line.strip()}
read = []
def walk(folder):
    for index in range(folder.number_of_sub_messages):
        headers = folder.get_sub_message(index).transport_headers or ""
        found = re.search(r"^Message-ID:\s*<?([^>\r\n]+)>?", headers, re.I | re.M)
        read.append(found.group(1).strip() if found else "")
    for index in range(folder.number_of_sub_folders):
        walk(folder.get_sub_folder(index))
for top, _, files in os.walk(sys.argv[1]):
    for name in files:
        if name.lower().endswith(".pst"):
            pst = pypff.file()
            pst.open(os.path.join(top, name))
            walk(pst.get_root_folder())
            pst.close()
print("  read %d, expected %d" % (len(read), len(expected)))
sys.exit(0 if sorted(read) == sorted(expected) else 1)
EOF

# The same source gives the same counts and verdict whatever the target.
same_verdict() {  # same_verdict <export folder>
  local log
  log=$(find "$1" -name "Export Log Report.txt" -print -quit)
  [ -n "$log" ] && grep -qF "Operation completed partially." "$log" &&
    grep -qF "Total number of items processed:6" "$log" &&
    grep -qF "Total number of items skipped or failed:1" "$log" &&
    grep -qF "[Skipped] The file holds no message that can be read: $APPLE/Mailboxes/Inbox.mbox/Messages/9.emlx" "$log"
}
check "the MBOX conversion counts 6 processed and 1 skipped" same_verdict "$CONVERTED"
check "the PST conversion counts the same, with the same verdict" same_verdict "$PST_OUT"

# No running activity of this profile's names the step: read only from a list on screen, so that
# a list the workflow page covers cannot pass for an empty one.
no_activity() {
  local rows
  rows=$(control rows "$MAIN\tactivities/rows" 2>/dev/null) || return 1
  ! printf '%s\n' "$rows" | grep -F "title=$1: " | grep -qF "$2"
}

# 5. Runs that throw inside: an import into a new profile, and a conversion.
check "the next run is made to throw" control_ok fault "profile run"
check "the loose files are imported into a new profile" import_into_new "$LOOSE"
FAILING=$NEW_NAME
check "the new profile has a name of its own" test -n "$FAILING" -a "$FAILING" != "$NAME"
check "its notification says it failed" desktop_wait 120 list_has notifications "$FAILING" "Import failed on "
check "the profile log gives the reason" \
  desktop_wait 20 profile_log_has "[Error] The run stopped on an error: test fault at profile run"
check "the import's page is left" desktop_wait 60 stack_lacks "qrc:/ProgressView.qml"
check "the dashboard shows the activities" desktop_wait 20 control_ok invoke "$MAIN\tsidebar\thandleSelection\tDashboard"
check "no activity is left running" desktop_wait 30 no_activity "$FAILING" "Importing Data"
check "My Backup Profiles is shown" desktop_wait 20 control_ok invoke "$MAIN\tsidebar\thandleSelection\tMy Backup Profiles"
card_failed() { control rows "$MAIN\tcardList" 2>/dev/null | grep -F "$FAILING" | grep -qF "Import failed on "; }
check "its card says it failed" desktop_wait 30 card_failed
control rows "$MAIN\tcardList" >"$OUT/cards.txt" 2>&1
check "the next conversion is made to throw" control_ok fault "export run"
check "Convert pushes the failing conversion" desktop_wait 20 open_sources "Convert"
check "the Apple Mail tree opens once more" choose_listed apple.mail apple.mail.folder "$APPLE"
check "Continue is pressed for it" control_ok invoke "$MAIN\tstoreContentView\thandleActionClicked"
check "the format list shows for it" desktop_wait 30 stack_has "qrc:/DVFileDialogWrapper.qml"
check "MBOX Files is chosen for it" control_ok invoke "$MAIN\ticonSelection\thandleItemSelection\texport.generic.mbox.file"
check "its export directory is answered" control_ok file "$MAIN\t$FAILED_EXPORT"
check "the failed conversion shows its log" desktop_wait 60 stack_has "qrc:/LogView.qml"
check "its log gives the reason" grep -rqF "[Error] The export stopped on an error: test fault at export run" "$FAILED_EXPORT"
check "Done leaves the page" control_ok invoke "$MAIN\tlogView\thandleActionClicked"
check "the failed conversion ends" desktop_wait 20 stack_lacks "qrc:/LogView.qml"

# 6. Cancel ends a running import: its page and its activity.
check "the next run is held until it is cancelled" control_ok fault "profile hold"
mark_logs
check "the loose files are imported into a new profile again" import_into_new "$LOOSE"
HELD=$NEW_NAME
check "the held import's progress shows" desktop_wait 30 stack_has "qrc:/ProgressView.qml"
# Its run has begun (and so meets the hold): a cancel before it would leave the hold armed.
check "the held import's run has begun" desktop_wait 30 new_log_has "Backup started from following source"
check "the held import's page gives its progress as a percentage" desktop_wait 10 count_reads "$PERCENT_DONE"
echo "  count line: $(count_line)"
check "Cancel is pressed" control_ok click "$MAIN\tcancelButton"
check "the cancelled import's page is left" desktop_wait 60 stack_lacks "qrc:/ProgressView.qml"
check "the dashboard shows the activities again" \
  desktop_wait 20 control_ok invoke "$MAIN\tsidebar\thandleSelection\tDashboard"
check "its activity ends" desktop_wait 30 no_activity "$HELD" "Importing Data"

# 7. Cancel ends a running conversion: nothing of it is reported as done.
check "the next conversion is held until it is cancelled" control_ok fault "export hold"
check "Convert pushes the conversion to cancel" desktop_wait 20 open_sources "Convert"
check "the Apple Mail tree opens for the conversion to cancel" choose_listed apple.mail apple.mail.folder "$APPLE"
check "Continue is pressed for the conversion to cancel" control_ok invoke "$MAIN\tstoreContentView\thandleActionClicked"
check "the format list shows for the conversion to cancel" desktop_wait 30 stack_has "qrc:/DVFileDialogWrapper.qml"
check "MBOX Files is chosen for the conversion to cancel" \
  control_ok invoke "$MAIN\ticonSelection\thandleItemSelection\texport.generic.mbox.file"
check "the directory of the conversion to cancel is answered" control_ok file "$MAIN\t$CANCELLED_EXPORT"
cancelled_log() { find "$CANCELLED_EXPORT" -name "Export Log Report.txt" -print -quit; }
cancelled_log_has() { local log; log=$(cancelled_log); [ -n "$log" ] && grep -qF -- "$1" "$log"; }
# Held after its first item: the log has begun the first mailbox and named a message of it.
check "the held conversion has begun a mailbox" desktop_wait 30 cancelled_log_has "Begin processing Folder:"
check "the held conversion has written an item" desktop_wait 30 cancelled_log_has "From : ann@example.org"
check "the held conversion's page shows" stack_has "qrc:/ProgressView.qml"
check "the held conversion's page offers Cancel" value_is "$MAIN\tcancelButton\tenabled" true
check "the held conversion's page counts items done of items to do" desktop_wait 10 count_reads "$ITEMS_DONE"
echo "  count line: $(count_line)"
check "Cancel is pressed on the conversion" control_ok click "$MAIN\tcancelButton"
check "the cancelled conversion shows its log" desktop_wait 60 stack_has "qrc:/LogView.qml"
check "its log says it was cancelled" cancelled_log_has "Operation canceled by user."
check "its log does not call it completed" sh -c '! grep -qF "Operation completed successfully." "$1"' _ "$(cancelled_log)"
check "Done leaves the cancelled conversion" control_ok invoke "$MAIN\tlogView\thandleActionClicked"
check "the cancelled conversion's page is left" desktop_wait 20 stack_lacks "qrc:/LogView.qml"
check "the dashboard is shown" desktop_wait 20 control_ok invoke "$MAIN\tsidebar\thandleSelection\tDashboard"
# The ended conversion's line moves from the activities to the notifications, saying how it ended;
# a conversion is titled by what it converts.
export_rows() { control rows "$MAIN\t$1/rows" 2>/dev/null | grep -F "title=Converting "; }
export_cancelled() { export_rows notifications | grep -qF "Operation Canceled."; }
check "its notification says it was cancelled" desktop_wait 30 export_cancelled
export_idle() {
  local rows
  rows=$(control rows "$MAIN\tactivities/rows" 2>/dev/null) || return 1
  ! printf '%s\n' "$rows" | grep -qF "title=Converting "
}
check "no conversion is left running" export_idle
for list in notifications activities; do control rows "$MAIN\t$list/rows"; done >"$OUT/cancelled-export-rows.txt" 2>&1

# 8. The source goes while the import reads it.
VANISHING="$WORK/vanishing"
cp -r "$LOOSE" "$VANISHING"
check "the next import is held once it has copied an item" control_ok fault "source removal hold"
mark_logs
check "the folder to take away is imported into a new profile" import_into_new "$VANISHING"
GONE=$NEW_NAME
# Past the check that the source is there, and held once it has copied an item.
check "the import has begun its copy" desktop_wait 60 new_log_has "Started Importing Folder: "
check "the page of the import held mid-copy gives a percentage" desktop_wait 10 count_reads "$PERCENT_DONE"
echo "  count line: $(count_line)"
check "the source folder is taken away" mv "$VANISHING" "$WORK/vanished"
check "its notification says it failed" desktop_wait 120 list_has notifications "$GONE" "Import failed on "
check "the profile log says the source went while it was read" \
  desktop_wait 20 new_log_has "[Error] The run failed as the source was removed while it was read: "
check "the import's page is left at last" desktop_wait 60 stack_lacks "qrc:/ProgressView.qml"
check "My Backup Profiles is shown once more" \
  desktop_wait 20 control_ok invoke "$MAIN\tsidebar\thandleSelection\tMy Backup Profiles"
card_gone_failed() { control rows "$MAIN\tcardList" 2>/dev/null | grep -F "$GONE" | grep -qF "Import failed on "; }
check "its card says it failed" desktop_wait 30 card_gone_failed
control rows "$MAIN\tcardList" >"$OUT/cards-after-removal.txt" 2>&1

control stack "$MAIN" >"$OUT/stack.txt" 2>&1
control_ok tray Quit
check "quitting ends the program" desktop_wait 60 sh -c "! kill -0 $APP 2>/dev/null"
kill -0 "$APP" 2>/dev/null && kill -KILL "$APP" 2>/dev/null
wait "$APP" 2>/dev/null
check "no sanitizer report" sh -c "! grep -q Sanitizer '$WORK/program.log' '$LOG'"

desktop_stop
if [ "$FAILURES" -ne 0 ]; then
  find "$DATA" -name orvane.profile.log -exec sh -c 'cp "$1" "$2/$(basename "$(dirname "$1")").profile.log"' _ {} "$OUT" \;
  echo "--- seeding"; cat "$WORK/seed.txt"
  echo "--- program output"; tail -50 "$WORK/program.log"
  echo "--- log"; tail -50 "$LOG" 2>/dev/null
fi
rm -rf "$WORK"
exit $((FAILURES > 0))
