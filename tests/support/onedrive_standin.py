"""Microsoft Graph v1.0 OneDrive stand-in over TLS, written from Microsoft's public Graph
reference (driveItem, list children, get item by path, create folder, update, delete, get content,
createUploadSession and the upload-URL protocol) and the identity platform's token endpoint.

Graph answers on https://127.0.0.1:<port>/v1.0; upload URLs and the content redirect point at
https://localhost:<port> (another host): a request there that carries "Authorization" is refused
with 401, as a pre-authenticated URL must be used without one. Upload URL PUTs must continue the
bytes held so far, in multiples of 320 KiB except the last; intermediate chunks answer 202 with
nextExpectedRanges, the last 201 with the item. Children pages hold 2 items with @odata.nextLink.
The token endpoint /common/oauth2/v2.0/token takes a refresh grant without a client secret and
rotates both tokens.

POST /control {"fault": "401" | "408" | "429" | "503" | "html" | "error403" | "ignore-range" |
"skip-ranges" | "nojson" | "redirect-http", "on": "graph" | "upload" | "dl"} sets a one-shot fault for the next
request of that kind (any kind without "on").
GET /log lists the requests ("METHOD path auth|content-range|range"), GET /item/<id> a file's
bytes.
"""

import json
import re
import sys
import threading
import urllib.parse

sys.path.insert(0, __import__("os").path.dirname(__file__))
from https_standin import StandInHandler, serve  # noqa: E402

CHUNK = 327680
LOCK = threading.Lock()
STATE = {
    "items": {"root": {"id": "root", "name": "root", "parent": None, "folder": True}},
    "next": 1, "token": "access-1", "refresh": "refresh-1", "faults": [], "log": [], "sessions": {},
}


def new_id():
    STATE["next"] += 1
    return "item%d" % STATE["next"]


def path_of(item):
    names = []
    while item["parent"] is not None:
        names.append(item["name"])
        item = STATE["items"][item["parent"]]
    return "/" + "/".join(reversed(names))


def resource(item):
    out = {"id": item["id"], "name": item["name"]}
    if item["parent"] is not None:
        parent = STATE["items"][item["parent"]]
        ppath = path_of(parent)
        out["parentReference"] = {"driveId": "drive-1", "id": parent["id"],
                                  "path": "/drive/root:" + ("" if ppath == "/" else urllib.parse.quote(ppath))}
    if item["folder"]:
        out["folder"] = {"childCount": len(children(item["id"]))}
    else:
        out["file"] = {"mimeType": "application/octet-stream"}
        out["size"] = len(item.get("data", b""))
    return out


def children(pid):
    return sorted((i for i in STATE["items"].values() if i["parent"] == pid), key=lambda i: i["id"])


def child_named(pid, name):
    for item in children(pid):
        if item["name"].lower() == name.lower():
            return item
    return None


def by_path(path):
    item = STATE["items"]["root"]
    for name in [p for p in path.split("/") if p]:
        item = child_named(item["id"], name)
        if item is None:
            return None
    return item


