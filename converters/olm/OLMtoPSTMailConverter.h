// One archive e-mail written into a PST message: the stored RFC 822 source through the MIME
// converter when the item keeps one, else the item's fields: texts, times, importance, read flag,
// From and Sender, categories, recipients with their display lists, Reply-To, bodies and the
// attachment files and attached messages read from the archive.
//
// Nothing is reported converted that lacks part of the item: an attachment the archive does not
// hold or cannot deliver whole answers 2 (the log names it), and the folder then discards the
// message. The folder that created the message saves it; the embedded messages made here are
// saved here.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "assets/Asset.h"
#include "sources/olm/OLMEmailMessage.h"
#include "sources/olm/OLMFileProxy.h"

namespace DraveneMIMEEngineCommon {

class OLMtoPSTMailConverter {
public:
    // `file` holds the target message; `reader` is the archive of the item (may be null when the
    // item has no attachments).
    OLMtoPSTMailConverter(PSTContextPtr file, std::shared_ptr<OLMFileProxy> reader);
    virtual ~OLMtoPSTMailConverter() = default;

    // 0 with the item written into `target`; 2 for a null item (nothing written) and when a part of
    // the item could not be written. Errors of the PST layer are thrown.
    virtual int Convert(OLMEmailMessage* message, pstsdk::message& target, CancelPtr cancel, LoggerPtr logger);

protected:
    virtual void WriteProperties(OLMEmailMessage& message, pstsdk::message& target);
    virtual void WriteRecipients(OLMEmailMessage& message, pstsdk::message& target);
    virtual void WriteReplyTo(const std::vector<const OLMRecipient*>& entries, pstsdk::message& target);
    virtual void WriteBody(OLMEmailMessage& message, pstsdk::message& target);
    // False when an attachment present in the item could not be written.
    virtual bool AddAttachments(OLMEmailMessage& message, pstsdk::message& target);
    virtual bool AddFileAttachment(OLMEmailMessage& message, const OLMAttachment& attachment,
                                   pstsdk::message& target);
    virtual bool AddEmbeddedMessage(OLMEmailMessage& message, const OLMAttachment& attachment,
                                    pstsdk::message& target);

    // Converts a whole RFC 822 text into `target`; false when the MIME converter could not.
    bool ConvertMIME(const std::string& text, pstsdk::message& target);

    PSTContextPtr file_;
    std::shared_ptr<OLMFileProxy> reader_;
};

}  // namespace DraveneMIMEEngineCommon
