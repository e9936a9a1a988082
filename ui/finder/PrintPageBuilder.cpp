/*
 * Turns a mail, contact or event into one HTML page for printing and writes a mail's attachments
 * into a folder. BuildPrintPage chooses by the asset's kind: a mail goes through MessageOf and
 * BuildMail, while a contact or event is converted to VCF or ICS text and parsed back into rows of
 * label and value. A mail's rendered body is parsed with gumbo, if it fits the bounds, and written
 * out again from the tree by SerializeChildren. Rows and attachment names stay plain text until
 * BuildPrintPage escapes them; title line and body reach it as finished HTML.
 */
#include "ui/finder/PrintPageBuilder.h"

#include <gmime/gmime.h>
#include <gumbo.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMetaObject>
#include <QSet>
#include <QUrl>

#include <filesystem>
#include <sstream>
#include <utility>
#include <vector>

#include "assets/Asset.h"
#include "assets/AssetFolder.h"
#include "assets/AssetStore.h"
#include "assets/cards/ICSToCalendarEventViewConverter.h"
#include "assets/cards/VCFToContactViewConverter.h"
#include "assets/mime/AddressList.h"
#include "assets/mime/EMLEmailAsset.h"
#include "assets/mime/GMimeHandles.h"
#include "assets/mime/HTMLTagStripping.h"
#include "assets/mime/MessageParts.h"
#include "assets/mime/PartContent.h"
#include "assets/mime/TextFormatConversions.h"
#include "core/files/SafeFileNames.h"
#include "core/log/GlobalLog.h"
#include "core/types/OperationResultCode.h"
#include "ui/finder/AttachmentFiles.h"
#include "streams/ContainerData.h"
#include "streams/LockedData.h"
#include "ui/finder/MessageHtml.h"
#include "ui/framework/AppInstance.h"
#include "ui/framework/IconPaths.h"

namespace VMRAppCommon {

using namespace DraveneMIMEEngineCommon;

namespace {

using Row = std::pair<QString, QString>;

// fileName is the name after clashes are resolved, linkPath the text shown at the right of the
// row. With the attachments folder "mail_files", "invoice.pdf" gets the linkPath
// "mail_files/invoice.pdf"; without a folder both are the bare name.
struct AttachmentRow {
    QString linkPath;
    QString fileName;
};

// ---- The body, written out again from gumbo's tree ----

bool IsVoid(GumboTag tag)
{
    // These elements get a start tag but no end tag and no frame in SerializeChildren. An end tag
    // would do harm for a line break: HTML parsers read a closing br as a second break.
    switch (tag) {
    case GUMBO_TAG_AREA: case GUMBO_TAG_BASE: case GUMBO_TAG_BR: case GUMBO_TAG_COL: case GUMBO_TAG_EMBED:
    case GUMBO_TAG_HR: case GUMBO_TAG_IMG: case GUMBO_TAG_INPUT: case GUMBO_TAG_LINK: case GUMBO_TAG_META:
    case GUMBO_TAG_PARAM: case GUMBO_TAG_SOURCE: case GUMBO_TAG_TRACK: case GUMBO_TAG_WBR: case GUMBO_TAG_KEYGEN:
        return true;
    default:
        return false;
    }
}

// Elements that run code or change where and how the page loads: dropped with their content.
bool IsDropped(GumboTag tag)
{
    // The namespace is not looked at, so a script element inside svg is dropped too.
    return tag == GUMBO_TAG_SCRIPT || tag == GUMBO_TAG_BASE || tag == GUMBO_TAG_META || tag == GUMBO_TAG_LINK;
}

// Only an HTML style element's text is raw: inside svg or math the parser decoded its entities,
// so written out unescaped it would be markup when the page is read again.
bool IsRawText(const GumboElement& element)
{
    return element.tag == GUMBO_TAG_STYLE && element.tag_namespace == GUMBO_NAMESPACE_HTML;
}

// The same elements by the name written out: an unknown tag whose original text gumbo cuts at a
// character the tokenizer did not stop at ("<script\v…") comes out under a dropped name.
bool IsDroppedName(const std::string& name)
{
    // Compares with lower-case names, so the caller has to lower the name first; ElementName can
    // return mixed case for svg.
    return name == "script" || name == "base" || name == "meta" || name == "link";
}

// The parser has already decoded entities, so an "&lt;" of the mail arrives here as a bare
// less-than sign and has to go out as "&lt;" again; copied as it is, it could open a tag when the
// page is read. Quotes matter just inside attribute values, so in running text they stay as they
// are.
void AppendEscaped(const char* text, size_t length, bool attribute, std::string& out)
{
    for (size_t i = 0; i < length; ++i) {
        const char c = text[i];
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += attribute ? "&quot;" : "\""; break;
        case '\'': out += attribute ? "&#39;" : "'"; break;
        default: out += c;
        }
    }
}

// Element and attribute names are written out without quoting or escaping, so a space, quote,
// slash or angle bracket in one would end the name early and begin something else. An empty name
// fails as well.
bool IsSafeName(const std::string& name)
{
    if (name.empty())
        return false;
    for (char c : name) {
        // The cast is needed because isalnum is undefined for negative values other than EOF, and
        // the bytes of a UTF-8 letter are negative where char is signed.
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == ':' || c == '.'))
            return false;
    }
    return true;
}

