"""EWS stand-in with a mailbox, for the Exchange store's tests, written from Microsoft's published
Exchange Web Services documentation (SyncFolderHierarchy, SyncFolderItems, GetItem, GetFolder,
CreateFolder, CreateItem, DeleteItem). Logins, the envelope checks and the fault forms are those
of ews_standin.py.

The mailbox: a root with Inbox (and Inbox/Projects), Sent Items, Calendar, Contacts, a hidden
folder, Tasks (with a mail folder under it) and, unless --no-archive, an archive root with one
folder. Inbox holds --messages generated messages; Calendar and Contacts hold one item each.
SyncState is the number of feed entries a client has read ("S<n>"), so every feed can be read
again from any point.

Control (plain HTTP on the same port, no login): POST /control with a JSON object sets faults and
changes the mailbox; GET /state returns the mailbox and the counters as JSON.
  fail401: "once" or "always"; busy / move / garble: how many operations answer with ErrorServerBusy
  (SOAP fault), ErrorMailboxMoveInProgress (response message) or a garbled body; drop_at_sync: the
  SyncFolderItems request (1-based, counted from now) whose connection is closed without answer;
  delay_ms; hold: the next operation's answer is held back until POST /control {"release": true},
  the client closes the connection, or the given number of seconds has passed ("held" in the state
  tells which: "waiting", "released", "closed" or "timed out"); pretty: indent every answer; hierarchy_page: folders per SyncFolderHierarchy page;
  page_items: the most changes per SyncFolderItems answer (a server may send fewer than asked);
  add_messages: n new messages in Inbox; update / delete: item ids changed or removed on the server;
  item_errors: {item id: [ResponseCode, inner code or ""]}; read_flag: [item id, true/false];
  add_items: [{id, folder, kind, subject, xml, listed}]: contact and calendar items whose fields
  (the elements after ItemId, as the published item types order them) are given as XML; an item
  not listed (a modified occurrence) is only fetched by GetItem; attachments: {attachment id:
  [ResponseClass code, inner code or "", Name, ContentType, base64 Content]} answered by
  GetAttachment (code "NoError" for an answer with the attachment);
  empty_mime: [item ids] answered without MimeContent text.
"""

import base64
import json
import select
import ssl
import threading
import time
import xml.dom.minidom
import xml.etree.ElementTree as ET
from urllib.parse import urlsplit

import https_standin
from ews_standin import (EwsHandler, MESSAGES, SOAP, TYPES, arguments, escape, schema_fault, soap_envelope,
                         soap_fault)

LOCK = threading.RLock()
T = "{%s}" % TYPES
M = "{%s}" % MESSAGES
MAPI = "00020328-0000-0000-c000-000000000046"


def message_bytes(n):
    return ("From: Sender %d <sender%d@example.org>\r\nTo: alice@example.org\r\nSubject: Message %d\r\n"
            "Date: Mon, 15 Mar 2021 10:%02d:00 +0000\r\nMessage-ID: <m%d@example.org>\r\nMIME-Version: 1.0\r\n"
            "Content-Type: text/plain; charset=utf-8\r\n\r\nBody of message %d.\r\n" % (n, n, n, n % 60, n, n)).encode()


