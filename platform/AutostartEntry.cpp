/*
 * Builds a desktop entry that starts a given program with "-autostart" and installs it in a
 * folder. WriteAutostartEntry gets the text from AutostartEntryText, which gets its Exec value
 * from AutostartExecLine. The text goes to a temporary file that replaces the final name only once
 * it is complete, so a reader finds the old entry or the new one, never half of one.
 */
#include "platform/AutostartEntry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace DVPlatform {

std::filesystem::path CurrentProgramPath()
{
    std::error_code ec;
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : program;
}

std::string AutostartExecLine(const std::filesystem::path& program)
{
    // Inside a quoted argument '"', '`', '$' and '\' take a backslash; the value itself then
    // escapes every backslash once more, and '%' is written "%%" (field codes).
    std::string quoted = "\"";
    for (char c : program.string()) {
        if (c == '"' || c == '`' || c == '$')
            quoted += "\\";
        // Three backslashes here and the character itself below make four: quoting doubles the one
        // in the path, and the escaping of the value doubles it again.
        if (c == '\\')
            quoted += "\\\\\\";
        // A path such as /opt/50%/app comes out as /opt/50%%/app, so no field code is read into
        // it.
        if (c == '%')
            quoted += "%";
        quoted += c;
    }
    quoted += "\" -autostart";
    return quoted;
}

std::string AutostartEntryText(const std::string& displayName, const std::filesystem::path& program)
{
    std::string name;
    // A line break in the name would end the Name line and turn the rest into a key of its own, so
    // it becomes a space.
    for (char c : displayName)
        name += (c == '\n' || c == '\r') ? ' ' : c;
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=" + name + "\n"
           "Exec=" + AutostartExecLine(program) + "\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

bool WriteAutostartEntry(const std::filesystem::path& folder, const std::string& entryName,
                         const std::string& displayName, const std::filesystem::path& program,
                         std::string& error)
{
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        error = "cannot create " + folder.string() + ": " + ec.message();
        return false;
    }
    const std::filesystem::path target = folder / (entryName + ".desktop");
    // The temporary file lies in the target folder because rename cannot cross file systems. Its
    // leading dot and random suffix keep it apart from finished entries.
    std::string temporary = (folder / ("." + entryName + ".desktop.XXXXXX")).string();
    const int descriptor = mkstemp(temporary.data());
    if (descriptor < 0) {
        error = std::string("cannot create a temporary entry: ") + std::strerror(errno);
        return false;
    }
    const std::string text = AutostartEntryText(displayName, program);
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t step = write(descriptor, text.data() + written, text.size() - written);
        if (step < 0 && errno == EINTR)
            continue;
        if (step <= 0)
            break;
        written += static_cast<size_t>(step);
    }
    // mkstemp creates the file as 0600, hence the change to 0644. The flush comes before the
    // rename, so the final name does not point at data that has yet to reach the disk.
    const bool complete = written == text.size() && fchmod(descriptor, 0644) == 0 && fsync(descriptor) == 0;
    // Saved before close, which may overwrite errno.
    const int writeError = errno;
    close(descriptor);
    if (!complete || rename(temporary.c_str(), target.c_str()) != 0) {
        error = std::string("cannot write ") + target.string() + ": " + std::strerror(complete ? errno : writeError);
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace DVPlatform
