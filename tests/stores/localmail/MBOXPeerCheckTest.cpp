// Our mbox reading and writing checked against independent splitters: Python's mailbox module,
// mblaze's "mdeliver -M" (mboxrd) and procmail's "formail -s". Each tool's messages are compared
// by SHA-256 after a light normalisation (CR LF to LF, trailing line ends dropped, formail's
// postmark line dropped), message by message. Where the tools differ from us by design, the
// table says how; a missing tool skips its column.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "assets/mime/EMLEmailAsset.h"
#include "stores/localmail/MBOXAssetFolder.h"
#include "stores/localmail/MBOXAssetStore.h"
#include "stores/localmail/MBOXEmailAsset.h"
#include "tests/stores/localmail/LocalMailTestSupport.h"
#include "tests/support/TempDir.h"

using namespace VelmoorLocalMailTest;
namespace fs = std::filesystem;

namespace {

// SetUp skips the test when this path can't be executed, so RunPeers may take it as given.
const char* const kPython = "/usr/bin/python3";

// For each file: "file\t<path>", then "<tool>\t<sha256>" per message, or "missing\t<tool>".
const char* const kPeerScript = R"PY(
import hashlib, mailbox, os, re, shutil, subprocess, sys, tempfile
def norm(b):
    return hashlib.sha256(b.replace(b"\r\n", b"\n").rstrip(b"\n")).hexdigest()
def emit(tool, messages):
    for m in messages:
        print(tool + "\t" + norm(m))
for path in sys.argv[1:]:
  print("file\t" + path)
  box = mailbox.mbox(path, create=False)
  raw = [box.get_bytes(k) for k in box.keys()]
  emit("python", raw)
  # mboxrd reading: one ">" off each quoted From line.
  emit("python-mboxrd", [re.sub(rb"(?m)^>(>*From )", rb"\1", m) for m in raw])
  if shutil.which("mdeliver"):
      d = tempfile.mkdtemp()
      for s in ("cur", "new", "tmp"):
          os.makedirs(os.path.join(d, s))
      with open(path, "rb") as f:
          out = subprocess.run(["mdeliver", "-M", "-v", d], stdin=f, capture_output=True).stdout.decode().split()
      emit("mdeliver", [open(p, "rb").read() for p in out])
      shutil.rmtree(d)
  else:
      print("missing\tmdeliver")
  if shutil.which("formail"):
      with open(path, "rb") as f:
          out = subprocess.run(["formail", "-s", "sh", "-c", "cat; printf '\\001SPLIT\\001'"], stdin=f,
                               capture_output=True).stdout
      emit("formail", [m.split(b"\n", 1)[1] if b"\n" in m else b"" for m in out.split(b"\x01SPLIT\x01")[:-1]])
  else:
      print("missing\tformail")
)PY";

// This must normalise just as norm() in kPeerScript does, or equal messages get different hashes.
// "a\r\n\r\nb\r\n" becomes "a\n\nb" before hashing. A CR without an LF after it stays in the text,
// on both sides.
std::string Norm(std::string text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            out += text[i];
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return SHA256Hex(out);
}

// What the script printed for one file. A tool that ran but found no message prints no line, so it
// has no key in hashes and isn't in missing either; readers of hashes must allow for that.
struct PeerRun {
    std::map<std::string, std::vector<std::string>> hashes;
    std::vector<std::string> missing;
};

