// openssh-server on loopback for the SFTP host-key checks: a host key made for the test and the
// internal SFTP subsystem. No account can log in, so a client that accepted the host key fails
// later, at the log-in; one that refused it fails at the key. Skips when sshd is missing.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "tests/support/LoopbackPorts.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace VelmoorTest {

class SSHServer {
public:
    static bool Available()
    {
        return std::filesystem::exists("/usr/sbin/sshd") && std::filesystem::exists("/usr/bin/ssh-keygen") &&
               ::geteuid() == 0;
    }

    SSHServer()
    {
        namespace fs = std::filesystem;
        std::error_code ignored;
        fs::create_directories("/run/sshd", ignored);
        if (!MakeKey("host_key") || !MakeKey("other_key"))
            return;
        port_ = FreeLoopbackPort();
        const auto config = dir_.WriteFile(
            "sshd_config", "Port " + std::to_string(port_) + "\nListenAddress 127.0.0.1\nHostKey " +
                               (dir_ / "host_key").string() + "\nPidFile " + (dir_ / "sshd.pid").string() +
                               "\nUsePAM no\nPasswordAuthentication no\nKbdInteractiveAuthentication no\n"
                               "PubkeyAuthentication no\nStrictModes no\nSubsystem sftp internal-sftp\n");
        process_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{"/usr/sbin/sshd", "-D", "-f", config.string()});
        if (!WaitForLoopbackPort(port_))
            port_ = 0;
    }

    bool Ok() const { return port_ > 0; }
    int Port() const { return port_; }
    const TempDir& Folder() const { return dir_; }
    // The public key line ("ecdsa-sha2-nistp256 AAAA...") of the server's or another key.
    std::string PublicKey(const std::string& name) const
    {
        std::string line = ReadFile(dir_ / (name + ".pub"));
        const size_t second = line.find(' ', line.find(' ') + 1);
        return line.substr(0, second);
    }

private:
    bool MakeKey(const std::string& name)
    {
        return RunCommand({"/usr/bin/ssh-keygen", "-q", "-t", "ecdsa", "-b", "256", "-N", "", "-f",
                           (dir_ / name).string()});
    }

    TempDir dir_;
    int port_ = 0;
    std::unique_ptr<ChildProcess> process_;
};

}  // namespace VelmoorTest
