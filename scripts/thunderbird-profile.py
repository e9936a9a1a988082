#!/usr/bin/env python3
"""Makes a Thunderbird profile with Thunderbird itself, headless, as test material for the
Thunderbird store: a "Local Folders" account whose Inbox holds the messages of an mbox file, copied
in by Thunderbird (so the mbox and its .msf summary are the client's own), optionally followed by
deletions and flag changes written to the summary.

Thunderbird comes from Debian (apt-get install thunderbird); nothing else is needed. The script
starts it headless on a free loopback port with Marionette (the remote protocol built into the
application) and drives it with a few chrome-context scripts over that protocol.

    scripts/thunderbird-profile.py OUTPUT-DIR [--mbox FILE | --count N] [--before DIR]
                                   [--delete N] [--flag N]
    scripts/thunderbird-profile.py OUTPUT-DIR --read SUMMARY...

With --read, Thunderbird opens each given .msf summary as it stands (no folder, no mbox, no
rebuild) and SUMMARY.thunderbird.json receives its reading of every message header: key,
message-id, sender, subject, date (seconds), size, flags, storeToken and offline size, in the
order of the summary's message table.

OUTPUT-DIR receives the profile (prefs.js, folderCache.json, Mail/Local Folders/Inbox and
Inbox.msf, ...). Without --mbox, N simple messages are generated.
"""

import argparse
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

THUNDERBIRD = shutil.which("thunderbird") or "/usr/bin/thunderbird"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Marionette:
    """The Marionette wire protocol: "length:json" packets; commands [0, id, name, params],
    answers [1, id, error, result]."""

    def __init__(self, port, deadline):
        while True:
            try:
                self.sock = socket.create_connection(("127.0.0.1", port), timeout=5)
                break
            except OSError:
                if time.time() > deadline:
                    raise SystemExit("Thunderbird did not open its Marionette port")
                time.sleep(0.2)
        self.sock.settimeout(300)
        self.buffer = b""
        self.next_id = 1
        self.read_packet()  # the greeting

    def read_packet(self):
        while b":" not in self.buffer:
            self.fill()
        length, _, rest = self.buffer.partition(b":")
        size = int(length)
        self.buffer = rest
        while len(self.buffer) < size:
            self.fill()
        packet, self.buffer = self.buffer[:size], self.buffer[size:]
        return json.loads(packet)

    def fill(self):
        chunk = self.sock.recv(65536)
        if not chunk:
            raise SystemExit("Thunderbird closed the Marionette connection")
        self.buffer += chunk

    def send(self, name, params):
        message_id = self.next_id
        self.next_id += 1
        data = json.dumps([0, message_id, name, params]).encode()
        self.sock.sendall(str(len(data)).encode() + b":" + data)
        while True:
            answer = self.read_packet()
            if answer[0] == 1 and answer[1] == message_id:
                if answer[2]:
                    raise SystemExit(f"{name} failed: {answer[2]}")
                return answer[3]

    def run_async(self, script, *args):
        return self.send("WebDriver:ExecuteAsyncScript", {"script": script, "args": list(args)})["value"]


# Runs in Thunderbird's chrome context; the last argument resolves the script.
PREAMBLE = """
const resolve = arguments[arguments.length - 1];
const { MailServices } = ChromeUtils.importESModule("resource:///modules/MailServices.sys.mjs");
function localInbox() {
  let server;
  try { server = MailServices.accounts.localFoldersServer; } catch (e) {}
  if (!server) {
    MailServices.accounts.createLocalMailAccount();
    server = MailServices.accounts.localFoldersServer;
  }
  const root = server.rootFolder;
  let inbox = root.getChildNamed("Inbox");
  if (!inbox) {
    root.createSubfolder("Inbox", null);
    inbox = root.getChildNamed("Inbox");
  }
  return inbox.QueryInterface(Ci.nsIMsgLocalMailFolder) && inbox;
}
function commit(folder) {
  folder.msgDatabase.commit(Ci.nsMsgDBCommitType.kLargeCommit);
  MailServices.accounts.saveAccountInfo();
  Services.prefs.savePrefFile(null);
}
"""

