// Filling in partial Apple Mail messages from part files and attachment folders.
#include <gmime/gmime.h>
#include <gtest/gtest.h>
#include <zip.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "assets/mime/EMLXPartialMessage.h"
#include "assets/mime/PartContent.h"
#include "platform/HostPath.h"
#include "tests/assets/mime/MimeTestHelpers.h"
#include "assets/mime/LocalFileSeam.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScopedUmask.h"
#include "tests/support/TempDir.h"

using namespace DraveneMIMEEngineCommon;
using VelmoorTest::CRLF;
using VelmoorTest::ParseMessage;

namespace {

// <root>/Messages holds the message; <root>/Attachments/123/<part> Apple Mail's decoded copies.
struct MailFolder {
    VelmoorTest::TempDir root;
    std::filesystem::path messages = root / "Messages";
    MailFolder() { std::filesystem::create_directories(messages); }

    std::filesystem::path Attachments(const std::string& part) const
    {
        auto folder = root / "Attachments" / "123" / part;
        std::filesystem::create_directories(folder);
        return folder;
    }
    void Write(const std::filesystem::path& path, const std::string& bytes) const
    {
        std::filesystem::create_directories(path.parent_path());
        FILE* file = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    bool Build(GMimeMessage* message) const
    {
        std::vector<int32_t> path;
        const bool result = BuildMessageFromEMLX(g_mime_message_get_mime_part(message), path, u"123",
                                                 DVPlatform::FromHostPath(messages.string()));
        EXPECT_TRUE(path.empty());
        return result;
    }
};

GMimeObject* Part(const std::shared_ptr<GMimeMessage>& message, std::vector<int> path)
{
    GMimeObject* object = g_mime_message_get_mime_part(message.get());
    for (int index : path)
        object = g_mime_multipart_get_part(GMIME_MULTIPART(object), index);
    return object;
}

std::string Decoded(GMimeObject* part)
{
    std::string charset;
    return GetPartContentAndCharset(GMIME_PART(part), charset);
}

std::string Partial(const std::string& parts)
{
    return CRLF("From: a@example.com\nSubject: partial\nContent-Type: multipart/mixed; boundary=\"b\"\n\n"
                "--b\nContent-Type: text/plain\n\nbody\n" +
                parts + "--b--\n");
}

}  // namespace

TEST(EMLXPartialMessage, PartFileKeepsThePartsTransferEncoding)
{
    MailFolder folder;
    folder.Write(folder.messages / "123.2.emlxpart", "aGVsbG8gd29ybGQ=\r\n");
    auto message = ParseMessage(Partial("--b\nContent-Type: application/octet-stream; name=\"h.bin\"\n"
                                        "Content-Transfer-Encoding: base64\nX-Apple-Content-Length: 11\n\n\n"));
    EXPECT_FALSE(folder.Build(message.get()));
    EXPECT_EQ(Decoded(Part(message, {1})), "hello world");
    EXPECT_EQ(g_mime_object_get_header(Part(message, {1}), "X-Apple-Content-Length"), nullptr);
    // The part without the header is untouched.
    EXPECT_EQ(Decoded(Part(message, {0})), "body");
}

TEST(EMLXPartialMessage, NestedPartNumbersAndAttachedMessages)
{
    MailFolder folder;
    folder.Write(folder.messages / "123.2.2.emlxpart", "nested content");
    folder.Write(folder.messages / "123.3.emlxpart", CRLF("Subject: attached\n\ninner\n"));
    auto message = ParseMessage(Partial("--b\nContent-Type: multipart/mixed; boundary=\"c\"\n\n"
                                        "--c\nContent-Type: text/plain\n\nfirst\n"
                                        "--c\nContent-Type: text/plain\nX-Apple-Content-Length: 14\n\n\n--c--\n"
                                        "--b\nContent-Type: message/rfc822\nX-Apple-Content-Length: 20\n\n\n"));
    EXPECT_FALSE(folder.Build(message.get()));
    EXPECT_EQ(Decoded(Part(message, {1, 1})), "nested content");
    GMimeMessage* attached = g_mime_message_part_get_message(GMIME_MESSAGE_PART(Part(message, {2})));
    ASSERT_NE(attached, nullptr);
    EXPECT_STREQ(g_mime_message_get_subject(attached), "attached");
}

TEST(EMLXPartialMessage, AttachmentFolderFileSkippingDSStore)
{
    MailFolder folder;
    const auto attachments = folder.Attachments("2");
    folder.Write(attachments / ".DS_Store", "finder junk");
    folder.Write(attachments / "empty.txt", "");
    folder.Write(attachments / "report.pdf", "%PDF decoded bytes");
    auto message = ParseMessage(Partial("--b\nContent-Type: application/pdf; name=\"report.pdf\"\n"
                                        "Content-Transfer-Encoding: base64\nX-Apple-Content-Length: 18\n\n\n"));
    EXPECT_FALSE(folder.Build(message.get()));
    EXPECT_EQ(g_mime_part_get_content_encoding(GMIME_PART(Part(message, {1}))), GMIME_CONTENT_ENCODING_BASE64);
    EXPECT_EQ(Decoded(Part(message, {1})), "%PDF decoded bytes");
    // Written out, the part carries the file in its declared encoding.
    char* text = g_mime_object_to_string(GMIME_OBJECT(message.get()), nullptr);
    EXPECT_NE(std::string(text).find("JVBERiBkZWNvZGVkIGJ5dGVz"), std::string::npos);
    g_free(text);
}

TEST(EMLXPartialMessage, AutoArchivedFolderIsZippedAgainWithSlashNames)
{
    for (const std::string value : {"YES", "yes", "NO"}) {
        MailFolder folder;
        const auto attachments = folder.Attachments("2");
        folder.Write(attachments / "Photos" / "a.jpg", "jpeg a");
        folder.Write(attachments / "Photos" / "b.jpg", "jpeg b");
        folder.Write(attachments / "Photos" / ".DS_Store", "junk");
        folder.Write(attachments / "Photos" / "sub" / "c.jpg", "deeper");
        folder.Write(attachments / "single.bin", "single file");
        auto message = ParseMessage(Partial("--b\nContent-Type: application/zip; x-mac-auto-archive=" + value +
                                            "\nContent-Disposition: attachment; filename=\"Photos.zip\"\n"
                                            "Content-Transfer-Encoding: base64\nX-Apple-Content-Length: 99\n\n\n"));
        EXPECT_FALSE(folder.Build(message.get())) << value;
        const std::string bytes = Decoded(Part(message, {1}));
        if (value == "NO") {
            // Any other value takes the single file of the folder.
            EXPECT_EQ(bytes, "single file");
            continue;
        }
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
        zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
        ASSERT_NE(archive, nullptr) << value;
        std::map<std::string, std::string> entries;
        for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
            const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(i), 0);
            zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
            char buffer[64];
            const zip_int64_t got = zip_fread(file, buffer, sizeof buffer);
            zip_fclose(file);
            entries[name] = std::string(buffer, static_cast<size_t>(got));
        }
        zip_close(archive);
        zip_error_fini(&error);
        EXPECT_EQ(entries, (std::map<std::string, std::string> {{"Photos/a.jpg", "jpeg a"}, {"Photos/b.jpg", "jpeg b"}}));
    }
}

