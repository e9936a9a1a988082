"""Google Drive API v3 stand-in over TLS, written from Google's public Drive v3 reference.

An in-memory tree of files and folders: files.list with the q forms "'<id>' in parents" and
"'<id>' in parents and name = '<literal>'" and pageToken paging (2 entries a page), files.get,
files.create (JSON metadata), files.delete (204), about (storageQuota) and the token endpoint
/oauth2/v4/token. File contents: multipart uploads (metadata part, then media, read with Python's
email parser), resumable sessions (Location, 308 with Range for intermediate chunks, the file
resource when the last byte arrives; chunks sent by POST, and bodies with both Transfer-Encoding
and Content-Length, are refused) and alt=media downloads (206 with Content-Range for a Range).
POST /control with a JSON object sets one-shot faults for the next API call:
{"fault": "401" | "408" | "429" | "503" | "html" | "error403" | "ignore-range" | "wrong-range"
| "stall" | "short-308" | "location-http" | "location-host" | "location-none"}, or
{"duplicate": [parent, name]}, {"hostile": parent}. Every request line is kept; GET /log returns
them, GET /content/<id> a file's bytes.
"""

import email.parser
import email.policy
import json
import re
import time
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
    "sessions": {},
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
        if self.headers.get("Transfer-Encoding") and self.headers.get("Content-Length"):
            # RFC 9112: a message with both is a smuggling attempt; refuse and close.
            self.close_connection = True
            return self.error(400, "Transfer-Encoding and Content-Length together")
        body = self.read_body()
        self.request_body = body
        with LOCK:
            STATE["log"].append("%s %s %s|%s|%s" % (method, self.path, self.headers.get("Authorization", ""),
                                                     self.headers.get("Content-Range", ""),
                                                     self.headers.get("Range", "")))
        if url.path == "/log":
            with LOCK:
                return self.send_bytes(200, "\n".join(STATE["log"]).encode(), "text/plain")
        m = re.fullmatch(r"/content/([^/]+)", url.path)
        if m:
            with LOCK:
                f = STATE["files"].get(m.group(1))
            return self.send_bytes(200 if f else 404, f.get("data", b"") if f else b"", "application/octet-stream")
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
        self.fault = fault
        if url.path.startswith("/upload/"):
            with LOCK:
                return self.upload(method, url.path, query, body)
        if query.get("alt") == ["media"]:
            with LOCK:
                f = STATE["files"].get(url.path.rsplit("/", 1)[-1])
                data = f.get("data", b"") if f else None
            return self.media(data)
        with LOCK:
            return self.route(method, url.path, query, body)

    def media(self, data):
        if data is None:
            return self.error(404, "File not found.")
        wanted = self.headers.get("Range")
        if not wanted or self.fault == "ignore-range":
            return self.send_bytes(200, data, "application/octet-stream")
        m = re.fullmatch(r"bytes=(\d+)-(\d*)", wanted)
        if not m:
            return self.error(400, "Invalid Range")
        first = int(m.group(1))
        last = min(int(m.group(2)) if m.group(2) else len(data) - 1, len(data) - 1)
        if first >= len(data):
            return self.send_bytes(416, b"", None, [("Content-Range", "bytes */%d" % len(data))])
        shown = first + 1 if self.fault == "wrong-range" else first
        part = data[first:last + 1]
        headers = [("Content-Range", "bytes %d-%d/%d" % (shown, last, len(data)))]
        if self.fault != "stall":
            return self.send_bytes(206, part, "application/octet-stream", headers)
        # Half the body, a pause, then the connection ends short of its Content-Length.
        self.send_response(206)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(part)))
        self.end_headers()
        self.wfile.write(part[:len(part) // 2])
        self.wfile.flush()
        time.sleep(0.3)
        self.close_connection = True
        self.connection.shutdown(2)

    def upload(self, method, path, query, body):
        files = STATE["files"]
        kind = query.get("uploadType", [""])[0]
        m = re.fullmatch(r"/upload/drive/v3/files(?:/([^/]+))?", path)
        if not m:
            return self.error(404, "Not Found")
        fid = m.group(1)
        if fid and fid not in files:
            return self.error(404, "File not found: %s." % fid)
        if "upload_id" in query:
            return self.chunk(method, query["upload_id"][0])
        if (method, bool(fid)) not in (("POST", False), ("PATCH", True)):
            return self.error(400, "Invalid method for this upload")
        if kind == "multipart":
            ctype = self.headers.get("Content-Type", "")
            message = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(
                b"Content-Type: " + ctype.encode() + b"\r\n\r\n" + body)
            parts = list(message.iter_parts()) if message.is_multipart() else []
            if len(parts) != 2 or parts[0].get_content_type() != "application/json":
                return self.error(400, "Invalid multipart body")
            meta = json.loads(parts[0].get_payload(decode=True))
            return self.store(fid, meta, parts[1].get_payload(decode=True))
        if kind == "resumable":
            meta = json.loads(body) if body else {}
            sid = "s%d" % (len(STATE["sessions"]) + 1)
            STATE["sessions"][sid] = {"fid": fid, "meta": meta, "data": b""}
            host = self.headers.get("Host", "127.0.0.1")
            location = "https://%s/upload/drive/v3/files?uploadType=resumable&upload_id=%s" % (host, sid)
            if self.fault == "location-http":
                location = "http://" + location[len("https://"):]
            if self.fault == "location-host":
                location = "https://upload.example.net/upload/drive/v3/files?upload_id=" + sid
            headers = [] if self.fault == "location-none" else [("Location", location)]
            return self.send_bytes(200, b"", None, headers)
        return self.error(400, "Invalid uploadType")

    def store(self, fid, meta, data):
        files = STATE["files"]
        if fid is None:
            fid = new_id()
            files[fid] = {"id": fid, "name": meta.get("name", "Untitled"),
                          "mimeType": meta.get("mimeType", "application/octet-stream"),
                          "parents": [("root-id" if p == "root" else p) for p in meta.get("parents", ["root-id"])]}
        elif "mimeType" in meta:
            files[fid]["mimeType"] = meta["mimeType"]
        files[fid]["data"] = data
        return self.answer(200, resource(files[fid]))

    def chunk(self, method, sid):
        session = STATE["sessions"].get(sid)
        if session is None:
            return self.error(404, "Upload session not found")
        if method != "PUT":
            return self.error(400, "Chunks go up with PUT")
        body = self.request_body
        m = re.fullmatch(r"bytes (?:(\d+)-(\d+)|\*)/(\d+|\*)", self.headers.get("Content-Range", ""))
        if not m:
            return self.error(400, "Invalid Content-Range")
        total = None if m.group(3) == "*" else int(m.group(3))
        if m.group(1) is not None:
            first, last = int(m.group(1)), int(m.group(2))
            if last - first + 1 != len(body):
                return self.error(400, "Content-Range does not match the body")
            # Bytes the service already holds are skipped; a gap is refused.
            if first > len(session["data"]):
                return self.error(400, "Chunk does not continue the upload")
            session["data"] = session["data"][:first] + body
        elif body:
            return self.error(400, "Body without a range")
        held = len(session["data"])
        if total is not None and held == total:
            del STATE["sessions"][sid]
            return self.store(session["fid"], session["meta"], session["data"])
        if total is not None and held > total:
            return self.error(400, "More bytes than the total")
        shown = held - 1 if self.fault == "short-308" else held
        headers = [("Range", "bytes=0-%d" % (shown - 1))] if shown > 0 else []
        return self.send_bytes(308, b"", None, headers)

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
            if method == "PATCH":
                meta = json.loads(body) if body else {}
                if "name" in meta:
                    files[fid]["name"] = meta["name"]
                added = query.get("addParents", [""])[0]
                removed = query.get("removeParents", [""])[0]
                if added:
                    parents = [p for p in files[fid]["parents"] if p != removed]
                    files[fid]["parents"] = parents + [added]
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

    def do_PUT(self):
        self.handle_any("PUT")


if __name__ == "__main__":
    serve(DriveHandler)