class GraphHandler(StandInHandler):
    def answer(self, status, obj, headers=()):
        self.send_bytes(status, json.dumps(obj).encode(), "application/json", headers)

    def error(self, status, code, message="error"):
        self.answer(status, {"error": {"code": code, "message": message}})

    def handle_any(self, method):
        body = self.read_body()
        url = urllib.parse.urlsplit(self.path)
        host = self.headers.get("Host", "").split(":")[0]
        with LOCK:
            STATE["log"].append("%s %s %s|%s|%s" % (method, self.path, self.headers.get("Authorization", ""),
                                                     self.headers.get("Content-Range", ""),
                                                     self.headers.get("Range", "")))
        if url.path == "/log":
            with LOCK:
                return self.send_bytes(200, "\n".join(STATE["log"]).encode(), "text/plain")
        if url.path == "/control":
            control = json.loads(body)
            with LOCK:
                STATE["faults"].append((control["fault"], control.get("on")))
            return self.answer(200, {})
        m = re.fullmatch(r"/item/([^/]+)", url.path)
        if m:
            with LOCK:
                item = STATE["items"].get(m.group(1))
            return self.send_bytes(200 if item else 404, item.get("data", b"") if item else b"",
                                   "application/octet-stream")
        if url.path == "/common/oauth2/v2.0/token":
            return self.token(urllib.parse.parse_qs(body.decode()))
        kind = url.path.split("/")[1] if url.path.startswith(("/upload/", "/dl/")) else "graph"
        with LOCK:
            fault = None
            for i, (name, on) in enumerate(STATE["faults"]):
                if on in (None, kind):
                    fault = name
                    del STATE["faults"][i]
                    break
            if fault == "401":
                STATE["token"] += "-expired"
        if fault == "408":
            return self.send_bytes(408, b"", None)
        if fault in ("429", "503"):
            return self.send_bytes(int(fault), b"busy", "text/plain", [("Retry-After", "7")])
        if fault == "html":
            return self.send_bytes(502, b"<html><body>Bad Gateway</body></html>", "text/html")
        if fault == "nojson":
            return self.send_bytes(200, b"<html><body>Proxy sign-in</body></html>", "text/html")
        if fault == "error403":
            return self.error(403, "accessDenied", "Access denied")
        self.fault = fault
        if url.path.startswith("/upload/") or url.path.startswith("/dl/"):
            if host != "localhost":
                return self.error(404, "itemNotFound")
            if self.headers.get("Authorization"):
                return self.error(401, "unauthenticated", "Pre-authenticated URL used with a token")
            with LOCK:
                if url.path.startswith("/upload/"):
                    return self.chunk(method, url.path[len("/upload/"):], body)
                item = STATE["items"].get(url.path[len("/dl/"):])
                data = item.get("data", b"") if item else None
            return self.content(data)
        if not url.path.startswith("/v1.0/"):
            return self.error(404, "itemNotFound")
        if self.headers.get("Authorization") != "Bearer " + STATE["token"]:
            return self.error(401, "InvalidAuthenticationToken", "Access token has expired.")
        with LOCK:
            return self.route(method, url, body)

    def token(self, form):
        if "client_secret" in form or form.get("grant_type") != ["refresh_token"]:
            return self.answer(400, {"error": "invalid_request"})
        with LOCK:
            if form.get("refresh_token") != [STATE["refresh"]]:
                return self.answer(400, {"error": "invalid_grant"})
            n = int(STATE["token"].split("-")[1]) + 1
            STATE["token"] = "access-%d" % n
            STATE["refresh"] = "refresh-%d" % n
            return self.answer(200, {"access_token": STATE["token"], "refresh_token": STATE["refresh"],
                                     "token_type": "Bearer", "expires_in": 3600})

    def content(self, data):
        if data is None:
            return self.error(404, "itemNotFound")
        wanted = self.headers.get("Range")
        if not wanted or self.fault == "ignore-range":
            return self.send_bytes(200, data, "application/octet-stream")
        m = re.fullmatch(r"bytes=(\d+)-(\d*)", wanted)
        first = int(m.group(1))
        last = min(int(m.group(2)) if m.group(2) else len(data) - 1, len(data) - 1)
        if first >= len(data):
            return self.send_bytes(416, b"", None, [("Content-Range", "bytes */%d" % len(data))])
        return self.send_bytes(206, data[first:last + 1], "application/octet-stream",
                               [("Content-Range", "bytes %d-%d/%d" % (first, last, len(data)))])

    def chunk(self, method, sid, body):
        session = STATE["sessions"].get(sid)
        if session is None or method != "PUT":
            return self.error(404, "itemNotFound", "Upload session not found")
        m = re.fullmatch(r"bytes (\d+)-(\d+)/(\d+)", self.headers.get("Content-Range", ""))
        if not m:
            return self.error(400, "invalidRange", "Invalid Content-Range")
        first, last, total = int(m.group(1)), int(m.group(2)), int(m.group(3))
        held = len(session["data"])
        if (last - first + 1 != len(body) or first != held or last >= total
                or (last + 1 != total and len(body) % CHUNK != 0)):
            return self.error(400, "invalidRange", "Fragment does not continue the upload in 320 KiB multiples")
        session["data"] += body
        if len(session["data"]) < total:
            nxt = len(session["data"]) + (1 if self.fault == "skip-ranges" else 0)
            return self.answer(202, {"expirationDateTime": "2030-01-01T00:00:00Z",
                                     "nextExpectedRanges": ["%d-" % nxt]})
        del STATE["sessions"][sid]
        item = self.store(session["parent"], session["name"], session["data"])
        return self.answer(201, resource(item))

    def store(self, pid, name, data):
        item = child_named(pid, name)
        if item is None:
            item = {"id": new_id(), "name": name, "parent": pid, "folder": False}
            STATE["items"][item["id"]] = item
        item["data"] = data
        return item

    def route(self, method, url, body):
        items = STATE["items"]
        path = url.path[len("/v1.0"):]
        query = urllib.parse.parse_qs(url.query)
        if path == "/me/drive":
            return self.answer(200, {"id": "drive-1", "driveType": "personal",
                                     "quota": {"used": 1024, "total": 5368709120, "remaining": 5368708096}})
        if path.startswith("/me/drive/root:"):
            item = by_path(urllib.parse.unquote(path[len("/me/drive/root:"):]))
            return self.answer(200, resource(item)) if item else self.error(404, "itemNotFound", "not found")
        m = re.fullmatch(r"/me/drive/items/([^/:]+):/([^/:]+):/(createUploadSession|content)", path)
        if m:
            pid, name = m.group(1), urllib.parse.unquote(m.group(2))
            if pid not in items:
                return self.error(404, "itemNotFound")
            if m.group(3) == "content":
                if method != "PUT":
                    return self.error(405, "invalidRequest")
                return self.answer(201, resource(self.store(pid, name, body)))
            behaviour = json.loads(body)["item"]["@microsoft.graph.conflictBehavior"]
            if behaviour == "fail" and child_named(pid, name):
                return self.error(409, "nameAlreadyExists", "The specified item name already exists.")
            sid = "s%d" % (len(STATE["sessions"]) + STATE["next"])
            STATE["next"] += 1
            STATE["sessions"][sid] = {"parent": pid, "name": name, "data": b""}
            port = self.server.server_address[1]
            return self.answer(200, {"uploadUrl": "https://localhost:%d/upload/%s" % (port, sid),
                                     "expirationDateTime": "2030-01-01T00:00:00Z"})
        m = re.fullmatch(r"/me/drive/items/([^/]+)(/children|/content)?", path)
        if not m or m.group(1) not in items:
            return self.error(404, "itemNotFound", "The resource could not be found.")
        item = items[m.group(1)]
        if m.group(2) == "/content":
            port = self.server.server_address[1]
            scheme = "http" if self.fault == "redirect-http" else "https"
            return self.send_bytes(302, b"", None, [("Location", "%s://localhost:%d/dl/%s" % (scheme, port, item["id"]))])
        if m.group(2) == "/children" and method == "GET":
            kids = children(item["id"])
            start = int(query.get("$skiptoken", ["0"])[0])
            out = {"value": [resource(k) for k in kids[start:start + 2]]}
            if start + 2 < len(kids):
                port = self.server.server_address[1]
                out["@odata.nextLink"] = "https://127.0.0.1:%d/v1.0/me/drive/items/%s/children?$skiptoken=%d" % (
                    port, item["id"], start + 2)
            return self.answer(200, out)
        if m.group(2) == "/children" and method == "POST":
            meta = json.loads(body)
            if child_named(item["id"], meta["name"]):
                return self.error(409, "nameAlreadyExists", "The specified item name already exists.")
            new = {"id": new_id(), "name": meta["name"], "parent": item["id"], "folder": "folder" in meta}
            items[new["id"]] = new
            return self.answer(201, resource(new))
        if method == "DELETE":
            for key in [k for k, v in items.items() if v is item or path_of(v).startswith(path_of(item) + "/")]:
                del items[key]
            return self.send_bytes(204, b"", None)
        if method == "PATCH":
            meta = json.loads(body)
            target = meta.get("parentReference", {}).get("id", item["parent"])
            if target not in items:
                return self.error(404, "itemNotFound")
            item["parent"] = target
            item["name"] = meta.get("name", item["name"])
            return self.answer(200, resource(item))
        return self.answer(200, resource(item))

    def do_GET(self):
        self.handle_any("GET")

    def do_POST(self):
        self.handle_any("POST")

    def do_PUT(self):
        self.handle_any("PUT")

    def do_PATCH(self):
        self.handle_any("PATCH")

    def do_DELETE(self):
        self.handle_any("DELETE")


if __name__ == "__main__":
    serve(GraphHandler)
