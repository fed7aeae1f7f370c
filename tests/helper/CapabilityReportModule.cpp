// Loaded into a process through LD_PRELOAD or GTK_MODULES, the way code of
// the user's choosing gets into the GUI. On loading it appends one line to
// the file named by KX_CAPABILITY_REPORT: the process name and its
// capability sets as /proc/self/status shows them.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

__attribute__((constructor)) void Report() {
    const char* path = std::getenv("KX_CAPABILITY_REPORT");
    if (path == nullptr) {
        return;
    }
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) {
        return;
    }
    std::string line;
    char field[256];
    while (std::fgets(field, sizeof field, status) != nullptr) {
        char* end = field + std::strcspn(field, "\n");
        *end = '\0';
        for (const char* name : {"Name:", "CapInh:", "CapPrm:", "CapEff:", "CapAmb:"}) {
            if (std::strncmp(field, name, std::strlen(name)) == 0) {
                line += field;
                line += ' ';
            }
        }
    }
    std::fclose(status);
    line += '\n';
    // One write, so that lines of processes loading it at once stay whole.
    const int report = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (report >= 0) {
        if (write(report, line.data(), line.size()) < 0) {
            std::perror("KX_CAPABILITY_REPORT");
        }
        close(report);
    }
}

}  // namespace

// GTK calls this once it has loaded a module; there is nothing left to do.
extern "C" void gtk_module_init(int*, char***) {}