std::string Lower(std::string text)
{
    for (auto& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// "javascript:" and "vbscript:" with the white space and control characters browsers skip.
bool IsScriptUrl(const char* value)
{
    std::string compact;
    // Sixteen kept characters are enough, as the longer prefix, "javascript:", has 11. Skipped
    // characters do not count towards the limit, so leading blanks cannot push the prefix out of
    // reach: "Java", a tab and "Script:x" give "javascript:x", which matches.
    for (const char* c = value; *c && compact.size() < 16; ++c) {
        if (static_cast<unsigned char>(*c) > ' ')
            compact += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
    }
    return compact.rfind("javascript:", 0) == 0 || compact.rfind("vbscript:", 0) == 0;
}

// A known tag gets gumbo's own spelling, an unknown one the lower-cased name from the original
// text. Svg is asked first because some of its names have capitals, such as "foreignObject"; for
// the others the lookup gives null and the normal name is used.
std::string ElementName(const GumboElement& element)
{
    // Works on a copy, since the next call shrinks the piece from the whole tag as typed to its
    // name alone. An element the parser added by itself has no original text, hence the null
    // checks on data.
    GumboStringPiece piece = element.original_tag;
    gumbo_tag_from_original_text(&piece);
    if (element.tag != GUMBO_TAG_UNKNOWN) {
        if (element.tag_namespace == GUMBO_NAMESPACE_SVG && piece.data) {
            if (const char* svg = gumbo_normalize_svg_tagname(&piece))
                return svg;
        }
        return gumbo_normalized_tagname(element.tag);
    }
    return Lower(std::string(piece.data ? piece.data : "", piece.data ? piece.length : 0));
}

// Writes the tag with the attributes that pass the checks; a rejected attribute is left out while
// the element and its other attributes stay. Names beginning with "on" in any case, such as
// onclick, are taken as event handlers.
void AppendStartTag(const GumboElement& element, const std::string& name, std::string& out)
{
    out += '<';
    out += name;
    for (unsigned i = 0; i < element.attributes.length; ++i) {
        const auto* attribute = static_cast<const GumboAttribute*>(element.attributes.data[i]);
        const std::string attributeName = attribute->name ? attribute->name : "";
        if (!IsSafeName(attributeName) || Lower(attributeName).rfind("on", 0) == 0)
            continue;
        const char* value = attribute->value ? attribute->value : "";
        // The value is already decoded here, so a script address spelt with entities is recognised
        // too.
        if (IsScriptUrl(value))
            continue;
        out += ' ';
        out += attributeName;
        out += "=\"";
        AppendEscaped(value, std::strlen(value), true, out);
        out += '"';
    }
    out += '>';
}

// One open element on the stack of SerializeChildren. next is the index of the child to visit
// next, endTag is written when the children are used up, and raw makes the element's direct text
// go out unescaped.
struct Frame {
    const GumboNode* node;
    unsigned next;
    std::string endTag;
    bool raw;
};

// Walks the tree with its own stack instead of recursion, so the nesting depth of a mail does not
// use up the call stack. The node passed in gives only its children, as its frame has an empty end
// tag. For a paragraph holding "a" and a bold "b", the order is: paragraph start, "a", bold start,
// "b", bold end, paragraph end.
std::string SerializeChildren(const GumboNode* body)
{
    std::string out;
    std::vector<Frame> stack;
    stack.push_back({body, 0, {}, false});
    while (!stack.empty()) {
        Frame& frame = stack.back();
        const GumboVector& children = frame.node->type == GUMBO_NODE_DOCUMENT ? frame.node->v.document.children
                                                                             : frame.node->v.element.children;
        if (frame.next >= children.length) {
            out += frame.endTag;
            stack.pop_back();
            continue;
        }
        // next is advanced and raw is copied before a push, because push_back may move the
        // vector's storage and leave frame dangling. Code added below must not use frame after a
        // push.
        const auto* child = static_cast<const GumboNode*>(children.data[frame.next++]);
        const bool raw = frame.raw;
        switch (child->type) {
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_WHITESPACE:
        case GUMBO_NODE_CDATA:
            if (raw)
                out += child->v.text.text;
            else
                AppendEscaped(child->v.text.text, std::strlen(child->v.text.text), false, out);
            break;
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE: {
            const GumboElement& element = child->v.element;
            // Leaving the switch without pushing a frame skips the element's whole subtree.
            if (IsDropped(element.tag))
                break;
            const std::string name = ElementName(element);
            if (IsDroppedName(Lower(name)))
                break;
            if (!IsSafeName(name)) {
                // An element without a usable name keeps its content.
                stack.push_back({child, 0, {}, false});
                break;
            }
            AppendStartTag(element, name, out);
            if (IsVoid(element.tag))
                break;
            stack.push_back({child, 0, "</" + name + ">", IsRawText(element)});
            break;
        }
        // Comments land here and are not written.
        default:
            break;
        }
    }
    return out;
}

// Searches the direct children of the root element, where the parser puts the body. Null when
// there is none, as for a page built on a frameset; ExtractSafeBodyHtml then returns an empty
// string.
const GumboNode* FindBody(const GumboNode* root)
{
    if (!root || root->type != GUMBO_NODE_ELEMENT)
        return nullptr;
    const GumboVector& children = root->v.element.children;
    for (unsigned i = 0; i < children.length; ++i) {
        const auto* child = static_cast<const GumboNode*>(children.data[i]);
        if (child->type == GUMBO_NODE_ELEMENT && child->v.element.tag == GUMBO_TAG_BODY)
            return child;
    }
    return nullptr;
}

// ---- The page ----

QString FormatDateTime(const QDateTime& time)
{
    QString text;
    // The application object formats the date, so the page follows the program's own format. The
    // direct connection runs the call on this thread, which means the text is there when
    // invokeMethod returns. Without an application object, or if the text stays empty, the system
    // locale's short format is used.
    if (QObject* application = GetAppObject()) {
        QMetaObject::invokeMethod(application, "getShortFormatDateTime", Qt::DirectConnection,
                                  Q_RETURN_ARG(QString, text), Q_ARG(QDateTime, time));
    }
    if (text.isEmpty())
        text = QLocale::system().toString(time, QLocale::ShortFormat);
    return text;
}

// The program's picture inlined, so that the page needs no other scheme than "data:".
QString ResourceAsDataUrl(const std::string& url)
{
    QString path = QString::fromStdString(url);
    // QFile knows resources by a leading colon, not by "qrc:". Cutting three characters keeps that
    // colon: "qrc:/icons/mail.svg" becomes ":/icons/mail.svg".
    if (path.startsWith(QStringLiteral("qrc:")))
        path = path.mid(3);
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    const QString type = path.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive) ? QStringLiteral("image/svg+xml")
                                                                                    : QStringLiteral("image/png");
    return QStringLiteral("data:") + type + QStringLiteral(";base64,") + QString::fromLatin1(file.readAll().toBase64());
}

QString FromUtf8(const char* text)
{
    return QString::fromUtf8(text ? text : "");
}

QString FromU16(const std::u16string& text)
{
    return QString::fromStdU16String(text);
}

// An EML asset hands over the message it has; another kind of mail is converted to EML bytes,
// which are then parsed. A conversion that fails after writing some bytes is still used, so the
// mail is printed as far as it was converted. Null comes back if it fails with nothing written,
// and may also come from GetMessage.
std::shared_ptr<GMimeMessage> MessageOf(const std::shared_ptr<IAsset>& asset, const std::shared_ptr<IEmailAsset>& email,
                                        const std::shared_ptr<DraveneCommon::ICancelable>& cancelable,
                                        const std::shared_ptr<DraveneCommon::ILogger>& logger)
{
    if (auto eml = std::dynamic_pointer_cast<EMLEmailAsset>(asset))
        return eml->GetMessage();
    auto bytes = std::make_shared<std::vector<uint8_t>>();
    if (email->ConvertToEML(std::make_shared<DVByteVectorData>(bytes), cancelable, logger) != 0 && bytes->empty())
        return {};
    EMLEmailAsset parsed(bytes, 0);
    return parsed.GetMessage();
}

// The result can be empty; BuildMail then puts a default name in its place.
QString SafeName(const std::string& name)
{
    return FromU16(Utilities::MakeSafeFileName(QString::fromStdString(name).toStdU16String(), 0));
}

// Replaces an existing file of that path. True means that the full content was written and
// flushed; after a short write the result is false and the partial file stays.
bool WriteWhole(const QString& path, const QByteArray& content)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(content) == content.size() && file.flush();
}

