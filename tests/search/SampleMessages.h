// Three messages as RFC 822 text, for the item predicates and their agreement with the SQL form.
#pragma once

#include <string>

namespace SearchTest {

// Received one hour into the day, sent the evening before; HTML and plain bodies; report.PDF.
inline const std::string kInvoice =
    "Received: from mx by host; Mon, 01 Jan 2024 01:00:00 +0000\r\n"
    "From: Anna Berg <anna@example.com>\r\nTo: Bob Stone <bob@example.org>\r\nSubject: Invoice March\r\n"
    "Date: Sun, 31 Dec 2023 23:00:00 +0000\r\nMIME-Version: 1.0\r\n"
    "Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n"
    "--b1\r\nContent-Type: multipart/alternative; boundary=\"b2\"\r\n\r\n"
    "--b2\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nplain words only\r\n"
    "--b2\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<p>Please pay the <b>INVOICE</b> today</p>\r\n"
    "--b2--\r\n--b1\r\nContent-Type: application/pdf; name=\"report.PDF\"\r\n"
    "Content-Disposition: attachment; filename=\"report.PDF\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"
    "JVBERi0=\r\n--b1--\r\n";
// Received at the day's first second; a plain body only; no attachment, no cc.
inline const std::string kLunch =
    "Received: from mx by host; Mon, 01 Jan 2024 00:00:00 +0000\r\n"
    "From: Bob Stone <bob@example.org>\r\nTo: Anna Berg <anna@example.com>\r\nSubject: Lunch plans\r\n"
    "Date: Mon, 01 Jan 2024 00:00:00 +0000\r\n\r\nShall we meet for lunch?\r\n";
// The next day; sender Carol, cc Anna; an attachment named pdf-notes.txt.
inline const std::string kNotes =
    "Received: from mx by host; Tue, 02 Jan 2024 00:00:00 +0000\r\n"
    "Sender: Carol <carol@lists.example.net>\r\nTo: team@example.net\r\nCc: Anna Berg <anna@example.com>\r\n"
    "Subject: Quarterly\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"c\"\r\n\r\n"
    "--c\r\nContent-Type: text/html\r\n\r\n<html><body>Numbers attached</body></html>\r\n"
    "--c\r\nContent-Type: text/plain\r\nContent-Disposition: attachment; filename=\"pdf-notes.txt\"\r\n\r\n"
    "notes\r\n--c--\r\n";

}  // namespace SearchTest
