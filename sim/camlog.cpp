// camlog: the camera platform's log store for the virtual camera. Appends its
// standard input to a file and rotates the file by size (FILE.1 … FILE.K), so
// a log never grows without bound. Run by scripts/virtual-camera, one per log.
//
//   camlog FILE [--max-bytes N] [--keep K]
//
// Rotation happens at a line end when there is one, so a line is not split
// across files. camlog ends at the end of its input: it outlives the program
// it logs for and keeps that program's last lines. SIGINT and SIGHUP (a
// Ctrl-C in the launcher's terminal reaches its whole process group) are
// ignored for the same reason.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace {

struct Options {
    std::string path;
    long long maxBytes = 10LL << 20;
    int keep = 3;
};

bool ParseCount(const char *text, long long min, long long *out) {
    char *end = nullptr;
    errno = 0;
    long long v = strtoll(text, &end, 10);
    if (errno != 0 || !end || *end != '\0' || v < min) return false;
    *out = v;
    return true;
}

bool ParseArgs(int argc, char **argv, Options *o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        long long v = 0;
        if (a == "--max-bytes" && i + 1 < argc && ParseCount(argv[i + 1], 1024, &v)) {
            o->maxBytes = v;
            ++i;
        } else if (a == "--keep" && i + 1 < argc && ParseCount(argv[i + 1], 1, &v) && v <= 99) {
            o->keep = static_cast<int>(v);
            ++i;
        } else if (o->path.empty() && !a.empty() && a[0] != '-') {
            o->path = a;
        } else {
            return false;
        }
    }
    return !o->path.empty();
}

class RotatingFile {
public:
    explicit RotatingFile(const Options &o) : o_(o) {}
    ~RotatingFile() {
        if (fd_ >= 0) close(fd_);
    }

    bool Open() {
        fd_ = open(o_.path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd_ < 0) {
            fprintf(stderr, "camlog: cannot open %s: %s\n", o_.path.c_str(), strerror(errno));
            return false;
        }
        struct stat st;
        size_ = fstat(fd_, &st) == 0 ? st.st_size : 0;
        return true;
    }

    // Writes `len` bytes, rotating first whenever they would pass the limit.
    void Write(const char *data, size_t len) {
        while (len > 0) {
            const long long room = o_.maxBytes - size_;
            if (static_cast<long long>(len) <= room) {
                Put(data, len);
                return;
            }
            // What still fits, up to its last line end; the rest goes to the next file.
            size_t fits = room > 0 ? static_cast<size_t>(room) : 0;
            size_t cut = 0;
            for (size_t i = fits; i > 0; --i) {
                if (data[i - 1] == '\n') {
                    cut = i;
                    break;
                }
            }
            if (cut == 0 && size_ == 0) cut = fits > 0 ? fits : len;  // one line longer than a file
            Put(data, cut);
            data += cut;
            len -= cut;
            Rotate();
        }
    }

private:
    void Put(const char *data, size_t len) {
        while (len > 0) {
            ssize_t n = write(fd_, data, len);
            if (n < 0) {
                if (errno == EINTR) continue;
                return;  // a full disk loses log lines, never the program's output pipe
            }
            data += n;
            len -= static_cast<size_t>(n);
            size_ += n;
        }
    }

    void Rotate() {
        for (int i = o_.keep - 1; i >= 1; --i) {
            const std::string from = o_.path + "." + std::to_string(i);
            const std::string to = o_.path + "." + std::to_string(i + 1);
            rename(from.c_str(), to.c_str());
        }
        rename(o_.path.c_str(), (o_.path + ".1").c_str());
        close(fd_);
        fd_ = -1;
        size_ = 0;
        if (!Open()) fd_ = open("/dev/null", O_WRONLY | O_CLOEXEC);
    }

    const Options &o_;
    int fd_ = -1;
    long long size_ = 0;
};

}  // namespace

int main(int argc, char **argv) {
    Options o;
    if (!ParseArgs(argc, argv, &o)) {
        fprintf(stderr, "usage: camlog FILE [--max-bytes N (>= 1024)] [--keep K (1..99)]\n");
        return 2;
    }
    signal(SIGINT, SIG_IGN);
    signal(SIGHUP, SIG_IGN);
    RotatingFile file(o);
    if (!file.Open()) return 1;
    char buf[65536];
    for (;;) {
        ssize_t n = read(STDIN_FILENO, buf, sizeof(buf));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        file.Write(buf, static_cast<size_t>(n));
    }
    return 0;
}