// The archive name comes from the message: a name that climbs out of the attachment folder zips
// nothing outside it and writes no zip outside the working folder; only its last element counts.
TEST(EMLXPartialMessage, ArchiveNamesFromTheMessageStayInsideTheirFolders)
{
    struct Case {
        const char* fileName;
        const char* zippedEntry;  // empty: nothing was zipped, the single-file rule applied
    } cases[] = {
        {"../../../Secret.zip", ""},
        {"..\\..\\..\\Secret.zip", ""},
        {"../../../Photos.zip", "Photos/a.jpg"},
        {"..", "Photos/a.jpg"},  // no usable name: the first folder names the archive
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileName);
        MailFolder folder;
        const auto attachments = folder.Attachments("2");
        folder.Write(attachments / "Photos" / "a.jpg", "jpeg a");
        folder.Write(attachments / "single.bin", "single file");
        // A folder the climbing name would reach: <root>/Attachments/123/2/../../../Secret.
        folder.Write(folder.root / "Secret" / "key", "private");
        auto message = ParseMessage(Partial(std::string("--b\nContent-Type: application/zip; x-mac-auto-archive=YES\n"
                                                        "Content-Disposition: attachment; filename=\"") +
                                            c.fileName + "\"\nX-Apple-Content-Length: 99\n\n\n"));
        folder.Build(message.get());
        const std::string bytes = Decoded(Part(message, {1}));
        EXPECT_EQ(bytes.find("private"), std::string::npos);
        if (*c.zippedEntry == '\0') {
            EXPECT_EQ(bytes, "single file");
        } else {
            EXPECT_EQ(bytes.substr(0, 2), "PK");
            EXPECT_NE(bytes.find(c.zippedEntry), std::string::npos);
        }
        EXPECT_FALSE(std::filesystem::exists(folder.root / "Secret.zip"));
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::temp_directory_path().parent_path() / "Secret.zip"));
    }
}

