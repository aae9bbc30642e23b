// A small HTTP load client for bench/server_bench.py: downloads (whole or
// in ranges) over several keep-alive connections, or one upload of a
// generated MP4, and prints bytes and seconds. Bodies are read and dropped.
//
//   httpload get PORT PATH CONNECTIONS FILE_BYTES RANGE_BYTES
//     RANGE_BYTES 0: each connection downloads the whole file once;
//     else each downloads FILE_BYTES in ranges of that size.
//   httpload upload PORT MP4_FILE TOTAL_FILE_BYTES
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Exits the whole process if the loopback connection fails.
int connectTo(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        std::perror("connect");
        std::exit(1);
    }
    int one = 1;
    // Turns off Nagle's delay, so each small request head is sent at once.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

void sendAll(int fd, const char *p, size_t n)
{
    while (n > 0) {
        // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE. The loop
        // covers partial sends.
        const ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
        if (w <= 0) {
            std::perror("send");
            std::exit(1);
        }
        p += w;
        n -= size_t(w);
    }
}

// Per-connection receive buffer of 1 MiB. Bytes past one response's end stay in it for the next
// response on the same keep-alive connection.
struct Reader {
    int fd;
    std::vector<char> buf = std::vector<char>(1 << 20);
    size_t have = 0;
    size_t fill()
    {
        // Appends after the bytes already held. End of stream or an error ends the process, since
        // every caller expects more data.
        const ssize_t r = ::recv(fd, buf.data() + have, buf.size() - have, 0);
        if (r <= 0) {
            std::fprintf(stderr, "connection closed early\n");
            std::exit(1);
        }
        have += size_t(r);
        return size_t(r);
    }
    // Reads one response; returns its body length (dropped).
    uint64_t response(int &status)
    {
        std::string head;
        for (;;) {
            const std::string_view v(buf.data(), have);
            const size_t end = v.find("\r\n\r\n");
            if (end != std::string_view::npos) {
                head.assign(buf.data(), end);
                // Keeps whatever followed the blank line, which may already be body, at the front
                // of the buffer.
                std::memmove(buf.data(), buf.data() + end + 4, have - end - 4);
                have -= end + 4;
                break;
            }
            fill();
        }
        // Offset 9 skips the status line's "HTTP/1.1 " prefix to reach the code.
        status = std::atoi(head.c_str() + 9);
        uint64_t length = 0;
        // Only these two spellings of the header are searched. A response with neither counts as
        // having no body.
        for (const char *name : {"Content-Length: ", "content-length: "}) {
            const size_t at = head.find(name);
            if (at != std::string::npos)
                length = std::strtoull(head.c_str() + at + std::strlen(name), nullptr, 10);
        }
        uint64_t left = length;
        // The body is dropped by shifting it out of the buffer. Leftover bytes after it remain for
        // the next response.
        while (left > 0) {
            if (have == 0)
                fill();
            const size_t take = size_t(std::min<uint64_t>(left, have));
            std::memmove(buf.data(), buf.data() + take, have - take);
            have -= take;
            left -= take;
        }
        return length;
    }
};

double seconds(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

int get(int port, const std::string &path, int conns, uint64_t perConn, uint64_t range)
{
    // Shared by all threads. Read only after every thread has joined.
    std::atomic<uint64_t> total {0};
    std::atomic<int> bad {0};
    const auto t0 = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int c = 0; c < conns; ++c) {
        threads.emplace_back([&, c] {
            Reader r {connectTo(port)};
            uint64_t got = 0;
            // Each connection starts at its own place, like independent viewers.
            uint64_t offset = range ? (uint64_t(c) * 7919 * range) % perConn / range * range : 0;
            while (got < perConn) {
                std::string req = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
                if (range) {
                    const uint64_t last = offset + range - 1;
                    req += "Range: bytes=" + std::to_string(offset) + "-" + std::to_string(last) + "\r\n";
                }
                req += "\r\n";
                sendAll(r.fd, req.data(), req.size());
                int status = 0;
                const uint64_t n = r.response(status);
                // Ranged requests expect 206 Partial Content and whole ones expect 200. Any other
                // status is counted in bad but is still read.
                if (status != (range ? 206 : 200))
                    ++bad;
                got += n;
                // Wraps back to the start after the last range, so a connection keeps going until
                // it has perConn bytes.
                offset = (offset + range) % perConn;
                // Without ranges, a single whole-file response ends the connection's work.
                if (!range)
                    break;
            }
            total += got;
            ::close(r.fd);
        });
    }
    for (auto &t : threads)
        t.join();
    const double s = seconds(t0);
    // One JSON line on stdout for the calling script.
    std::printf("{\"bytes\": %llu, \"seconds\": %.4f, \"bad\": %d}\n", (unsigned long long)total.load(), s, bad.load());
    return bad ? 1 : 0;
}

