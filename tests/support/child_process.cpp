// Test helper: child processes of the fixtures (environment, start, stop,
// programs run with a deadline, log files).
#include "tests/support/child_process.h"

#include <errno.h>
#include <fcntl.h>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

// Starts, watches and ends child processes for the fixtures. Child_Spawn is for long-running
// programs: it sends their output to files, can put them in another network namespace and returns
// a pid that the caller later passes to Child_End. Child_Run is for short programs and collects
// both output streams through pipes until they close or the deadline passes. The file helpers read
// the logs that Child_Spawn's children write, so a test can wait for a line to appear. Deadlines
// are all measured with Child_NowMs.
extern char **environ;

namespace {

int StatusCode(int status) {
    // Exit code 3 stays 3, while an end by SIGTERM, 15, gives 143.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// In the child between fork and exec: only async-signal-safe calls.
void ResetChildSignals() {
    // The signal mask and ignored signals survive exec. With SIGTERM still blocked, for example,
    // the child would not react to Child_End until SIGKILL.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    signal(SIGPIPE, SIG_DFL);
    signal(SIGINT, SIG_DFL);
}

// In the child, in its new network namespace: loopback up (127.0.0.1), as
// on a camera. Plain system calls only.
void LoopbackUp() {
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    struct ifreq ifr;
    memset(&ifr, 0, sizeof(ifr));
    // Three bytes: "lo" and its terminator.
    memcpy(ifr.ifr_name, "lo", 3);
    // The current flags are read first and only IFF_UP is added, so the interface's other flags
    // stay as they were.
    if (ioctl(fd, SIOCGIFFLAGS, &ifr) == 0) {
        ifr.ifr_flags = static_cast<short>(ifr.ifr_flags | IFF_UP);
        ioctl(fd, SIOCSIFFLAGS, &ifr);
    }
    close(fd);
}

// The result borrows the strings of `items`, which must outlive it unchanged. Callers build it
// before fork, because allocating memory in the child is not async-signal-safe.
std::vector<char *> Pointers(const std::vector<std::string> &items) {
    std::vector<char *> p;
    for (const std::string &s : items) p.push_back(const_cast<char *>(s.c_str()));
    p.push_back(nullptr);
    return p;
}

}  // namespace

int64_t Child_NowMs() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // 5 s and 250000000 ns give 5250. The monotonic clock does not jump when the system time is
    // set, so deadlines hold.
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

std::string Child_ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::vector<std::string> Child_Env(const std::map<std::string, std::string> &overrides) {
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e) {
        std::string entry(*e);
        std::string name = entry.substr(0, entry.find('='));
        // An inherited entry is dropped when its whole name is overridden, so the child sees one
        // value per overridden name.
        if (overrides.count(name) == 0) env.push_back(entry);
    }
    for (const auto &kv : overrides) env.push_back(kv.first + "=" + kv.second);
    return env;
}

