// Messages as real mailers write them, against the standard: a Content-Type without subtype, a
// header block not closed by an empty line, a date with AM or PM. Python's own e-mail test data
// (libpython3.11-testsuite) is read where it is installed; fixtures of the same shape always.
#include <gtest/gtest.h>

#include <gmime/gmime.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "assets/mime/EMLEmailAsset.h"
#include "assets/mime/MessageDates.h"
#include "assets/mime/MessageParts.h"
#include "assets/mime/PartContent.h"

using namespace DraveneMIMEEngineCommon;

namespace {

const char* const kPythonEmailData = "/usr/lib/python3.11/test/test_email/data/";

struct ReadMail {
    std::string subject;
    std::string text;  // the text body, empty when none was found
    std::vector<std::string> attachmentNames;
    // "<name> <decoded size>" of every attachment and inline part, attachments first.
    std::vector<std::string> parts;
    size_t attachedMessages = 0;
    int64_t sent = 0;
};

std::string NameAndSize(GMimeObject* part)
{
    std::string size = "?";
    if (GMIME_IS_PART(part)) {
        std::string charset;
        size = std::to_string(GetPartContentAndCharset(GMIME_PART(part), charset).size());
    }
    return GetAttachmentFileName(part) + " " + size;
}

ReadMail Read(const std::string& bytes)
{
    EMLEmailAsset asset(std::make_shared<std::vector<uint8_t>>(bytes.begin(), bytes.end()), 0);
    ReadMail read;
    GMimeMessage* message = asset.GetMessage().get();
    if (message == nullptr)
        return read;
    const char* subject = g_mime_message_get_subject(message);
    read.subject = subject != nullptr ? subject : "";
    const MessagePartSet parts = CollectMessageParts(message);
    if (parts.textBody && GMIME_IS_PART(parts.textBody.get()))
        read.text = GetPartTextUTF8(GMIME_PART(parts.textBody.get()), false);
    for (const auto& list : {parts.attachments, parts.inlineParts}) {
        for (const auto& part : list) {
            read.attachmentNames.push_back(GetAttachmentFileName(part.get()));
            read.parts.push_back(NameAndSize(part.get()));
        }
    }
    read.attachedMessages = parts.attachedMessages.size();
    read.sent = asset.GetSentDate();
    return read;
}

std::string PythonEmailFile(const char* name)
{
    std::ifstream in(std::string(kPythonEmailData) + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(RealWorldMail, TextWithoutSubtypeIsTheTextBody)
{
    const std::string body = "Hi,\n\nThis message has a Content-Type: header with no subtype.\n";
    for (const char* type : {"text; charset=us-ascii", "text", "text;", "text/", "TEXT ; charset=\"us-ascii\"",
                             "text (no subtype)"}) {
        SCOPED_TRACE(type);
        const ReadMail read = Read(std::string("From: a@example.org\nSubject: s\nMIME-Version: 1.0\nContent-Type: ") +
                                   type + "\nContent-Transfer-Encoding: 7bit\n\n" + body);
        EXPECT_EQ(read.text, body);
        EXPECT_TRUE(read.attachmentNames.empty());
    }
    // The same holds for a part of a multipart message; an attached one is named as text.
    const ReadMail mixed = Read(
        "From: a@example.org\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=b\n\n"
        "--b\nContent-Type: text\n\nbody text\n"
        "--b\nContent-Type: text\nContent-Disposition: attachment\n\nattached text\n--b--\n");
    EXPECT_EQ(mixed.text, "body text");
    EXPECT_EQ(mixed.attachmentNames, std::vector<std::string> {"Attachment.txt"});
    // A valid type the program does not know stays an attachment.
    const ReadMail unknown = Read("From: a@example.org\nContent-Type: texture/x-velvet\n\nbytes\n");
    EXPECT_EQ(unknown.text, "");
    EXPECT_EQ(unknown.attachmentNames, std::vector<std::string> {"[Unknown Attachment]"});
}

std::string Fixture(const std::string& name)
{
    std::ifstream in(std::string(VELMOOR_MIME_FIXTURES) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(RealWorldMail, AnEmptyOrInvalidContentTypeIsPlainText)
{
    // RFC 2045 (5.2) and Python read a Content-Type that is not a type and a subtype around one
    // slash as text/plain; the charset parameter, when there is one, still names the charset.
    struct Case {
        const char* type;
        std::string body, text;
    };
    const Case cases[] = {
        {"", "hello\n", "hello\n"},
        {"plain", "hello\n", "hello\n"},
        {"\"text\"", "hello\n", "hello\n"},
        {"/plain", "hello\n", "hello\n"},
        {"text/plain/html", "hello\n", "hello\n"},
        {"(a comment only)", "hello\n", "hello\n"},
        {"plain; charset=koi8-r", "\xF0\xD2\xC9\xD7\xC5\xD4\n", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\n"},
        {"plain; format=flowed; charset=\"iso-8859-1\"", "Gr\xFC\xDF\n", "Gr\xC3\xBC\xC3\x9F\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("Content-Type: ") + c.type);
        const ReadMail single = Read(std::string("From: a@example.org\nSubject: s\nContent-Type: ") + c.type + "\n\n" + c.body);
        EXPECT_EQ(single.text, c.text);
        EXPECT_TRUE(single.attachmentNames.empty());
        // As a part of a multipart message, and as an attached part.
        const ReadMail mixed = Read(std::string("From: a@example.org\nContent-Type: multipart/mixed; boundary=b\n\n--b\n") +
                                    "Content-Type: " + c.type + "\n\n" + c.body + "--b\nContent-Type: " + c.type +
                                    "\nContent-Disposition: attachment\n\n" + c.body + "--b--\n");
        EXPECT_EQ(mixed.text + "\n", c.text);
        EXPECT_EQ(mixed.attachmentNames, std::vector<std::string> {"Attachment.txt"});
    }
    // A valid type, known or not, keeps its own rules.
    for (const char* type : {"application/octet-stream", "texture/x-velvet", "image/png; name=\"a.png\""}) {
        SCOPED_TRACE(type);
        const ReadMail read = Read(std::string("From: a@example.org\nContent-Type: ") + type + "\n\nbytes\n");
        EXPECT_EQ(read.text, "");
        EXPECT_EQ(read.attachmentNames.size(), 1u);
    }

    // Python's test messages with their Content-Type rewritten so.
    struct Message {
        const char* file;
        std::string text;
        std::vector<std::string> parts;
    };
    const Message messages[] = {
        {"python-msg_01-empty-content-type.eml", "\nHi,\n\nDo you like this message?\n\n-Me\n", {}},
        {"python-msg_20-quoted-content-type.eml", "\nHi,\n\nDo you like this message?\n\n-Me\n", {}},
        {"python-msg_04-content-type-without-slash.eml", "a simple kind of mirror\nto reflect upon our own\n",
         {"msg.txt 48"}},
    };
    for (const Message& m : messages) {
        SCOPED_TRACE(m.file);
        const ReadMail read = Read(Fixture(m.file));
        EXPECT_EQ(read.text, m.text);
        EXPECT_EQ(read.parts, m.parts);
    }
}

TEST(RealWorldMail, PartsWhoseHeadersAreNotClosedByAnEmptyLineKeepTheirText)
{
    // Python's parser reads a part's first line that is no header field as the start of its body;
    // a part ends at the next boundary of any enclosing multipart.
    struct Case {
        const char* what;
        std::string bytes, text;
        std::vector<std::string> parts;
        size_t attachedMessages = 0;
    };
    const std::string head = "From: a@example.org\nSubject: s\nContent-Type: multipart/mixed; boundary=XX\n\n";
    const Case cases[] = {
        {"a text part", head + "--XX\nContent-Type: text/plain\nhello inner\n--XX--\n", "hello inner", {}},
        {"a part without any header", head + "--XX\nhello inner\n--XX--\n", "hello inner", {}},
        {"an attachment", head + "--XX\nContent-Type: text/plain\n\nbody\n--XX\nContent-Type: application/pdf\n"
                                 "Content-Disposition: attachment; filename=\"a.pdf\"\nContent-Transfer-Encoding: base64\n"
                                 "JVBERi0xLjQK\n--XX--\n",
         "body", {"a.pdf 9"}},
        {"CR LF line ends",
         "From: a@example.org\r\nContent-Type: multipart/mixed; boundary=XX\r\n\r\n--XX\r\nContent-Type: text/plain\r\n"
         "line one\r\nline two\r\n--XX\r\nContent-Type: text/csv\r\nContent-Disposition: attachment; filename=t.csv\r\n"
         "a,b\r\n--XX--\r\n",
         "line one\r\nline two", {"t.csv 3"}},
        {"a nested multipart",
         head + "--XX\nContent-Type: multipart/alternative; boundary=YY\n--YY\nContent-Type: text/plain\nplain text\n"
                "--YY\nContent-Type: text/html\n<p>html</p>\n--YY--\n--XX\nContent-Type: image/png\n"
                "Content-Disposition: attachment; filename=p.png\npng\n--XX--\n",
         "plain text", {"p.png 3"}},
        {"an outer boundary ends an unclosed inner part",
         head + "--XX\nContent-Type: multipart/alternative; boundary=YY\n\n--YY\nContent-Type: text/plain\ninner\n"
                "--XX\nContent-Type: text/plain\nContent-Disposition: attachment; filename=n.txt\nnext\n--XX--\n",
         "inner", {"n.txt 4"}},
        {"an attached message without separators",
         head + "--XX\nContent-Type: text/plain\n\nbody\n--XX\nContent-Type: message/rfc822\nSubject: inner\n"
                "inner text\n--XX--\n",
         "body", {}, 1},
        {"fields that only look like text stay fields",
         head + "--XX\nContent-Type: text/plain;\n charset=us-ascii\nX-Odd : value\n\nbody: not a field\n--XX--\n",
         "body: not a field", {}},
        {"a part with headers only", head + "--XX\nContent-Type: text/plain\n--XX\nContent-Type: text/plain\n"
                                            "Content-Disposition: attachment; filename=b.txt\nsecond\n--XX--\n",
         "", {"b.txt 6"}},
        {"a boundary with blanks after it", head + "--XX  \nContent-Type: text/plain\nhello\n--XX-- \n", "hello", {}},
        {"a line that only starts like the boundary is body text",
         head + "--XX\nContent-Type: text/plain\n\n--XXY\nContent-Type: x/y\nstill body\n--XX--\n",
         "--XXY\nContent-Type: x/y\nstill body", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ReadMail read = Read(c.bytes);
        EXPECT_EQ(read.text, c.text);
        EXPECT_EQ(read.parts, c.parts);
        EXPECT_EQ(read.attachedMessages, c.attachedMessages);
    }

    // Python's test messages with the empty line after each part's headers taken out.
    struct Message {
        const char* file;
        std::string textStart;
        std::vector<std::string> parts;
        size_t attachedMessages;
    };
    const Message messages[] = {
        {"python-msg_02-parts-without-separator.eml", "Send Ppp mailing list submissions to\n\tppp@zzz.org\n",
         {"Attachment.txt 192", "Attachment.txt 118"}, 5},
        {"python-msg_07-parts-without-separator.eml", "Hi there,\n\nThis is the dingus fish.\n",
         {"dingusfish.gif 3512"}, 0},
        {"python-msg_10-parts-without-separator.eml", "This is a 7bit encoded message.\n",
         {"Attachment.txt 33", "Attachment.txt 34", "Attachment.txt 47"}, 0},
        {"python-msg_22-parts-without-separator.eml", "Text text text.",
         {"wibble.JPG 272", "wibble2.JPG 317", "Attachment.txt 15"}, 0},
    };
    for (const Message& m : messages) {
        SCOPED_TRACE(m.file);
        const std::string bytes = Fixture(m.file);
        ASSERT_FALSE(bytes.empty());
        for (const bool crlf : {false, true}) {
            SCOPED_TRACE(crlf ? "CR LF" : "LF");
            std::string shaped;
            for (const char ch : bytes)
                shaped += ch == '\n' && crlf ? std::string("\r\n") : std::string(1, ch);
            const ReadMail read = Read(shaped);
            std::string text = read.text;
            if (crlf) {
                for (size_t at; (at = text.find("\r\n")) != std::string::npos;)
                    text.erase(at, 1);
            }
            EXPECT_EQ(text.rfind(m.textStart, 0), 0u) << text;
            // With CR LF line ends text parts are longer by their CRs: their names are compared.
            if (crlf) {
                std::vector<std::string> names;
                for (const std::string& part : m.parts)
                    names.push_back(part.substr(0, part.rfind(' ')));
                EXPECT_EQ(read.attachmentNames, names);
            } else {
                EXPECT_EQ(read.parts, m.parts);
            }
            EXPECT_EQ(read.attachedMessages, m.attachedMessages);
        }
    }
}

TEST(RealWorldMail, TextAfterAnUnclosedHeaderBlockIsTheBody)
{
    struct Case {
        const char* what;
        std::string bytes, subject, text;
    };
    const Case cases[] = {
        {"no empty line after the headers", "From: a@example.org\nSubject: here\ncounter to RFC 2822\nsecond line\n",
         "here", "counter to RFC 2822\nsecond line\n"},
        {"the same with CR LF line ends", "From: a@example.org\r\nSubject: here\r\nno separator\r\nline two\r\n",
         "here", "no separator\r\nline two\r\n"},
        {"folded header before the text", "Subject: one\n two\nFrom: a@example.org\nBody: is not\tthis\n no\ntext\n",
         "one two", "text\n"},
        {"no headers at all", "Send submissions to\n\tppp@example.org\n\nTo subscribe\n", "",
         "Send submissions to\n\tppp@example.org\n\nTo subscribe\n"},
        {"a closed header block is left alone", "Subject: s\n\nbody\n", "s", "body\n"},
        {"obsolete blank before the colon is a header", "Subject : s\nFrom: a@example.org\n\nbody\n", "s", "body\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ReadMail read = Read(c.bytes);
        EXPECT_EQ(read.subject, c.subject);
        EXPECT_EQ(read.text, c.text);
    }
}

TEST(RealWorldMail, TwelveHourTimesCountTheirAMOrPM)
{
    struct Case {
        const char* date;
        int64_t sent;
    };
    const Case cases[] = {
        {"Wed 29 May 2019 06:09:22 PM EDT", 1559167762},  // as notmuch's test corpus has it
        {"Wed, 29 May 2019 06:09:22 pm -0400", 1559167762},
        {"Wed, 29 May 2019 12:30 AM +0000", 1559089800},
        {"Wed, 29 May 2019 12:05:00 P.M. +0000", 1559131500},
        {"Wed, 29 May 2019 18:09:22 -0400", 1559167762},  // 24-hour times are unchanged
        {"Wed, 29 May 2019 13:05:00 PM +0000", 1559135100},  // no 12-hour time: the word is ignored as before
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date);
        const ReadMail read = Read(std::string("From: a@example.org\nDate: ") + c.date + "\n\nbody\n");
        EXPECT_EQ(read.sent, c.sent);
    }
    // Header text is outside input: a long run of blanks before the word is scanned, not recursed.
    const ReadMail spaced =
        Read("From: a@example.org\nDate: Wed, 29 May 2019 06:09:22" + std::string(200000, ' ') + "PM -0400\n\nbody\n");
    EXPECT_EQ(spaced.sent, 1559167762);
    // A Received header's date is read the same way.
    EMLEmailAsset received(std::make_shared<std::vector<uint8_t>>([] {
        const std::string text = "Received: from a by b; Wed, 29 May 2019 06:09:22 PM -0400\nSubject: s\n\nbody\n";
        return std::vector<uint8_t>(text.begin(), text.end());
    }()), 0);
    EXPECT_EQ(received.GetReceivedDate(), 1559167762);
}

TEST(RealWorldMail, PythonEmailTestMessages)
{
    if (!std::filesystem::exists(std::string(kPythonEmailData) + "msg_14.txt"))
        GTEST_SKIP() << "Python's e-mail test data (libpython3.11-testsuite) is not installed";
    const ReadMail noSubtype = Read(PythonEmailFile("msg_14.txt"));
    EXPECT_EQ(noSubtype.text.rfind("\nHi,\n\nI'm sorry but I'm using a drainbread ISP", 0), 0u) << noSubtype.text;
    EXPECT_TRUE(noSubtype.attachmentNames.empty());

    const ReadMail noSeparator = Read(PythonEmailFile("msg_35.txt"));
    EXPECT_EQ(noSeparator.subject, "here's something interesting");
    EXPECT_EQ(noSeparator.text, "counter to RFC 2822, there's no separating newline here\n");

    const ReadMail noHeaders = Read(PythonEmailFile("msg_19.txt"));
    EXPECT_EQ(noHeaders.subject, "");
    EXPECT_EQ(noHeaders.text.rfind("Send Ppp mailing list submissions to\n\tppp@zzz.org\n", 0), 0u);
}