class Mailbox:
    def __init__(self, messages, archive):
        self.folders = {}  # id -> dict(parent, cls, name, element, hidden, distinguished)
        self.items = {}  # id -> dict(folder, kind, mime, subject, version, extended)
        self.feeds = {}  # folder id -> list of (change, item id, kind)
        self.counter = 0
        self.faults = {"fail401": "", "busy": 0, "move": 0, "garble": 0, "drop_at_sync": 0, "delay_ms": 0, "hold": 0,
                       "pretty": False, "hierarchy_page": 3, "page_items": 512, "item_errors": {}, "empty_mime": []}
        self.syncs = 0
        self.held = ""
        self.release = threading.Event()
        self.requests = []
        self.created = []
        self.deleted = []
        self.attachments = {}
        add = self.add_folder
        add("AAMkRoot", None, None, "Top of Information Store", distinguished="msgfolderroot")
        add("AAMkInbox", "AAMkRoot", "IPF.Note", "Inbox", distinguished="inbox")
        add("AAMkProjects", "AAMkInbox", "IPF.Note", "Projects")
        add("AAMkSent", "AAMkRoot", "IPF.Note", "Sent Items", distinguished="sentitems")
        add("AAMkCal", "AAMkRoot", "IPF.Appointment", "Calendar", "CalendarFolder", distinguished="calendar")
        add("AAMkCon", "AAMkRoot", "IPF.Contact", "Contacts", "ContactsFolder", distinguished="contacts")
        add("AAMkHidden", "AAMkRoot", "IPF.Note", "Hidden", hidden=True)
        add("AAMkHiddenChild", "AAMkHidden", "IPF.Note", "Below hidden")
        add("AAMkTask", "AAMkRoot", "IPF.Task", "Tasks", "TasksFolder", distinguished="tasks")
        add("AAMkBelowTask", "AAMkTask", "IPF.Note", "Mail below tasks")
        if archive:
            add("AAMkArchRoot", None, None, "Archive", distinguished="archivemsgfolderroot")
            add("AAMkArchFolder", "AAMkArchRoot", "IPF.Note", "Archived mail")
        for n in range(1, messages + 1):
            self.add_item("AAMkInbox", "Message", message_bytes(n), "Message %d" % n)
        self.add_item("AAMkCal", "CalendarItem", None, "Meeting")
        self.add_item("AAMkCon", "Contact", None, "Carol Contact")

    def add_folder(self, folder_id, parent, cls, name, element="Folder", hidden=False, distinguished=None):
        self.folders[folder_id] = {"parent": parent, "cls": cls, "name": name, "element": element,
                                   "hidden": hidden, "distinguished": distinguished}
        self.feeds.setdefault(folder_id, [])

    def root_of(self, folder_id):
        while self.folders[folder_id]["parent"] is not None:
            folder_id = self.folders[folder_id]["parent"]
        return folder_id

    def by_distinguished(self, name):
        for folder_id, folder in self.folders.items():
            if folder["distinguished"] == name:
                return folder_id
        return None

    def add_item(self, folder, kind, mime, subject, read=False):
        self.counter += 1
        item_id = "AAMkItem%06d" % self.counter
        self.items[item_id] = {"folder": folder, "kind": kind, "mime": mime, "subject": subject, "version": 1,
                               "read": read, "extended": {}}
        self.feeds[folder].append(("Create", item_id, kind))
        return item_id


def box():
    return https_standin_server.mailbox


def pretty(text):
    return xml.dom.minidom.parseString(text).toprettyxml(indent="  ", encoding="utf-8")


def response(operation, messages):
    return soap_envelope('<m:%sResponse xmlns:m="%s" xmlns:t="%s"><m:ResponseMessages>%s</m:ResponseMessages>'
                         '</m:%sResponse>' % (operation, MESSAGES, TYPES, messages, operation))


def error_message(operation, code, text, inner="", tail=""):
    xml_part = ""
    if inner:
        xml_part = ('<m:MessageXml><t:Value Name="InnerErrorResponseCode">%s</t:Value></m:MessageXml>' % inner)
    return ('<m:%sResponseMessage ResponseClass="Error"><m:MessageText>%s</m:MessageText><m:ResponseCode>%s'
            '</m:ResponseCode>%s%s</m:%sResponseMessage>' % (operation, escape(text), code, xml_part, tail, operation))


