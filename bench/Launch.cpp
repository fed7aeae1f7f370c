// Runs a program and reports what it cost: wall time, user and system CPU
// time and peak resident memory of the child, from the kernel's accounting.
//
//   kx_bench_launch [--window SETTLE_MS] -- PROGRAM [ARGS...]
//
// With --window the child is a GUI program on $DISPLAY: the time from its
// exec to the mapping of its first top-level window is reported as well, and
// SETTLE_MS later, its first paint done, the child is ended with SIGTERM.
// The child is killed when it runs longer than a minute.
//
// The report is the last line on stdout:
//   measured wall_ms=W user_ms=U sys_ms=S maxrss_kb=K exit=E [shown_ms=T]

#include <X11/Xlib.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kTimeoutMs = 60000;

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double Ms(const timeval& time) { return time.tv_sec * 1000.0 + time.tv_usec / 1000.0; }

int Usage(const char* program) {
    std::fprintf(stderr, "usage: %s [--window SETTLE_MS] -- PROGRAM [ARGS...]\n", program);
    return 2;
}

// True once a top-level window of a client has been mapped. Override-redirect
// windows (menus, tooltips) do not count.
bool WindowMapped(Display* display) {
    bool mapped = false;
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MapNotify && !event.xmap.override_redirect) {
            mapped = true;
        }
    }
    return mapped;
}

}  // namespace

int main(int argc, char** argv) {
    long settleMs = -1;
    int first = 1;
    if (argc > 2 && std::string(argv[1]) == "--window") {
        settleMs = std::atol(argv[2]);
        first = 3;
    }
    if (first + 1 >= argc || std::string(argv[first]) != "--" || (first == 3 && settleMs < 0)) {
        return Usage(argv[0]);
    }
    char** command = argv + first + 1;

    Display* display = nullptr;
    if (settleMs >= 0) {
        display = XOpenDisplay(nullptr);
        if (display == nullptr) {
            std::fprintf(stderr, "cannot open the display\n");
            return 1;
        }
        XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
        XSync(display, False);
    }

    std::fflush(stdout);
    const Clock::time_point start = Clock::now();
    const pid_t child = fork();
    if (child < 0) {
        std::perror("fork");
        return 1;
    }
    if (child == 0) {
        execvp(command[0], command);
        std::perror(command[0]);
        _exit(127);
    }
    const int exitFd = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
    if (exitFd < 0) {
        std::perror("pidfd_open");
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        return 1;
    }

    double shownMs = -1;
    bool ended = false;
    for (double waited = 0; !ended && waited < kTimeoutMs; waited = MsSince(start)) {
        pollfd watched[2] = {{exitFd, POLLIN, 0},
                             {display ? ConnectionNumber(display) : -1, POLLIN, 0}};
        const int remaining = static_cast<int>(kTimeoutMs - waited) + 1;
        if (poll(watched, display ? 2 : 1, remaining) <= 0) {
            continue;
        }
        ended = (watched[0].revents & POLLIN) != 0;
        if (display != nullptr && shownMs < 0 && WindowMapped(display)) {
            shownMs = MsSince(start);
            usleep(static_cast<useconds_t>(settleMs * 1000));
            kill(child, SIGTERM);
        }
    }
    if (!ended) {
        kill(child, SIGKILL);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    const double wallMs = MsSince(start);
    close(exitFd);
    if (display != nullptr) {
        XCloseDisplay(display);
    }

    const int exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::printf("measured wall_ms=%.1f user_ms=%.1f sys_ms=%.1f maxrss_kb=%ld exit=%d", wallMs,
                Ms(usage.ru_utime), Ms(usage.ru_stime), usage.ru_maxrss, exitCode);
    if (display != nullptr) {
        std::printf(" shown_ms=%.1f", shownMs);
    }
    std::printf("\n");
    return ended && (display == nullptr || shownMs >= 0) ? 0 : 1;
}
