"""pCloud API stand-in over TLS, written from pCloud's public HTTP JSON API documentation
(userinfo, listfolder, stat, createfolder, renamefile, renamefolder, deletefile,
deletefolderrecursive, uploadfile, getfilelink and the download hosts; OAuth 2.0 bearer tokens).

The US API answers on https://127.0.0.1:<port>, the EU API on https://localhost:<port>; each takes
only the tokens of its own accounts ("tok-us" and "tok-eu"), as pCloud's locations do. Answers are
HTTP 200 with "result" 0 or an error number and "error": 2005 no such folder, 2009 no such file,
2055 no such file or folder (stat by path), 2002 a folder of the path is missing, 2004 exists,
2094 invalid access token. Folder ids are "d<n>", file ids "f<n>"; listings name no "path",
so clients walk the parents. getfilelink names the download host localhost:<port> and a path
under /dl/, which serves ranges (206) and refuses an "Authorization" header.

POST /control {"fault": "429" | "503" | "html" | "ignore-range", "on": "api" | "dl"}, or
{"cycle": [a, b]} (folders a and b become each other's parent). GET /log lists request lines,
GET /file/<n> a file's bytes.
"""

import email.parser
import email.policy
import json
import re
import sys
import threading
import urllib.parse

sys.path.insert(0, __import__("os").path.dirname(__file__))
from https_standin import StandInHandler, serve  # noqa: E402

LOCK = threading.Lock()
STATE = {"folders": {0: {"name": "", "parent": None}}, "files": {}, "next": 1, "faults": [], "log": []}
TOKENS = {"127.0.0.1": "tok-us", "localhost": "tok-eu"}


def new_id():
    STATE["next"] += 1
    return STATE["next"]


def folder_meta(fid, contents=False):
    folder = STATE["folders"][fid]
    out = {"id": "d%d" % fid, "folderid": fid, "name": folder["name"] or "/", "isfolder": True}
    if folder["parent"] is not None:
        out["parentfolderid"] = folder["parent"]
    if contents:
        out["contents"] = ([folder_meta(k) for k, v in sorted(STATE["folders"].items()) if v["parent"] == fid] +
                           [file_meta(k) for k, v in sorted(STATE["files"].items()) if v["parent"] == fid])
    return out


def file_meta(fid):
    f = STATE["files"][fid]
    return {"id": "f%d" % fid, "fileid": fid, "parentfolderid": f["parent"], "name": f["name"], "isfolder": False,
            "size": len(f["data"]), "contenttype": f["contenttype"]}


def lookup(path):
    """(kind, id) of a path, or (None, missing-parent flag)."""
    names = [p for p in path.split("/") if p]
    fid = 0
    for i, name in enumerate(names):
        sub = [k for k, v in STATE["folders"].items() if v["parent"] == fid and v["name"] == name]
        if sub:
            fid = sub[0]
            continue
        files = [k for k, v in STATE["files"].items() if v["parent"] == fid and v["name"] == name]
        if files and i == len(names) - 1:
            return "file", files[0]
        return None, i < len(names) - 1
    return "folder", fid