// One Python run over all files (its start-up is the slow part).
std::vector<PeerRun> RunPeers(const fs::path& script, const std::vector<fs::path>& files)
{
    // One entry is opened per "file" line, and the scripts print that line before a file's
    // results, so runs[i] belongs to files[i] as long as both sizes agree. Callers assert that
    // before they index.
    std::vector<PeerRun> runs;
    // The single quotes keep blanks in a path from splitting the argument; a path must not hold a
    // single quote itself.
    std::string command = std::string(kPython) + " '" + script.string() + "'";
    for (const auto& file : files)
        command += " '" + file.string() + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return runs;
    // Longer lines arrive in pieces, and a later piece has no tab and is passed over. A SHA-256
    // line always fits; a hex line takes two characters a byte, so messages compared that way have
    // to stay below about 2000 bytes.
    char line[4096];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        std::string text(line);
        while (!text.empty() && text.back() == '\n')
            text.pop_back();
        const size_t tab = text.find('\t');
        if (tab == std::string::npos)
            continue;
        const std::string tool = text.substr(0, tab);
        // A "file" line starts the next entry; result lines that come before the first one have
        // nowhere to go and are dropped.
        if (tool == "file")
            runs.emplace_back();
        else if (runs.empty())
            continue;
        else if (tool == "missing")
            runs.back().missing.push_back(text.substr(tab + 1));
        else
            runs.back().hashes[tool].push_back(text.substr(tab + 1));
    }
    ::pclose(pipe);
    return runs;
}

// It has no line end, so each case can add the LF, CR LF or CR it is about.
const std::string P = "From x@example.com Mon Jan  5 14:03:09 2015";

// What a tool gives for a fixture: the indexes of our messages it yields (in our raw form for
// Python and formail, our EML form for mdeliver), and why when that is not all of them.
struct Expectation {
    // Indexes into what SplitFile returns for the same file, counted from 0.
    std::vector<int> ours;
    // Empty means full agreement is required. With a reason and some indexes, just those messages
    // must match; with a reason and no indexes, Compare checks only that the number of messages
    // differs.
    const char* why = "";
};

// One mbox file and what each tool is expected to make of it. The python and formail columns are
// held against our raw messages, the mdeliver column against our EML form.
struct PeerCase {
    const char* name;
    std::string bytes;
    Expectation python;
    Expectation mdeliver;
    Expectation formail;
};

// Every message of a file we cut into n: All(3) gives {0, 1, 2}. The number must be our own
// message count, messages that normalise to nothing included.
std::vector<int> All(int n)
{
    std::vector<int> v;
    for (int i = 0; i < n; ++i)
        v.push_back(i);
    return v;
}

// In the Content-Length case our reader gives three messages: the header line, then "\n" (two
// blank lines follow "From the desk of", and the last is dropped), then "S: 2\n". All(3) names all
// of them, and Compare leaves out the middle one because it is empty once normalised. The NUL case
// needs the std::string with an explicit length of 4, since a plain literal would end at its first
// NUL.
std::vector<PeerCase> PeerCases()
{
    const char* lfOnly = "Python and mdeliver split on LF only: one line, no message";
    const char* blankFirst = "formail splits only at a postmark after a blank line";
    return {
        {"mboxo", P + "\nSubject: 1\n\nbody\n>From quoted\n\n" + P + "\nSubject: 2\n\nx\n", {All(2)}, {All(2)},
         {All(2)}},
        {"mboxrd", P + "\nSubject: 1\n\n>>From x\n>From y\n\n" + P + "\nSubject: 2\n", {All(2)}, {All(2)}, {All(2)}},
        {"CRLF", P + "\r\nS: 1\r\n\r\nbody\r\n\r\n" + P + "\r\nS: 2\r\n\r\nx\r\n", {All(2)}, {All(2)},
         {{}, "formail needs a blank LF line before a postmark: the whole file is one message"}},
        {"CR only", P + "\rS: 1\r\rb\r" + P + "\rS: 2\r", {{}, lfOnly}, {{}, lfOnly},
         {{}, "formail sees one line"}},
        {"no final line end", P + "\nS: 1\n\nlast", {All(1)}, {All(1)}, {All(1)}},
        {"From: and Fromage", P + "\nFrom: x@y\nSubject: 1\n\nFromage\nFrom\n\n" + P + "\nSubject: 2\n", {All(2)}, {All(2)}, {All(2)}},
        {"consecutive From lines", P + "\n" + P + "\nS: 1\n\n" + P + "\n\n" + P + "\nS: 2\n", {All(2)}, {All(2)},
         {{}, blankFirst}},
        {"first line not a From line", "Subject: 0\n\nbody\n\n" + P + "\nS: 1\n",
         {{1}, "Python drops what precedes the first From line"},
         {{1}, "mdeliver drops what precedes the first From line"},
         {{}, "formail puts its own postmark in front: compared by count only"}},
        {"8-bit and NUL", P + "\nS: \xe9\xff\n\n" + std::string("\0x\0\n", 4), {All(1)}, {All(1)}, {All(1)}},
        {"unescaped From in a body", P + "\nS: 1\n\nbody\nFrom unescaped\nS: 2\n", {All(2)}, {All(2)},
         {{}, blankFirst}},
        {"Content-Length", P + "\nContent-Length: 20\n\nFrom the desk of\n\n\n" + P + "\nS: 2\n", {All(3)},
         {All(3)}, {{}, "formail honours Content-Length and keeps the body line"}},
    };
}

}  // namespace

