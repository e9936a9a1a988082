// A private Dovecot IMAP server for one test or suite: its configuration, state, log and mail
// live in a temporary folder; it listens on free loopback ports of 127.0.0.1 (full capabilities)
// and 127.0.0.2 (capabilities reduced to those given), with plain IMAP, STARTTLS and IMAPS under
// a throw-away certificate authority. Users come from a passwd file. As root, mail belongs to
// uid/gid 65534; as an ordinary user, Dovecot runs wholly as that user. Stopped by its pid.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/LoopbackPorts.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestCertificateAuthority.h"

namespace VelmoorTest {

class DovecotServer {
public:
    struct User {
        std::string name;
        std::string password;
        std::string extraFields;  // userdb fields, e.g. "userdb_quota_rule=*:storage=1K"
    };

    struct Options {
        std::vector<User> users{{"alice", "secret", ""}};
        std::string reducedCapability = "IMAP4rev1 IDLE";
        std::string extraConfig;  // appended to dovecot.conf
    };

    DovecotServer() : DovecotServer(Options{}) {}

    explicit DovecotServer(Options options) : options_(std::move(options))
    {
        ::chmod(dir_.Path().c_str(), 0755);
        if (!ca_.Ok())
            return;
        certificate_ = ca_.MakeServerCertificate("dovecot", "IP:127.0.0.1,IP:127.0.0.2,DNS:localhost");
        if (certificate_.certificate.empty())
            return;
        asRoot_ = ::geteuid() == 0;
        mailUid_ = asRoot_ ? 65534 : ::geteuid();
        mailGid_ = asRoot_ ? 65534 : ::getegid();
        std::filesystem::create_directories(dir_ / "mail");
        OwnToMail(dir_ / "mail");
        // A port taken between choosing and binding (tests run side by side) makes Dovecot
        // exit; it is then started again on other ports.
        for (int attempt = 0; attempt < 3 && !started_; ++attempt) {
            imapPort_ = FreeLoopbackPort();
            imapsPort_ = FreeLoopbackPort();
            WriteConfig();
            process_ = std::make_unique<ChildProcess>(
                std::vector<std::string>{"/usr/sbin/dovecot", "-c", ConfigPath(), "-F"});
            started_ = process_->Started() && WaitUntilListening();
            if (!started_)
                process_->Kill(SIGTERM);
        }
    }

    ~DovecotServer()
    {
        if (process_)
            process_->Kill(SIGTERM);
    }

    DovecotServer(const DovecotServer&) = delete;
    DovecotServer& operator=(const DovecotServer&) = delete;

    bool Started() const { return started_; }
    int ImapPort() const { return imapPort_; }
    int ImapsPort() const { return imapsPort_; }
    std::filesystem::path CAFile() const { return ca_.CAFile(); }
    std::string ConfigPath() const { return (dir_ / "dovecot.conf").string(); }
    std::filesystem::path LogPath() const { return dir_ / "dovecot.log"; }

    // "imap://127.0.0.1:port/" + path; imaps with `tls`; host "127.0.0.2" for the reduced server.
    std::string Url(const std::string& path = "", bool tls = false, const std::string& host = "127.0.0.1") const
    {
        return std::string(tls ? "imaps://" : "imap://") + host + ":" + std::to_string(tls ? imapsPort_ : imapPort_) +
               "/" + path;
    }

    std::filesystem::path Maildir(const std::string& user) const { return dir_ / "mail" / user / "Maildir"; }

    // Puts a message straight into the user's INBOX (or a folder ".Name") as Maildir does; the
    // server gives it the next UID when it next looks. Fast enough for thousands of messages.
    void AddMessage(const std::string& user, const std::string& message, const std::string& folder = "")
    {
        std::filesystem::path base = Maildir(user);
        if (!folder.empty())
            base /= "." + folder;
        if (preparedFolders_.insert(base.string()).second) {
            for (const char* sub : {"cur", "new", "tmp"})
                std::filesystem::create_directories(base / sub);
            for (auto path = base / "cur"; path != dir_.Path() / "mail"; path = path.parent_path())
                OwnToMail(path);
            OwnToMail(base / "new");
            OwnToMail(base / "tmp");
        }
        char name[96];
        std::snprintf(name, sizeof name, "%lld.M%uP%d.velmoortest,S=%zu:2,", 1700000000LL + messageCount_,
                      messageCount_, static_cast<int>(::getpid()), message.size());
        ++messageCount_;
        const std::string path = (base / "cur" / name).string();
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0)
            return;
        size_t written = 0;
        while (written < message.size()) {
            const ssize_t n = ::write(fd, message.data() + written, message.size() - written);
            if (n <= 0)
                break;
            written += static_cast<size_t>(n);
        }
        if (asRoot_)
            (void)::fchown(fd, mailUid_, mailGid_);
        ::close(fd);
    }

    // The server goes away as a crashed or switched-off host does: the master and every process it
    // started (login, auth, the imap processes serving open connections) are killed at once, so
    // open connections are cut and new ones refused. The master is held first so that it cannot
    // start replacements while its children die.
    void KillProcessTree()
    {
        if (!process_ || process_->Pid() <= 0)
            return;
        const pid_t master = process_->Pid();
        ::kill(master, SIGSTOP);
        std::vector<pid_t> tree{master};
        for (size_t at = 0; at < tree.size(); ++at)
            for (const pid_t child : ChildrenOf(tree[at]))
                tree.push_back(child);
        for (size_t at = tree.size(); at-- > 1;)
            ::kill(tree[at], SIGKILL);
        process_->Kill(SIGKILL);
        process_.reset();
    }

