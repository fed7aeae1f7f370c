// Holds every packet of one netfilter queue for a fixed time, then accepts
// it: a delay on a link, for kernels without the netem qdisc.
//
//   nfq-delay --queue N --hold-ms MS [--count N] [--run-ms MS]
//
// Prints "ready" once bound to the queue and "held N" at the end. Ends after
// accepting N packets (default 1) or after MS milliseconds (default 5000);
// packets still held then are accepted at once.

// glibc's network headers first: the kernel's then leave their shared
// definitions alone.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <libnetfilter_queue/libnetfilter_queue.h>
#include <linux/netfilter.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <string>

namespace {

struct Held {
    uint32_t id;
    long long releaseAtUs;
};

struct State {
    long holdMs;
    std::deque<Held> held;
    long total = 0;
};

// Microseconds: a hold counted in whole milliseconds from a floored reading
// could end up to a millisecond early.
long long NowUs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000LL + now.tv_nsec / 1000;
}

int OnPacket(nfq_q_handle*, nfgenmsg*, nfq_data* data, void* context) {
    State& state = *static_cast<State*>(context);
    const nfqnl_msg_packet_hdr* header = nfq_get_msg_packet_hdr(data);
    if (header != nullptr) {
        state.held.push_back({ntohl(header->packet_id), NowUs() + state.holdMs * 1000LL});
        ++state.total;
    }
    return 0;
}

int Usage(const char* program) {
    std::fprintf(stderr, "usage: %s --queue N --hold-ms MS [--count N] [--run-ms MS]\n", program);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    long queue = -1;
    long count = 1;
    long runMs = 5000;
    State state{-1, {}};
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        const long value = std::atol(argv[i + 1]);
        if (option == "--queue") {
            queue = value;
        } else if (option == "--hold-ms") {
            state.holdMs = value;
        } else if (option == "--count") {
            count = value;
        } else if (option == "--run-ms") {
            runMs = value;
        } else {
            return Usage(argv[0]);
        }
    }
    if (argc % 2 == 0 || queue < 0 || queue > 65535 || state.holdMs < 0 || count < 1 || runMs < 1) {
        return Usage(argv[0]);
    }

    nfq_handle* handle = nfq_open();
    if (handle == nullptr) {
        std::perror("nfq_open");
        return 1;
    }
    nfq_q_handle* queueHandle =
        nfq_create_queue(handle, static_cast<uint16_t>(queue), OnPacket, &state);
    if (queueHandle == nullptr || nfq_set_mode(queueHandle, NFQNL_COPY_META, 0) < 0) {
        std::perror("nfq_create_queue");
        nfq_close(handle);
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);

    const int fd = nfq_fd(handle);
    const long long end = NowUs() + runMs * 1000LL;
    long accepted = 0;
    char buffer[4096];
    for (long long now = NowUs(); accepted < count && now < end; now = NowUs()) {
        long long wait = end - now;
        if (!state.held.empty() && state.held.front().releaseAtUs - now < wait) {
            wait = state.held.front().releaseAtUs - now;
        }
        pollfd waiting{fd, POLLIN, 0};
        if (wait > 0 && poll(&waiting, 1, static_cast<int>((wait + 999) / 1000)) > 0) {
            const ssize_t length = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (length > 0) {
                nfq_handle_packet(handle, buffer, static_cast<int>(length));
            }
        }
        now = NowUs();
        while (!state.held.empty() && state.held.front().releaseAtUs <= now && accepted < count) {
            nfq_set_verdict(queueHandle, state.held.front().id, NF_ACCEPT, 0, nullptr);
            state.held.pop_front();
            ++accepted;
        }
    }
    for (const Held& packet : state.held) {
        nfq_set_verdict(queueHandle, packet.id, NF_ACCEPT, 0, nullptr);
    }
    std::printf("held %ld\n", state.total);
    nfq_destroy_queue(queueHandle);
    nfq_close(handle);
    return 0;
}
