// Fixtures for the Thunderbird store tests: mbox files with their Mork summaries (written from
// the public description of the Mork text format, as the client lays them out), profile files,
// file times set by hand, and Python's mailbox module reading the same mbox files.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace TBTest {

namespace fs = std::filesystem;

struct Header {
    uint32_t key = 0;
    std::string subject;
    std::string sender;
    std::string messageId;
    uint32_t date = 0;
    uint32_t size = 0;
    uint32_t flags = 0;
    std::optional<uint64_t> msgOffset;
    std::optional<uint32_t> offlineSize;
    std::string storeToken;
};

inline std::string MorkEscape(const std::string& value)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : value) {
        if (c == '$' || c == ')' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c <= 0x7E) {
            out += static_cast<char>(c);
        } else {
            out += '$';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

inline std::string Hex(uint64_t value)
{
    char text[24];
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(value));
    return text;
}

// Column ids of the summaries written here.
enum Column : int {
    ColScope = 0x80, ColKind, ColSubject, ColSender, ColMessageId, ColDate, ColSize, ColFlags, ColOffset,
    ColOfflineSize, ColStoreToken, ColInfoScope, ColInfoKind, ColFolderName,
};

// A whole summary: the column dict, a value dict, the folder-info table and the message table.
inline std::string MorkSummary(const std::vector<Header>& headers)
{
    const char* names[] = {"ns:msg:db:row:scope:msgs:all", "ns:msg:db:table:kind:msgs", "subject", "sender",
                           "message-id", "date", "size", "flags", "msgOffset", "offlineMsgSize", "storeToken",
                           "ns:msg:db:row:scope:dbfolderinfo:all", "ns:msg:db:table:kind:dbfolderinfo",
                           "folderName"};
    std::string out = "// <!-- <mdb:mork:z v=\"1.4\"/> -->\n< <(a=c)> // (f=iso-8859-1)\n  ";
    for (int i = 0; i < 14; ++i)
        out += "(" + Hex(0x80 + i) + "=" + names[i] + ")";
    out += ">\n";
    std::map<std::string, int> values;
    std::string dict = "<";
    auto id = [&](const std::string& value) {
        auto found = values.find(value);
        if (found != values.end())
            return found->second;
        const int next = 0x100 + static_cast<int>(values.size());
        values[value] = next;
        dict += "(" + Hex(next) + "=" + MorkEscape(value) + ")\n";
        return next;
    };
    std::string rows;
    for (const auto& h : headers) {
        std::vector<std::pair<int, std::string>> cells = {{ColSubject, h.subject},   {ColSender, h.sender},
                                                          {ColMessageId, h.messageId}, {ColDate, Hex(h.date)},
                                                          {ColSize, Hex(h.size)},     {ColFlags, Hex(h.flags)}};
        if (h.msgOffset)
            cells.push_back({ColOffset, Hex(*h.msgOffset)});
        if (h.offlineSize)
            cells.push_back({ColOfflineSize, Hex(*h.offlineSize)});
        if (!h.storeToken.empty())
            cells.push_back({ColStoreToken, h.storeToken});
        rows += "  [" + Hex(h.key);
        for (const auto& [column, value] : cells)
            rows += "(^" + Hex(column) + "^" + Hex(id(value)) + ")";
        rows += "]\n";
    }
    const int folderName = id("Folder");
    out += dict + ">\n";
    out += "{1:^" + Hex(ColInfoScope) + " {(k^" + Hex(ColInfoKind) + ":c)(s=9)} [1:^" + Hex(ColInfoScope) + "(^" +
           Hex(ColFolderName) + "^" + Hex(folderName) + ")]}\n";
    out += "{1:^80 {(k^81:c)(s=9)}\n" + rows + "}\n";
    return out;
}

// A change group as the client appends it: one header's flags rewritten.
inline std::string MorkFlagsGroup(int group, uint32_t key, uint32_t flags)
{
    const std::string value = Hex(0x900 + group);
    return "@$${" + Hex(group) + "{@\n<(" + value + "=" + Hex(flags) + ")>[" + Hex(key) + ":^80(^" +
           Hex(ColFlags) + "^" + value + ")]\n@$$}" + Hex(group) + "}@\n";
}

inline void WriteBytes(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline void AppendBytes(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The summary's time moves on by whole seconds, as the store compares it.
inline void SetFileTime(const fs::path& path, int64_t secondsSince1970)
{
    const auto system = std::chrono::system_clock::time_point(std::chrono::seconds(secondsSince1970));
    fs::last_write_time(path, std::chrono::file_clock::from_sys(
                                  std::chrono::time_point_cast<fs::file_time_type::duration>(system)));
}

struct MboxOptions {
    bool crlf = false;
    // Where the offset goes: the store token, "msgOffset", or both.
    bool tokenOffset = true;
    bool msgOffset = false;
    // Whether "size" counts the "From " line.
    bool sizeWithFromLine = false;
    uint32_t firstKey = 1;
    std::string tag = "m";
};

// A message of varied shape: escaped and unescaped "From" words, long lines, empty lines.
inline std::string MessageText(int i, const std::string& tag)
{
    std::string text = "X-Mozilla-Status: 0001\n";
    text += "Message-ID: <" + tag + std::to_string(i) + "@example.org>\n";
    text += "From: Sender " + std::to_string(i % 17) + " <s" + std::to_string(i % 17) + "@example.org>\n";
    text += "To: reader@example.org\n";
    text += "Subject: Subject " + std::to_string(i) + (i % 7 == 0 ? " =?UTF-8?B?R3LDvMOfZQ==?=" : "") + "\n";
    text += "Date: Thu, 17 Dec 2026 10:" + std::to_string(10 + i % 50) + ":00 +0000\n";
    text += "\n";
    for (int line = 0; line < 3 + i % 9; ++line) {
        switch ((i + line) % 6) {
        case 0: text += ">From the archive, line " + std::to_string(line) + "\n"; break;
        case 1: text += "from here on, lower case\n"; break;
        case 2: text += "Fromage is not a separator\n"; break;
        case 3: text += std::string(100 + (i * 13) % 400, 'x') + "\n"; break;
        case 4: text += "\n"; break;
        default: text += "  From indented\n"; break;
        }
    }
    return text;
}

inline std::string Lines(const std::string& text, bool crlf)
{
    if (!crlf)
        return text;
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

// Writes `count` messages to the mbox and returns their headers (keys from firstKey on).
inline std::vector<Header> WriteMbox(const fs::path& mbox, int count, const MboxOptions& options, int first = 0)
{
    std::string file;
    std::vector<Header> headers;
    for (int n = 0; n < count; ++n) {
        const int i = first + n;
        const std::string fromLine = Lines("From - Thu Dec 17 10:00:00 2026\n", options.crlf);
        const std::string body = Lines(MessageText(i, options.tag), options.crlf);
        Header h;
        h.key = options.firstKey + static_cast<uint32_t>(n);
        h.subject = "Subject " + std::to_string(i);
        h.sender = "Sender " + std::to_string(i % 17) + " <s" + std::to_string(i % 17) + "@example.org>";
        h.messageId = options.tag + std::to_string(i) + "@example.org";
        h.date = 1797500000u + static_cast<uint32_t>(i) * 60u;
        h.size = static_cast<uint32_t>(body.size() + (options.sizeWithFromLine ? fromLine.size() : 0));
        if (options.tokenOffset)
            h.storeToken = std::to_string(file.size());
        if (options.msgOffset)
            h.msgOffset = file.size();
        file += fromLine + body + Lines("\n", options.crlf);
        headers.push_back(std::move(h));
    }
    WriteBytes(mbox, file);
    return headers;
}

inline std::string RunCommand(const std::string& command)
{
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return {};
    std::string out;
    char buffer[65536];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    pclose(pipe);
    return out;
}

// Python's mailbox module over the same file: each message's get_bytes by its start offset,
// CR LF folded to LF. Python leaves out the empty line before the next "From " line only when
// it ends in its own line separator (LF), where the cut here keeps it as the landed mbox reader
// does; that line is put back so both sides hold the same bytes. Python hands out the quoted
// From lines as the file holds them; an item holds the message with one ">" taken off each, as
// the program reads mbox files, so the peer's bytes are unquoted the same way.
inline std::map<uint64_t, std::string> PythonMailbox(const fs::path& mbox)
{
    const std::string script =
        "import mailbox,re,sys\n"
        "data=open(sys.argv[1],'rb').read()\n"
        "mb=mailbox.mbox(sys.argv[1],create=False)\n"
        "keys=sorted(mb.keys())\n"
        "out=sys.stdout.buffer\n"
        "for i,k in enumerate(keys):\n"
        "  start,stop=mb._toc[k]\n"
        "  nxt=mb._toc[keys[i+1]][0] if i+1<len(keys) else len(data)\n"
        "  b=(mb.get_bytes(k)+data[stop:nxt]).replace(b'\\r\\n',b'\\n')\n"
        "  b=re.sub(rb'(?m)^>(>*From )',rb'\\1',b)\n"
        "  out.write(b'%d %d\\n'%(start,len(b)))\n"
        "  out.write(b)\n";
    const fs::path scriptPath = mbox.parent_path() / "peer-mailbox.py";
    WriteBytes(scriptPath, script);
    // Debian's own interpreter: a version-manager shim found first on the path costs seconds.
    const std::string python = fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    const std::string out = RunCommand(python + " '" + scriptPath.string() + "' '" + mbox.string() + "'");
    fs::remove(scriptPath);
    std::map<uint64_t, std::string> messages;
    size_t pos = 0;
    while (pos < out.size()) {
        const size_t end = out.find('\n', pos);
        if (end == std::string::npos)
            break;
        unsigned long long start = 0, length = 0;
        if (std::sscanf(out.substr(pos, end - pos).c_str(), "%llu %llu", &start, &length) != 2)
            break;
        messages[start] = out.substr(end + 1, length);
        pos = end + 1 + length;
    }
    return messages;
}

// Python's own time, in seconds, to index an mbox file with its mailbox module and read every
// message's bytes: what a reader that rescans the file instead of using its summary costs.
inline double PythonMailboxSeconds(const fs::path& mbox)
{
    const fs::path script = mbox.parent_path() / "time-mailbox.py";
    WriteBytes(script, "import mailbox,sys,time\nt=time.perf_counter()\nmb=mailbox.mbox(sys.argv[1],"
                       "create=False)\nn=sum(len(mb.get_bytes(k)) for k in mb.keys())\n"
                       "print(time.perf_counter()-t)\n");
    const std::string python = fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    const double seconds = std::stod("0" + RunCommand(python + " '" + script.string() + "' '" + mbox.string() + "'"));
    fs::remove(script);
    return seconds;
}

}  // namespace TBTest