def folder_xml(mb, folder_id):
    folder = mb.folders[folder_id]
    element = folder["element"]
    parts = ['<t:%s><t:FolderId Id="%s" ChangeKey="CK%s"/>' % (element, folder_id, folder_id)]
    if folder["parent"] is not None:
        parts.append('<t:ParentFolderId Id="%s" ChangeKey="CK"/>' % folder["parent"])
    if folder["cls"]:
        parts.append("<t:FolderClass>%s</t:FolderClass>" % folder["cls"])
    parts.append("<t:DisplayName>%s</t:DisplayName>" % escape(folder["name"]))
    total = sum(1 for item in mb.items.values() if item["folder"] == folder_id)
    parts.append("<t:TotalCount>%d</t:TotalCount>" % total)
    parts.append('<t:ExtendedProperty><t:ExtendedFieldURI PropertyTag="0x10f4" PropertyType="Boolean"/>'
                 '<t:Value>%s</t:Value></t:ExtendedProperty>' % ("true" if folder["hidden"] else "false"))
    parts.append("</t:%s>" % element)
    return "".join(parts)


def requested_folder(mb, element):
    if element is None:
        return None
    if element.tag == T + "DistinguishedFolderId":
        return mb.by_distinguished(element.get("Id"))
    if element.tag == T + "FolderId":
        return element.get("Id") if element.get("Id") in mb.folders else None
    return None


def item_xml(item_id, item, shape):
    kind = item["kind"]
    parts = ["<t:%s>" % kind]
    if shape.get("mime") and item["mime"] is not None:
        text = "" if item_id in box().faults["empty_mime"] else base64.b64encode(item["mime"]).decode()
        parts.append('<t:MimeContent CharacterSet="UTF-8">%s</t:MimeContent>' % text)
    parts.append('<t:ItemId Id="%s" ChangeKey="CK%d"/>' % (item_id, item["version"]))
    if item.get("xml") is not None:
        # A fixture item: its own fields as given.
        return "".join(parts) + item["xml"] + "</t:%s>" % kind
    parts.append("<t:Subject>%s</t:Subject>" % escape(item["subject"]))
    size = len(item["mime"]) if item["mime"] else 100
    if kind == "Message":
        # An attachment listed before the item's own size, as servers send it.
        parts.append('<t:Attachments><t:FileAttachment><t:AttachmentId Id="AAMkAtt"/><t:Name>note.txt</t:Name>'
                     '<t:Size>7</t:Size></t:FileAttachment></t:Attachments>')
    parts.append("<t:Size>%d</t:Size>" % size)
    parts.append("<t:DateTimeSent>2021-03-15T10:25:00Z</t:DateTimeSent>")
    parts.append("<t:DateTimeReceived>2021-03-15T10:26:00Z</t:DateTimeReceived>")
    if kind == "Message":
        parts.append("<t:IsRead>%s</t:IsRead>" % ("true" if item["read"] else "false"))
        parts.append("<t:From><t:Mailbox><t:Name>Sender</t:Name><t:EmailAddress>sender@example.org</t:EmailAddress>"
                     "</t:Mailbox></t:From>")
        parts.append("<t:InternetMessageId>&lt;%s@example.org&gt;</t:InternetMessageId>" % item_id)
    if kind == "CalendarItem":
        parts.append("<t:Start>2021-03-16T09:00:00Z</t:Start><t:End>2021-03-16T10:00:00Z</t:End>")
    if kind == "Contact":
        parts.append("<t:DisplayName>%s</t:DisplayName>" % escape(item["subject"]))
    parts.append("</t:%s>" % kind)
    return "".join(parts)