TEST(EMLXPartialMessage, UnresolvedPartsAreReportedLoggedAndCleared)
{
    MailFolder folder;
    auto message = ParseMessage(Partial("--b\nContent-Type: application/pdf\nX-Apple-Content-Length: 5\n\n\n"));
    std::string logged;
    {
        VelmoorTest::LogCapture capture;
        const int32_t saved = DraveneCommon::LogLevel;
        DraveneCommon::LogLevel = DraveneCommon::LogDiagnostic;
        EXPECT_TRUE(folder.Build(message.get()));
        DraveneCommon::LogLevel = saved;
        logged = capture.Text();
    }
    EXPECT_NE(logged.find("================= Uncached Item Logging ================\n"), std::string::npos);
    EXPECT_NE(logged.find("X-Apple-Content-Length: 5"), std::string::npos);
    EXPECT_NE(logged.find(" Does not exist: "), std::string::npos);
    EXPECT_EQ(g_mime_object_get_header(Part(message, {1}), "X-Apple-Content-Length"), nullptr);

    // With the folder present, its entries are listed instead.
    MailFolder listed;
    folder.Write(listed.Attachments("2") / "sub" / ".keep", "");
    auto again = ParseMessage(Partial("--b\nContent-Type: application/pdf\nX-Apple-Content-Length: 5\n\n\n"));
    VelmoorTest::LogCapture capture;
    const int32_t saved = DraveneCommon::LogLevel;
    DraveneCommon::LogLevel = DraveneCommon::LogDiagnostic;
    EXPECT_TRUE(listed.Build(again.get()));
    DraveneCommon::LogLevel = saved;
    EXPECT_NE(capture.Text().find("sub, IsDir\n"), std::string::npos);

    // A message without the header anywhere is left alone.
    MailFolder plain;
    auto whole = ParseMessage(Partial(""));
    EXPECT_FALSE(plain.Build(whole.get()));
    EXPECT_EQ(Decoded(Part(whole, {0})), "body");
}

TEST(EMLXPartialMessage, WorkFolderIsItsOwnersAlone)
{
    // The folder holds the message's parts while they are joined: no other user may list or read
    // it, whatever the umask would let through.
    VelmoorTest::ScopedUmask mask(022);
    const std::u16string work = LocalFiles::MakeWorkFolder();
    ASSERT_FALSE(work.empty());
    const std::string host = DVPlatform::ToHostPath(work);
    struct stat folder {};
    ASSERT_EQ(lstat(host.c_str(), &folder), 0);
    EXPECT_TRUE(S_ISDIR(folder.st_mode));
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    const std::u16string second = LocalFiles::MakeWorkFolder();
    EXPECT_NE(second, work);
    LocalFiles::RemoveAll(second);
    LocalFiles::RemoveAll(work);
}
