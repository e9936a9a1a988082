"""EWS stand-in for tests, written from Microsoft's published Exchange Web Services SOAP
documentation: POST /EWS/Exchange.asmx over HTTPS (https_standin.py), HTTP/1.1.

It checks the content type, the SOAP 1.1 envelope with its namespaces and RequestServerVersion,
dispatches on the first child of soap:Body and answers GetFolder from a small folder model and
GetAttachment from a small attachment model (the request checked against the published shape of
GetAttachment first).
Failures come back as SOAP 1.1 faults with status 500 (ErrorServerBusy with BackOffMilliseconds,
ErrorSchemaValidation with LineNumber, LinePosition and Violation).

Logins: Basic (a 401 challenge when missing or wrong), Bearer, and NTLM with an NTLMv2 answer
checked from the known password (MD4 through "openssl dgst -md4 -provider legacy").

The query "?mode=<name>" selects a fault instead of the normal answer, after the login:
401, 403, 503, empty500, nonxml500, nofaultstring, busy, schema, truncated, nul, big, stall,
redirect (302 to the URL in "&to="), typesdefault and typesprefix (the types namespace as the
default namespace or under another prefix).
"""

import base64
import hmac
import os
import struct
import subprocess
import time
import xml.etree.ElementTree as ET
from urllib.parse import parse_qs, urlsplit

import https_standin

SOAP = "http://schemas.xmlsoap.org/soap/envelope/"
MESSAGES = "http://schemas.microsoft.com/exchange/services/2006/messages"
TYPES = "http://schemas.microsoft.com/exchange/services/2006/types"
ERRORS = "http://schemas.microsoft.com/exchange/services/2006/errors"
VERSIONS = {
    "Exchange2007", "Exchange2007_SP1", "Exchange2009", "Exchange2010", "Exchange2010_SP1", "Exchange2010_SP2",
    "Exchange2013", "Exchange2013_SP1", "Exchange2015", "Exchange2016", "V2015_10_05", "V2016_01_06",
}

# Distinguished name -> (element, Id, ChangeKey, FolderClass, DisplayName, TotalCount, ChildFolderCount)
FOLDERS = {
    "msgfolderroot": ("Folder", "AAMkADRoot=", "AQAAABRoot", None, "Top of Information Store", 0, 6),
    "inbox": ("Folder", "AAMkADInbox=", "AQAAABInbox", "IPF.Note", "Inbox", 12, 0),
    "sentitems": ("Folder", "AAMkADSent=", "AQAAABSent", "IPF.Note", "Sent Items", 3, 0),
    "calendar": ("CalendarFolder", "AAMkADCal=", "AQAAABCal", "IPF.Appointment", "Calendar", 2, 0),
    "contacts": ("ContactsFolder", "AAMkADCon=", "AQAAABCon", "IPF.Contact", "Contacts", 5, 0),
    "tasks": ("TasksFolder", "AAMkADTask=", "AQAAABTask", "IPF.Task", "Tasks", 1, 0),
}
BY_ID = {entry[1]: name for name, entry in FOLDERS.items()}

NTLM_SIGNATURE = b"NTLMSSP\0"


def md4(data):
    return subprocess.run(["openssl", "dgst", "-md4", "-provider", "legacy", "-binary"], input=data,
                          capture_output=True, check=True).stdout


def security_buffer(blob, at):
    length, _, offset = struct.unpack("<HHI", blob[at:at + 8])
    return blob[offset:offset + length]


def soap_envelope(body, header=""):
    return ('<?xml version="1.0" encoding="utf-8"?>'
            '<s:Envelope xmlns:s="%s">%s<s:Body>%s</s:Body></s:Envelope>' % (SOAP, header, body)).encode()


def soap_fault(code, faultstring, detail_xml, with_faultstring=True):
    text = '<faultstring xml:lang="en-US">%s</faultstring>' % faultstring if with_faultstring else ""
    return soap_envelope(
        '<s:Fault><faultcode xmlns:a="%s">a:%s</faultcode>%s<detail>'
        '<e:ResponseCode xmlns:e="%s">%s</e:ResponseCode><e:Message xmlns:e="%s">%s</e:Message>%s'
        '</detail></s:Fault>' % (TYPES, code, text, ERRORS, code, ERRORS, faultstring, detail_xml))