class MailboxHandler(EwsHandler):

    def do_GET(self):
        if urlsplit(self.path).path != "/state":
            return self.send_bytes(404, b"Not found", "text/plain")
        with LOCK:
            mb = box()
            state = {"items": {k: {"folder": v["folder"], "kind": v["kind"], "subject": v["subject"],
                                   "mime": base64.b64encode(v["mime"]).decode() if v["mime"] else None,
                                   "extended": v["extended"]} for k, v in mb.items.items()},
                     "folders": {k: {"parent": v["parent"], "cls": v["cls"], "name": v["name"]}
                                 for k, v in mb.folders.items()},
                     "syncs": mb.syncs, "held": mb.held, "requests": mb.requests, "created": mb.created, "deleted": mb.deleted}
        self.send_bytes(200, json.dumps(state).encode(), "application/json")

    def control(self, body):
        change = json.loads(body or b"{}")
        with LOCK:
            mb = box()
            if change.get("release"):
                mb.release.set()
            if change.get("hold"):
                mb.release.clear()
            for key in ("fail401", "busy", "move", "garble", "delay_ms", "hold", "pretty", "hierarchy_page", "page_items", "item_errors",
                        "empty_mime"):
                if key in change:
                    mb.faults[key] = change[key]
            if "drop_at_sync" in change:
                mb.faults["drop_at_sync"] = mb.syncs + change["drop_at_sync"] if change["drop_at_sync"] else 0
            for n in range(change.get("add_messages", 0)):
                mb.add_item("AAMkInbox", "Message", message_bytes(1000 + mb.counter), "Added %d" % mb.counter)
            for item_id in change.get("update", []):
                item = mb.items[item_id]
                item["version"] += 1
                mb.feeds[item["folder"]].append(("Update", item_id, item["kind"]))
            for item_id in change.get("delete", []):
                item = mb.items.pop(item_id)
                mb.feeds[item["folder"]].append(("Delete", item_id, item["kind"]))
            for added in change.get("add_items", []):
                mb.items[added["id"]] = {"folder": added["folder"], "kind": added["kind"], "mime": None,
                                         "subject": added.get("subject", ""), "version": 1, "read": False,
                                         "extended": {}, "xml": added["xml"]}
                if added.get("listed", True):
                    mb.feeds[added["folder"]].append(("Create", added["id"], added["kind"]))
            mb.attachments.update(change.get("attachments", {}))
            if "read_flag" in change:
                item_id, value = change["read_flag"]
                mb.feeds[mb.items[item_id]["folder"]].append(("ReadFlagChange", item_id, value))
        self.send_bytes(200, b"{}", "application/json")

    def do_POST(self):
        body = self.read_body()
        target = urlsplit(self.path)
        if target.path == "/control":
            return self.control(body)
        if target.path != "/EWS/Exchange.asmx":
            return self.send_bytes(404, b"Not found", "text/plain")
        with LOCK:
            faults = box().faults
            if faults["fail401"]:
                if faults["fail401"] == "once":
                    faults["fail401"] = ""
                return self.reject()
        if not self.logged_in():
            return
        try:
            envelope = ET.fromstring(body)
        except ET.ParseError as error:
            line, position = error.position
            return self.send_bytes(500, schema_fault(line, position + 1, "The request is not well-formed XML."))
        soap_body = envelope.find("{%s}Body" % SOAP)
        operation = soap_body[0] if soap_body is not None and len(soap_body) else None
        name = operation.tag.rpartition("}")[2] if operation is not None else "(none)"
        with LOCK:
            delay = box().faults["delay_ms"]
            hold = box().faults["hold"]
            if hold:
                box().faults["hold"] = 0
                box().held = "waiting"
        if hold:
            ended = self.hold_answer(hold)
            with LOCK:
                box().held = ended
            if ended == "closed":
                self.close_connection = True
                return
        if delay:
            time.sleep(delay / 1000.0)
        with LOCK:
            mb = box()
            mb.requests.append(name)
            faults = mb.faults
            if name == "SyncFolderItems":
                mb.syncs += 1
                # libcurl repeats a request once on a fresh connection when a kept one closes
                # without an answer: that repeat is dropped as well.
                if faults["drop_at_sync"] and faults["drop_at_sync"] <= mb.syncs <= faults["drop_at_sync"] + 1:
                    self.close_connection = True
                    self.connection.shutdown(2)
                    return
            if faults["busy"]:
                faults["busy"] -= 1
                return self.send_bytes(500, soap_fault(
                    "ErrorServerBusy", "The server cannot service this request right now. Try again later.",
                    '<t:MessageXml xmlns:t="%s"><t:Value Name="BackOffMilliseconds">297749</t:Value></t:MessageXml>'
                    % TYPES))
            if faults["move"]:
                faults["move"] -= 1
                return self.send_bytes(200, response(name, error_message(
                    name, "ErrorMailboxMoveInProgress", "The mailbox is being moved.", tail="<m:Items/>")))
            if faults["garble"]:
                faults["garble"] -= 1
                return self.send_bytes(200, b'<?xml version="1.0"?><s:Envelope xmlns:s="%s"><s:Body><m:Broken'
                                       % SOAP.encode())
            handler = getattr(self, "op_" + name, None)
            if handler is None:
                return self.send_bytes(500, schema_fault(1, 1, "The element %s is not an operation." % escape(name)))
            try:
                answer = handler(mb, operation)
            except SchemaViolation as violation:
                return self.send_bytes(500, schema_fault(1, 1, escape(str(violation))))
            if faults["pretty"]:
                answer = pretty(answer)
        self.send_bytes(200, answer)

    def hold_answer(self, seconds):
        """Waits for the release, the client's close or the time limit: how the wait ended."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if box().release.is_set():
                return "released"
            readable, _, _ = select.select([self.connection], [], [], 0.02)
            if not readable:
                continue
            # The client sends nothing more on this connection before the answer: anything
            # readable is its close.
            try:
                if not self.connection.recv(1):
                    return "closed"
            except ssl.SSLWantReadError:
                continue
            except (OSError, ssl.SSLError):
                return "closed"
        return "timed out"

    # --- operations -------------------------------------------------------------------------------

    def op_GetFolder(self, mb, operation):
        messages = []
        for requested in operation.find(M + "FolderIds"):
            folder_id = requested_folder(mb, requested)
            if folder_id is None:
                messages.append(error_message("GetFolder", "ErrorFolderNotFound",
                                              "The specified folder could not be found in the store.",
                                              tail="<m:Folders/>"))
            else:
                messages.append('<m:GetFolderResponseMessage ResponseClass="Success"><m:ResponseCode>NoError'
                                '</m:ResponseCode><m:Folders>%s</m:Folders></m:GetFolderResponseMessage>'
                                % folder_xml(mb, folder_id))
        return response("GetFolder", "".join(messages))

    def op_SyncFolderHierarchy(self, mb, operation):
        root = requested_folder(mb, operation.find(M + "SyncFolderId")[0])
        if root is None:
            return response("SyncFolderHierarchy", error_message(
                "SyncFolderHierarchy", "ErrorFolderNotFound", "The specified folder could not be found in the store."))
        state = operation.findtext(M + "SyncState") or "H0"
        start = int(state[1:])
        folders = [f for f in mb.folders if f != root and mb.root_of(f) == root]
        page = folders[start:start + mb.faults["hierarchy_page"]]
        last = start + len(page) >= len(folders)
        changes = "".join("<t:Create>%s</t:Create>" % folder_xml(mb, f) for f in page)
        return response("SyncFolderHierarchy",
                        '<m:SyncFolderHierarchyResponseMessage ResponseClass="Success"><m:ResponseCode>NoError'
                        '</m:ResponseCode><m:SyncState>H%d</m:SyncState><m:IncludesLastFolderInRange>%s'
                        '</m:IncludesLastFolderInRange><m:Changes>%s</m:Changes>'
                        '</m:SyncFolderHierarchyResponseMessage>'
                        % (start + len(page), "true" if last else "false", changes))

    def op_SyncFolderItems(self, mb, operation):
        folder_id = requested_folder(mb, operation.find(M + "SyncFolderId")[0])
        if folder_id is None:
            return response("SyncFolderItems", error_message(
                "SyncFolderItems", "ErrorFolderNotFound", "The specified folder could not be found in the store."))
        state = operation.findtext(M + "SyncState") or "S0"
        start = int(state[1:])
        maximum = min(int(operation.findtext(M + "MaxChangesReturned")), mb.faults["page_items"])
        feed = mb.feeds[folder_id][start:start + maximum]
        changes = []
        for change, item_id, kind in feed:
            if change == "Delete":
                changes.append('<t:Delete><t:ItemId Id="%s" ChangeKey="CK"/></t:Delete>' % item_id)
            elif change == "ReadFlagChange":
                changes.append('<t:ReadFlagChange><t:ItemId Id="%s" ChangeKey="CK"/><t:IsRead>%s</t:IsRead>'
                               '</t:ReadFlagChange>' % (item_id, "true" if kind else "false"))
            else:
                changes.append('<t:%s><t:%s><t:ItemId Id="%s" ChangeKey="CK"/></t:%s></t:%s>'
                               % (change, kind, item_id, kind, change))
        end = start + len(feed)
        last = end >= len(mb.feeds[folder_id])
        return response("SyncFolderItems",
                        '<m:SyncFolderItemsResponseMessage ResponseClass="Success"><m:ResponseCode>NoError'
                        '</m:ResponseCode><m:SyncState>S%d</m:SyncState><m:IncludesLastItemInRange>%s'
                        '</m:IncludesLastItemInRange><m:Changes>%s</m:Changes></m:SyncFolderItemsResponseMessage>'
                        % (end, "true" if last else "false", "".join(changes)))

    def op_GetItem(self, mb, operation):
        shape = {"mime": operation.findtext(M + "ItemShape/" + T + "IncludeMimeContent") == "true"}
        messages = []
        for requested in operation.find(M + "ItemIds"):
            item_id = requested.get("Id")
            error = mb.faults["item_errors"].get(item_id)
            if error:
                messages.append(error_message("GetItem", error[0], "The item could not be read.", error[1],
                                              "<m:Items/>"))
            elif item_id not in mb.items:
                messages.append(error_message("GetItem", "ErrorItemNotFound",
                                              "The specified object was not found in the store.", tail="<m:Items/>"))
            else:
                messages.append('<m:GetItemResponseMessage ResponseClass="Success"><m:ResponseCode>NoError'
                                '</m:ResponseCode><m:Items>%s</m:Items></m:GetItemResponseMessage>'
                                % item_xml(item_id, mb.items[item_id], shape))
        return response("GetItem", "".join(messages))

    def op_GetAttachment(self, mb, operation):
        messages = []
        for requested in operation.find(M + "AttachmentIds"):
            answer = mb.attachments.get(requested.get("Id"))
            if answer is None:
                answer = ["ErrorItemNotFound", "", "", "", ""]
            code, inner, name, content_type, content = answer
            if code != "NoError":
                detail = ""
                if inner:
                    detail = ('<m:MessageXml><t:Value Name="InnerErrorResponseCode">%s</t:Value>'
                              '</m:MessageXml>' % inner)
                messages.append('<m:GetAttachmentResponseMessage ResponseClass="Error"><m:MessageText>The attachment '
                                'could not be read.</m:MessageText><m:ResponseCode>%s</m:ResponseCode>'
                                '<m:DescriptiveLinkKey>0</m:DescriptiveLinkKey>%s<m:Attachments/>'
                                '</m:GetAttachmentResponseMessage>' % (code, detail))
                continue
            fields = '<t:AttachmentId Id="%s"/>' % escape(requested.get("Id"))
            if name:
                fields += "<t:Name>%s</t:Name>" % escape(name)
            if content_type:
                fields += "<t:ContentType>%s</t:ContentType>" % escape(content_type)
            fields += "<t:Content>%s</t:Content>" % content
            messages.append('<m:GetAttachmentResponseMessage ResponseClass="Success"><m:ResponseCode>NoError'
                            '</m:ResponseCode><m:Attachments><t:FileAttachment>%s</t:FileAttachment></m:Attachments>'
                            '</m:GetAttachmentResponseMessage>' % fields)
        return response("GetAttachment", "".join(messages))

    def op_CreateFolder(self, mb, operation):
        parent = requested_folder(mb, operation.find(M + "ParentFolderId")[0])
        folder = operation.find(M + "Folders")[0]
        name = folder.findtext(T + "DisplayName")
        if parent is None:
            return response("CreateFolder", error_message("CreateFolder", "ErrorParentFolderNotFound",
                                                          "The parent folder could not be found.", tail="<m:Folders/>"))
        if any(f["parent"] == parent and f["name"] == name for f in mb.folders.values()):
            return response("CreateFolder", error_message("CreateFolder", "ErrorFolderExists",
                                                          "A folder with the specified name already exists.",
                                                          tail="<m:Folders/>"))
        mb.counter += 1
        folder_id = "AAMkNew%06d" % mb.counter
        mb.add_folder(folder_id, parent, folder.findtext(T + "FolderClass") or None, name)
        mb.created.append({"folder": folder_id, "name": name, "class": folder.findtext(T + "FolderClass") or ""})
        return response("CreateFolder", '<m:CreateFolderResponseMessage ResponseClass="Success"><m:ResponseCode>'
                        'NoError</m:ResponseCode><m:Folders><t:Folder><t:FolderId Id="%s" ChangeKey="CK"/>'
                        '</t:Folder></m:Folders></m:CreateFolderResponseMessage>' % folder_id)

    def op_CreateItem(self, mb, operation):
        if operation.get("MessageDisposition") != "SaveOnly":
            return self.schema_answer("CreateItem", "Only SaveOnly is modelled.")
        target = operation.find(M + "SavedItemFolderId")
        folder_id = requested_folder(mb, target[0]) if target is not None else "AAMkInbox"
        message = operation.find(M + "Items")[0]
        children = [c.tag.rpartition("}")[2] for c in message]
        # The published schema orders MimeContent before ExtendedProperty.
        if "MimeContent" in children and "ExtendedProperty" in children and \
                children.index("ExtendedProperty") < children.index("MimeContent"):
            return self.schema_answer("CreateItem", "The element 'Message' has invalid child element 'MimeContent'.")
        mime = base64.b64decode(message.findtext(T + "MimeContent") or "", validate=True)
        if not mime:
            return response("CreateItem", error_message("CreateItem", "ErrorMimeContentInvalid",
                                                        "The MIME content is not valid.", tail="<m:Items/>"))
        extended = {}
        for prop in message.findall(T + "ExtendedProperty"):
            uri = prop.find(T + "ExtendedFieldURI")
            extended[uri.get("PropertyId")] = {"set": uri.get("PropertySetId"), "type": uri.get("PropertyType"),
                                               "value": prop.findtext(T + "Value")}
        item_id = mb.add_item(folder_id, "Message", mime, "restored")
        mb.items[item_id]["extended"] = extended
        return response("CreateItem", '<m:CreateItemResponseMessage ResponseClass="Success"><m:ResponseCode>NoError'
                        '</m:ResponseCode><m:Items><t:Message><t:ItemId Id="%s" ChangeKey="CK"/></t:Message>'
                        '</m:Items></m:CreateItemResponseMessage>' % item_id)

    def op_DeleteItem(self, mb, operation):
        messages = []
        for requested in operation.find(M + "ItemIds"):
            item_id = requested.get("Id")
            if item_id not in mb.items:
                messages.append(error_message("DeleteItem", "ErrorItemNotFound",
                                              "The specified object was not found in the store."))
                continue
            item = mb.items.pop(item_id)
            mb.feeds[item["folder"]].append(("Delete", item_id, item["kind"]))
            mb.deleted.append({"item": item_id, "type": operation.get("DeleteType")})
            messages.append('<m:DeleteItemResponseMessage ResponseClass="Success"><m:ResponseCode>NoError'
                            '</m:ResponseCode></m:DeleteItemResponseMessage>')
        return response("DeleteItem", "".join(messages))

    def schema_answer(self, operation, violation):
        raise SchemaViolation(violation)


class SchemaViolation(Exception):
    pass


class https_standin_server:
    mailbox = None


def mailbox_arguments(parser):
    arguments(parser)
    parser.add_argument("--messages", type=int, default=5)
    parser.add_argument("--no-archive", action="store_true")


if __name__ == "__main__":
    import argparse
    probe = argparse.ArgumentParser(add_help=False)
    probe.add_argument("--messages", type=int, default=5)
    probe.add_argument("--no-archive", action="store_true")
    known, _ = probe.parse_known_args()
    https_standin_server.mailbox = Mailbox(known.messages, not known.no_archive)
    https_standin.serve(MailboxHandler, mailbox_arguments)
