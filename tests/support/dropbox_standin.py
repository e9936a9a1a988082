"""Dropbox API v2 stand-in over TLS, written from Dropbox's public HTTP documentation (users
get_space_usage; files list_folder, list_folder/continue, get_metadata, create_folder_v2, move_v2,
delete_v2, download, upload, upload_session/start, append_v2 and finish; OAuth 2 refresh grant).

RPC endpoints answer on https://127.0.0.1:<port> (the API host) with a JSON argument in the body;
content endpoints only on https://localhost:<port> (the content host) with the argument in the
"Dropbox-API-Arg" header, which must be ASCII ("400" otherwise, as HTTP headers are), and an
"application/octet-stream" body. Errors are 409 answers with "error_summary" and "error"; an
expired token is a 401 with an error object. Listing pages hold 2 entries. Session appends must
name the offset the session holds, or 409 "incorrect_offset/".

POST /control {"fault": "401" | "429" | "503" | "html" | "ignore-range", "on": "api" |
"content"} sets a one-shot fault. GET /log lists request lines, GET /sessions the session
calls as JSON [endpoint, offset, length], GET /file?path=<path> a file's bytes.
"""

import json
import re
import sys
import threading
import urllib.parse

sys.path.insert(0, __import__("os").path.dirname(__file__))
from https_standin import StandInHandler, serve  # noqa: E402

LOCK = threading.Lock()
STATE = {"entries": {}, "next": 1, "token": "access-1", "refresh": "refresh-1", "faults": [], "log": [],
         "sessions": {}, "session_log": []}


def meta(entry):
    out = {".tag": entry["tag"], "name": entry["name"], "path_lower": entry["path"].lower(),
           "path_display": entry["path"], "id": entry["id"]}
    if entry["tag"] == "file":
        out["size"] = len(entry["data"])
        out["rev"] = "0123456789abcdef"
    return out


def find(path):
    if path.startswith("id:"):
        for entry in STATE["entries"].values():
            if entry["id"] == path:
                return entry
        return None
    return STATE["entries"].get(path.lower().rstrip("/"))


def parent_of(path):
    return path.rsplit("/", 1)[0]


def add(path, tag, data=b""):
    STATE["next"] += 1
    entry = {"tag": tag, "name": path.rsplit("/", 1)[1], "path": path, "id": "id:%d" % STATE["next"], "data": data}
    STATE["entries"][path.lower()] = entry
    return entry


