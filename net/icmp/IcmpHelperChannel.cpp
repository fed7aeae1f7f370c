/*
 * Runs the helper program as a child process joined by a SEQPACKET socket pair, and lets one
 * exchange at a time through under a single mutex. Start spawns the helper once and stores any
 * spawn error in brokenError. Exchange sends one Request datagram, polls for the Reply, checks its
 * size and decodes it. Any channel failure is latched through Broken, so later calls return it at
 * once. Stop closes the parent's end, reaps the helper (killing it if it lingers) and resets every
 * field, so Start can run again.
 */
#include "IcmpHelperChannel.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <ctime>

namespace {

constexpr char kHelperName[] = "kestrix-icmp-helper";

// The helper's own time-outs bound an exchange to about two seconds; a
// helper silent for much longer is stuck and will not be waited for again.
constexpr int kReplyWaitMs = 10000;
// How long Stop() lets the helper end by itself before killing it.
constexpr unsigned kExitWaitMs = 3000;
constexpr unsigned kExitPollMs = 10;

// Polls waitpid without blocking every kExitPollMs for up to kExitWaitMs, which is 300 tries at 10
// ms each, then sends SIGKILL. A waitpid error other than EINTR also ends the wait, since no child
// would be left to collect.
void Reap(pid_t pid) {
    int status = 0;
    for (unsigned waited = 0; waited < kExitWaitMs; waited += kExitPollMs) {
        const pid_t ended = waitpid(pid, &status, WNOHANG);
        if (ended == pid || (ended < 0 && errno != EINTR)) {
            return;
        }
        const timespec pause{0, static_cast<long>(kExitPollMs) * 1000000L};
        nanosleep(&pause, nullptr);
    }
    kill(pid, SIGKILL);
    // After SIGKILL, the blocking waitpid is repeated only when interrupted, so the killed child
    // is collected.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

// Every set-up call runs while steps is being built, and each returns an error number. The loop
// below keeps the first nonzero one. The child starts with no blocked signals and every signal at
// its default action, whatever this process had set.
int SpawnOnto(const std::string& path, int channelEnd, pid_t* pid) {
    posix_spawn_file_actions_t actions;
    if (const int error = posix_spawn_file_actions_init(&actions)) {
        return error;
    }
    posix_spawnattr_t attributes;
    if (const int error = posix_spawnattr_init(&attributes)) {
        posix_spawn_file_actions_destroy(&actions);
        return error;
    }
    sigset_t noSignals;
    sigset_t allSignals;
    sigemptyset(&noSignals);
    sigfillset(&allSignals);
    // The duplicate first: the opens may replace the descriptor it copies.
    const int steps[] = {
        posix_spawn_file_actions_adddup2(&actions, channelEnd,
                                         IcmpHelperProtocol::kChannelDescriptor),
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0),
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0),
        posix_spawn_file_actions_addclosefrom_np(&actions,
                                                 IcmpHelperProtocol::kChannelDescriptor + 1),
        posix_spawnattr_setsigmask(&attributes, &noSignals),
        posix_spawnattr_setsigdefault(&attributes, &allSignals),
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF),
    };
    int error = 0;
    for (const int step : steps) {
        if (error == 0) {
            error = step;
        }
    }
    if (error == 0) {
        // The helper's argv[0] is its fixed name rather than path.
        char* const arguments[] = {const_cast<char*>(kHelperName), nullptr};
        char* const environment[] = {nullptr};
        error = posix_spawn(pid, path.c_str(), &actions, &attributes, arguments, environment);
    }
    // Both attribute objects are destroyed on every path after both inits succeeded, a failed
    // posix_spawn included.
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return error;
}

}  // namespace

IcmpHelperChannel& IcmpHelperChannel::Process() {
    static IcmpHelperChannel channel;
    return channel;
}

std::string IcmpHelperChannel::HelperPath() {
    char executable[PATH_MAX];
    // readlink does not terminate the text, so the string is built from the returned length. A
    // failure gives an empty path.
    const ssize_t length = readlink("/proc/self/exe", executable, sizeof executable - 1);
    if (length <= 0) {
        return {};
    }
    std::string path(executable, static_cast<size_t>(length));
    // Keeps everything up to and including the last slash: /opt/k/bin/kestrix becomes /opt/k/bin/,
    // and the relative part is appended to that.
    path.erase(path.rfind('/') + 1);
    return path + "../libexec/kestrix/" + kHelperName;
}