QByteArray AttachedMessageBytes(GMimeMessagePart* part)
{
    // GMime returns a newly allocated string that belongs to the caller: it is copied into the
    // byte array and then released with g_free.
    char* text = g_mime_object_to_string(GMIME_OBJECT(part), nullptr);
    QByteArray bytes(text ? text : "");
    g_free(text);
    return bytes;
}

// A leaf part gives its content; the charset that comes with it is not used, as the bytes go to a
// file unchanged. Another object, such as a multipart, has no single content and is written as
// MIME text, headers included.
QByteArray PartBytes(GMimeObject* part)
{
    if (GMIME_IS_PART(part)) {
        std::string charset;
        return QByteArray::fromStdString(GetPartContentAndCharset(GMIME_PART(part), charset));
    }
    char* text = g_mime_object_to_string(part, nullptr);
    QByteArray bytes(text ? text : "");
    g_free(text);
    return bytes;
}

// What BuildMail gathers for BuildPrintPage. titleLine and body are finished HTML and are inserted
// as they are, so whoever fills them has to do the escaping. rows and attachments hold plain text
// that BuildPrintPage escapes; escaping them here as well would print entities such as "&amp;"
// literally.
struct MailContent {
    QString titleLine;
    QString body;
    std::vector<Row> rows;
    std::vector<AttachmentRow> attachments;
};

