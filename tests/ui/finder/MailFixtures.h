// Small mails for the rendering and printing tests, parsed the way the program parses them.
#pragma once

#include <gmime/gmime.h>

#include <memory>
#include <string>
#include <vector>

#include "assets/mime/EMLEmailAsset.h"
#include "assets/mime/MessageParts.h"

namespace VelmoorFinderTest {

// CR LF line ends, as mail travels.
inline std::string Crlf(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

inline std::shared_ptr<DraveneMIMEEngineCommon::EMLEmailAsset> MailOf(const std::string& text)
{
    const std::string bytes = Crlf(text);
    return std::make_shared<DraveneMIMEEngineCommon::EMLEmailAsset>(
        std::make_shared<std::vector<uint8_t>>(bytes.begin(), bytes.end()), 0);
}

struct ParsedMail {
    std::shared_ptr<DraveneMIMEEngineCommon::EMLEmailAsset> mail;
    std::shared_ptr<DraveneMIMEEngineCommon::MessagePartSet> parts;
};

inline ParsedMail PartsOf(const std::string& text)
{
    ParsedMail parsed;
    parsed.mail = MailOf(text);
    parsed.parts = std::make_shared<DraveneMIMEEngineCommon::MessagePartSet>(
        DraveneMIMEEngineCommon::CollectMessageParts(parsed.mail->GetMessage().get()));
    return parsed;
}

// A one-part mail of the given content type and body.
inline std::string SinglePart(const std::string& contentType, const std::string& body)
{
    return "From: A <a@example.com>\nTo: b@example.com\nSubject: Test\nMIME-Version: 1.0\nContent-Type: " +
           contentType + "\n\n" + body;
}

// A mail with an HTML body and the given extra parts (each a complete MIME part with headers).
inline std::string WithParts(const std::string& html, const std::vector<std::string>& parts,
                             const std::string& headers = "Subject: Parts\n")
{
    std::string text = "From: A <a@example.com>\nTo: b@example.com\n" + headers +
                       "MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"XX\"\n\n--XX\n"
                       "Content-Type: text/html; charset=utf-8\n\n" +
                       html + "\n";
    for (const auto& part : parts)
        text += "--XX\n" + part + "\n";
    return text + "--XX--\n";
}

}  // namespace VelmoorFinderTest
