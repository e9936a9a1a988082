/*
 * Checks the conversions between Drive's JSON and the client's own types, with no server or client
 * object involved. Tables of cases drive three directions: a file resource becomes a folder or
 * file entity placed under a parent, an error object becomes a line of text, and name, type and
 * parent become a request body. The body is compared with the exact expected text and then parsed
 * by Python, so a mistake shared by writer and expectation would still show.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "cloud/CloudJSON.h"
#include "cloud/googledrive/GoogleDriveMetadata.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

using namespace GoogleDriveMetadata;

namespace {

// The parent may be null. Callers must check the result before they read it.
std::shared_ptr<CloudDriveEntity> FromJSON(const std::string& json, const std::shared_ptr<CloudDriveEntity>& parent)
{
    return CreateEntityFromMetaInfo(DraveneMIMEEngineCommon::ParseCloudJSON(json), parent);
}

}  // namespace

TEST(GoogleDriveMetadata, ResourceToEntity)
{
    // The three parents differ in how their path ends: "/" gets no second slash, "/Backups" gets
    // one before the name, and "C:" gets none, so its child becomes "C:x/y".
    auto root = std::make_shared<CloudDriveFolder>("rootid", "", "", u"/");
    auto backups = std::make_shared<CloudDriveFolder>("bk", "rootid", "Backups", u"/Backups");
    auto trailing = std::make_shared<CloudDriveFolder>("tr", "", "", u"C:");
    // The first entry of "parents" wins over the id of the parent passed in, while the path still
    // comes from that parent: "p1" with "/Backups/a.txt". Without any parent the id falls back to
    // "root" and the path to "/". A size that is no plain number counts as 0, and the folder type
    // must match whole and in case.
    struct {
        const char* json;
        std::shared_ptr<CloudDriveEntity> parent;
        bool folder;
        const char* parentId;
        std::u16string path;
        uint64_t size;
    } const cases[] = {
        {R"({"id":"1","name":"a.txt","parents":["p1","p2"],"size":"42"})", backups, false, "p1", u"/Backups/a.txt", 42},
        {R"({"id":"1","name":"a.txt"})", nullptr, false, "root", u"/", 0},
        {R"({"id":"1","name":"a.txt"})", root, false, "rootid", u"/a.txt", 0},
        {R"({"id":"1","name":"a.txt","size":"x1"})", backups, false, "bk", u"/Backups/a.txt", 0},
        {R"({"id":"1","name":"a.txt","size":"-1"})", backups, false, "bk", u"/Backups/a.txt", 0},
        {R"({"id":"1","name":"d","mimeType":"application/vnd.google-apps.folder"})", backups, true, "bk",
         u"/Backups/d", 0},
        {R"({"id":"1","name":"d","mimeType":"application/vnd.google-apps.FOLDER"})", backups, false, "bk",
         u"/Backups/d", 0},
        {R"({"id":"1","name":"d","mimeType":"application/vnd.google-apps.folderx"})", backups, false, "bk",
         u"/Backups/d", 0},
        {R"({"id":"1","name":"x\\y"})", trailing, false, "tr", u"C:x/y", 0},
    };
    for (const auto& c : cases) {
        auto entity = FromJSON(c.json, c.parent);
        ASSERT_TRUE(entity) << c.json;
        EXPECT_EQ(std::dynamic_pointer_cast<CloudDriveFolder>(entity) != nullptr, c.folder) << c.json;
        EXPECT_EQ(entity->parentId, c.parentId) << c.json;
        EXPECT_TRUE(entity->path == c.path) << c.json;
        // Only files carry a size; the 0 in a folder's row is not looked at.
        if (auto file = std::dynamic_pointer_cast<CloudDriveFile>(entity))
            EXPECT_EQ(file->size, c.size) << c.json;
    }
}

TEST(GoogleDriveMetadata, ErrorObjectAndUnusableNames)
{
    std::string text;
    // A normal resource is not an error. An "error" object is one even when it has no code or
    // message, and the text pointer may be null.
    EXPECT_FALSE(ParseErrorResponse(DraveneMIMEEngineCommon::ParseCloudJSON(R"({"id":"1"})"), &text));
    EXPECT_TRUE(ParseErrorResponse(
        DraveneMIMEEngineCommon::ParseCloudJSON(R"({"error":{"code":404,"message":"File not found: x."}})"), &text));
    EXPECT_EQ(text, "404 - File not found: x.");
    EXPECT_TRUE(ParseErrorResponse(DraveneMIMEEngineCommon::ParseCloudJSON(R"({"error":{}})"), nullptr));

    // "." and ".." are refused as whole names only, so "..." and ".a" pass. A slash or backslash
    // is refused anywhere, a colon is not.
    for (const char* bad : {"", ".", "..", "a/b", "a\\b", "/"})
        EXPECT_TRUE(IsUnusableEntryName(bad)) << bad;
    for (const char* good : {"a", "...", ".a", "a b", "a:b"})
        EXPECT_FALSE(IsUnusableEntryName(good)) << good;
}

// The body must be JSON that another reader takes as the same values.
TEST(GoogleDriveMetadata, MetadataBodyIsJSONForPython)
{
    // Parts left blank drop their key altogether. Quotes, backslashes and control characters are
    // escaped, while the UTF-8 bytes c3 a9 go through unchanged.
    struct {
        std::string name, mime, parent, expected;
    } const cases[] = {
        {"", "", "", "{}"},
        {"a.txt", "", "", R"({"name":"a.txt"})"},
        {"a", "application/vnd.google-apps.folder", "p1",
         R"({"name":"a","mimeType":"application/vnd.google-apps.folder","parents":["p1"]})"},
        {"", "", "p", R"({"parents":["p"]})"},
        {"q\"uo\\te\n\x01t\xc3\xa9", "", "", R"({"name":"q\"uo\\te\n\u0001t)" "\xc3\xa9" R"("})"},
    };
    VelmoorTest::TempDir dir;
    for (const auto& c : cases) {
        const std::string body = BuildMetadataBody(c.name, c.mime, c.parent);
        EXPECT_EQ(body, c.expected);
        const auto file = dir.Path() / "body.json";
        // The temporary stream is closed at the end of this statement, so the body is complete on
        // disk before Python opens it.
        std::ofstream(file, std::ios::binary) << body;
        // Rebuilds the expected object from the arguments, skipping blank ones. Comparing the key
        // lists as well is needed because Python's == on dictionaries ignores order.
        const std::string check =
            "import json,sys\nd=json.load(open(sys.argv[1],encoding='utf-8'))\n"
            "exp={k:v for k,v in (('name',sys.argv[2]),('mimeType',sys.argv[3])) if v}\n"
            "if sys.argv[4]: exp['parents']=[sys.argv[4]]\n"
            "sys.exit(0 if d==exp and list(d)==list(exp) else 1)\n";
        EXPECT_TRUE(VelmoorTest::RunCommand(
            {"/usr/bin/python3", "-c", check, file.string(), c.name, c.mime, c.parent}))
            << body;
    }
}