// Adds the address lines in a fixed order and leaves out the empty ones. Sender appears when its
// formatted text differs from From by more than letter case, so the usual mail, where both name
// the same person, does not show one address twice.
void AddAddressRows(GMimeMessage* message, std::vector<Row>& rows)
{
    const QString from = QString::fromStdString(FormatContactPart(g_mime_message_get_from(message)));
    const QString sender = QString::fromStdString(FormatContactPart(g_mime_message_get_sender(message)));
    const QString to = QString::fromStdString(FormatContactPart(g_mime_message_get_to(message)));
    const QString cc = QString::fromStdString(FormatContactPart(g_mime_message_get_cc(message)));
    const QString bcc = QString::fromStdString(FormatContactPart(g_mime_message_get_bcc(message)));
    if (!from.isEmpty())
        rows.push_back({QStringLiteral("From"), from});
    if (!sender.isEmpty() && (from.isEmpty() || from.compare(sender, Qt::CaseInsensitive) != 0))
        rows.push_back({QStringLiteral("Sender"), sender});
    if (!to.isEmpty())
        rows.push_back({QStringLiteral("To"), to});
    if (!cc.isEmpty())
        rows.push_back({QStringLiteral("CC"), cc});
    if (!bcc.isEmpty())
        rows.push_back({QStringLiteral("BCC"), bcc});
}