    // Starts the server again after KillProcessTree, on the same ports over the same mail.
    bool StartAgain()
    {
        if (process_)
            return started_;
        process_ =
            std::make_unique<ChildProcess>(std::vector<std::string>{"/usr/sbin/dovecot", "-c", ConfigPath(), "-F"});
        started_ = process_->Started() && WaitUntilListening();
        return started_;
    }

    // Runs doveadm against this server; its standard output, or nothing when it failed.
    bool Doveadm(const std::vector<std::string>& arguments, std::string* output = nullptr) const
    {
        std::vector<std::string> argv{"/usr/bin/doveadm", "-c", ConfigPath()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        if (output == nullptr)
            return RunCommand(argv);
        ChildProcess child(argv);
        std::string line;
        output->clear();
        while (child.ReadLine(line))
            *output += line + "\n";
        return true;
    }

private:
    static std::vector<pid_t> ChildrenOf(pid_t parent)
    {
        std::vector<pid_t> children;
        std::error_code error;
        for (std::filesystem::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
            const auto& entry = *it;
            const std::string name = entry.path().filename().string();
            if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
                continue;
            std::ifstream stat(entry.path() / "stat");
            std::string text;
            std::getline(stat, text);
            // "pid (comm) state ppid ...": the command may hold spaces and parentheses.
            const size_t close = text.rfind(')');
            if (close == std::string::npos)
                continue;
            char state = 0;
            int ppid = 0;
            if (std::sscanf(text.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == parent)
                children.push_back(static_cast<pid_t>(std::stoi(name)));
        }
        return children;
    }

    static bool CanConnect(const char* host, int port)
    {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        ::inet_pton(AF_INET, host, &address.sin_addr);
        const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(s);
        return ok;
    }

    bool WaitUntilListening() const
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            siginfo_t info{};
            if (::waitid(P_PID, static_cast<id_t>(process_->Pid()), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                info.si_pid != 0)
                return false;
            if (CanConnect("127.0.0.1", imapPort_) && CanConnect("127.0.0.1", imapsPort_) &&
                CanConnect("127.0.0.2", imapPort_))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    void OwnToMail(const std::filesystem::path& path) const
    {
        if (asRoot_)
            (void)::chown(path.c_str(), mailUid_, mailGid_);
    }

    void WriteConfig() const
    {
        const std::string dir = dir_.Path().string();
        std::string users;
        for (const auto& user : options_.users) {
            users += user.name + ":{PLAIN}" + user.password + ":" + std::to_string(mailUid_) + ":" +
                      std::to_string(mailGid_) + "::" + dir + "/mail/" + user.name + "::" + user.extraFields + "\n";
        }
        dir_.WriteFile("passwd", users);
        std::string internalUser = "dovecot";
        std::string loginUser = "dovenull";
        if (!asRoot_) {
            const struct passwd* self = ::getpwuid(::geteuid());
            internalUser = loginUser = self != nullptr ? self->pw_name : "nobody";
        }
        std::string conf;
        conf += "base_dir = " + dir + "/run\n";
        conf += "state_dir = " + dir + "/state\n";
        conf += "log_path = " + dir + "/dovecot.log\n";
        conf += "protocols = imap\n";
        conf += "listen = 127.0.0.1, 127.0.0.2\n";
        conf += "ssl = yes\n";
        conf += "ssl_cert = <" + certificate_.certificate.string() + "\n";
        conf += "ssl_key = <" + certificate_.key.string() + "\n";
        conf += "ssl_dh = </usr/share/dovecot/dh.pem\n";
        conf += "disable_plaintext_auth = no\n";
        conf += "auth_mechanisms = plain login\n";
        conf += "auth_failure_delay = 0\n";
        conf += "default_internal_user = " + internalUser + "\n";
        conf += "default_login_user = " + loginUser + "\n";
        conf += "first_valid_uid = " + std::to_string(std::min<unsigned>(mailUid_, 1000)) + "\n";
        conf += "mail_location = maildir:~/Maildir\n";
        conf += "mail_plugins = quota\n";
        conf += "plugin {\n  quota = maildir:User quota\n}\n";
        conf += "passdb {\n  driver = passwd-file\n  args = scheme=PLAIN username_format=%u " + dir + "/passwd\n}\n";
        conf += "userdb {\n  driver = passwd-file\n  args = username_format=%u " + dir + "/passwd\n}\n";
        conf += "service imap-login {\n  chroot =\n  inet_listener imap {\n    port = " + std::to_string(imapPort_) +
                "\n  }\n  inet_listener imaps {\n    port = " + std::to_string(imapsPort_) + "\n    ssl = yes\n  }\n}\n";
        conf += "service anvil {\n  chroot =\n}\n";
        conf += "local 127.0.0.2 {\n  ssl = no\n  protocol imap {\n    imap_capability = " + options_.reducedCapability + "\n  }\n}\n";
        conf += options_.extraConfig;
        dir_.WriteFile("dovecot.conf", conf);
    }

    Options options_;
    TempDir dir_;
    TestCertificateAuthority ca_;
    TestCertificateAuthority::ServerCertificate certificate_;
    bool asRoot_ = false;
    unsigned mailUid_ = 0;
    unsigned mailGid_ = 0;
    int imapPort_ = 0;
    int imapsPort_ = 0;
    unsigned messageCount_ = 0;
    std::set<std::string> preparedFolders_;
    std::unique_ptr<ChildProcess> process_;
    bool started_ = false;
};

}  // namespace VelmoorTest