class PCloudHandler(StandInHandler):
    def answer(self, obj, status=200):
        self.send_bytes(status, json.dumps(obj).encode(), "application/json")

    def fail(self, result, error):
        self.answer({"result": result, "error": error})

    def do_GET(self):
        self.handle_any("GET")

    def do_POST(self):
        self.handle_any("POST")

    def handle_any(self, method):
        body = self.read_body()
        url = urllib.parse.urlsplit(self.path)
        host = self.headers.get("Host", "").split(":")[0]
        params = {k: v[0] for k, v in urllib.parse.parse_qs(url.query).items()}
        parts = {}
        ctype = self.headers.get("Content-Type", "")
        if ctype.startswith("application/x-www-form-urlencoded"):
            params.update({k: v[0] for k, v in urllib.parse.parse_qs(body.decode(), keep_blank_values=True).items()})
        elif ctype.startswith("multipart/form-data"):
            message = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(
                b"Content-Type: " + ctype.encode() + b"\r\n\r\n" + body)
            for part in message.iter_parts():
                parts[part.get_param("name", header="content-disposition")] = part
        with LOCK:
            STATE["log"].append("%s %s %s %s|%s|%s" % (method, host, url.path, self.headers.get("Authorization", ""),
                                                        "&".join("%s=%s" % kv for kv in sorted(params.items())),
                                                        self.headers.get("Range", "")))
        if url.path == "/log":
            with LOCK:
                return self.send_bytes(200, "\n".join(STATE["log"]).encode(), "text/plain")
        m = re.fullmatch(r"/file/(\d+)", url.path)
        if m:
            with LOCK:
                f = STATE["files"].get(int(m.group(1)))
            return self.send_bytes(200 if f else 404, f["data"] if f else b"", "application/octet-stream")
        if url.path == "/control":
            control = json.loads(body)
            with LOCK:
                if "fault" in control:
                    STATE["faults"].append((control["fault"], control.get("on")))
                if "cycle" in control:
                    a, b = control["cycle"]
                    STATE["folders"][a]["parent"] = b
                    STATE["folders"][b]["parent"] = a
            return self.answer({})
        kind = "dl" if url.path.startswith("/dl/") else "api"
        with LOCK:
            fault = None
            for i, (name, on) in enumerate(STATE["faults"]):
                if on in (None, kind):
                    fault = name
                    del STATE["faults"][i]
                    break
        if fault in ("429", "503"):
            return self.send_bytes(int(fault), b"busy", "text/plain", [("Retry-After", "5")])
        if fault == "html":
            return self.send_bytes(500, b"<html><body>Internal Server Error</body></html>", "text/html")
        if kind == "dl":
            return self.download(url.path, fault)
        if self.headers.get("Authorization") != "Bearer " + TOKENS.get(host, ""):
            return self.fail(2094, "Invalid 'access_token' provided.")
        with LOCK:
            return self.api(url.path, params, parts)

    def download(self, path, fault):
        if self.headers.get("Authorization"):
            return self.send_bytes(400, b"no credentials here", "text/plain")
        m = re.fullmatch(r"/dl/(\d+)/.*", path)
        with LOCK:
            f = STATE["files"].get(int(m.group(1))) if m else None
        if f is None:
            return self.send_bytes(404, b"<html>not found</html>", "text/html")
        data = f["data"]
        wanted = self.headers.get("Range")
        if not wanted or fault == "ignore-range":
            return self.send_bytes(200, data, "application/octet-stream")
        m = re.fullmatch(r"bytes=(\d+)-(\d*)", wanted)
        first = int(m.group(1))
        last = min(int(m.group(2)) if m.group(2) else len(data) - 1, len(data) - 1)
        return self.send_bytes(206, data[first:last + 1], "application/octet-stream",
                               [("Content-Range", "bytes %d-%d/%d" % (first, last, len(data)))])

    def folder_of(self, params):
        if "folderid" in params:
            fid = int(params["folderid"])
            return fid if fid in STATE["folders"] else None
        kind, fid = lookup(params.get("path", ""))
        return fid if kind == "folder" else None

    def api(self, path, params, parts):
        folders, files = STATE["folders"], STATE["files"]
        if path == "/userinfo":
            return self.answer({"result": 0, "email": "user@example.org", "quota": 10737418240, "usedquota": 1024})
        if path == "/listfolder":
            fid = self.folder_of(params)
            if fid is None:
                return self.fail(2005, "Directory does not exist.")
            return self.answer({"result": 0, "metadata": folder_meta(fid, True)})
        if path == "/stat":
            if "fileid" in params:
                fid = int(params["fileid"])
                return self.answer({"result": 0, "metadata": file_meta(fid)}) if fid in files else \
                    self.fail(2009, "File not found.")
            kind, fid = lookup(params.get("path", ""))
            if kind is None:
                return self.fail(2002, "A component of parent directory does not exist.") if fid else \
                    self.fail(2055, "File or folder not found.")
            return self.answer({"result": 0, "metadata": folder_meta(fid) if kind == "folder" else file_meta(fid)})
        if path == "/createfolder":
            parent = self.folder_of(params)
            if parent is None:
                return self.fail(2005, "Directory does not exist.")
            if any(v["parent"] == parent and v["name"] == params["name"] for v in folders.values()):
                return self.fail(2004, "File or folder alredy exists.")
            fid = new_id()
            folders[fid] = {"name": params["name"], "parent": parent}
            return self.answer({"result": 0, "metadata": folder_meta(fid)})
        if path in ("/renamefile", "/renamefolder"):
            table = files if path == "/renamefile" else folders
            fid = int(params.get("fileid" if path == "/renamefile" else "folderid", "-1"))
            topath = params.get("topath", "")
            kind, parent = lookup(topath.rsplit("/", 1)[0])
            if fid not in table or kind != "folder":
                return self.fail(2009, "File not found.")
            table[fid]["parent"] = parent
            table[fid]["name"] = topath.rsplit("/", 1)[1]
            return self.answer({"result": 0, "metadata": file_meta(fid) if table is files else folder_meta(fid)})
        if path == "/deletefile":
            fid = int(params.get("fileid", "-1"))
            if fid not in files:
                return self.fail(2009, "File not found.")
            del files[fid]
            return self.answer({"result": 0, "metadata": {"isdeleted": True}})
        if path == "/deletefolderrecursive":
            fid = int(params.get("folderid", "-1"))
            if fid not in folders:
                return self.fail(2005, "Directory does not exist.")
            for key in [k for k, v in files.items() if fid == 0 or v["parent"] == fid]:
                del files[key]
            if fid != 0:
                del folders[fid]
            return self.answer({"result": 0, "deletedfiles": 1, "deletedfolders": 1})
        if path == "/uploadfile":
            target = parts["path"].get_content() if "path" in parts else params.get("path", "")
            kind, parent = lookup(target)
            if kind != "folder" or "file" not in parts:
                return self.fail(2005, "Directory does not exist.")
            part = parts["file"]
            name = part.get_filename()
            same = [k for k, v in files.items() if v["parent"] == parent and v["name"] == name]
            fid = same[0] if same else new_id()
            files[fid] = {"name": name, "parent": parent, "data": part.get_payload(decode=True) or b"",
                          "contenttype": part.get_content_type()}
            return self.answer({"result": 0, "metadata": [file_meta(fid)], "fileids": [fid]})
        if path == "/getfilelink":
            fid = int(params.get("fileid", "-1"))
            if fid not in files:
                return self.fail(2009, "File not found.")
            return self.answer({"result": 0, "path": "/dl/%d/%s" % (fid, urllib.parse.quote(files[fid]["name"])),
                                "hosts": ["localhost:%d" % self.server.server_address[1]], "expires": "never"})
        return self.fail(2000, "Unknown method.")


if __name__ == "__main__":
    serve(PCloudHandler)