def schema_fault(line, position, violation):
    return soap_fault(
        "ErrorSchemaValidation", "The request failed schema validation: " + violation,
        '<t:MessageXml xmlns:t="%s"><t:LineNumber>%d</t:LineNumber><t:LinePosition>%d</t:LinePosition>'
        '<t:Violation>%s</t:Violation></t:MessageXml>' % (TYPES, line, position, violation))


def escape(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").replace('"', "&quot;")


class EwsHandler(https_standin.StandInHandler):
    challenge = None  # the NTLM server challenge of this connection

    # --- logins -------------------------------------------------------------------------------

    def reject(self):
        body = b"401 - Unauthorized"
        self.send_bytes(401, body, "text/plain", [("WWW-Authenticate", 'Basic realm="127.0.0.1"'),
                                                  ("WWW-Authenticate", "NTLM"), ("WWW-Authenticate", "Bearer")])

    def ntlm_challenge(self):
        self.challenge = os.urandom(8)
        target = "VELMOOR".encode("utf-16-le")
        info = struct.pack("<HH", 2, len(target)) + target + struct.pack("<HH", 0, 0)
        flags = 0x00000001 | 0x00000004 | 0x00000200 | 0x00008000 | 0x00010000 | 0x00080000 | 0x00800000
        message = (NTLM_SIGNATURE + struct.pack("<I", 2) + struct.pack("<HHI", len(target), len(target), 48) +
                   struct.pack("<I", flags) + self.challenge + b"\0" * 8 +
                   struct.pack("<HHI", len(info), len(info), 48 + len(target)) + target + info)
        self.send_bytes(401, b"", "text/plain",
                        [("WWW-Authenticate", "NTLM " + base64.b64encode(message).decode())])

    def ntlm_verify(self, message):
        if self.challenge is None:
            return False
        flags = struct.unpack("<I", message[60:64])[0] if len(message) >= 64 else 0
        encoding = "utf-16-le" if flags & 1 else "latin-1"
        nt = security_buffer(message, 20)
        domain = security_buffer(message, 28).decode(encoding)
        user = security_buffer(message, 36).decode(encoding)
        if len(nt) <= 24 or user.lower() != self.args.user.lower() or domain.lower() != self.args.domain.lower():
            return False
        nt_hash = md4(self.args.password.encode("utf-16-le"))
        v2_hash = hmac.new(nt_hash, (user.upper() + domain).encode("utf-16-le"), "md5").digest()
        proof = hmac.new(v2_hash, self.challenge + nt[16:], "md5").digest()
        return hmac.compare_digest(proof, nt[:16])

    def logged_in(self):
        """True when the request carries good credentials; otherwise the answer has been sent."""
        authorization = self.headers.get("Authorization", "")
        scheme, _, value = authorization.partition(" ")
        ok = False
        if scheme == "Basic":
            try:
                user, _, password = base64.b64decode(value).decode().partition(":")
            except ValueError:
                user, password = None, None
            ok = user == self.args.user and password == self.args.password
        elif scheme == "Bearer":
            ok = self.args.token is not None and value == self.args.token
        elif scheme == "NTLM":
            message = base64.b64decode(value)
            kind = struct.unpack("<I", message[8:12])[0] if message[:8] == NTLM_SIGNATURE else 0
            if kind == 1:
                self.ntlm_challenge()
                return False
            ok = kind == 3 and self.ntlm_verify(message)
        if not ok:
            self.reject()
        return ok

    # --- EWS ----------------------------------------------------------------------------------

    def do_POST(self):
        body = self.read_body()
        target = urlsplit(self.path)
        mode = parse_qs(target.query).get("mode", [""])[0]
        if target.path != "/EWS/Exchange.asmx":
            return self.send_bytes(404, b"Not found", "text/plain")
        if not self.logged_in():
            return
        if mode in ("401", "403", "503"):
            return self.send_bytes(int(mode), b"refused", "text/plain")
        if mode == "empty500":
            return self.send_bytes(500, b"")
        if mode == "nonxml500":
            return self.send_bytes(500, b"Internal error: the service is not well", "text/plain")
        if mode == "nofaultstring":
            return self.send_bytes(500, soap_fault("ErrorInternalServerError", "An internal server error occurred.",
                                                   "", with_faultstring=False))
        if mode == "busy":
            return self.send_bytes(500, soap_fault(
                "ErrorServerBusy", "The server cannot service this request right now. Try again later.",
                '<t:MessageXml xmlns:t="%s"><t:Value Name="BackOffMilliseconds">297749</t:Value></t:MessageXml>'
                % TYPES))
        if mode == "schema":
            return self.send_bytes(500, schema_fault(3, 17, "The element 'FolderIds' has incomplete content."))
        if mode == "redirect":
            location = parse_qs(target.query).get("to", ["http://127.0.0.1:9/"])[0]
            return self.send_bytes(302, b"moved", "text/plain", [("Location", location)])
        if mode == "stall":
            self.send_response(200)
            self.send_header("Content-Type", "text/xml; charset=utf-8")
            self.send_header("Content-Length", "100000")
            self.end_headers()
            self.wfile.write(b"<?xml version")
            self.wfile.flush()
            time.sleep(120)
            return
        if self.headers.get("Content-Type") != "text/xml; charset=utf-8":
            return self.send_bytes(415, b"Unsupported Media Type", "text/plain")
        try:
            envelope = ET.fromstring(body)
        except ET.ParseError as error:
            line, position = error.position
            return self.send_bytes(500, schema_fault(line, position + 1, "The request is not well-formed XML."))
        header = envelope.find("{%s}Header" % SOAP)
        soap_body = envelope.find("{%s}Body" % SOAP)
        version = header.find("{%s}RequestServerVersion" % TYPES) if header is not None else None
        if envelope.tag != "{%s}Envelope" % SOAP or soap_body is None:
            return self.send_bytes(500, schema_fault(1, 1, "The root element is not a SOAP 1.1 Envelope."))
        if version is None or version.get("Version") not in VERSIONS:
            return self.send_bytes(500, schema_fault(1, 1, "The RequestServerVersion header is missing or invalid."))
        operation = soap_body[0] if len(soap_body) else None
        if operation is not None and operation.tag == "{%s}GetFolder" % MESSAGES:
            answer = self.get_folder(operation, mode)
            if mode != "truncated":
                return self.send_bytes(200, answer)
            # Half the promised bytes, then the connection ends.
            self.send_response(200)
            self.send_header("Content-Type", "text/xml; charset=utf-8")
            self.send_header("Content-Length", str(len(answer)))
            self.end_headers()
            self.wfile.write(answer[:len(answer) // 2])
            self.wfile.flush()
            self.close_connection = True
            return
        if operation is not None and operation.tag == "{%s}GetAttachment" % MESSAGES:
            violation = get_attachment_violation(operation)
            if violation:
                return self.send_bytes(500, schema_fault(1, 1, violation))
            return self.send_bytes(200, get_attachment_answer(operation))
        name = operation.tag if operation is not None else "(none)"
        return self.send_bytes(500, schema_fault(1, 1, "The element %s is not an operation." % escape(name)))

    def get_folder(self, operation, mode):
        shape = operation.findtext("{%s}FolderShape/{%s}BaseShape" % (MESSAGES, TYPES))
        ids = operation.find("{%s}FolderIds" % MESSAGES)
        messages = []
        for requested in (ids if ids is not None else []):
            name = None
            if requested.tag == "{%s}DistinguishedFolderId" % TYPES:
                name = requested.get("Id") if requested.get("Id") in FOLDERS else None
            elif requested.tag == "{%s}FolderId" % TYPES:
                name = BY_ID.get(requested.get("Id"))
            messages.append(self.folder_message(name, shape, mode))
        t = {"typesdefault": "", "typesprefix": "x:"}.get(mode, "t:")
        declarations = 'xmlns:m="%s"' % MESSAGES
        if mode == "typesprefix":
            declarations += ' xmlns:x="%s"' % TYPES
        elif mode != "typesdefault":
            declarations += ' xmlns:t="%s"' % TYPES
        header = ('<s:Header><h:ServerVersionInfo MajorVersion="15" MinorVersion="0" MajorBuildNumber="1497" '
                  'MinorBuildNumber="2" Version="V2_23" xmlns:h="%s"/></s:Header>' % TYPES)
        body = ('<m:GetFolderResponse %s><m:ResponseMessages>%s</m:ResponseMessages></m:GetFolderResponse>'
                % (declarations, "".join(messages).replace("{t}", t)))
        text = soap_envelope(body, header)
        if mode == "nul":
            text = text.replace(b"Top of", b"Top\0of")
        return text

    def folder_message(self, name, shape, mode):
        if name is None:
            return ('<m:GetFolderResponseMessage ResponseClass="Error"><m:MessageText>The specified folder could '
                    'not be found in the store.</m:MessageText><m:ResponseCode>ErrorFolderNotFound</m:ResponseCode>'
                    '<m:DescriptiveLinkKey>0</m:DescriptiveLinkKey><m:Folders/></m:GetFolderResponseMessage>')
        element, folder_id, change_key, folder_class, display, total, children = FOLDERS[name]
        if mode == "big":
            display = display + " " + "x" * 70000
        xmlns = ' xmlns="%s"' % TYPES if mode == "typesdefault" else ""
        parts = ['<{t}%s%s><{t}FolderId Id="%s" ChangeKey="%s"/>' % (element, xmlns, folder_id, change_key)]
        if shape != "IdOnly":
            if folder_class:
                parts.append("<{t}FolderClass>%s</{t}FolderClass>" % folder_class)
            parts.append("<{t}DisplayName>%s</{t}DisplayName>" % escape(display))
            parts.append("<{t}TotalCount>%d</{t}TotalCount><{t}ChildFolderCount>%d</{t}ChildFolderCount>"
                         % (total, children))
        parts.append("</{t}%s>" % element)
        return ('<m:GetFolderResponseMessage ResponseClass="Success"><m:ResponseCode>NoError</m:ResponseCode>'
                '<m:Folders>%s</m:Folders></m:GetFolderResponseMessage>' % "".join(parts))


# --- GetAttachment ---------------------------------------------------------------------------

BOOLEANS = {"true", "false", "1", "0"}
BODY_TYPES = {"Best", "HTML", "Text"}
PATHS = {"FieldURI", "IndexedFieldURI", "ExtendedFieldURI"}


def get_attachment_violation(operation):
    """The published GetAttachment shape: an optional m:AttachmentShape whose t: children
    (IncludeMimeContent, BodyType, FilterHtmlContent, AdditionalProperties, each optional, in this
    order) carry a boolean, a body type, a boolean and at least one path; then m:AttachmentIds with
    at least one t:AttachmentId carrying Id."""
    children = list(operation)
    if children and children[0].tag == "{%s}AttachmentShape" % MESSAGES:
        order = ["IncludeMimeContent", "BodyType", "FilterHtmlContent", "AdditionalProperties"]
        position = 0
        for child in children.pop(0):
            local = child.tag.rpartition("}")[2]
            if not child.tag.startswith("{%s}" % TYPES) or local not in order[position:]:
                return "The element '%s' is not expected in AttachmentShape." % escape(child.tag)
            position = order.index(local) + 1
            text = (child.text or "").strip()
            if local in ("IncludeMimeContent", "FilterHtmlContent") and text not in BOOLEANS:
                return "The '%s' element is invalid - The value '%s' is invalid according to its datatype " \
                       "'http://www.w3.org/2001/XMLSchema:boolean'." % (local, escape(text))
            if local == "BodyType" and text not in BODY_TYPES:
                return "The 'BodyType' element is invalid - The value '%s' is invalid." % escape(text)
            if local == "AdditionalProperties" and (
                    len(child) == 0 or any(p.tag.rpartition("}")[2] not in PATHS for p in child)):
                return "The element 'AdditionalProperties' has incomplete content."
    if len(children) != 1 or children[0].tag != "{%s}AttachmentIds" % MESSAGES:
        return "The element 'GetAttachment' has invalid child elements."
    ids = list(children[0])
    if not ids:
        return "The element 'AttachmentIds' has incomplete content."
    for attachment_id in ids:
        if attachment_id.tag != "{%s}AttachmentId" % TYPES or attachment_id.get("Id") is None:
            return "The element 'AttachmentIds' has invalid child element '%s'." % escape(attachment_id.tag)
        if set(attachment_id.keys()) - {"Id", "RootItemId", "RootItemChangeKey"}:
            return "The 'AttachmentId' element has an invalid attribute."
    return None


FILE_ATTACHMENT = ('<t:FileAttachment><t:AttachmentId Id="AAMkFile" RootItemId="AAMkContact" '
                   'RootItemChangeKey="EQAAAB"/><t:Name>ContactPicture.jpg</t:Name>'
                   '<t:ContentType>image/jpeg</t:ContentType><t:Size>12</t:Size><t:IsContactPhoto>true'
                   '</t:IsContactPhoto><t:Content>/9j/4AAQSkZJRgABAQ==</t:Content></t:FileAttachment>')
ITEM_ATTACHMENT = ('<t:ItemAttachment><t:AttachmentId Id="AAMkItem"/><t:Name>Forwarded note</t:Name>'
                   '<t:Message><t:Subject>Note</t:Subject><t:Attachments><t:FileAttachment><t:Name>inner.txt'
                   '</t:Name><t:Content>aW5uZXI=</t:Content></t:FileAttachment></t:Attachments></t:Message>'
                   '</t:ItemAttachment>')
# Attachment id -> (ResponseClass, ResponseCode, the Attachments element or None)
ATTACHMENTS = {
    "AAMkFile": ("Success", "NoError", "<m:Attachments>%s</m:Attachments>" % FILE_ATTACHMENT),
    "AAMkItem": ("Success", "NoError", "<m:Attachments>%s</m:Attachments>" % ITEM_ATTACHMENT),
    "AAMkTwo": ("Success", "NoError", "<m:Attachments>%s%s</m:Attachments>" % (FILE_ATTACHMENT, ITEM_ATTACHMENT)),
    "AAMkEmpty": ("Success", "NoError", "<m:Attachments/>"),
    "AAMkForeign": ("Success", "NoError",
                    '<m:Attachments><x:ReferenceAttachment xmlns:x="urn:velmoor-test"><t:Name>link</t:Name>'
                    '</x:ReferenceAttachment></m:Attachments>'),
    "AAMkNoList": ("Error", "ErrorCannotOpenFileAttachment", None),
}


def get_attachment_answer(operation):
    messages = []
    for attachment_id in operation.find("{%s}AttachmentIds" % MESSAGES):
        cls, code, attachments = ATTACHMENTS.get(
            attachment_id.get("Id"), ("Error", "ErrorInvalidIdMalformed", "<m:Attachments/>"))
        text = "" if cls == "Success" else "<m:MessageText>The attachment could not be read.</m:MessageText>"
        messages.append('<m:GetAttachmentResponseMessage ResponseClass="%s">%s<m:ResponseCode>%s</m:ResponseCode>'
                        '%s</m:GetAttachmentResponseMessage>' % (cls, text, code, attachments or ""))
    return soap_envelope('<m:GetAttachmentResponse xmlns:m="%s" xmlns:t="%s"><m:ResponseMessages>%s'
                         '</m:ResponseMessages></m:GetAttachmentResponse>' % (MESSAGES, TYPES, "".join(messages)))


def arguments(parser):
    parser.add_argument("--user", default="")
    parser.add_argument("--password", default="")
    parser.add_argument("--domain", default="")
    parser.add_argument("--token", default=None)


if __name__ == "__main__":
    https_standin.serve(EwsHandler, arguments)
