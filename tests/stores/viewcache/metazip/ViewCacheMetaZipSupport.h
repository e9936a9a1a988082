// Meta zips made and read outside the store: written with libzip in one go, read back with
// Python's zipfile module as an independent reader.
#pragma once

#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace ViewCacheTest {

using ZipEntries = std::vector<std::pair<std::string, std::string>>;

// Replaces the file with a zip of the entries, stored uncompressed.
inline bool WriteZip(const std::filesystem::path& path, const ZipEntries& entries)
{
    std::filesystem::create_directories(path.parent_path());
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return false;
    for (const auto& [name, text] : entries) {
        void* copy = std::malloc(text.size() + 1);
        std::memcpy(copy, text.data(), text.size());
        zip_source_t* source = zip_source_buffer(archive, copy, text.size(), 1);
        const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0)
            return false;
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    }
    return zip_close(archive) == 0;
}

// "name=text|..." for every entry, in order, read with libzip (quick; the peer reader below
// costs a Python start, about a second on a busy machine).
inline std::string ZipEntriesText(const std::filesystem::path& path)
{
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (!archive)
        return "<no zip>";
    std::string out;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t index = 0; index < count; ++index) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        zip_stat_index(archive, static_cast<zip_uint64_t>(index), 0, &stat);
        std::string text(static_cast<size_t>(stat.size), '\0');
        zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0);
        if (file) {
            zip_fread(file, text.data(), text.size());
            zip_fclose(file);
        }
        out += (index ? "|" : "") + std::string(stat.name) + "=" + text;
    }
    zip_discard(archive);
    return out;
}

// Runs the Python text with the arguments; its standard output.
inline std::string RunPython(const std::string& script, const std::vector<std::string>& arguments)
{
    const auto file =
        std::filesystem::temp_directory_path() / ("velmoor-metazip-" + std::to_string(::getpid()) + ".py");
    std::ofstream(file) << script;
    std::string command = "python3 '" + file.string() + "'";
    for (const std::string& argument : arguments)
        command += " '" + argument + "'";
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            output.append(buffer, got);
        ::pclose(pipe);
    }
    std::filesystem::remove(file);
    return output;
}

// "name[utf8]=text|..." for every entry, in order, as Python's zipfile reads the archive.
inline std::string PeerZipEntries(const std::filesystem::path& path)
{
    return RunPython(
        "import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "assert z.testzip() is None\n"
        "sys.stdout.write('|'.join('%s[%s]=%s' % (i.filename, 'utf8' if i.flag_bits & 0x800 else '-',\n"
        "                 z.read(i).decode('utf-8', 'replace')) for i in z.infolist()))\n",
        {path.string()});
}

}  // namespace ViewCacheTest
