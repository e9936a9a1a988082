"""OAuth 2.0 provider stand-in for tests, written from RFC 6749 (sections 4.1 and 6), RFC 7636
(PKCE, S256) and the providers' public API documentation (Google OAuth 2.0 and tokeninfo, Drive
v3 "about", Microsoft identity platform v2.0 and Graph "/me/drive", Dropbox OAuth 2, pCloud
OAuth 2 and "userinfo"), served over HTTPS by https_standin.py.

Authorisation endpoints answer 302 to the client's redirect_uri with a fresh code and the state,
after checking client_id, redirect_uri, state and (where the request carries one) the S256 code
challenge. Token endpoints exchange a code once, for the client and redirect it was issued to,
with its verifier; refresh tokens are exchanged and, with rotation on, replaced.

Test control (plain JSON, never part of a provider's API):
  POST /_config  JSON object merged into the behaviour (see DEFAULTS)
  GET  /_log     JSON list of {"path", "form", "auth"} of every provider request so far
  POST /_reset   forgets the log, the codes and the configuration
A path may start with "/eapi" (pCloud's European location); the log keeps the full path.
"""

import base64
import hashlib
import json
import secrets
import threading
import time
from urllib.parse import parse_qs, urlencode, urlsplit

import https_standin

DEFAULTS = {
    "client_id": "client-id",
    "client_secret": "client-secret",
    "authorize_error": "",        # "access_denied" or another error code for the 302
    "token_mode": "ok",           # ok, error, nonjson, noaccess, slow, status500
    "refresh_mode": "ok",         # ok, error, nonjson, noaccess, slow
    "rotate": False,
    "access_token": "access-1",
    "refresh_token": "refresh-1",
    "account_id": "dbid:AAAA-account",
    "id_token_claims": {"email": "user@example.org"},
    "drive_email": "drive.user@example.org",
    "graph_drive_id": "b!drive-id",
    "pcloud_email": "pcloud.user@example.org",
    "tokeninfo_email": "gmail.user@example.org",
    "slow_seconds": 5,
}

LOCK = threading.Lock()
STATE = {"config": dict(DEFAULTS), "log": [], "codes": {}, "refresh": {}}


def jwt(claims):
    def part(value):
        return base64.urlsafe_b64encode(json.dumps(value).encode()).rstrip(b"=").decode()
    return part({"alg": "none", "typ": "JWT"}) + "." + part(claims) + ".signature"


def s256(verifier):
    return base64.urlsafe_b64encode(hashlib.sha256(verifier.encode()).digest()).rstrip(b"=").decode()