// Gives each test its own directory with the peer script in it, and the comparison of one tool's
// hashes with ours.
class MBOXPeerCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip here returns from SetUp before the script is written, and GoogleTest then doesn't
        // run the test body.
        if (::access(kPython, X_OK) != 0)
            GTEST_SKIP() << "no " << kPython;
        script = dir.WriteFile("peers.py", kPeerScript);
    }

    // Checks one tool on one file. The hashes in ours must come from Norm, in the order of the
    // file, since lists are compared in order.
    void Compare(const char* tool, const Expectation& expected, const std::vector<std::string>& ours,
                 const PeerRun& run)
    {
        // A tool that isn't installed counts as no result, not as a failure.
        if (std::find(run.missing.begin(), run.missing.end(), tool) != run.missing.end())
            return;
        const auto found = run.hashes.find(tool);
        const std::vector<std::string> got = found == run.hashes.end() ? std::vector<std::string>() : found->second;
        // Python and mdeliver give an empty message for each From line that follows another (we
        // skip those), and Python drops the blank line before a From line: messages that are
        // empty once normalised are left out on both sides.
        std::vector<std::string> want;
        // at() throws if the table names a message we didn't cut, so a wrong index fails the test
        // instead of reading past the end.
        for (int i : expected.ours)
            if (ours.at(static_cast<size_t>(i)) != SHA256Hex(""))
                want.push_back(ours.at(static_cast<size_t>(i)));
        std::vector<std::string> nonEmpty;
        for (const auto& hash : got)
            if (hash != SHA256Hex(""))
                nonEmpty.push_back(hash);
        // For "CR only" the python column has a reason and no index: our 2 messages are set
        // against Python's 0, and the counts must differ. For "first line not a From line" it
        // names index 1, so Python's list must be exactly our second message. The count check uses
        // the unfiltered lists, empty messages included.
        if (std::string(expected.why).empty() || !expected.ours.empty())
            EXPECT_EQ(nonEmpty, want) << tool << " " << expected.why;
        else
            EXPECT_NE(got.size(), ours.size()) << tool << " was expected to differ: " << expected.why;
    }

    VelmoorTest::TempDir dir;
    fs::path script;
};

TEST_F(MBOXPeerCheck, SplitAgreesWithPeersOrDiffersAsTabled)
{
    const auto cases = PeerCases();
    std::vector<fs::path> files;
    for (size_t i = 0; i < cases.size(); ++i)
        files.push_back(dir.WriteFile("case" + std::to_string(i) + ".mbox", cases[i].bytes));
    const auto runs = RunPeers(script, files);
    // Stops here if the pipe didn't open or the script ended early; runs[i] below would otherwise
    // read past the end.
    ASSERT_EQ(runs.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        const auto messages = SplitFile(files[i]);
        std::vector<std::string> raw;
        std::vector<std::string> eml;
        for (const auto& message : messages) {
            raw.push_back(Norm(message));
            MBOXEmailAsset asset(std::vector<uint8_t>(message.begin(), message.end()));
            // mdeliver -M takes one ">" off quoted From lines, as our EML form does, while Python
            // and formail leave the quoting in. For ">>From x" the raw list keeps both marks and
            // this one holds ">From x". Norm removes the CR LF of the EML form, so the hashes can
            // still match.
            eml.push_back(Norm(VelmoorTest::RFC822Bytes(asset)));
        }
        const PeerRun& run = runs[i];
        Compare("python", c.python, raw, run);
        Compare("mdeliver", c.mdeliver, eml, run);
        Compare("formail", c.formail, raw, run);
    }
}