COPY_IN = PREAMBLE + """
const files = arguments[0];
const inbox = localInbox();
let i = 0;
function next() {
  if (i >= files.length) { commit(inbox); resolve(inbox.getTotalMessages(false)); return; }
  const file = Cc["@mozilla.org/file/local;1"].createInstance(Ci.nsIFile);
  file.initWithPath(files[i++]);
  const stop = status => {
    if (!Components.isSuccessCode(status)) { resolve("copy failed " + status); return; }
    next();
  };
  // The listener's methods lost their capital first letters in later releases: both spellings.
  MailServices.copy.copyFileMessage(file, inbox, null, false, 0, "", {
    QueryInterface: ChromeUtils.generateQI(["nsIMsgCopyServiceListener"]),
    onStartCopy() {}, onProgress() {}, setMessageKey() {}, getMessageId() { return null; }, onStopCopy: stop,
    OnStartCopy() {}, OnProgress() {}, SetMessageKey() {}, GetMessageId() { return null; }, OnStopCopy: stop,
  }, null);
}
next();
"""

MUTATE = PREAMBLE + """
const [deleteCount, flagCount] = [arguments[0], arguments[1]];
const inbox = localInbox();
const headers = [...inbox.messages];
// Flag changes first, from the end; deletions from the front.
for (const hdr of headers.slice(headers.length - flagCount)) { hdr.markFlagged(true); }
const doomed = headers.slice(0, deleteCount);
if (doomed.length) {
  inbox.deleteMessages(doomed, null, true, false, null, false);
}
commit(inbox);
resolve(inbox.getTotalMessages(false));
"""

IMAP_OFFLINE = PREAMBLE + """
const port = arguments[0];
const server = MailServices.accounts.createIncomingServer("alice", "127.0.0.1", "imap");
server.port = port;
server.socketType = Ci.nsMsgSocketType.plain;
server.authMethod = Ci.nsMsgAuthMethod.passwordCleartext;
server.password = "secret";
server.offlineDownload = true;
const identity = MailServices.accounts.createIdentity();
identity.email = "alice@example.org";
const account = MailServices.accounts.createAccount();
account.incomingServer = server;
account.addIdentity(identity);
MailServices.accounts.saveAccountInfo();
function urlListener(done) {
  return {
    QueryInterface: ChromeUtils.generateQI(["nsIUrlListener"]),
    OnStartRunningUrl() {}, onStartRunningUrl() {},
    OnStopRunningUrl(url, status) { done(status); }, onStopRunningUrl(url, status) { done(status); },
  };
}
MailServices.imap.discoverAllFolders(server.rootFolder, urlListener(() => {
  const inbox = server.rootFolder.getFolderWithFlags(Ci.nsMsgFolderFlags.Inbox) ||
                server.rootFolder.getChildNamed("INBOX");
  if (!inbox) { resolve("no INBOX"); return; }
  inbox.setFlag(Ci.nsMsgFolderFlags.Offline);
  inbox.QueryInterface(Ci.nsIMsgImapMailFolder).updateFolderWithListener(null, urlListener(() => {
    inbox.downloadAllForOffline(urlListener(status => {
      commit(inbox);
      resolve([inbox.getTotalMessages(false), inbox.filePath.path]);
    }), null);
  }));
}), null);
"""

READ_SUMMARY = """
const resolve = arguments[arguments.length - 1];
const file = Cc["@mozilla.org/file/local;1"].createInstance(Ci.nsIFile);
file.initWithPath(arguments[0]);
try {
  // Opened as it is: not created, kept even where the summary's folder size and date would make
  // a folder rebuild it.
  const service = Cc["@mozilla.org/msgDatabase/msgDBService;1"].getService(Ci.nsIMsgDBService);
  const db = service.openDBFromFile(file, null, false, true);
  const headers = [];
  for (const hdr of db.enumerateMessages()) {
    headers.push({"key": hdr.messageKey, "message-id": hdr.messageId, "sender": hdr.author,
                  "subject": hdr.subject, "date": hdr.dateInSeconds, "size": hdr.messageSize,
                  "flags": hdr.flags, "storeToken": hdr.getStringProperty("storeToken"),
                  "offlineSize": hdr.offlineMessageSize});
  }
  db.forceClosed();
  resolve(headers);
} catch (e) {
  resolve("failed: " + e);
}
"""

QUIT = """
const resolve = arguments[arguments.length - 1];
resolve(true);
Services.startup.quit(Ci.nsIAppStartup.eForceQuit);
"""

USER_PREFS = {
    "marionette.port": None,  # set per run
    "mail.shell.checkDefaultClient": False,
    "mail.provider.suppress_dialog_on_startup": True,
    "mailnews.start_page.enabled": False,
    "mail.rights.override": True,
    "datareporting.policy.dataSubmissionEnabled": False,
    "toolkit.telemetry.enabled": False,
    "app.update.enabled": False,
    "browser.dom.window.dump.enabled": True,
}


