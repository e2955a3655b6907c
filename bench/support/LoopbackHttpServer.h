// A small HTTP/1.1 file server on 127.0.0.1 for tests and benchmarks: GET
// and HEAD of the files under a folder, byte ranges ("Range: bytes=a-b"),
// keep-alive, one thread per connection. It can be told to hang (accept and
// never answer), to cut every body short, to ignore ranges, to send a body
// without end, to send every request on elsewhere, to wait before each
// answer, to drip its answers, and to stop listening; it counts what it was
// asked, and the most requests it was answering at once.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace vormelin::testing {

class LoopbackHttpServer {
public:
    // ignoreRange: the whole file for a range request (200). endless: 200
    // and a body of kEndlessBytes with no Content-Length, the connection
    // closed after it. redirect: 302 to the redirect prefix followed by the
    // request's target, with a body of its own. busy: 503, as S3's "Slow Down".
    enum class Mode { serve, hang, truncate, ignoreRange, endless, redirect, busy };
    static constexpr std::uint64_t kEndlessBytes = std::uint64_t{256} << 20;

    explicit LoopbackHttpServer(std::filesystem::path root) : root_(std::move(root)) { listen(); }
    ~LoopbackHttpServer() { stop(); }
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    // "http://127.0.0.1:PORT"
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    int port() const noexcept { return port_; }

    void setMode(Mode mode) noexcept { mode_ = mode; }
    // Mode::redirect sends every request to prefix + its target
    // ("http://127.0.0.1:PORT", "file:///etc/passwd#").
    void redirectTo(std::string prefix)
    {
        const std::lock_guard lock(mutex_);
        redirectPrefix_ = std::move(prefix);
        mode_ = Mode::redirect;
    }
    // Every answer waits this long first (a distant server).
    void setLatency(std::chrono::milliseconds latency) noexcept { latencyMs_ = latency.count(); }
    // Bodies go out at most this fast on each connection (0: as fast as they
    // can), in pieces of a twentieth of a second's worth: at 20 bytes a
    // second a byte every 50 ms.
    void setBandwidth(std::uint64_t bytesPerSecond) noexcept { bytesPerSecond_ = bytesPerSecond; }
    // Range answers say the file is this long (0: its true length).
    void setClaimedLength(std::uint64_t bytes) noexcept { claimedLength_ = bytes; }

    // Stops listening and ends every connection; later connections are refused.
    void stop()
    {
        if (stopping_.exchange(true))
            return;
        if (listener_ >= 0)
            ::shutdown(listener_, SHUT_RDWR);
        if (acceptor_.joinable())
            acceptor_.join();
        if (listener_ >= 0)
            ::close(listener_);
        listener_ = -1;
        std::vector<std::thread> connections;
        {
            const std::lock_guard lock(mutex_);
            for (const int socket : sockets_)
                ::shutdown(socket, SHUT_RDWR);
            connections.swap(connections_);
        }
        for (std::thread& connection : connections)
            connection.join();
    }