int IcmpHelperChannel::Spawn(const std::string& path, pid_t* pid, int* channel) {
    int ends[2];
    // Both ends are close-on-exec, so no other program started by this process inherits them. The
    // helper's copy loses the flag through the dup2 in SpawnOnto.
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
        return errno;
    }
    // dup2() onto its own number would leave close-on-exec set.
    if (ends[1] == IcmpHelperProtocol::kChannelDescriptor) {
        // The copy lands above kChannelDescriptor and the original is closed.
        const int moved =
            fcntl(ends[1], F_DUPFD_CLOEXEC, IcmpHelperProtocol::kChannelDescriptor + 1);
        // errno is saved before close can change it.
        const int error = errno;
        close(ends[1]);
        if (moved < 0) {
            close(ends[0]);
            return error;
        }
        ends[1] = moved;
    }
    pid_t child = -1;
    const int error = SpawnOnto(path, ends[1], &child);
    // The parent drops its copy of the child's end right away, so the helper sees end of file once
    // ends[0] is closed in Stop.
    close(ends[1]);
    if (error != 0) {
        close(ends[0]);
        return error;
    }
    *pid = child;
    *channel = ends[0];
    return 0;
}

// A Start while the channel is already in use does nothing, which keeps the first helper and its
// error.
void IcmpHelperChannel::Start(const std::string& path) {
    const std::lock_guard<std::mutex> lock(mutex);
    if (inUse) {
        return;
    }
    inUse = true;
    brokenError = Spawn(path, &helper, &channel);
}

void IcmpHelperChannel::Stop() {
    const std::lock_guard<std::mutex> lock(mutex);
    if (!inUse) {
        return;
    }
    // The helper ends when it reads the end of its channel.
    if (channel >= 0) {
        close(channel);
    }
    if (helper > 0) {
        Reap(helper);
    }
    // Clearing brokenError, channel and helper lets a later Start spawn a fresh helper.
    inUse = false;
    channel = -1;
    helper = -1;
    brokenError = 0;
}

bool IcmpHelperChannel::InUse() const {
    const std::lock_guard<std::mutex> lock(mutex);
    return inUse;
}

int IcmpHelperChannel::Exchange(const IcmpHelperProtocol::Request& request, EchoOutcome* outcome) {
    const std::lock_guard<std::mutex> lock(mutex);
    if (!inUse) {
        return ENOTCONN;
    }
    if (brokenError != 0) {
        return brokenError;
    }
    // With MSG_NOSIGNAL, a helper that has ended yields an error instead of SIGPIPE in this
    // process. Any result other than the whole message marks the channel broken.
    if (send(channel, &request, sizeof request, MSG_NOSIGNAL) !=
        static_cast<ssize_t>(sizeof request)) {
        return Broken(errno);
    }

    pollfd ready{channel, POLLIN, 0};
    int polled;
    while ((polled = poll(&ready, 1, kReplyWaitMs)) < 0 && errno == EINTR) {
    }
    if (polled < 0) {
        return Broken(errno);
    }
    if (polled == 0) {
        // A helper silent past kReplyWaitMs is killed. The latched ETIMEDOUT keeps it out of use
        // until Stop.
        kill(helper, SIGKILL);
        return Broken(ETIMEDOUT);
    }

    IcmpHelperProtocol::Reply reply{};
    ssize_t size;
    // MSG_TRUNC makes recv return the datagram's full length even when it is larger than Reply. An
    // oversized message therefore fails the size check below instead of passing as cut.
    while ((size = recv(channel, &reply, sizeof reply, MSG_TRUNC)) < 0 && errno == EINTR) {
    }
    if (size < 0) {
        return Broken(errno);
    }
    // Nothing at all: the helper has ended.
    if (size == 0) {
        return Broken(EPIPE);
    }
    // A wrong size, or a reply Decode rejects, also gets the helper killed, and is reported as
    // EPROTO.
    if (static_cast<size_t>(size) != sizeof reply || !IcmpHelperProtocol::Decode(reply, outcome)) {
        kill(helper, SIGKILL);
        return Broken(EPROTO);
    }
    return 0;
}

// Exchange returns at a nonzero brokenError before touching the socket, so only the first channel
// error is ever stored. Stop clears it.
int IcmpHelperChannel::Broken(int error) {
    brokenError = error;
    return error;
}
