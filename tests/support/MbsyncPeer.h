// mbsync (isync) as the peer of an IMAP pull: its configuration for one account of the loopback
// Dovecot, pulling every folder into a Maildir, and what that Maildir holds, one SHA-256 per
// message over its bytes with line ends as LF (mbsync stores LF, the server sends CRLF).
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/tools/StoreCatalog.h"

namespace VelmoorTest {

// Folder name ("INBOX" for the inbox) to the sorted hashes of its messages.
using MessageHashes = std::map<std::string, std::vector<std::string>>;

inline std::string WithLFLineEnds(std::string_view bytes)
{
    std::string text;
    text.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            continue;
        text.push_back(bytes[i]);
    }
    return text;
}

inline std::string LFMessageHash(std::string_view bytes)
{
    return SHA256Hex(WithLFLineEnds(bytes));
}

// Writes `<dir>/mbsyncrc` for the account and returns its path; the Maildir tree is
// `<dir>/mail`, its inbox `<dir>/mail/INBOX`. With a CA file mbsync takes STARTTLS and checks
// the server's certificate against it, as the store does (by the name "localhost", since mbsync
// matches names, not addresses).
inline std::filesystem::path WriteMbsyncConfig(const std::filesystem::path& dir, int port, const std::string& user,
                                               const std::string& password, const std::string& caFile = "")
{
    const std::string security =
        caFile.empty() ? "SSLType None\n" : "SSLType STARTTLS\nCertificateFile " + caFile + "\n";
    const std::string mail = (dir / "mail").string();
    // No flushing to disk: the pull is measured on the wire and the protocol.
    const std::string config = "FSync no\n\nIMAPAccount peer\nHost " + std::string(caFile.empty() ? "127.0.0.1" : "localhost") + "\nPort " + std::to_string(port) +
                               "\nUser " + user + "\nPass " + password + "\n" +
                               security + "AuthMechs LOGIN\n\n"
                               "IMAPStore remote\nAccount peer\n\n"
                               "MaildirStore local\nPath " + mail + "/\nInbox " + mail + "/INBOX\nSubFolders Verbatim\n\n"
                               "Channel pull\nFar :remote:\nNear :local:\nPatterns *\nCreate Near\n"
                               "Sync Pull\nSyncState *\n";
    std::filesystem::create_directories(dir / "mail");
    const auto path = dir / "mbsyncrc";
    std::ofstream(path, std::ios::binary) << config;
    return path;
}

inline bool RunMbsync(const std::filesystem::path& config)
{
    return RunCommand({"/usr/bin/mbsync", "-q", "-c", config.string(), "-a"});
}

// mbsync marks each message it stores with an "X-TUID:" header line of its own (to find it again
// when the store cannot name the new message); the message as the server sent it is without it.
inline std::string WithoutMbsyncMark(std::string bytes)
{
    const size_t headerEnd = bytes.find("\n\n");
    for (size_t line = 0; line < std::min(headerEnd, bytes.size());) {
        const size_t next = bytes.find('\n', line);
        if (bytes.compare(line, 7, "X-TUID:") == 0)
            return bytes.erase(line, next == std::string::npos ? std::string::npos : next + 1 - line);
        if (next == std::string::npos)
            break;
        line = next + 1;
    }
    return bytes;
}

// Every message file under cur/ and new/ of every folder of mbsync's Maildir tree.
inline MessageHashes MaildirMessageHashes(const std::filesystem::path& mail)
{
    MessageHashes hashes;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(mail, error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (error)
            break;
        if (!it->is_regular_file())
            continue;
        const auto parent = it->path().parent_path();
        const std::string sub = parent.filename().string();
        if (sub != "cur" && sub != "new")
            continue;
        const std::string folder = std::filesystem::relative(parent.parent_path(), mail).generic_string();
        std::ifstream in(it->path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        hashes[folder].push_back(LFMessageHash(WithoutMbsyncMark(WithLFLineEnds(bytes))));
    }
    for (auto& [folder, list] : hashes)
        std::sort(list.begin(), list.end());
    return hashes;
}

}  // namespace VelmoorTest
