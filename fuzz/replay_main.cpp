// Corpus replayer: feeds every file named on the command line (directories
// are read one level deep) to the fuzz target, so CI runs the seed corpus
// and every saved crash without libFuzzer.
#include <dirent.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/stat.h>

#include <string>
#include <vector>

// Turns the command-line arguments into a flat list of file paths, then reads each file whole into
// one reused buffer and hands it to the linked fuzz target in list order. Nothing is caught around
// the target, so an input that makes it abort ends the run there. The closing count is printed
// only when each listed file could be read and the target returned from it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
// Weak, so a target that doesn't define it still links; the address is then null, which main tests
// before the call.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) __attribute__((weak));

namespace {

bool ReadFile(const std::string &path, std::vector<uint8_t> *out) {
    FILE *fp = fopen(path.c_str(), "rb");
    if (fp == nullptr) {
        return false;
    }
    // main passes the same vector for each file, so the previous content must go first.
    out->clear();
    uint8_t buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), fp)) > 0) {
        out->insert(out->end(), buf, buf + n);
    }
    fclose(fp);
    return true;
}

void Collect(const std::string &path, std::vector<std::string> *files) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        fprintf(stderr, "cannot read %s\n", path.c_str());
        return;
    }
    if (!S_ISDIR(st.st_mode)) {
        files->push_back(path);
        return;
    }
    DIR *dir = opendir(path.c_str());
    if (dir == nullptr) {
        return;
    }
    while (struct dirent *entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        const std::string child = path + "/" + name;
        // Subdirectories and other non-regular entries are skipped, which keeps the reading one
        // level deep.
        if (stat(child.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            files->push_back(child);
        }
    }
    closedir(dir);
}

}  // namespace

int main(int argc, char **argv) {
    if (LLVMFuzzerInitialize != nullptr) {
        LLVMFuzzerInitialize(&argc, &argv);
    }
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        Collect(argv[i], &files);
    }
    // A run that found nothing to replay ends with 1 instead of passing.
    if (files.empty()) {
        fprintf(stderr, "no inputs: give corpus files or directories\n");
        return 1;
    }
    std::vector<uint8_t> data;
    for (const std::string &file : files) {
        if (!ReadFile(file, &data)) {
            fprintf(stderr, "cannot read %s\n", file.c_str());
            return 1;
        }
        LLVMFuzzerTestOneInput(data.data(), data.size());
    }
    printf("replayed %zu inputs\n", files.size());
    return 0;
}