def generated_message(i):
    """Message i of the generated set; its shape varies with i: a body line beginning "From ",
    no Message-ID, an encoded non-ASCII subject, a small attachment, bodies of different lengths."""
    subject = f"=?UTF-8?B?{__import__('base64').b64encode(f'Größe {i}'.encode()).decode()}?=" if i % 11 == 0 \
        else f"Message {i}"
    headers = [f"From: Sender {i % 17} <s{i % 17}@example.org>", "To: r@example.org", f"Subject: {subject}",
               f"Date: Mon, 05 Jan 2015 {i // 3600 % 24:02d}:{i // 60 % 60:02d}:{i % 60:02d} +0000"]
    if i % 7 != 0:
        headers.append(f"Message-ID: <m{i}@example.org>")
    body = [f"Line {n} of message {i}." for n in range(i % 40)]
    if i % 5 == 0:
        body.append("From the desk of the sender: a body line that begins like a separator.")
    if i % 13 == 0:
        headers += ["MIME-Version: 1.0", 'Content-Type: multipart/mixed; boundary="b"']
        body = ["--b", "Content-Type: text/plain", ""] + body + [
            "--b", 'Content-Type: application/octet-stream; name="a.bin"', "Content-Transfer-Encoding: base64", "",
            "AAECAwQFBgcICQ==", "--b--"]
    return "\n".join(headers) + "\n\n" + "\n".join(body) + "\n"


class Dovecot:
    """A private Dovecot on a free loopback port, plain IMAP, user "alice" with password "secret",
    whose INBOX holds `count` generated messages; nothing runs when `count` is 0."""

    def __init__(self, work, count):
        self.count, self.process, self.port = count, None, 0
        if not count:
            return
        self.dir = os.path.join(work, "dovecot")
        maildir = os.path.join(self.dir, "mail", "alice", "Maildir")
        for sub in ("cur", "new", "tmp"):
            os.makedirs(os.path.join(maildir, sub))
        for i in range(count):
            text = generated_message(10000 + i).replace("\n", "\r\n")
            name = f"{1700000000 + i}.M{i}P1.thunderbird-profile,S={len(text.encode())}:2,S"
            with open(os.path.join(maildir, "cur", name), "w", newline="", encoding="utf-8") as f:
                f.write(text)
        root = os.geteuid() == 0
        uid, gid = (65534, 65534) if root else (os.geteuid(), os.getegid())
        if root:
            os.chmod(work, 0o755)
            for top, dirs, names in os.walk(os.path.join(self.dir, "mail")):
                for entry in [top] + [os.path.join(top, n) for n in names]:
                    os.chown(entry, uid, gid)
        self.port = free_port()
        internal = "dovecot" if root else __import__("pwd").getpwuid(os.geteuid()).pw_name
        login = "dovenull" if root else internal
        with open(os.path.join(self.dir, "passwd"), "w") as f:
            f.write(f"alice:{{PLAIN}}secret:{uid}:{gid}::{self.dir}/mail/alice::\n")
        conf = f"""base_dir = {self.dir}/run
state_dir = {self.dir}/state
log_path = {self.dir}/dovecot.log
protocols = imap
listen = 127.0.0.1
ssl = no
disable_plaintext_auth = no
auth_mechanisms = plain login
default_internal_user = {internal}
default_login_user = {login}
first_valid_uid = {min(uid, 1000)}
mail_location = maildir:~/Maildir
passdb {{
  driver = passwd-file
  args = scheme=PLAIN username_format=%u {self.dir}/passwd
}}
userdb {{
  driver = passwd-file
  args = username_format=%u {self.dir}/passwd
}}
service imap-login {{
  chroot =
  inet_listener imap {{
    port = {self.port}
  }}
  inet_listener imaps {{
    port = 0
  }}
}}
service anvil {{
  chroot =
}}
"""
        with open(os.path.join(self.dir, "dovecot.conf"), "w") as f:
            f.write(conf)
        self.process = subprocess.Popen(["/usr/sbin/dovecot", "-F", "-c", os.path.join(self.dir, "dovecot.conf")])
        deadline = time.time() + 30
        while True:
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
                break
            except OSError:
                if time.time() > deadline or self.process.poll() is not None:
                    raise SystemExit("Dovecot did not start; see " + os.path.join(self.dir, "dovecot.log"))
                time.sleep(0.1)

    def __enter__(self):
        return self

    def __exit__(self, *unused):
        if self.process:
            self.process.terminate()
            self.process.wait(timeout=30)


