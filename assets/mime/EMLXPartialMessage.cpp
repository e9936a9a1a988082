#include "assets/mime/EMLXPartialMessage.h"

#include <gmime/gmime.h>
#include <zip.h>

#include <string>

#include "assets/mime/LocalFileSeam.h"
#include "assets/mime/MessageParts.h"
#include "assets/mime/MimeLimits.h"
#include "core/log/GlobalLog.h"
#include "core/text/StringConversions.h"
#include "platform/HostPath.h"

namespace DraveneMIMEEngineCommon {

namespace {

constexpr char kAppleContentLength[] = "X-Apple-Content-Length";

using DraveneStringUtilities::UTF8ToWide;
using DraveneStringUtilities::WideToUTF8;

bool IsDSStore(const std::u16string& name)
{
    return g_ascii_strcasecmp(WideToUTF8(name).c_str(), ".DS_Store") == 0;
}

std::u16string PartNumber(const std::vector<int32_t>& partPath)
{
    std::string number;
    for (size_t i = 0; i < partPath.size(); ++i) {
        if (i > 0)
            number += '.';
        number += std::to_string(static_cast<int64_t>(partPath[i]) + 1);
    }
    return UTF8ToWide(number);
}

std::u16string WithoutExtension(const std::u16string& name)
{
    const size_t dot = name.rfind(u'.');
    return dot == std::u16string::npos || dot == 0 ? name : name.substr(0, dot);
}

// The message names the archive, so the name is outside data: only its last element is used, so
// that neither the folder that is zipped nor the zip file written can lie outside their folders.
std::u16string ArchiveNameFromPart(const char* fileName)
{
    std::u16string name = UTF8ToWide(fileName);
    const size_t separator = name.find_last_of(u"/\\");
    if (separator != std::u16string::npos)
        name = name.substr(separator + 1);
    if (name == u"." || name == u"..")
        name.clear();
    return name;
}

std::string LogPath(const std::u16string& path)
{
    return DVPlatform::ToHostPath(path);
}

// Gives the object the stream as content. A part keeps `encoding`; an attached message is parsed.
bool Install(GMimeObject* object, GMimeStream* stream, GMimeContentEncoding encoding)
{
    if (GMIME_IS_PART(object)) {
        GMimeDataWrapper* wrapper = g_mime_data_wrapper_new_with_stream(stream, encoding);
        g_mime_part_set_content(GMIME_PART(object), wrapper);
        g_object_unref(wrapper);
        return true;
    }
    if (GMIME_IS_MESSAGE_PART(object)) {
        GMimeParser* parser = g_mime_parser_new_with_stream(stream);
        GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
        g_object_unref(parser);
        if (message == nullptr)
            return false;
        g_mime_message_part_set_message(GMIME_MESSAGE_PART(object), message);
        g_object_unref(message);
        return true;
    }
    return false;
}

bool InstallFile(GMimeObject* object, const std::u16string& path, GMimeContentEncoding encoding)
{
    FILE* file = LocalFiles::OpenForReading(path);
    if (file == nullptr)
        return false;
    GMimeStream* stream = g_mime_stream_file_new(file);
    const bool installed = Install(object, stream, encoding);
    g_object_unref(stream);
    return installed;
}

// Zips the regular files of `folder` (not its sub-folders) as "<folder name>/<file name>" into a
// temporary archive and installs it. The working folder goes away at once: the open archive stays
// readable through its stream.
bool InstallZippedFolder(GMimeObject* object, const std::u16string& folder, const std::u16string& archiveName)
{
    const std::u16string work = LocalFiles::MakeWorkFolder();
    if (work.empty())
        return false;
    const std::u16string zipPath = LocalFiles::Join(work, archiveName);
    const std::string folderName = WideToUTF8(WithoutExtension(archiveName));
    bool created = false;
    zip_error_t error;
    zip_error_init(&error);
    if (zip_source_t* target = zip_source_file_create(LocalFiles::HostPath(zipPath).c_str(), 0, -1, &error)) {
        if (zip_t* archive = zip_open_from_source(target, ZIP_CREATE, &error)) {
            for (const auto& entry : LocalFiles::ListFolder(folder)) {
                if (!entry.isFile || IsDSStore(entry.name))
                    continue;
                zip_source_t* source = zip_source_file(archive, LocalFiles::HostPath(entry.path).c_str(), 0, -1);
                if (source == nullptr)
                    continue;
                const std::string name = folderName + "/" + WideToUTF8(entry.name);
                if (zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0)
                    zip_source_free(source);
            }
            created = zip_close(archive) == 0;
            if (!created)
                zip_discard(archive);
        } else {
            zip_source_free(target);
        }
    }
    zip_error_fini(&error);
    const bool installed = created && InstallFile(object, zipPath, GMIME_CONTENT_ENCODING_BINARY);
    LocalFiles::RemoveAll(work);
    return installed;
}

// Steps for an object whose part file does not exist: Apple Mail's attachment folder.
bool ResolveFromAttachmentFolder(GMimeObject* object, const std::u16string& attachmentFolder)
{
    GMimeContentType* type = g_mime_object_get_content_type(object);
    const char* autoArchive = type != nullptr ? g_mime_content_type_get_parameter(type, "x-mac-auto-archive") : nullptr;
    if (type != nullptr && g_mime_content_type_is_type(type, "application", "zip") && autoArchive != nullptr) {
        std::u16string archiveName;
        if (GMIME_IS_PART(object)) {
            if (const char* name = g_mime_part_get_filename(GMIME_PART(object)))
                archiveName = ArchiveNameFromPart(name);
        }
        if (archiveName.empty() && LocalFiles::IsFolder(attachmentFolder)) {
            for (const auto& entry : LocalFiles::ListFolder(attachmentFolder)) {
                if (entry.isFolder && !IsDSStore(entry.name)) {
                    archiveName = entry.name + u".zip";
                    break;
                }
            }
        }
        if (g_ascii_strcasecmp(autoArchive, "YES") == 0 && !archiveName.empty()) {
            const std::u16string folder = LocalFiles::Join(attachmentFolder, WithoutExtension(archiveName));
            if (LocalFiles::IsFolder(folder))
                return InstallZippedFolder(object, folder, archiveName);
        }
    }
    if (!LocalFiles::IsFolder(attachmentFolder))
        return false;
    for (const auto& entry : LocalFiles::ListFolder(attachmentFolder)) {
        if (IsDSStore(entry.name) || !entry.isFile || entry.size == 0)
            continue;
        uint64_t size = 0;
        if (!LocalFiles::IsRegularFile(entry.path, &size) || size == 0)
            return false;
        return InstallFile(object, entry.path, GMIME_CONTENT_ENCODING_BINARY);
    }
    return false;
}

void LogUnresolved(GMimeObject* object, const std::u16string& messagesFolder, const std::u16string& attachmentFolder)
{
    if (DraveneCommon::LogLevel > DraveneCommon::LogDiagnostic)
        return;
    char* headers = g_mime_object_get_headers(object, nullptr);
    DV_LOG(DraveneCommon::LogDiagnostic, "%s ================= Uncached Item Logging ================\n%s%s\n",
           LogPath(messagesFolder).c_str(), headers != nullptr ? headers : "");
    g_free(headers);
    if (LocalFiles::IsFolder(attachmentFolder)) {
        for (const auto& entry : LocalFiles::ListFolder(attachmentFolder))
            DV_LOG(DraveneCommon::LogDiagnostic, "%s %s, %s\n", LogPath(entry.path).c_str(),
                   entry.isFolder ? "IsDir" : "IsFile");
    } else {
        DV_LOG(DraveneCommon::LogDiagnostic, "%s Does not exist: %s\n", LogPath(attachmentFolder).c_str());
    }
}

// What names the object to a reader: its file name, type and part number.
std::string Described(GMimeObject* object, const std::u16string& partNumber)
{
    const std::string name = GetPartFileName(object);
    char* type = g_mime_content_type_get_mime_type(g_mime_object_get_content_type(object));
    std::string text = name.empty() ? std::string() : "\"" + name + "\" ";
    text += "(" + std::string(type != nullptr ? type : "application/octet-stream") + ", part " + WideToUTF8(partNumber) + ")";
    g_free(type);
    return text;
}

bool ResolveObject(GMimeObject* object, const std::vector<int32_t>& partPath, const std::u16string& baseName,
                   const std::u16string& messagesFolder, std::vector<std::string>* missing)
{
    const std::u16string partNumber = PartNumber(partPath);
    const std::u16string partFile = LocalFiles::Join(messagesFolder, baseName + u"." + partNumber + u".emlxpart");
    const std::u16string attachmentFolder = LocalFiles::Join(
        LocalFiles::Join(LocalFiles::Join(LocalFiles::Parent(messagesFolder), u"Attachments"), baseName), partNumber);
    bool resolved = false;
    uint64_t size = 0;
    if (LocalFiles::IsRegularFile(partFile, &size)) {
        // The part file holds the body as the message carries it: keep the part's own encoding.
        if (size != 0) {
            const GMimeContentEncoding encoding =
                GMIME_IS_PART(object) ? g_mime_part_get_content_encoding(GMIME_PART(object)) : GMIME_CONTENT_ENCODING_DEFAULT;
            resolved = InstallFile(object, partFile, encoding);
        }
    } else {
        resolved = ResolveFromAttachmentFolder(object, attachmentFolder);
    }
    if (!resolved) {
        const std::string described = Described(object, partNumber);
        DV_LOG(DraveneCommon::LogError, "%s ERROR: EMLX : the data of %s of message %s in %s is not in the mailbox\n",
               described.c_str(), WideToUTF8(baseName).c_str(), LogPath(messagesFolder).c_str());
        if (missing != nullptr)
            missing->push_back(described);
        LogUnresolved(object, messagesFolder, attachmentFolder);
    }
    g_mime_object_remove_header(object, kAppleContentLength);
    return resolved;
}

bool BuildTree(GMimeObject* object, std::vector<int32_t>& partPath, const std::u16string& baseName,
               const std::u16string& messagesFolder, std::vector<std::string>* missing)
{
    if (object == nullptr)
        return false;
    bool unresolved = false;
    if (g_mime_object_get_header(object, kAppleContentLength) != nullptr)
        unresolved = !ResolveObject(object, partPath, baseName, messagesFolder, missing);
    // Parts nested deeper than any real message are left as they are.
    if (GMIME_IS_MULTIPART(object) && partPath.size() < static_cast<size_t>(kMaxPartDepth)) {
        GMimeMultipart* multipart = GMIME_MULTIPART(object);
        const int count = g_mime_multipart_get_count(multipart);
        for (int i = 0; i < count; ++i) {
            partPath.push_back(i);
            if (BuildTree(g_mime_multipart_get_part(multipart, i), partPath, baseName, messagesFolder, missing))
                unresolved = true;
            partPath.pop_back();
        }
    }
    return unresolved;
}

}  // namespace

bool BuildMessageFromEMLX(GMimeObject* object, std::vector<int32_t>& partPath, std::u16string baseName,
                          std::u16string messagesFolder)
{
    return BuildTree(object, partPath, baseName, messagesFolder, nullptr);
}

bool BuildMessageFromEMLX(GMimeObject* object, std::vector<int32_t>& partPath, std::u16string baseName,
                          std::u16string messagesFolder, std::vector<std::string>& missing)
{
    return BuildTree(object, partPath, baseName, messagesFolder, &missing);
}

}  // namespace DraveneMIMEEngineCommon