int upload(int port, const std::string &mp4Path, uint64_t fileBytes)
{
    std::ifstream in(mp4Path, std::ios::binary);
    const std::string mp4((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string partHead = "--Wq9OCivza\r\nContent-Disposition: form-data; name=\"attachment\";"
                                 "filename=\"video.mp4\"\r\nContent-Type: video/mp4\r\n\r\n";
    const std::string tail = "\r\n--Wq9OCivza--\r\n";
    // Padding that brings the MP4 up to fileBytes. It is sent as an MP4 "free" box, which readers
    // skip.
    const uint64_t pad = fileBytes - mp4.size();
    std::string box(8, '\0');
    // Big-endian 32-bit box size, covering the 8-byte header plus the zeros. For fileBytes
    // 10000000 and a 200000-byte MP4, the size is 9800000 and 9799992 zero bytes follow.
    for (int i = 0; i < 4; ++i)
        box[size_t(i)] = char((pad >> (24 - 8 * i)) & 0xff);
    box.replace(4, 4, "free");
    // The body is the part head, exactly fileBytes of file, and the closing boundary. This must
    // match what is sent below.
    const uint64_t bodyLen = partHead.size() + fileBytes + tail.size();
    const std::string head = "POST /upload.php?width=320&height=240 HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                             "Content-Type: multipart/form-data; boundary=Wq9OCivza\r\nContent-Length: "
        + std::to_string(bodyLen) + "\r\n\r\n";
    const int fd = connectTo(port);
    // Timing starts after connecting, so it covers sending the body and waiting for the answer.
    const auto t0 = std::chrono::steady_clock::now();
    const std::string first = head + partHead + mp4 + box;
    sendAll(fd, first.data(), first.size());
    const std::vector<char> zeros(1 << 20, 0);
    // Streams the zeros from one 1 MiB block instead of building the whole body in memory.
    for (uint64_t left = pad - 8; left > 0;) {
        const size_t n = size_t(std::min<uint64_t>(left, zeros.size()));
        sendAll(fd, zeros.data(), n);
        left -= n;
    }
    sendAll(fd, tail.data(), tail.size());
    Reader r {fd};
    int status = 0;
    // The status is read only once the whole body has been sent.
    r.response(status);
    const double s = seconds(t0);
    std::printf("{\"bytes\": %llu, \"seconds\": %.4f, \"status\": %d}\n", (unsigned long long)fileBytes, s, status);
    return status == 200 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    // Argument counts must match exactly; anything else prints the usage and returns 2.
    if (argc == 7 && std::string(argv[1]) == "get")
        return get(std::atoi(argv[2]), argv[3], std::atoi(argv[4]), std::strtoull(argv[5], nullptr, 10),
                   std::strtoull(argv[6], nullptr, 10));
    if (argc == 5 && std::string(argv[1]) == "upload")
        return upload(std::atoi(argv[2]), argv[3], std::strtoull(argv[4], nullptr, 10));
    std::fprintf(stderr, "usage: httpload get PORT PATH CONNS BYTES_PER_CONN RANGE | upload PORT MP4 BYTES\n");
    return 2;
}