pid_t Child_Spawn(const std::string &binary, const std::vector<std::string> &args,
                  const std::vector<std::string> &env, const std::string &outPath,
                  const std::string &errPath, const ChildNet &net) {
    int netFd = -1;
    // The namespace is opened in the parent, so a missing one is reported as -1 before anything is
    // forked.
    if (net.kind == ChildNet::NAMED) {
        netFd = open(("/run/netns/" + net.name).c_str(), O_RDONLY | O_CLOEXEC);
        if (netFd < 0) return -1;
    }
    std::vector<std::string> all = {binary};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char *> argv = Pointers(all);
    std::vector<char *> envp = Pointers(env);
    // Truncating means the files hold only this run, so texts counted in a log never stem from an
    // earlier start.
    int outFd = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    int errFd = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (outFd < 0 || errFd < 0) {
        if (outFd >= 0) close(outFd);
        if (errFd >= 0) close(errFd);
        if (netFd >= 0) close(netFd);
        return -1;
    }
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before prctl took effect, the death signal would never come. A
        // changed parent pid reveals that case, and the child ends itself.
        if (getppid() != parent) _exit(127);
        int devNull = open("/dev/null", O_RDONLY);
        if (devNull >= 0) dup2(devNull, STDIN_FILENO);
        dup2(outFd, STDOUT_FILENO);
        dup2(errFd, STDERR_FILENO);
        // A test runner may have blocked or ignored signals; the child starts clean.
        ResetChildSignals();
        if (net.kind == ChildNet::NAMED && setns(netFd, CLONE_NEWNET) != 0) _exit(126);
        // Without root a user namespace comes first; the child keeps its
        // user towards the files it opens.
        if (net.kind == ChildNet::PRIVATE) {
            // The plain unshare needs privileges; the second attempt gains them inside a new user
            // namespace. By now the caller has its pid, so a failure shows as exit code 126.
            if (unshare(CLONE_NEWNET) != 0 && unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0)
                _exit(126);
            LoopbackUp();
        }
        execve(binary.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    close(outFd);
    close(errFd);
    if (netFd >= 0) close(netFd);
    return pid;
}

int Child_End(pid_t pid, int graceMs) {
    // kill with 0 or -1 would reach a whole process group or every process we may signal, so a
    // child that never started must stop here.
    if (pid <= 0) return -1;
    kill(pid, SIGTERM);
    int64_t until = Child_NowMs() + graceMs;
    int status = 0;
    while (Child_NowMs() < until) {
        if (waitpid(pid, &status, WNOHANG) == pid) return StatusCode(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    // SIGKILL cannot be caught, so this wait may block; it also keeps the child from staying a
    // zombie.
    waitpid(pid, &status, 0);
    return StatusCode(status);
}

int Child_Run(const std::vector<std::string> &argv, std::string *out, std::string *err,
              int timeoutMs) {
    if (argv.empty()) return -1;
    int outPipe[2], errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0) return -1;
    if (pipe2(errPipe, O_CLOEXEC) != 0) {
        close(outPipe[0]);
        close(outPipe[1]);
        return -1;
    }
    std::vector<char *> args = Pointers(argv);
    pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        int devNull = open("/dev/null", O_RDONLY);
        if (devNull >= 0) dup2(devNull, STDIN_FILENO);
        dup2(outPipe[1], STDOUT_FILENO);
        dup2(errPipe[1], STDERR_FILENO);
        ResetChildSignals();
        execvp(args[0], args.data());
        _exit(127);
    }
    close(outPipe[1]);
    close(errPipe[1]);
    std::string text[2];
    // Both pipes are watched together. Reading one to its end first could block the child on the
    // other once that pipe is full.
    struct pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    // Without a child there is nothing to read: the loop is skipped and the pipes are still closed
    // before -1 is returned.
    int readers = pid > 0 ? 2 : 0;
    bool killed = false;
    const int64_t until = Child_NowMs() + timeoutMs;
    while (readers > 0) {
        const int64_t left = until - Child_NowMs();
        if (left <= 0) {
            kill(pid, SIGKILL);
            killed = true;
            break;
        }
        int rc = poll(fds, 2, static_cast<int>(left));
        if (rc < 0 && errno == EINTR) continue;
        if (rc < 0) break;
        for (int i = 0; i < 2; i++) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[65536];
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                text[i].append(buf, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                // poll ignores a negative descriptor, so a finished stream drops out while the
                // other is still read.
                fds[i].fd = -1;
                readers--;
            }
        }
    }
    close(outPipe[0]);
    close(errPipe[0]);
    // Text read before a time-out is handed over too, although the result is then -1.
    if (out) *out = text[0];
    if (err) *err = text[1];
    if (pid < 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    if (killed || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

int Child_CountInFile(const std::string &path, const std::string &text) {
    std::string log = Child_ReadFile(path);
    int n = 0;
    // The search moves on by one character, so overlapping matches count: "aa" occurs twice in
    // "aaa".
    for (size_t pos = log.find(text); pos != std::string::npos; pos = log.find(text, pos + 1)) ++n;
    return n;
}

bool Child_WaitInFile(const std::string &path, const std::string &text, int count, int timeoutMs) {
    int64_t until = Child_NowMs() + timeoutMs;
    for (;;) {
        // The file is read afresh from its start each round, so earlier occurrences count too.
        // Checking before the clock gives one look even with a time-out of 0.
        if (Child_CountInFile(path, text) >= count) return true;
        if (Child_NowMs() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}