// Fills in the title, body, attachment list and address rows, and writes the attachments when a
// folder is given. The body has to be rendered before the attachments are listed, because the
// rendered HTML decides which inline parts count as shown. The part set is returned so that it can
// travel on with the page.
std::shared_ptr<MessagePartSet> BuildMail(GMimeMessage* message, const std::u16string& attachmentsFolder,
                                          MailContent& mail)
{
    GDateTime* date = g_mime_message_get_date(message);
    // When GMime gives no date, the title line shows the present time.
    const QDateTime when = date ? QDateTime::fromSecsSinceEpoch(g_date_time_to_unix(date)) : QDateTime::currentDateTime();
    mail.titleLine = QStringLiteral("<b>") + EscapeHtml(FromUtf8(g_mime_message_get_subject(message))) +
                     QStringLiteral("</b><span style='float:right;'>") + EscapeHtml(FormatDateTime(when)) +
                     QStringLiteral("</span>");
    auto parts = std::make_shared<MessagePartSet>(CollectMessageParts(message));
    const QString rendered = RenderMessageHtml(parts, false);
    mail.body = QString::fromStdString(ExtractSafeBodyHtml(rendered.toStdString()));

    // Attachments, attached messages, then the inline parts the body does not show.
    struct Listed {
        // One of the two pointers is set and the other is null; a set message selects the naming
        // and writing of an attached mail in the loop below. The pointers own nothing and rely on
        // parts, which outlives the list.
        GMimeObject* part;
        GMimeMessagePart* message;
    };
    std::vector<Listed> listed;
    for (const auto& part : parts->attachments)
        listed.push_back({part.get(), nullptr});
    for (const auto& part : parts->attachedMessages)
        listed.push_back({nullptr, part.get()});
    for (const auto& part : parts->inlineParts) {
        const char* id = g_mime_object_get_content_id(part.get());
        // A case-sensitive search for the id anywhere in the rendered text: a part with the id
        // "img1" is skipped when the HTML holds "cid:img1". A part without an id cannot be
        // referred to that way and is listed.
        if (id && *id && rendered.contains(QString::fromUtf8(id), Qt::CaseSensitive))
            continue;
        listed.push_back({part.get(), nullptr});
    }
    const QString folder = FromU16(attachmentsFolder);
    // Made only when there is something to put in it, so a mail without attachments leaves no
    // empty folder behind.
    if (!listed.empty() && !folder.isEmpty())
        std::filesystem::create_directories(std::filesystem::path(attachmentsFolder));
    // cleanPath removes a trailing slash, which would otherwise make fileName empty:
    // "out/mail_files/" gives "mail_files".
    const QString folderName = QFileInfo(QDir::cleanPath(folder)).fileName();
    MessageFileNames taken;
    for (const Listed& entry : listed) {
        QString name;
        QByteArray content;
        if (entry.message) {
            GMimeMessage* attached = g_mime_message_part_get_message(entry.message);
            // The message part may hold no message. That case and a subject that leaves no usable
            // file name both end in the default name below.
            QString base = attached ? SafeName(FromUtf8(g_mime_message_get_subject(attached)).toStdString()) : QString();
            if (base.isEmpty())
                base = QStringLiteral("Attached Message");
            name = base + QStringLiteral(".eml");
            content = AttachedMessageBytes(entry.message);
        } else {
            name = SafeName(GetAttachmentFileName(entry.part));
            if (name.isEmpty())
                name = QStringLiteral("Attachment");
            content = PartBytes(entry.part);
        }
        // Two attachments of one name must both survive beside the PDF.
        name = taken.Take(name);
        // A failed write is logged and the loop goes on, so the page still lists this attachment
        // and the remaining ones are still written. Without a folder nothing is written and the
        // names are just listed.
        if (!folder.isEmpty() && !WriteWhole(QDir(folder).filePath(name), content)) {
            DV_LOG(DraveneCommon::LogError,
                   "%s ERROR: QWebEnginePDFFormatConverter::GetPreviewHTML - Unable to write attachment '%s'\n",
                   name.toUtf8().constData());
        }
        mail.attachments.push_back({folder.isEmpty() ? name : folderName + QStringLiteral("/") + name, name});
    }
    AddAddressRows(message, mail.rows);
    return parts;
}

// Goes through VCF text so that one parser supplies the fields, whatever class implements the
// contact. If the conversion or the parsing fails, no row is added and the page is built without
// them.
void AddContactRows(IContactAsset& contact, const std::shared_ptr<DraveneCommon::ICancelable>& cancelable,
                    const std::shared_ptr<DraveneCommon::ILogger>& logger, std::vector<Row>& rows)
{
    std::ostringstream text;
    if (contact.ConvertToVCF(text, 3, cancelable, logger) != 0)
        return;
    const std::string card = text.str();
    auto data = std::make_shared<DVByteVectorData>(std::make_shared<std::vector<uint8_t>>(card.begin(), card.end()));
    VCFToContactViewConverter view;
    if (view.Parse(MakeLockedData(std::shared_ptr<DVDataStreamIn>(data))) != DraveneCommon::OperationSuccess)
        return;
    auto add = [&rows](const char* label, const std::u16string& value) {
        if (!value.empty())
            rows.push_back({QString::fromLatin1(label), FromU16(value)});
    };
    add("Name", view.DisplayName);
    add("Title", view.Title);
    add("Organization", view.Company);
    // The position in this array is the key in the converter's maps, so the order must agree with
    // VCFToContactViewConverter. A phone number under key 1 gets the label "Phone [Work:]";
    // entries under keys other than 0, 1 and 2 are not listed.
    const char* kinds[] = {"Home:", "Work:", "Other:"};
    auto addKinds = [&](const char* label, const std::map<int, std::vector<std::u16string>>& entries) {
        for (int kind = 0; kind < 3; ++kind) {
            auto found = entries.find(kind);
            if (found == entries.end())
                continue;
            for (const auto& value : found->second)
                rows.push_back({QString::fromLatin1(label) + QStringLiteral(" [") + QString::fromLatin1(kinds[kind]) +
                                    QStringLiteral("]"),
                                FromU16(value)});
        }
    };
    addKinds("Phone", view.Phones);
    addKinds("Email", view.Emails);
    addKinds("Address", view.Addresses);
    add("Note", view.Note);
}

