// The one HTML page printed for an item: a header table (folder, title line, the item's rows),
// the body of a mail and its attachment table. The page holds no script and loads nothing but
// "cid:", "data:" and the program's own pictures; every value in it is escaped.
#pragma once

#include <QString>

#include <memory>
#include <string>

namespace DraveneCommon {
class ICancelable;
class ILogger;
}  // namespace DraveneCommon

namespace DraveneMIMEEngineCommon {
class IAsset;
class IAssetFolder;
struct MessagePartSet;
}  // namespace DraveneMIMEEngineCommon

namespace VMRAppCommon {

struct PrintPage {
    QString html;
    // The mail's parts for the "cid:" references of the page; empty for other items.
    std::shared_ptr<DraveneMIMEEngineCommon::MessagePartSet> parts;
    // The parts belong to this message.
    std::shared_ptr<void> message;
};

// Text for an element's content or a quoted attribute value: & < > " ' as character references.
QString EscapeHtml(const QString& text);

// The content of the body element of an HTML document, written out again from the parsed tree:
// no script, base, meta or link element, no event-handler attribute and no "javascript:" URL. A
// document past the parser's bounds gives its text, escaped.
std::string ExtractSafeBodyHtml(const std::string& html);

// Builds the page. With a non-empty attachments folder the mail's attachments are saved there
// (the folder made first; a failure to make it throws), each under a name of its own within the
// message; a file that cannot be written is logged and still listed. The folder may be null.
PrintPage BuildPrintPage(const std::shared_ptr<DraveneMIMEEngineCommon::IAsset>& asset,
                         const std::u16string& attachmentsFolder,
                         const std::shared_ptr<DraveneMIMEEngineCommon::IAssetFolder>& folder,
                         const std::shared_ptr<DraveneCommon::ICancelable>& cancelable,
                         const std::shared_ptr<DraveneCommon::ILogger>& logger);

}  // namespace VMRAppCommon