// Writes three messages through a store, then reads the file back with SplitFile and with the
// peers.
TEST_F(MBOXPeerCheck, OurMBOXOutputReadsBackAsOurEML)
{
    // The first has body lines that need quoting at several depths, and a bare "From" that is no
    // separator. The second leads to an added header line. The third has LF line ends and no last
    // one, which Norm evens out.
    const std::vector<std::string> sources = {
        "Subject: one\r\nDate: Mon, 05 Jan 2015 14:03:09 +0000\r\n\r\nFrom the desk of\r\n>From me\r\n"
        ">>From you\r\n\r\nFrom\r\n",
        "Received-SPF: pass\r\nDate: Tue, 06 Jan 2015 10:00:00 +0100\r\nSubject: two\r\n\r\n8-bit \xe9\r\n",
        "Subject: three\n\nno final line end",
    };
    const fs::path target = dir / "Export";
    auto store = std::make_shared<MBOXAssetStore>(Sys(target), u"", u"", 6);
    ASSERT_EQ(store->OpenStore({}, nullptr, nullptr, nullptr, true, false, nullptr, nullptr), 0);
    std::shared_ptr<IAssetFolderMutable> root;
    ASSERT_EQ(store->GetDefaultFolderMutable(AssetTypeEmail, true, nullptr, nullptr, root), 0);
    std::vector<std::string> eml;
    for (const auto& source : sources) {
        auto item = std::make_shared<EMLEmailAsset>(
            std::make_shared<std::vector<uint8_t>>(source.begin(), source.end()), 0);
        eml.push_back(Norm(VelmoorTest::RFC822Bytes(*item)));
        ASSERT_EQ(root->UpdateAsset(item, nullptr, nullptr, nullptr, "").status, 0);
    }
    root->NotifyContentUpdated(nullptr, nullptr, nullptr, nullptr);
    const auto runs = RunPeers(script, {target / "Export.mbox"});
    ASSERT_EQ(runs.size(), 1u);
    const PeerRun& run = runs[0];
    // The Received-SPF message gains the synthesized Received line; every other line is the same.
    std::vector<std::string> ours;
    // Each message is read back through MBOXEmailAsset, which undoes the quoting, so it can be
    // compared with the EML form taken before writing.
    for (const auto& message : SplitFile(target / "Export.mbox")) {
        MBOXEmailAsset asset(std::vector<uint8_t>(message.begin(), message.end()));
        ours.push_back(Norm(VelmoorTest::RFC822Bytes(asset)));
    }
    ASSERT_EQ(ours.size(), 3u);
    // ours[1] is left out here because of its added Received line; the peer comparisons below
    // still cover it.
    EXPECT_EQ(ours[0], eml[0]);
    EXPECT_EQ(ours[2], eml[2]);
    // "python-mboxrd" and not "python": the plain list still has the quoting that our EML form has
    // lost.
    EXPECT_EQ(run.hashes.at("python-mboxrd"), ours);
    if (std::find(run.missing.begin(), run.missing.end(), "mdeliver") == run.missing.end()) {
        EXPECT_EQ(run.hashes.at("mdeliver"), ours);
    }
}

namespace {

// Python's mailbox, byte for byte: every message of each file as hex, one line per message.
const char* const kExactScript = R"PY(
import mailbox, re, sys
for path in sys.argv[1:]:
    print("file\t" + path)
    box = mailbox.mbox(path, create=False)
    for key in box.keys():
        raw = box.get_bytes(key)
        print("python\t" + raw.hex())
        # The EML form: mboxrd quoting undone, CR LF line ends.
        eml = re.sub(rb"(?m)^>(>*From )", rb"\1", raw).replace(b"\n", b"\r\n")
        print("python-eml\t" + eml.hex())
)PY";