    // "GET /a/b.tif bytes=0-99", one per request received, in order.
    std::vector<std::string> requests() const
    {
        const std::lock_guard lock(mutex_);
        return requests_;
    }
    std::size_t requestCount() const
    {
        const std::lock_guard lock(mutex_);
        return requests_.size();
    }
    std::uint64_t bytesSent() const noexcept { return bytesSent_; }
    // The most requests answered at the same time (each on a connection of
    // its own: HTTP/1.1 answers one request of a connection at a time).
    int mostAtOnce() const noexcept { return mostAtOnce_; }
    void clearLog()
    {
        const std::lock_guard lock(mutex_);
        requests_.clear();
        bytesSent_ = 0;
        mostAtOnce_ = 0;
    }

private:
    void listen()
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        if (listener_ < 0)
            throw std::runtime_error("cannot make a socket");
        const int yes = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
            || ::listen(listener_, 64) != 0)
            throw std::runtime_error("cannot listen on 127.0.0.1");
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        acceptor_ = std::thread([this] { acceptLoop(); });
    }

    void acceptLoop()
    {
        while (!stopping_) {
            pollfd waiting{listener_, POLLIN, 0};
            if (::poll(&waiting, 1, 50) <= 0)
                continue;
            const int socket = ::accept(listener_, nullptr, nullptr);
            if (socket < 0)
                continue;
            const std::lock_guard lock(mutex_);
            if (stopping_) {
                ::close(socket);
                break;
            }
            sockets_.push_back(socket);
            connections_.emplace_back([this, socket] { serve(socket); });
        }
    }

    bool sendAll(int socket, const char* data, std::size_t size, bool paced = true)
    {
        const auto started = std::chrono::steady_clock::now();
        std::uint64_t total = 0;
        while (size > 0) {
            if (const std::uint64_t rate = paced ? bytesPerSecond_.load() : 0; rate > 0 && total > 0)
                std::this_thread::sleep_until(started + std::chrono::microseconds(total * 1'000'000 / rate));
            const std::uint64_t rate = paced ? bytesPerSecond_.load() : 0;
            const std::size_t paceBytes = static_cast<std::size_t>(std::max<std::uint64_t>(1, rate / 20));
            const std::size_t piece = rate > 0 ? std::min<std::size_t>({size, 16384, paceBytes}) : size;
            const ssize_t sent = ::send(socket, data, piece, MSG_NOSIGNAL);
            if (sent <= 0)
                return false;
            data += sent;
            size -= static_cast<std::size_t>(sent);
            total += static_cast<std::uint64_t>(sent);
            bytesSent_ += static_cast<std::uint64_t>(sent);
        }
        return true;
    }

    void serve(int socket)
    {
        std::string buffer;
        char chunk[4096];
        while (!stopping_) {
            const std::size_t end = buffer.find("\r\n\r\n");
            if (end == std::string::npos) {
                pollfd waiting{socket, POLLIN, 0};
                if (::poll(&waiting, 1, 50) <= 0)
                    continue;
                const ssize_t got = ::recv(socket, chunk, sizeof chunk, 0);
                if (got <= 0)
                    break;
                buffer.append(chunk, static_cast<std::size_t>(got));
                continue;
            }
            const std::string head = buffer.substr(0, end);
            buffer.erase(0, end + 4);
            if (!answer(socket, head))
                break;
        }
        const std::lock_guard lock(mutex_);
        std::erase(sockets_, socket);
        ::close(socket);
    }

    // Answers one request; false to close the connection.
    bool answer(int socket, const std::string& head)
    {
        struct Answering {
            LoopbackHttpServer& server;
            explicit Answering(LoopbackHttpServer& s) : server(s)
            {
                const int now = ++server.answering_;
                for (int most = server.mostAtOnce_; now > most && !server.mostAtOnce_.compare_exchange_weak(most, now);)
                    ;
            }
            ~Answering() { --server.answering_; }
        } answering(*this);
        const std::size_t space1 = head.find(' ');
        const std::size_t space2 = head.find(' ', space1 + 1);
        const std::string method = head.substr(0, space1);
        const std::string target = head.substr(space1 + 1, space2 - space1 - 1);
        std::string range;
        for (std::size_t at = head.find("\r\n"); at != std::string::npos; at = head.find("\r\n", at + 2)) {
            const std::string line = head.substr(at + 2, head.find("\r\n", at + 2) - at - 2);
            if (line.size() > 13 && (line.compare(0, 13, "Range: bytes=") == 0 || line.compare(0, 13, "range: bytes=") == 0))
                range = line.substr(13);
        }
        {
            const std::lock_guard lock(mutex_);
            requests_.push_back(method + " " + target + (range.empty() ? "" : " bytes=" + range));
        }
        if (mode_ == Mode::hang) {
            while (!stopping_)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return false;
        }
        if (latencyMs_ > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(latencyMs_));
        if (mode_ == Mode::redirect) {
            std::string location;
            {
                const std::lock_guard lock(mutex_);
                location = redirectPrefix_ + target;
            }
            // A body longer than the one it leads to, as S3's are.
            const std::string body(164, 'r');
            const std::string reply = "HTTP/1.1 302 Found\r\nLocation: " + location + "\r\nContent-Length: "
                + std::to_string(body.size()) + "\r\nContent-Type: text/plain\r\n\r\n" + (method == "HEAD" ? "" : body);
            return sendAll(socket, reply.data(), reply.size());
        }
        if (mode_ == Mode::busy) {
            const std::string reply = "HTTP/1.1 503 Slow Down\r\nContent-Length: 0\r\nRetry-After: 1\r\n\r\n";
            return sendAll(socket, reply.data(), reply.size(), false);
        }
        if (mode_ == Mode::endless) {
            const std::string opening =
                "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: application/octet-stream\r\n\r\n";
            if (!sendAll(socket, opening.data(), opening.size()))
                return false;
            const std::string piece(1 << 16, 'x');
            for (std::uint64_t sent = 0; sent < kEndlessBytes && !stopping_; sent += piece.size())
                if (!sendAll(socket, piece.data(), piece.size()))
                    break;
            return false;
        }

        const std::filesystem::path file = root_ / target.substr(target.find_first_not_of('/'));
        std::error_code error;
        if (target.find("..") != std::string::npos || !std::filesystem::is_regular_file(file, error)) {
            const std::string body = "not here\n";
            const std::string reply = "HTTP/1.1 404 Not Found\r\nContent-Length: " + std::to_string(body.size())
                + "\r\nContent-Type: text/plain\r\n\r\n" + (method == "HEAD" ? "" : body);
            return sendAll(socket, reply.data(), reply.size());
        }
        const std::uint64_t size = std::filesystem::file_size(file, error);
        std::uint64_t first = 0;
        std::uint64_t last = size ? size - 1 : 0;
        std::string status = "200 OK";
        std::string extra;
        if (!range.empty() && mode_ != Mode::ignoreRange) {
            const std::size_t dash = range.find('-');
            first = std::stoull(range.substr(0, dash));
            if (dash + 1 < range.size())
                last = std::min<std::uint64_t>(std::stoull(range.substr(dash + 1)), size - 1);
            if (first >= size) {
                const std::string reply = "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */"
                    + std::to_string(size) + "\r\nContent-Length: 0\r\n\r\n";
                return sendAll(socket, reply.data(), reply.size());
            }
            status = "206 Partial Content";
            extra = "Content-Range: bytes " + std::to_string(first) + "-" + std::to_string(last) + "/"
                + std::to_string(claimedLength_ ? claimedLength_.load() : size) + "\r\n";
        }
        const std::uint64_t length = size ? last - first + 1 : 0;
        const std::string reply = "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(length)
            + "\r\nAccept-Ranges: bytes\r\nETag: \"" + std::to_string(size) + "\"\r\n" + extra
            + "Content-Type: application/octet-stream\r\n\r\n";
        if (!sendAll(socket, reply.data(), reply.size(), false))
            return false;
        if (method == "HEAD")
            return true;
        // Only the part asked for is read: tiles are tens of megabytes.
        std::string content(static_cast<std::size_t>(length), '\0');
        std::ifstream in(file, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(first));
        in.read(content.data(), static_cast<std::streamsize>(length));
        if (mode_ == Mode::truncate) {
            sendAll(socket, content.data(), static_cast<std::size_t>(length / 2));
            return false;
        }
        return sendAll(socket, content.data(), static_cast<std::size_t>(length));
    }

    std::filesystem::path root_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<Mode> mode_{Mode::serve};
    std::atomic<long long> latencyMs_{0};
    std::atomic<std::uint64_t> bytesPerSecond_{0};
    std::atomic<std::uint64_t> claimedLength_{0};
    std::atomic<std::uint64_t> bytesSent_{0};
    std::atomic<int> answering_{0};
    std::atomic<int> mostAtOnce_{0};
    std::string redirectPrefix_;
    std::thread acceptor_;
    mutable std::mutex mutex_;
    std::vector<int> sockets_;
    std::vector<std::thread> connections_;
    std::vector<std::string> requests_;
};

}  // namespace vormelin::testing
