// vsftpd on loopback with a throw-away certificate authority: anonymous log-in over a temporary
// root (a readable "hello.txt" and a writable "pub"), explicit TLS on one port and implicit TLS
// on another. Skips when vsftpd is missing.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "tests/support/LoopbackPorts.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestCertificateAuthority.h"

namespace VelmoorTest {

// Construction does all the work: certificate, served tree, then two servers over that one tree. A
// step that returns early leaves both ports at 0, so callers must ask Ok() before they use a port.
class VsftpdServer {
public:
    // vsftpd has to be started by root, and so does the chown of "pub" to another user, hence the
    // check of the effective user id.
    static bool Available() { return std::filesystem::exists("/usr/sbin/vsftpd") && ::geteuid() == 0; }

    VsftpdServer()
    {
        if (!authority_.Ok())
            return;
        const auto certificate = authority_.MakeServerCertificate("vsftpd");
        if (certificate.certificate.empty())
            return;
        namespace fs = std::filesystem;
        const fs::path root = dir_ / "root";
        fs::create_directories(root / "pub");
        // Anonymous sessions run as the user ftp, who must be able to pass through the temporary
        // directory and read the root: both get mode 0755. The root itself must not be writable
        // for ftp, because vsftpd refuses a writable anonymous root.
        fs::permissions(dir_.Path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                         fs::perms::others_read | fs::perms::others_exec);
        fs::permissions(root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
        fs::permissions(certificate.key, fs::perms::owner_read | fs::perms::owner_write);
        dir_.WriteFile("root/hello.txt", "hello over TLS\n");
        // Uploads and new directories need a place that ftp owns; "pub" is the only one.
        RunCommand({"/bin/chown", "ftp", (root / "pub").string()});
        explicitPort_ = FreeLoopbackPort();
        implicitPort_ = FreeLoopbackPort();
        explicit_ = Start("explicit", explicitPort_, false, certificate);
        implicit_ = Start("implicit", implicitPort_, true, certificate);
        // Both servers must accept connections. If one does not, both ports go back to 0, so Ok()
        // needs to look at one of them only.
        if (!WaitForLoopbackPort(explicitPort_) || !WaitForLoopbackPort(implicitPort_))
            explicitPort_ = implicitPort_ = 0;
    }

    bool Ok() const { return explicitPort_ > 0; }
    int ExplicitPort() const { return explicitPort_; }
    int ImplicitPort() const { return implicitPort_; }
    std::filesystem::path Root() const { return dir_ / "root"; }
    std::filesystem::path CAFile() const { return authority_.CAFile(); }

private:
    std::unique_ptr<ChildProcess> Start(const std::string& name, int port, bool implicitTLS,
                                        const TestCertificateAuthority::ServerCertificate& certificate)
    {
        // background=NO keeps vsftpd in the process that ChildProcess started. anon_umask=022
        // leaves uploads world-readable, without which vsftpd would not let an anonymous user
        // download them again. require_ssl_reuse=NO admits clients that open data connections
        // without resuming the control connection's TLS session.
        const std::string config =
            "listen=YES\nlisten_address=127.0.0.1\nlisten_port=" + std::to_string(port) +
            "\nbackground=NO\nseccomp_sandbox=NO\nanonymous_enable=YES\nlocal_enable=NO\nanon_root=" +
            Root().string() +
            "\nno_anon_password=YES\nwrite_enable=YES\nanon_upload_enable=YES\nanon_mkdir_write_enable=YES\n"
            "anon_other_write_enable=YES\nanon_umask=022\npasv_enable=YES\npasv_address=127.0.0.1\n"
            "ssl_enable=YES\nallow_anon_ssl=YES\nforce_anon_logins_ssl=NO\nforce_anon_data_ssl=NO\n"
            "require_ssl_reuse=NO\nimplicit_ssl=" +
            std::string(implicitTLS ? "YES" : "NO") + "\nrsa_cert_file=" + certificate.certificate.string() +
            "\nrsa_private_key_file=" + certificate.key.string() + "\nsecure_chroot_dir=" + dir_.Path().string() +
            "\nxferlog_enable=NO\n";
        const auto path = dir_.WriteFile(name + ".conf", config);
        return std::make_unique<ChildProcess>(std::vector<std::string>{"/usr/sbin/vsftpd", path.string()});
    }

    // Members are destroyed in reverse order: the two processes go before the directory and the
    // authority whose files they were started with.
    TestCertificateAuthority authority_;
    TempDir dir_;
    int explicitPort_ = 0;
    int implicitPort_ = 0;
    std::unique_ptr<ChildProcess> explicit_;
    std::unique_ptr<ChildProcess> implicit_;
};

}  // namespace VelmoorTest