// The same detour as for contacts, here through ICS text, and again no rows on failure. Texts that
// are empty are left out, while Start and End are added for every event that parses.
void AddEventRows(ICalendarEventAsset& event, const std::shared_ptr<DraveneCommon::ICancelable>& cancelable,
                  const std::shared_ptr<DraveneCommon::ILogger>& logger, std::vector<Row>& rows)
{
    std::ostringstream text;
    if (event.ConvertToICS(text, 0, true, cancelable, logger) != 0)
        return;
    const std::string calendar = text.str();
    auto data =
        std::make_shared<DVByteVectorData>(std::make_shared<std::vector<uint8_t>>(calendar.begin(), calendar.end()));
    ICSToCalendarEventViewConverter view;
    if (view.Parse(MakeLockedData(std::shared_ptr<DVDataStreamIn>(data))) != DraveneCommon::OperationSuccess)
        return;
    auto add = [&rows](const char* label, const std::u16string& value) {
        if (!value.empty())
            rows.push_back({QString::fromLatin1(label), FromU16(value)});
    };
    add("Subject", view.Summary);
    add("Location", view.Location);
    add("Organizer", view.OrganizerName);
    if (!view.Attendees.empty()) {
        QStringList attendees;
        // The angle brackets are plain text at this point; BuildPrintPage escapes them with the
        // rest of the value.
        for (const auto& [name, address] : view.Attendees)
            attendees << FromU16(name) + QStringLiteral(" <") + FromU16(address) + QStringLiteral(">");
        rows.push_back({QStringLiteral("Attendees"), attendees.join(QStringLiteral(", "))});
    }
    // The times are counted in seconds since the epoch, and the QDateTime made from them is in
    // local time.
    rows.push_back({QStringLiteral("Start"), FormatDateTime(QDateTime::fromSecsSinceEpoch(view.StartTime))});
    rows.push_back({QStringLiteral("End"), FormatDateTime(QDateTime::fromSecsSinceEpoch(view.EndTime))});
    add("Note", view.Description);
}

}  // namespace

// toHtmlEscaped leaves the apostrophe alone, but the page puts attribute values such as an image's
// src in single quotes, where an apostrophe would end the value early.
QString EscapeHtml(const QString& text)
{
    QString escaped = text.toHtmlEscaped();
    escaped.replace(QLatin1Char('\''), QStringLiteral("&#39;"));
    return escaped;
}

// Returns what stands inside the body element, without the element itself, reduced by the rules of
// SerializeChildren. Input outside gumbo's bounds is not parsed: its tags are stripped and the
// remaining text is converted back to HTML, which loses the layout but keeps the mail readable. No
// parser output or no body gives an empty string.
std::string ExtractSafeBodyHtml(const std::string& html)
{
    if (!FitsGumboBounds(html)) {
        std::string text;
        StripHTMLTags(html, text);
        std::string escaped;
        ConvertPlainTextToHTML(text, escaped);
        return escaped;
    }
    GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size());
    if (!output)
        return {};
    const GumboNode* body = FindBody(output->root);
    // The nodes belong to output and their original text points into html, so the result has to be
    // complete before the tree is destroyed.
    std::string result = body ? SerializeChildren(body) : std::string();
    gumbo_destroy_output(&kGumboDefaultOptions, output);
    return result;
}