class DropboxHandler(StandInHandler):
    def answer(self, status, obj, headers=()):
        self.send_bytes(status, json.dumps(obj).encode(), "application/json", headers)

    def conflict(self, summary, error):
        self.answer(409, {"error_summary": summary, "error": error})

    def not_found(self):
        self.conflict("path/not_found/..", {".tag": "path", "path": {".tag": "not_found"}})

    def do_POST(self):
        self.handle_any("POST")

    def do_GET(self):
        self.handle_any("GET")

    def handle_any(self, method):
        body = self.read_body()
        url = urllib.parse.urlsplit(self.path)
        host = self.headers.get("Host", "").split(":")[0]
        with LOCK:
            STATE["log"].append("%s %s %s %s|%s|%s" % (method, host, url.path, self.headers.get("Authorization", ""),
                                                        self.headers.get("Dropbox-API-Arg", ""),
                                                        self.headers.get("Range", "")))
        if url.path == "/log":
            with LOCK:
                return self.send_bytes(200, "\n".join(STATE["log"]).encode(), "text/plain")
        if url.path == "/sessions":
            with LOCK:
                return self.answer(200, STATE["session_log"])
        if url.path == "/file":
            with LOCK:
                entry = find(urllib.parse.parse_qs(url.query)["path"][0])
            return self.send_bytes(200 if entry else 404, entry["data"] if entry else b"", "application/octet-stream")
        if url.path == "/control":
            control = json.loads(body)
            with LOCK:
                STATE["faults"].append((control["fault"], control.get("on")))
            return self.answer(200, {})
        if url.path == "/oauth2/token":
            form = urllib.parse.parse_qs(body.decode())
            with LOCK:
                if form.get("grant_type") != ["refresh_token"] or form.get("refresh_token") != [STATE["refresh"]]:
                    return self.answer(400, {"error": "invalid_grant"})
                STATE["token"] = "access-%d" % (int(STATE["token"].split("-")[1]) + 1)
                return self.answer(200, {"access_token": STATE["token"], "token_type": "bearer", "expires_in": 14400})
        content = url.path in ("/2/files/download", "/2/files/upload") or url.path.startswith("/2/files/upload_session/")
        if (host == "localhost") != content:
            return self.send_bytes(404, b"Unknown endpoint on this host", "text/plain")
        kind = "content" if content else "api"
        with LOCK:
            fault = None
            for i, (name, on) in enumerate(STATE["faults"]):
                if on in (None, kind):
                    fault = name
                    del STATE["faults"][i]
                    break
            if fault == "401":
                STATE["token"] += "-expired"
            token_ok = self.headers.get("Authorization") == "Bearer " + STATE["token"]
        if fault in ("429", "503"):
            return self.send_bytes(int(fault), b"too busy", "text/plain", [("Retry-After", "3")])
        if fault == "html":
            return self.send_bytes(502, b"<html><body>Bad Gateway</body></html>", "text/html")
        if not token_ok:
            return self.answer(401, {"error_summary": "expired_access_token/", "error": {".tag": "expired_access_token"}})
        self.fault = fault
        if content:
            raw = self.headers.get("Dropbox-API-Arg", "")
            if any(ord(c) > 127 for c in raw):
                return self.send_bytes(400, b"Error in call: Dropbox-API-Arg is not ASCII", "text/plain")
            if url.path != "/2/files/download" and self.headers.get("Content-Type") != "application/octet-stream":
                return self.send_bytes(400, b"Bad HTTP \"Content-Type\" header", "text/plain")
            with LOCK:
                return self.content(url.path, json.loads(raw), body)
        if url.path == "/2/users/get_space_usage":
            if self.headers.get("Content-Type") or body:
                return self.send_bytes(400, b"Bad HTTP \"Content-Type\" header", "text/plain")
            return self.answer(200, {"used": 4096, "allocation": {".tag": "individual", "allocated": 2147483648}})
        if self.headers.get("Content-Type") != "application/json":
            return self.send_bytes(400, b"Bad HTTP \"Content-Type\" header", "text/plain")
        with LOCK:
            return self.rpc(url.path, json.loads(body))

    def rpc(self, path, arg):
        if path == "/2/files/list_folder":
            folder = arg["path"]
            if folder and (find(folder) is None or find(folder)["tag"] != "folder"):
                return self.not_found()
            return self.page(find(folder)["path"] if folder else "", 0)
        if path == "/2/files/list_folder/continue":
            m = re.fullmatch(r"c:(\d+):(.*)", arg["cursor"])
            if not m:
                return self.conflict("reset/..", {".tag": "reset"})
            return self.page(m.group(2), int(m.group(1)))
        if path == "/2/files/get_metadata":
            entry = find(arg["path"])
            return self.answer(200, meta(entry)) if entry else self.not_found()
        if path == "/2/files/create_folder_v2":
            if find(arg["path"]):
                return self.conflict("path/conflict/folder/..", {".tag": "path", "path": {".tag": "conflict"}})
            if parent_of(arg["path"]) and not find(parent_of(arg["path"])):
                return self.not_found()
            return self.answer(200, {"metadata": meta(add(arg["path"], "folder"))})
        if path == "/2/files/move_v2":
            entry = find(arg["from_path"])
            if entry is None:
                return self.conflict("from_lookup/not_found/..", {".tag": "from_lookup"})
            if find(arg["to_path"]):
                return self.conflict("to/conflict/file/..", {".tag": "to"})
            old = entry["path"]
            for key in [k for k in STATE["entries"] if k == old.lower() or k.startswith(old.lower() + "/")]:
                moved = STATE["entries"].pop(key)
                moved["path"] = arg["to_path"] + moved["path"][len(old):]
                moved["name"] = moved["path"].rsplit("/", 1)[1]
                STATE["entries"][moved["path"].lower()] = moved
            return self.answer(200, {"metadata": meta(entry)})
        if path == "/2/files/delete_v2":
            entry = find(arg["path"])
            if entry is None:
                return self.not_found()
            for key in [k for k in STATE["entries"] if k == entry["path"].lower() or
                        k.startswith(entry["path"].lower() + "/")]:
                del STATE["entries"][key]
            return self.answer(200, {"metadata": meta(entry)})
        return self.send_bytes(404, b"Unknown API function", "text/plain")

    def page(self, folder, start):
        kids = sorted((e for e in STATE["entries"].values() if parent_of(e["path"]).lower() == folder.lower()),
                      key=lambda e: e["id"])
        part = kids[start:start + 2]
        return self.answer(200, {"entries": [meta(e) for e in part], "cursor": "c:%d:%s" % (start + 2, folder),
                                 "has_more": start + 2 < len(kids)})

    def content(self, path, arg, body):
        if path == "/2/files/download":
            entry = find(arg["path"])
            if entry is None or entry["tag"] != "file":
                return self.not_found()
            data = entry["data"]
            wanted = self.headers.get("Range")
            if not wanted or self.fault == "ignore-range":
                return self.send_bytes(200, data, "application/octet-stream",
                                       [("Dropbox-API-Result", json.dumps(meta(entry)))])
            m = re.fullmatch(r"bytes=(\d+)-(\d*)", wanted)
            first = int(m.group(1))
            last = min(int(m.group(2)) if m.group(2) else len(data) - 1, len(data) - 1)
            return self.send_bytes(206, data[first:last + 1], "application/octet-stream",
                                   [("Content-Range", "bytes %d-%d/%d" % (first, last, len(data)))])
        if path == "/2/files/upload":
            return self.commit(arg["path"], arg.get("mode", "add"), body)
        if path == "/2/files/upload_session/start":
            sid = "sess%d" % (len(STATE["sessions"]) + 1)
            STATE["sessions"][sid] = body
            STATE["session_log"].append(["start", 0, len(body)])
            return self.answer(200, {"session_id": sid})
        cursor = arg["cursor"]
        held = STATE["sessions"].get(cursor["session_id"])
        if held is None:
            return self.conflict("lookup_failed/not_found/", {".tag": "lookup_failed"})
        name = path.rsplit("/", 1)[1]
        STATE["session_log"].append([name, cursor["offset"], len(body)])
        if cursor["offset"] != len(held):
            return self.conflict("lookup_failed/incorrect_offset/..",
                                 {".tag": "lookup_failed", "lookup_failed": {".tag": "incorrect_offset",
                                                                             "correct_offset": len(held)}})
        STATE["sessions"][cursor["session_id"]] = held + body
        if path == "/2/files/upload_session/append_v2":
            return self.send_bytes(200, b"null", "application/json")
        data = STATE["sessions"].pop(cursor["session_id"])
        return self.commit(arg["commit"]["path"], arg["commit"].get("mode", "add"), data)

    def commit(self, path, mode, data):
        entry = find(path)
        if entry and mode != "overwrite":
            return self.conflict("path/conflict/file/..", {".tag": "path", "reason": {".tag": "conflict"}})
        if parent_of(path) and not find(parent_of(path)):
            return self.not_found()
        if entry is None:
            entry = add(path, "file")
        entry["data"] = data
        return self.answer(200, meta(entry))


if __name__ == "__main__":
    serve(DropboxHandler)