class Handler(https_standin.StandInHandler):
    def reply_json(self, status, value):
        self.send_bytes(status, json.dumps(value).encode(), "application/json")

    def split(self):
        parts = urlsplit(self.path)
        path = parts.path
        if path.startswith("/eapi/"):
            path = path[len("/eapi"):]
        return path, {k: v[0] for k, v in parse_qs(parts.query, keep_blank_values=True).items()}

    def record(self, form):
        with LOCK:
            STATE["log"].append({"path": self.path, "form": form, "auth": self.headers.get("Authorization", "")})

    def do_GET(self):
        path, query = self.split()
        config = STATE["config"]
        if path == "/_log":
            with LOCK:
                return self.reply_json(200, STATE["log"])
        self.record(query)
        if path in ("/o/oauth2/auth", "/o/oauth2/v2/auth", "/oauth2/authorize", "/common/oauth2/v2.0/authorize"):
            return self.authorize(query, config)
        bearer = self.headers.get("Authorization", "")
        if not bearer.startswith("Bearer ") or bearer == "Bearer ":
            return self.reply_json(401, {"error": "invalid_token"})
        token = bearer[len("Bearer "):]
        if token == "rejected":
            return self.reply_json(401, {"error": {"code": "InvalidAuthenticationToken"}})
        if path == "/drive/v3/about":
            if query.get("fields") != "user":
                return self.reply_json(400, {"error": "fields"})
            user = {"emailAddress": config["drive_email"]} if config["drive_email"] else {}
            return self.reply_json(200, {"user": user} if user else {"kind": "drive#about"})
        if path == "/v1.0/me/drive":
            return self.reply_json(200, {"id": config["graph_drive_id"]} if config["graph_drive_id"] else {})
        if path == "/userinfo":
            return self.reply_json(200, {"result": 0, "email": config["pcloud_email"]})
        self.reply_json(404, {"error": "not_found"})

    def authorize(self, query, config):
        for name in ("client_id", "redirect_uri", "state", "response_type"):
            if not query.get(name):
                return self.reply_json(400, {"error": "invalid_request", "missing": name})
        if query["client_id"] != config["client_id"] or query["response_type"] != "code":
            return self.reply_json(400, {"error": "unauthorized_client"})
        challenge = query.get("code_challenge", "")
        if challenge and query.get("code_challenge_method") != "S256":
            return self.reply_json(400, {"error": "invalid_request", "missing": "code_challenge_method"})
        redirect = query["redirect_uri"]
        if config["authorize_error"]:
            target = {"error": config["authorize_error"], "state": query["state"]}
        else:
            code = "4/" + secrets.token_urlsafe(12)
            with LOCK:
                STATE["codes"][code] = {"client_id": query["client_id"], "redirect_uri": redirect,
                                        "challenge": challenge}
            target = {"state": query["state"], "code": code, "scope": query.get("scope", "")}
        self.send_bytes(302, b"", None, [("Location", redirect + "?" + urlencode(target))])

    def do_POST(self):
        path, _ = self.split()
        body = self.read_body().decode("utf-8", "replace")
        if path == "/_config":
            with LOCK:
                STATE["config"].update(json.loads(body))
            return self.reply_json(200, {})
        if path == "/_reset":
            with LOCK:
                STATE.update({"config": dict(DEFAULTS), "log": [], "codes": {}, "refresh": {}})
            return self.reply_json(200, {})
        form = {k: v[0] for k, v in parse_qs(body, keep_blank_values=True).items()}
        self.record(form)
        if self.headers.get("Content-Type") != "application/x-www-form-urlencoded":
            return self.reply_json(400, {"error": "invalid_request", "error_description": "content type"})
        config = STATE["config"]
        if path == "/oauth2/v1/tokeninfo":
            return self.tokeninfo(form, config)
        if path in ("/oauth2/v4/token", "/oauth2/token", "/common/oauth2/v2.0/token", "/oauth2_token"):
            microsoft = path.startswith("/common/")
            if microsoft and "client_secret" in form:
                return self.reply_json(400, {"error": "invalid_request", "error_description": "public client"})
            if not microsoft and form.get("client_secret") != config["client_secret"]:
                return self.reply_json(401, {"error": "invalid_client"})
            if form.get("client_id") != config["client_id"]:
                return self.reply_json(401, {"error": "invalid_client"})
            if form.get("grant_type") == "authorization_code":
                return self.exchange(path, form, config)
            if form.get("grant_type") == "refresh_token":
                return self.refresh(path, form, config)
            return self.reply_json(400, {"error": "unsupported_grant_type"})
        self.reply_json(404, {"error": "not_found"})

    def answer_mode(self, mode, config):
        if mode == "slow":
            time.sleep(config["slow_seconds"])
        if mode == "error":
            self.reply_json(400, {"error": "invalid_grant", "error_description": "Bad Request"})
            return True
        if mode == "nonjson":
            self.send_bytes(502, b"<html>Bad gateway</html>", "text/html")
            return True
        return False

    def exchange(self, path, form, config):
        with LOCK:
            issued = STATE["codes"].pop(form.get("code", ""), None)
        if issued is None or issued["redirect_uri"] != form.get("redirect_uri") \
                or issued["client_id"] != form.get("client_id"):
            return self.reply_json(400, {"error": "invalid_grant"})
        if issued["challenge"] and s256(form.get("code_verifier", "")) != issued["challenge"]:
            return self.reply_json(400, {"error": "invalid_grant", "error_description": "code_verifier"})
        if self.answer_mode(config["token_mode"], config):
            return
        answer = {"token_type": "Bearer", "expires_in": 3600, "refresh_token": config["refresh_token"]}
        if config["token_mode"] != "noaccess":
            answer["access_token"] = config["access_token"]
        if path == "/oauth2/token":
            answer["account_id"] = config["account_id"]
        if path.startswith("/common/") or path == "/oauth2/v4/token":
            answer["id_token"] = jwt(config["id_token_claims"])
        if path == "/oauth2_token":
            answer.pop("refresh_token")
            answer.update({"uid": 1, "locationid": 2 if self.path.startswith("/eapi/") else 1})
        with LOCK:
            STATE["refresh"][config["refresh_token"]] = True
        self.reply_json(200, answer)

    def refresh(self, path, form, config):
        token = form.get("refresh_token", "")
        with LOCK:
            known = STATE["refresh"].get(token, token == config["refresh_token"])
        if not known:
            return self.reply_json(400, {"error": "invalid_grant"})
        if self.answer_mode(config["refresh_mode"], config):
            return
        answer = {"token_type": "Bearer", "expires_in": 3600}
        if config["refresh_mode"] != "noaccess":
            with LOCK:
                answer["access_token"] = "access-%d" % (len(STATE["log"]) + 1)
        if config["rotate"]:
            new = "refresh-%s" % secrets.token_hex(4)
            with LOCK:
                STATE["refresh"][token] = False
                STATE["refresh"][new] = True
            answer["refresh_token"] = new
        self.reply_json(200, answer)

    def tokeninfo(self, form, config):
        token = form.get("access_token") or form.get("id_token") or ""
        if token.startswith("expired"):
            return self.reply_json(400, {"error": "invalid_token", "error_description": "Invalid Value"})
        if token.startswith("broken"):
            return self.send_bytes(500, b"oops", "text/plain")
        if token.startswith("denied"):
            return self.reply_json(401, {"error": "invalid_token"})
        if "id_token" in form:
            claims = json.loads(base64.urlsafe_b64decode(token.split(".")[1] + "==")) if token.count(".") == 2 else {}
            mode = claims.get("tokeninfo", "")
            if mode == "error":
                return self.reply_json(400, {"error": "invalid_token", "error_description": "Invalid Value"})
            if mode == "erroronly":
                return self.reply_json(400, {"error": "invalid_token"})
            if mode == "nonjson":
                return self.send_bytes(500, b"<html>oops</html>", "text/html")
            if mode == "noemail":
                return self.reply_json(200, {"aud": config["client_id"]})
            return self.reply_json(200, {"email": config["tokeninfo_email"], "aud": config["client_id"]})
        self.reply_json(200, {"expires_in": 1200, "aud": config["client_id"]})


if __name__ == "__main__":
    https_standin.serve(Handler)
