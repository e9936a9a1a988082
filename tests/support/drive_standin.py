"""Google Drive API v3 stand-in over TLS, written from Google's public Drive v3 reference.

An in-memory tree of files and folders: files.list with the q forms "'<id>' in parents" and
"'<id>' in parents and name = '<literal>'" and pageToken paging (2 entries a page), files.get,
files.create (JSON metadata), files.delete (204), about (storageQuota) and the token endpoint
/oauth2/v4/token. POST /control with a JSON object sets one-shot faults for the next API call:
{"fault": "401" | "408" | "429" | "503" | "html" | "error403"}, or {"duplicate": [parent, name]},
{"hostile": parent}. Every request line is kept; GET /log returns them.
"""

import json
import re
import sys
import threading
import urllib.parse

sys.path.insert(0, __import__("os").path.dirname(__file__))
from https_standin import StandInHandler, serve  # noqa: E402

FOLDER = "application/vnd.google-apps.folder"
LOCK = threading.Lock()
STATE = {
    "files": {"root-id": {"id": "root-id", "name": "My Drive", "mimeType": FOLDER, "parents": []}},
    "next": 1,
    "token": "access-1",
    "faults": [],
    "log": [],
}


def new_id():
    STATE["next"] += 1
    return "id%d" % STATE["next"]


def resource(f, fields_all=True):
    out = {"kind": "drive#file", "id": f["id"], "name": f["name"], "mimeType": f["mimeType"]}
    if fields_all:
        if f.get("parents"):
            out["parents"] = f["parents"]
        if f["mimeType"] != FOLDER:
            out["size"] = str(len(f.get("data", b"")))
    return out


def parse_literal(text):
    out, i = [], 0
    while i < len(text):
        if text[i] == "\\" and i + 1 < len(text):
            out.append(text[i + 1])
            i += 2
        else:
            out.append(text[i])
            i += 1
    return "".join(out)


class DriveHandler(StandInHandler):
    def answer(self, status, obj, headers=()):
        self.send_bytes(status, json.dumps(obj).encode(), "application/json; charset=UTF-8", headers)

    def error(self, code, message):
        self.answer(code, {"error": {"code": code, "message": message, "errors": [{"message": message}]}})

    def handle_any(self, method):
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query, keep_blank_values=True)
        body = self.read_body()
        with LOCK:
            STATE["log"].append("%s %s %s" % (method, self.path, self.headers.get("Authorization", "")))
        if url.path == "/log":
            with LOCK:
                return self.send_bytes(200, "\n".join(STATE["log"]).encode(), "text/plain")
        if url.path == "/control":
            control = json.loads(body)
            with LOCK:
                if "fault" in control:
                    STATE["faults"].append(control["fault"])
                if "duplicate" in control:
                    parent, name = control["duplicate"]
                    for _ in range(2):
                        fid = new_id()
                        STATE["files"][fid] = {"id": fid, "name": name, "mimeType": FOLDER, "parents": [parent]}
                if "hostile" in control:
                    for name in ["", ".", "..", "a/b", "c\\d"]:
                        fid = new_id()
                        STATE["files"][fid] = {"id": fid, "name": name, "mimeType": FOLDER,
                                               "parents": [control["hostile"]]}
            return self.answer(200, {})
        if url.path == "/oauth2/v4/token":
            with LOCK:
                STATE["token"] = "access-%d" % (int(STATE["token"].split("-")[1]) + 1)
                return self.answer(200, {"access_token": STATE["token"], "expires_in": 3600})
        with LOCK:
            fault = STATE["faults"].pop(0) if STATE["faults"] else None
            if fault == "401":
                STATE["token"] = STATE["token"] + "-expired"
            token_ok = self.headers.get("Authorization") == "Bearer " + STATE["token"]
        if fault == "408":
            return self.send_bytes(408, b"", None)
        if fault in ("429", "503"):
            return self.send_bytes(int(fault), b"slow down", "text/plain", [("Retry-After", "7")])
        if fault == "html":
            return self.send_bytes(502, b"<html><body>Bad Gateway</body></html>", "text/html")
        if fault == "error403":
            return self.error(403, "Rate Limit Exceeded")
        if not token_ok:
            return self.error(401, "Invalid Credentials")
        with LOCK:
            return self.route(method, url.path, query, body)

    def route(self, method, path, query, body):
        files = STATE["files"]
        if path == "/drive/v3/about":
            return self.answer(200, {"storageQuota": {"limit": "16106127360", "usage": "1073741824"}})
        if path == "/drive/v3/files" and method == "GET":
            q = query.get("q", [""])[0]
            m = re.fullmatch(r"'([^']*)' in parents(?: and name = '((?:[^'\\]|\\.)*)')?", q)
            if not m:
                return self.error(400, "Invalid Value")
            parent = m.group(1)
            parent = "root-id" if parent == "root" else parent
            matches = [f for f in files.values() if parent in f.get("parents", [])
                       and (m.group(2) is None or f["name"] == parse_literal(m.group(2)))]
            matches.sort(key=lambda f: int(f["id"][2:]) if f["id"].startswith("id") else 0)
            start = int(query.get("pageToken", ["0"])[0] or 0)
            page = matches[start:start + 2]
            out = {"kind": "drive#fileList", "files": [resource(f, False) for f in page]}
            if start + 2 < len(matches):
                out["nextPageToken"] = str(start + 2)
            return self.answer(200, out)
        if path == "/drive/v3/files" and method == "POST":
            meta = json.loads(body)
            fid = new_id()
            files[fid] = {"id": fid, "name": meta.get("name", "Untitled"),
                          "mimeType": meta.get("mimeType", "application/octet-stream"),
                          "parents": [("root-id" if p == "root" else p) for p in meta.get("parents", ["root-id"])]}
            return self.answer(200, resource(files[fid]))
        m = re.fullmatch(r"/drive/v3/files/([^/]+)", path)
        if m:
            fid = "root-id" if m.group(1) == "root" else m.group(1)
            if fid not in files:
                return self.error(404, "File not found: %s." % m.group(1))
            if method == "DELETE":
                del files[fid]
                return self.send_bytes(204, b"", None)
            return self.answer(200, resource(files[fid]))
        return self.error(404, "Not Found")

    def do_GET(self):
        self.handle_any("GET")

    def do_POST(self):
        self.handle_any("POST")

    def do_DELETE(self):
        self.handle_any("DELETE")

    def do_PATCH(self):
        self.handle_any("PATCH")


if __name__ == "__main__":
    serve(DriveHandler)