// Puts the page together from top to bottom: store icon and folder name, title line, rows, mail
// body, attachments. An asset of no known kind, or one that cannot be converted, still gives a
// page, with those places left empty. The message and its parts are handed out with the page, and
// are set only for a mail whose message could be read.
PrintPage BuildPrintPage(const std::shared_ptr<IAsset>& asset, const std::u16string& attachmentsFolder,
                         const std::shared_ptr<IAssetFolder>& folder,
                         const std::shared_ptr<DraveneCommon::ICancelable>& cancelable,
                         const std::shared_ptr<DraveneCommon::ILogger>& logger)
{
    PrintPage page;
    MailContent mail;
    bool isMail = false;
    std::vector<Row> rows;
    if (auto email = std::dynamic_pointer_cast<IEmailAsset>(asset)) {
        isMail = true;
        if (auto message = MessageOf(asset, email, cancelable, logger)) {
            page.parts = BuildMail(message.get(), attachmentsFolder, mail);
            page.message = message;
            rows = std::move(mail.rows);
        }
    } else if (auto contact = std::dynamic_pointer_cast<IContactAsset>(asset)) {
        AddContactRows(*contact, cancelable, logger, rows);
    } else if (auto event = std::dynamic_pointer_cast<ICalendarEventAsset>(asset)) {
        AddEventRows(*event, cancelable, logger, rows);
    }

    QString sourceIcon;
    QString folderName;
    if (folder) {
        auto store = folder->GetStore();
        // A folder without a store asks for the icon of type -1. If no path comes back or the file
        // does not open, the data URL is empty and the image tag is left out below.
        sourceIcon = ResourceAsDataUrl(GetSourceTypeIconPath(store ? store->GetStoreType() : -1));
        folderName = FromU16(folder->GetFullName());
    }
    QString html;
    html += QStringLiteral("<html><body style=\"margin:20px\"><table style='width:100%;padding:0px;border-spacing:5px;'>");
    // No picture at all rather than a broken one when the store's kind has none.
    const QString iconTag = sourceIcon.isEmpty() ? QString()
                                                 : QStringLiteral("<img src='") + EscapeHtml(sourceIcon) +
                                                       QStringLiteral("' style='height:16px;vertical-align:top;' />");
    html += QStringLiteral("<tr><td colspan=2>") + iconTag + QStringLiteral("&nbsp;&nbsp;<b></b>: ") + EscapeHtml(folderName) +
            QStringLiteral("</td></tr><tr><td colspan=2><hr style='border:0;border-top: 1px solid "
                           "#f0f0f0;margin-bottom:0px;padding-bottom:0px;'></td></tr><tr><td colspan=2 "
                           "style='padding-bottom:5px'>") +
            mail.titleLine + QStringLiteral("</td></tr>");
    for (const auto& [label, value] : rows)
        html += QStringLiteral("<tr><td style='text-align:right;'><b>") + EscapeHtml(label) +
                QStringLiteral(": </b></td><td>") + EscapeHtml(value) + QStringLiteral("</td></tr>");
    html += QStringLiteral("</table><hr style='border:0;border-top: 1px solid #ddd;'>");
    // isMail is set before the message is read, so a mail that could not be read still gets this
    // frame, with nothing in it.
    if (isMail) {
        html += QStringLiteral("<div id=\"contentframe\" style=\"width:100%;border:none;overflow:hidden\">") + mail.body +
                QStringLiteral("</div><hr style='border:0;border-top: 1px solid #ddd;margin-bottom:0px;padding-bottom:0px;'>");
    }
    html += QStringLiteral("<table style='width:100%;padding:0px;border-spacing:5px;'>");
    for (const auto& row : mail.attachments) {
        // The name becomes part of a URL, so it is percent-encoded first: "a b#1.pdf" turns into
        // "a%20b%231.pdf". Unencoded, the text from the "#" on would be taken for a fragment. The
        // visible name beside the icon is the original one, escaped for HTML.
        const QString icon = QStringLiteral("cid:iconforfile/") + QString::fromLatin1(QUrl::toPercentEncoding(row.fileName));
        html += QStringLiteral("<tr><td><img src='") + EscapeHtml(icon) +
                QStringLiteral("' style='height:16px;vertical-align:middle;' /> ") + EscapeHtml(row.fileName) +
                QStringLiteral("</td><td style='text-align:right'>") + EscapeHtml(row.linkPath) + QStringLiteral("</td></tr>");
    }
    html += QStringLiteral("</table></body></html>");
    page.html = html;
    return page;
}

}  // namespace VMRAppCommon