// Two digits make a byte: "0d0a" gives CR LF. An odd last digit is ignored, and std::stoi throws
// if a pair doesn't start with a hex digit.
std::string FromHex(const std::string& hex)
{
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

// The messages of a single mbox file as the MBOX store hands them on, in their EML form.
std::vector<std::string> StoreEML(const fs::path& file)
{
    auto store = std::make_shared<MBOXAssetStore>(Sys(file), u"", u"", 6);
    std::vector<std::string> messages;
    // An empty list makes the caller's comparison fail, as each of its files holds at least one
    // message.
    if (store->OpenStore({}, nullptr, nullptr, nullptr, false, false, nullptr, nullptr) != 0)
        return messages;
    // Only the folders directly below the root are read.
    for (const auto& folder : store->GetRootFolder(0)->GetSubFolders()) {
        auto items = folder->GetAssetIterator(AllAssets, nullptr, nullptr, nullptr);
        if (!items || items->Initialize() != 0)
            continue;
        for (; items->IsValid(); items->Increment()) {
            auto result = items->Dereference();
            // Items that aren't email are passed over, so a message handed on as another type
            // shows up as missing in the comparison.
            if (auto email = result ? std::dynamic_pointer_cast<IEmailAsset>(result->GetAsset()) : nullptr)
                messages.push_back(VelmoorTest::RFC822Bytes(*email));
        }
    }
    store->CloseStore(nullptr, nullptr);
    return messages;
}

}  // namespace

// Where a message ends, without any normalisation: the blank line before the next "From " line
// (or at the end of the file) is no part of the message, and the EML form of each message holds
// exactly Python's bytes with CR LF line ends, no line end more.
TEST_F(MBOXPeerCheck, MessagesEndExactlyWherePythonEndsThem)
{
    // Nothing is normalised here, which limits the data. Line ends are LF only, because SplitFile
    // turns CR LF into LF and the script would turn it into CR CR LF. Each file ends in a line
    // end, since our reader adds a missing one. No From line directly follows another, as Python
    // would give an empty message there.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"mboxo", P + "\nSubject: 1\n\nbody\n>From quoted\n\n" + P + "\nSubject: 2\n\nx\n"},
        {"blank line at the end of the file", P + "\nSubject: 1\n\nlast\n\n"},
        {"no blank line before the next From line", P + "\nSubject: 1\n\nbody\n" + P + "\nSubject: 2\n\nx\n"},
        {"several blank lines: only the last goes", P + "\nSubject: 1\n\nbody\n\n\n\n" + P + "\nSubject: 2\n\n\n"},
        {"a body of blank lines", P + "\nSubject: 1\n\n\n\n" + P + "\nSubject: 2\n\nx\n"},
        {"From: and Fromage", P + "\nFrom: x@y\nSubject: 1\n\nFromage\nFrom\n\n" + P + "\nSubject: 2\n"},
        {"multipart", P + "\nSubject: m\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=b\n\n--b\n"
                          "Content-Type: text/plain\n\nhello\n--b--\n\n" + P + "\nSubject: 2\n\nx\n\n"},
    };
    std::vector<fs::path> files;
    for (size_t i = 0; i < cases.size(); ++i)
        files.push_back(dir.WriteFile("exact" + std::to_string(i) + ".mbox", cases[i].second));
    const fs::path exact = dir.WriteFile("exact.py", kExactScript);
    const auto runs = RunPeers(exact, files);
    ASSERT_EQ(runs.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].first);
        // A tool without a key gives an empty list, so the comparison below reports the
        // difference.
        auto decoded = [&run = runs[i]](const char* tool) {
            std::vector<std::string> messages;
            if (const auto found = run.hashes.find(tool); found != run.hashes.end())
                for (const auto& hex : found->second)
                    messages.push_back(FromHex(hex));
            return messages;
        };
        // The first check covers the cutting alone, with quoting left in; the second goes through
        // the store. In "mboxo" the line is ">From quoted\n" in the first and "From quoted\r\n" in
        // the second.
        EXPECT_EQ(SplitFile(files[i]), decoded("python"));
        EXPECT_EQ(StoreEML(files[i]), decoded("python-eml"));
    }
}
