/*
 * Forwards loopback TCP connections to a target port and holds every chunk for a fixed time in
 * each direction. One thread runs a poll loop: it reads what has arrived, queues it with the time
 * it is due, then sends what is due and sleeps until the next chunk or event. Each accepted client
 * gets its own connection to the target, and the two sockets serve as two opposite directions. The
 * loop also counts bursts, meaning client data that follows something delivered from the server,
 * which gives the number of round trips. The destructor stops the thread through a pipe.
 */
#include "DelayRelay.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <list>
#include <stdexcept>
#include <vector>

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

sockaddr_in loopback(quint16 port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Without this, Nagle's algorithm could hold small writes back until an acknowledgement and add
// waiting beyond the configured delay.
void noDelay(int socket) {
    const int on = 1;
    setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// Bytes on their way in one direction, each chunk due at its time.
struct Direction {
    int from = -1;
    int to = -1;
    // Ordered by due time, since every chunk gets the same delay on a steady clock; looking at the
    // front is therefore enough to find the next one due.
    std::deque<std::pair<Clock::time_point, std::vector<char>>> held;
    bool ended = false; // the sending side closed
    bool shut = false;  // and that was passed on
};

struct Link {
    Direction up;            // client to server
    Direction down;          // server to client
    // Starts true so that the client's first chunk counts as a burst.
    bool serverSpoke = true; // the client received something since its last burst
};

// Passes on every chunk that is due, noting whether there was any; returns false when the
// receiving side is gone.
bool deliver(Direction& direction, Clock::time_point now, bool& passed) {
    passed = passed || (!direction.held.empty() && direction.held.front().first <= now);
    while (!direction.held.empty() && direction.held.front().first <= now) {
        const std::vector<char>& bytes = direction.held.front().second;
        std::size_t written = 0;
        while (written < bytes.size()) {
            const ssize_t n =
                ::send(direction.to, bytes.data() + written, bytes.size() - written, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            written += std::size_t(n);
        }
        direction.held.pop_front();
    }
    // The end of stream is passed on only after the last held bytes, so it cannot overtake them;
    // the opposite direction stays open.
    if (direction.ended && direction.held.empty() && !direction.shut) {
        ::shutdown(direction.to, SHUT_WR);
        direction.shut = true;
    }
    return true;
}

} // namespace

DelayRelay::DelayRelay(quint16 target, std::chrono::milliseconds oneWay)
    : target_(target), oneWay_(oneWay) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // Port 0 lets the system choose a free port, which getsockname reads back below.
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener_, 16) != 0 || ::pipe(wake_) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("the relay cannot listen");
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { run(); });
}

DelayRelay::~DelayRelay() {
    const char stop = 0;
    (void)::write(wake_[1], &stop, 1);
    // The thread uses the descriptors until it ends, so they are closed only after the join.
    thread_.join();
    ::close(listener_);
    ::close(wake_[0]);
    ::close(wake_[1]);
}

void DelayRelay::run() {
    // A list keeps its elements in place, so the pointers in `reading` stay valid when a link is
    // added in the same pass.
    std::list<Link> links;
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        std::vector<pollfd> watched{{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
        std::vector<Direction*> reading;
        auto due = Clock::time_point::max();
        for (Link& link : links) {
            for (Direction* direction : {&link.up, &link.down}) {
                // An ended socket would keep reporting itself readable and make poll return at
                // once, so it is no longer watched.
                if (!direction->ended) {
                    watched.push_back({direction->from, POLLIN, 0});
                    reading.push_back(direction);
                }
                if (!direction->held.empty())
                    due = std::min(due, direction->held.front().first);
            }
        }
        const auto now = Clock::now();
        // Rounded up, so poll does not wake just before the chunk is due: 14.2 ms left becomes 15.
        // With nothing held, -1 waits for an event alone.
        const int timeout =
            due == Clock::time_point::max()
                ? -1
                : int(std::max<qint64>(
                      0, std::chrono::ceil<std::chrono::milliseconds>(due - now).count()));
        ::poll(watched.data(), watched.size(), timeout);
        if (watched[0].revents != 0)
            break;
        if (watched[1].revents & POLLIN) {
            const int client = ::accept(listener_, nullptr, nullptr);
            const int server = ::socket(AF_INET, SOCK_STREAM, 0);
            const sockaddr_in address = loopback(target_);
            if (client >= 0 && server >= 0 &&
                ::connect(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) ==
                    0) {
                noDelay(client);
                noDelay(server);
                Link& link = links.emplace_back();
                link.up.from = link.down.to = client;
                link.up.to = link.down.from = server;
            } else {
                ::close(client);
                ::close(server);
            }
        }
        const auto arrived = Clock::now();
        for (std::size_t i = 0; i < reading.size(); ++i) {
            // The first two watched entries are the pipe and the listener, so `reading[i]` belongs
            // to entry i + 2.
            if (watched[i + 2].revents == 0)
                continue;
            Direction& direction = *reading[i];
            const ssize_t n = ::recv(direction.from, buffer.data(), buffer.size(), 0);
            if (n <= 0) {
                direction.ended = true;
                continue;
            }
            // Two chunks sent in a row by the client count once; the next one counts again only
            // after an answer has reached it.
            for (Link& link : links) {
                if (&direction == &link.up && link.serverSpoke) {
                    ++bursts_;
                    link.serverSpoke = false;
                }
            }
            direction.held.emplace_back(arrived + oneWay_,
                                        std::vector<char>(buffer.begin(), buffer.begin() + n));
        }
        const auto sendAt = Clock::now();
        for (auto link = links.begin(); link != links.end();) {
            bool sentUp = false;
            bool reachedClient = false;
            const bool alive =
                deliver(link->up, sendAt, sentUp) && deliver(link->down, sendAt, reachedClient);
            // The client has seen the server's answer only once it was passed on.
            link->serverSpoke = link->serverSpoke || reachedClient;
            // A link goes when a receiver fails or when both directions have passed on their end.
            if (!alive || (link->up.shut && link->down.shut)) {
                ::close(link->up.from);
                ::close(link->up.to);
                link = links.erase(link);
            } else {
                ++link;
            }
        }
    }
    for (Link& link : links) {
        ::close(link.up.from);
        ::close(link.up.to);
    }
}

} // namespace bench