def generated_messages(count, folder):
    paths = []
    for i in range(count):
        path = os.path.join(folder, f"m{i:05d}.eml")
        with open(path, "w", newline="\r\n", encoding="utf-8") as f:
            f.write(generated_message(i))
        paths.append(path)
    return paths


def split_mbox(mbox, folder):
    """The messages of an mbox file as .eml files (the "From " lines dropped)."""
    paths, current = [], None
    with open(mbox, "rb") as f:
        for line in f:
            if line.startswith(b"From "):
                if current is not None:
                    current.close()
                current = open(os.path.join(folder, f"m{len(paths):05d}.eml"), "wb")
                paths.append(current.name)
                continue
            if current is not None:
                current.write(line)
    if current is not None:
        current.close()
    return paths


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("output")
    parser.add_argument("--mbox")
    parser.add_argument("--count", type=int, default=300)
    parser.add_argument("--delete", type=int, default=0)
    parser.add_argument("--flag", type=int, default=0)
    parser.add_argument("--before", help="copy the Inbox and its summary here before the deletions and flags")
    parser.add_argument("--read", nargs="+", metavar="SUMMARY",
                        help="only read these summaries and write Thunderbird's reading beside each")
    parser.add_argument("--imap", type=int, default=0,
                        help="also an IMAP account on a private Dovecot whose INBOX holds this many generated "
                             "messages, all downloaded for offline use")
    args = parser.parse_args()
    if not os.path.exists(THUNDERBIRD):
        raise SystemExit("Thunderbird is not installed: apt-get install thunderbird")
    if os.path.exists(args.output) and os.listdir(args.output):
        raise SystemExit(f"{args.output} is not empty")
    profile = os.path.abspath(args.output)
    os.makedirs(profile, exist_ok=True)
    port = free_port()
    prefs = dict(USER_PREFS, **{"marionette.port": port})
    with open(os.path.join(profile, "user.js"), "w") as f:
        for name, value in prefs.items():
            f.write(f"user_pref({json.dumps(name)}, {json.dumps(value)});\n")

    with tempfile.TemporaryDirectory() as work, Dovecot(work, args.imap) as dovecot:
        files = [] if args.read else split_mbox(args.mbox, work) if args.mbox else generated_messages(args.count, work)
        env = dict(os.environ, MOZ_HEADLESS="1", MOZ_DISABLE_AUTO_SAFE_MODE="1", HOME=work)
        log = open(os.path.join(profile, "..", os.path.basename(profile) + ".thunderbird.log"), "w")
        # Chrome-context scripts need the system access switch of recent releases.
        command = [THUNDERBIRD, "--headless", "--marionette", "-remote-allow-system-access", "--no-remote",
                   "--profile", profile]
        app = subprocess.Popen(command, env=env, stdout=log, stderr=subprocess.STDOUT)
        try:
            client = Marionette(port, time.time() + 120)
            client.send("WebDriver:NewSession", {"capabilities": {}})
            client.send("WebDriver:SetTimeouts", {"script": 600000})
            client.send("Marionette:SetContext", {"value": "chrome"})
            for summary in args.read or []:
                headers = client.run_async(READ_SUMMARY, os.path.abspath(summary))
                if not isinstance(headers, list):
                    raise SystemExit(f"{summary}: {headers}")
                with open(summary + ".thunderbird.json", "w", encoding="utf-8") as f:
                    f.write("[\n" + ",\n".join(json.dumps(h, ensure_ascii=False) for h in headers) + "\n]\n")
                print(f"{summary}: {len(headers)} headers as Thunderbird reads them")
            if not args.read:
                total = client.run_async(COPY_IN, files)
                print(f"Inbox: {total} messages copied in by Thunderbird")
            if args.imap:
                total, path = client.run_async(IMAP_OFFLINE, dovecot.port)
                print(f"IMAP INBOX: {total} messages kept offline in {path}")
            if args.before:
                os.makedirs(args.before, exist_ok=True)
                for name in ("Inbox", "Inbox.msf"):
                    shutil.copy2(os.path.join(profile, "Mail", "Local Folders", name), args.before)
            if args.delete or args.flag:
                total = client.run_async(MUTATE, args.delete, args.flag)
                print(f"Inbox: {total} messages after {args.delete} deletions and {args.flag} flag changes")
            try:
                client.run_async(QUIT)
            except SystemExit:
                pass  # the connection ends with the application
            app.wait(timeout=60)
        finally:
            if app.poll() is None:
                app.kill()
                app.wait()
    os.remove(os.path.join(profile, "user.js"))
    print(f"Profile written to {profile}")


if __name__ == "__main__":
    sys.exit(main())
