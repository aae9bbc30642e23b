#include "HttpSession.h"

#include "BodyRateWindow.h"
#include "ClientAddress.h"
#include "FailureReply.h"
#include "HeadRules.h"
#include "Pages.h"
#include "ProxyHeader.h"
#include "ResumablePatch.h"
#include "RouteTable.h"
#include "UploadPipeline.h"
#include "Watchdog.h"

#include <boost/beast/ssl.hpp>

#include <array>
#include <chrono>
#include <cstdio>
#include <limits>
#include <sys/sendfile.h>
#include <type_traits>
#include <unistd.h>

namespace server {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::seconds;

// Upload bodies are read straight from the socket in pieces of this size:
// large enough for few system calls and wake-ups, small enough that memory
// stays flat whatever the upload (one piece per running upload).
constexpr std::size_t kBodyChunkBytes = 512 * 1024;
// Bytes dropped per read while draining a refused request.
constexpr std::size_t kDrainChunkBytes = 64 * 1024;
// Files are copied through user space only over TLS (no sendfile there).
constexpr std::size_t kCopyChunkBytes = 256 * 1024;
// After a refused request whose body we did not read, we keep reading and
// dropping for a moment, so the client sees our answer instead of a reset.
constexpr auto kDrainTime = seconds(2);
constexpr std::uint64_t kDrainBytes = 1024 * 1024;
// A connection waiting for the first bytes of its next request.
constexpr std::size_t kFirstReadBytes = 4096;

void logRequest(std::string_view method, const std::string &path, unsigned status, std::uint64_t bytes,
                Clock::time_point start)
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    char line[512];
    const std::string st = status ? std::to_string(status) : std::string("-");
    const int n = std::snprintf(line, sizeof line, "%.*s %s %s %llu %lldms\n",
                                int(method.size() > 16 ? 16 : method.size()), method.data(), path.c_str(), st.c_str(),
                                static_cast<unsigned long long>(bytes), static_cast<long long>(ms));
    if (n > 0) {
        const std::size_t len = std::size_t(n) < sizeof line ? std::size_t(n) : sizeof line - 1;
        // One write per line keeps lines whole between threads.
        if (::write(STDERR_FILENO, line, len) < 0) {}
    }
}

// At most one Transfer-Encoding, and that one exactly "chunked".
bool framingAccepted(const http::request_header<> &head)
{
    const auto [first, last] = head.equal_range(http::field::transfer_encoding);
    if (first == last)
        return true;
    return std::next(first) == last && transferEncodingAccepted(first->value());
}

// No answer: the connection is dropped (the client is gone, too slow or idle).
Reply droppedReply()
{
    Reply r;
    r.status = 0;
    return r;
}

template <class F, class T = std::invoke_result_t<F &>>
net::awaitable<T> offload(net::thread_pool &pool, F f)
{
    co_return co_await net::co_spawn(
        pool, [f = std::move(f)]() mutable -> net::awaitable<T> { co_return f(); }, net::use_awaitable);
}

// Counts a request as running while it lives (shutdown waits for these).
struct ActiveRequest {
    explicit ActiveRequest(std::atomic<int> &n)
        : count(n)
    {
        ++count;
    }
    ~ActiveRequest() { --count; }
    std::atomic<int> &count;
};

struct OpenConnection {
    explicit OpenConnection(ServerMetrics &m)
        : metrics(m)
    {
        metrics.connectionOpened();
    }
    ~OpenConnection() { metrics.connectionClosed(); }
    ServerMetrics &metrics;
};

template <class Stream>
class HttpSession
{
public:
    static constexpr bool kPlain = std::is_same_v<Stream, beast::tcp_stream>;

    HttpSession(ServiceContext &ctx, Stream stream, net::ip::address socketPeer, net::ip::address peer)
        : m_ctx(ctx)
        , m_stream(std::move(stream))
        , m_socketPeer(std::move(socketPeer))
        , m_peer(std::move(peer))
        , m_watchdog(std::make_shared<Watchdog>(beast::get_lowest_layer(m_stream)))
    {
    }
    ~HttpSession() { m_watchdog->stop(); }

    net::awaitable<void> run();

private:
    beast::tcp_stream &lowest() { return beast::get_lowest_layer(m_stream); }
    seconds idle() const { return seconds(m_ctx.config.idleTimeoutS); }

    net::awaitable<bool> handshake();
    net::awaitable<beast::error_code> bufferHead();
    std::string_view bufferedText() const
    {
        const auto data = m_buffer.data();
        return std::string_view(static_cast<const char *>(data.data()), data.size());
    }
    net::awaitable<bool> waitForRequest(bool first);
    net::awaitable<bool> serveOne(http::request_parser<http::empty_body> &hp);
    net::awaitable<Reply> route(http::request_parser<http::empty_body> &hp, const RequestTarget &t, bool &bodyUnread);
    net::awaitable<Reply> upload(http::request_parser<http::empty_body> &hp, const RequestTarget &t, bool &bodyUnread);
    std::optional<Reply> refuseFromHead(const http::request_header<> &req, const RequestTarget &t);
    net::awaitable<Reply> resumablePatch(http::request_parser<http::empty_body> &hp, const RequestTarget &t,
                                         bool &bodyUnread);
    net::awaitable<bool> sendContinue(unsigned version);
    template <class Job>
    net::awaitable<Reply> checkAndStore(Job &job);
    net::awaitable<Reply> readUploadBody(std::uint64_t length, BodySink &sink, bool &bodyUnread);
    Clock::time_point bodyDeadline(const BodyRateWindow &rate, bool &byRate) const;
    net::awaitable<std::uint64_t> writeReply(Reply &r, unsigned version, bool head, bool keepAlive);
    net::awaitable<std::uint64_t> sendFileBody(const Reply &r);
    net::awaitable<std::uint64_t> copyFileBody(const Reply &r);
    net::awaitable<void> refuseHead(unsigned status, std::optional<Refusal> why, const char *text);
    net::awaitable<void> closeConnection(bool drain);
    void fillHeader(http::response_header<> &h, const Reply &r) const;
    net::ip::address forwardedClientOf(const http::request_header<> &head) const;
    std::string clientOf(const http::request_header<> &head) const { return clientGroup(forwardedClientOf(head)); }

    ServiceContext &m_ctx;
    Stream m_stream;
    // Unspecified when the socket could not say. m_peer is the client a
    // trusted proxy's PROXY header named, or the socket's peer.
    net::ip::address m_socketPeer;
    net::ip::address m_peer;
    beast::flat_buffer m_buffer;
    std::shared_ptr<Watchdog> m_watchdog;
};

template <class Stream>
net::awaitable<void> HttpSession<Stream>::run()
{
    OpenConnection open(m_ctx.metrics);
    if (!co_await handshake())
        co_return;
    for (bool first = true;; first = false) {
        if (!co_await waitForRequest(first))
            co_return;
        http::request_parser<http::empty_body> hp;
        hp.header_limit(std::uint32_t(m_ctx.config.maxHeadBytes));
        // The size limit is ours to answer (413); the parser must not fail
        // the read silently on a large Content-Length.
        hp.body_limit(std::numeric_limits<std::uint64_t>::max());
        beast::error_code ec = co_await bufferHead();
        const bool folded = !ec && hasObsoleteFolding(bufferedText());
        if (!ec)
            co_await http::async_read_header(m_stream, m_buffer, hp, net::redirect_error(net::use_awaitable, ec));
        if (ec == beast::error::timeout) {
            m_ctx.metrics.refused(Refusal::HeadTimeout);
            co_return;
        }
        if (ec == http::error::header_limit) {
            co_await refuseHead(431, Refusal::HeadTooLarge, "Request head too large.\n");
            co_return;
        }
        if (ec == http::error::end_of_stream || ec == net::error::eof || ec == net::error::connection_reset
            || ec == net::error::operation_aborted)
            co_return;
        if (ec) {
            co_await refuseHead(400, std::nullopt, "Bad request.\n");
            co_return;
        }
        if (folded || !framingAccepted(hp.get())) {
            co_await refuseHead(400, Refusal::BadFraming,
                                "Bad request: Transfer-Encoding must be exactly \"chunked\", and header lines "
                                "may not be folded.\n");
            co_return;
        }
        if (!co_await serveOne(hp))
            co_return;
    }
}

template <class Stream>
net::awaitable<bool> HttpSession<Stream>::handshake()
{
    if constexpr (kPlain) {
        co_return true;
    } else {
        beast::error_code ec;
        lowest().expires_after(seconds(m_ctx.config.headTimeoutS));
        co_await m_stream.async_handshake(net::ssl::stream_base::server, net::redirect_error(net::use_awaitable, ec));
        co_return !ec;
    }
}

// Reads until the head's blank line is in the buffer (or the head limit is
// reached, which the parser then reports), so the raw head can be judged:
// the parser unfolds folded lines without saying so.
template <class Stream>
net::awaitable<beast::error_code> HttpSession<Stream>::bufferHead()
{
    beast::error_code ec;
    while (m_buffer.size() < m_ctx.config.maxHeadBytes && bufferedText().find("\r\n\r\n") == std::string_view::npos) {
        const std::size_t n = co_await m_stream.async_read_some(m_buffer.prepare(kFirstReadBytes),
                                                                net::redirect_error(net::use_awaitable, ec));
        if (ec)
            break;
        m_buffer.commit(n);
    }
    co_return ec;
}

// The first request has headTimeoutS for its whole head, counted from the
// connection; a later one may be idleTimeoutS away, then has headTimeoutS
// from its first byte.
template <class Stream>
net::awaitable<bool> HttpSession<Stream>::waitForRequest(bool first)
{
    if (m_ctx.stopping)
        co_return false;
    if (!first && m_buffer.size() == 0) {
        lowest().expires_after(idle());
        beast::error_code ec;
        const std::size_t n = co_await m_stream.async_read_some(m_buffer.prepare(kFirstReadBytes),
                                                                net::redirect_error(net::use_awaitable, ec));
        if (ec) {
            if (ec == beast::error::timeout)
                m_ctx.metrics.refused(Refusal::IdleTimeout);
            co_return false;
        }
        m_buffer.commit(n);
    }
    lowest().expires_after(seconds(m_ctx.config.headTimeoutS));
    co_return true;
}

template <class Stream>
net::awaitable<void> HttpSession<Stream>::refuseHead(unsigned status, std::optional<Refusal> why, const char *text)
{
    if (why)
        m_ctx.metrics.refused(*why);
    const auto start = Clock::now();
    Reply r = Reply::text(status, text);
    const std::uint64_t sent = co_await writeReply(r, 11, false, false);
    logRequest("-", "-", status, sent, start);
    co_await closeConnection(true);
}

// Answers one request; true when the connection stays open for the next.
template <class Stream>
net::awaitable<bool> HttpSession<Stream>::serveOne(http::request_parser<http::empty_body> &hp)
{
    ActiveRequest active(m_ctx.activeRequests);
    const auto start = Clock::now();
    const auto &req = hp.get();
    const RequestTarget t = resolveTarget(req.method_string(), req.target());
    const bool head = req.method() == http::verb::head;
    bool bodyUnread = hp.chunked() || (hp.content_length() && *hp.content_length() > 0);
    Reply r;
    try {
        r = co_await route(hp, t, bodyUnread);
    } catch (const std::exception &e) {
        r = failureReply(e, "error: ");
    }
    m_ctx.metrics.request();
    // A body we did not read cannot be told from the next request.
    const bool keepAlive = req.keep_alive() && !r.close && !bodyUnread && !m_ctx.stopping;
    const std::uint64_t sent = co_await writeReply(r, req.version(), head, keepAlive);
    m_ctx.metrics.sent(sent);
    logRequest(req.method_string(), loggablePath(t), r.status, sent, start);
    if (!keepAlive || r.status == 0) {
        if (r.status != 0)
            co_await closeConnection(bodyUnread);
        co_return false;
    }
    co_return true;
}

// Answers from the route table, each handler where its entry says. What
// is refused before a handler runs needs only the head.
template <class Stream>
net::awaitable<Reply> HttpSession<Stream>::route(http::request_parser<http::empty_body> &hp, const RequestTarget &t,
                                                 bool &bodyUnread)
{
    const auto &req = hp.get();
    const bool ownHeadRules = t.route != Route::NotFound && t.methodAllowed && routeEntry(t.route).judgesEncoding();
    if (!ownHeadRules) {
        if (std::optional<Reply> refused = refuseFromHead(req, t))
            co_return std::move(*refused);
    }
    if (t.route == Route::NotFound)
        co_return Reply::text(404, "Not found\n");
    const RouteEntry &entry = routeEntry(t.route);
    if (entry.resumable() && !m_ctx.resumableOffered())
        co_return Reply::text(404, "Not found\n");
    const std::string client = clientOf(req);
    const BlockingRequest blocking {m_ctx, t, req, client};
    switch (entry.runs()) {
    case Runs::NetworkThread:
        co_return entry.answer(StaticRequest {t, m_ctx.config, m_ctx.metrics});
    case Runs::Pool:
        co_return co_await offload(m_ctx.pool, [&] { return entry.answer(blocking); });
    case Runs::StoreReads:
        co_return co_await offload(m_ctx.storeReads, [&] { return entry.answer(blocking); });
    case Runs::Streaming:
        break;
    }
    if (t.route == Route::ResumablePatch)
        co_return co_await resumablePatch(hp, t, bodyUnread);
    co_return co_await upload(hp, t, bodyUnread);
}

// 415 for an encoded body, 404 for what a stranger may not know exists,
// 405 for a method the path does not take.
template <class Stream>
std::optional<Reply> HttpSession<Stream>::refuseFromHead(const http::request_header<> &req, const RequestTarget &t)
{
    if (req.find(http::field::content_encoding) != req.end()) {
        m_ctx.metrics.refused(Refusal::ContentEncoding);
        return Reply::text(415, "Content-Encoding is not accepted.\n");
    }
    // Refused as if it were not there: nothing tells a stranger it exists.
    if (t.route == Route::Metrics && !metricsAllowed(m_socketPeer, forwardedClientOf(req), m_ctx.metricsFrom))
        return Reply::text(404, "Not found\n");
    if (!t.methodAllowed) {
        Reply r = Reply::text(405, "Method not allowed\n");
        r.headers.emplace_back("Allow", t.allow);
        return r;
    }
    return std::nullopt;
}

// An upload: admitted from its head, its body streamed into the pipeline
// here, then checked on the media threads and stored on the pool.
template <class Stream>
net::awaitable<Reply> HttpSession<Stream>::upload(http::request_parser<http::empty_body> &hp, const RequestTarget &t,
                                                  bool &bodyUnread)
{
    std::optional<std::uint64_t> length;
    if (hp.content_length())
        length = *hp.content_length();
    // Before anything else about the upload: a client without a key
    // learns nothing of the service's limits.
    UploadPipeline::KeyAdmission key;
    if (m_ctx.uploadAccess == UploadAccess::Keys)
        key = co_await offload(m_ctx.pool, [&] { return UploadPipeline::admitKey(m_ctx, hp.get(), length); });
    if (key.refusal)
        co_return std::move(*key.refusal);
    UploadPipeline::Admission a = UploadPipeline::admit(m_ctx, hp.get(), t, clientOf(hp.get()), hp.chunked(), length);
    if (a.refusal)
        co_return std::move(*a.refusal);
    UploadPipeline pipe(m_ctx, a.boundary, key.keyName);
    if (a.expectContinue && !co_await sendContinue(hp.get().version()))
        co_return droppedReply();
    Reply failed = co_await readUploadBody(*length, pipe, bodyUnread);
    if (bodyUnread || failed.status == 0)
        co_return failed;
    co_return co_await checkAndStore(pipe);
}

// A piece of a resumable upload: admitted on the pool, its body streamed
// to the upload's kept bytes here, what arrived kept on the pool (also
// when the connection broke), then, with the last byte, the completion.
template <class Stream>
net::awaitable<Reply> HttpSession<Stream>::resumablePatch(http::request_parser<http::empty_body> &hp,
                                                          const RequestTarget &t, bool &bodyUnread)
{
    std::optional<std::uint64_t> length;
    if (hp.content_length())
        length = *hp.content_length();
    ResumablePatch patch(m_ctx, t.id, clientOf(hp.get()));
    std::optional<Reply> refused =
        co_await offload(m_ctx.pool, [&] { return patch.admit(hp.get(), hp.chunked(), length); });
    if (refused)
        co_return std::move(*refused);
    if (patch.bodyExpected()) {
        if (patch.expectContinue() && !co_await sendContinue(hp.get().version()))
            co_return droppedReply();
        Reply failed = co_await readUploadBody(*length, patch, bodyUnread);
        const bool whole = !bodyUnread;
        std::optional<Reply> notKept = co_await offload(m_ctx.pool, [&] { return patch.keep(whole); });
        if (bodyUnread)
            co_return failed;
        if (notKept)
            co_return std::move(*notKept);
    }
    if (!patch.complete())
        co_return patch.progress();
    if (patch.finished())
        co_return patch.repeatOutcome();
    Reply done = co_await checkAndStore(patch);
    co_return co_await offload(m_ctx.pool, [&] { return patch.finish(std::move(done)); });
}

template <class Stream>
net::awaitable<bool> HttpSession<Stream>::sendContinue(unsigned version)
{
    http::response<http::empty_body> cont {http::status::continue_, version};
    beast::error_code ec;
    lowest().expires_after(idle());
    co_await http::async_write(m_stream, cont, net::redirect_error(net::use_awaitable, ec));
    co_return !ec;
}

// The media check waits for a place in the bounded queue, which it holds
// only while it runs.
template <class Stream>
template <class Job>
net::awaitable<Reply> HttpSession<Stream>::checkAndStore(Job &job)
{
    MediaQueue::Place place = m_ctx.mediaQueue.enter();
    if (!place)
        co_return UploadPipeline::busy(m_ctx);
    Reply refused = co_await offload(m_ctx.mediaThreads, [&] { return job.check(); });
    place = {};
    if (!job.accepted())
        co_return refused;
    co_return co_await offload(m_ctx.pool, [&] { return job.store(); });
}

// The next bytes are due before the connection idles out, and before the
// rate over the last window falls under the minimum (judged only after
// the grace period).
template <class Stream>
Clock::time_point HttpSession<Stream>::bodyDeadline(const BodyRateWindow &rate, bool &byRate) const
{
    const auto idleDeadline = Clock::now() + idle();
    const auto due = rate.deadline();
    byRate = due < idleDeadline;
    return byRate ? due : idleDeadline;
}

// Streams the body (its length known from the head) into its sink,
// reading the socket directly: the head's parser has no more to say.
// Returns a reply only when the upload ended early: status 0 means the
// connection is dropped without an answer (too slow, idle, gone);
// `bodyUnread` stays true then.
template <class Stream>
net::awaitable<Reply> HttpSession<Stream>::readUploadBody(std::uint64_t length, BodySink &pipe, bool &bodyUnread)
{
    const ServerConfig &c = m_ctx.config;
    BodyRateWindow rate(c.minBodyRateKib * 1024, seconds(c.bodyRateWindowS), seconds(c.bodyGraceS), Clock::now());
    std::uint64_t received = std::min<std::uint64_t>(m_buffer.size(), length);
    if (received > 0) {
        const auto first = net::buffer(m_buffer.data(), std::size_t(received));
        const bool ok = pipe.consume(std::string_view(static_cast<const char *>(first.data()), first.size()));
        m_buffer.consume(std::size_t(received));
        if (!ok)
            co_return pipe.takeFailure();
    }
    const auto chunk = std::make_unique<char[]>(kBodyChunkBytes);
    lowest().expires_never();
    bool byRate = false;
    while (received < length) {
        rate.received(Clock::now(), received);
        m_watchdog->watch(bodyDeadline(rate, byRate));
        beast::error_code ec;
        const std::size_t want = std::size_t(std::min<std::uint64_t>(kBodyChunkBytes, length - received));
        const std::size_t n = co_await m_stream.async_read_some(net::buffer(chunk.get(), want),
                                                                net::redirect_error(net::use_awaitable, ec));
        received += n;
        if (ec || m_watchdog->fired) {
            m_watchdog->stop();
            if (m_watchdog->fired)
                m_ctx.metrics.refused(byRate ? Refusal::SlowBody : Refusal::IdleTimeout);
            co_return droppedReply();
        }
        if (!pipe.consume(std::string_view(chunk.get(), n))) {
            m_watchdog->stop();
            co_return pipe.takeFailure();
        }
    }
    m_watchdog->stop();
    bodyUnread = false;
    co_return Reply {};
}

// The client: the peer, or the one our own proxy says it forwards for. Per-
// client limits count under its group (clientOf).
template <class Stream>
net::ip::address HttpSession<Stream>::forwardedClientOf(const http::request_header<> &head) const
{
    std::string forwardedFor;
    const auto [first, last] = head.equal_range("X-Forwarded-For");
    for (auto it = first; it != last; ++it)
        forwardedFor += (forwardedFor.empty() ? "" : ",") + std::string(it->value());
    return forwardedClient(m_peer, forwardedFor, m_ctx.trustedProxies);
}

template <class Stream>
void HttpSession<Stream>::fillHeader(http::response_header<> &h, const Reply &r) const
{
    h.result(r.status);
    h.set(http::field::content_type, r.contentType);
    h.set("X-Content-Type-Options", "nosniff");
    h.set("Referrer-Policy", "no-referrer");
    if (r.kind != Reply::Kind::Plain)
        h.set("Content-Security-Policy", pagePolicy(r.kind == Reply::Kind::FramablePage));
    for (const auto &[name, value] : r.headers)
        h.set(name, value);
}

template <class Stream>
net::awaitable<std::uint64_t> HttpSession<Stream>::writeReply(Reply &r, unsigned version, bool head, bool keepAlive)
{
    if (r.status == 0)
        co_return 0;
    beast::error_code ec;
    lowest().expires_after(idle());
    const bool streamFile = r.file && (r.status == 200 || r.status == 206);
    if (head || streamFile || r.status == 304) {
        http::response<http::empty_body> res;
        res.version(version);
        fillHeader(res, r);
        res.keep_alive(keepAlive);
        if (r.status != 304)
            res.content_length(streamFile ? r.length : r.body.size());
        http::response_serializer<http::empty_body> sr(res);
        co_await http::async_write_header(m_stream, sr, net::redirect_error(net::use_awaitable, ec));
        if (ec || head || !streamFile)
            co_return 0;
        if constexpr (kPlain) {
            if (r.file->descriptor() >= 0)
                co_return co_await sendFileBody(r);
        }
        co_return co_await copyFileBody(r);
    }
    http::response<http::string_body> res;
    res.version(version);
    fillHeader(res, r);
    res.keep_alive(keepAlive);
    res.body() = std::move(r.body);
    res.prepare_payload();
    const std::uint64_t size = res.body().size();
    co_await http::async_write(m_stream, res, net::redirect_error(net::use_awaitable, ec));
    co_return ec ? 0 : size;
}

// The kernel copies the file to the socket; we only wait while the socket
// is full, and give up when the client reads nothing for idleTimeoutS.
template <class Stream>
net::awaitable<std::uint64_t> HttpSession<Stream>::sendFileBody(const Reply &r)
{
    auto &sock = lowest().socket();
    beast::error_code ec;
    sock.native_non_blocking(true, ec);
    off_t offset = off_t(r.first);
    std::uint64_t left = r.length;
    while (left > 0 && !ec) {
        const ssize_t n = ::sendfile(sock.native_handle(), r.file->descriptor(), &offset, left);
        if (n > 0) {
            left -= std::uint64_t(n);
            continue;
        }
        if (n == 0)
            break; // the file is shorter than it was
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN)
            break;
        m_watchdog->watch(Clock::now() + idle());
        co_await sock.async_wait(tcp::socket::wait_write, net::redirect_error(net::use_awaitable, ec));
        if (m_watchdog->fired)
            break;
    }
    m_watchdog->stop();
    if (left > 0)
        lowest().close();
    co_return r.length - left;
}

template <class Stream>
net::awaitable<std::uint64_t> HttpSession<Stream>::copyFileBody(const Reply &r)
{
    const auto buffer = std::make_unique<char[]>(kCopyChunkBytes);
    std::uint64_t done = 0;
    while (done < r.length) {
        const std::size_t want = std::size_t(std::min<std::uint64_t>(kCopyChunkBytes, r.length - done));
        const std::uint64_t at = r.first + done;
        const bool local = r.file->descriptor() >= 0;
        const std::size_t got = local
            ? r.file->readAt(at, buffer.get(), want)
            : co_await offload(m_ctx.storeReads, [&] { return r.file->readAt(at, buffer.get(), want); });
        if (got == 0)
            break;
        beast::error_code ec;
        lowest().expires_after(idle());
        co_await net::async_write(m_stream, net::buffer(buffer.get(), got),
                                  net::redirect_error(net::use_awaitable, ec));
        if (ec)
            break;
        done += got;
    }
    if (done < r.length)
        lowest().close();
    co_return done;
}

template <class Stream>
net::awaitable<void> HttpSession<Stream>::closeConnection(bool drain)
{
    beast::error_code ec;
    if constexpr (kPlain) {
        lowest().socket().shutdown(tcp::socket::shutdown_send, ec);
        if (drain) {
            lowest().expires_after(kDrainTime);
            const auto sink = std::make_unique<char[]>(kDrainChunkBytes);
            std::uint64_t dropped = 0;
            while (!ec && dropped < kDrainBytes)
                dropped += co_await m_stream.async_read_some(net::buffer(sink.get(), kDrainChunkBytes),
                                                             net::redirect_error(net::use_awaitable, ec));
        }
    } else {
        lowest().expires_after(kDrainTime);
        co_await m_stream.async_shutdown(net::redirect_error(net::use_awaitable, ec));
    }
    lowest().close();
}

net::ip::address peerAddress(const tcp::socket &s)
{
    beast::error_code ec;
    const auto ep = s.remote_endpoint(ec);
    return ec ? net::ip::address() : ep.address();
}

// A connection over the caps is answered and closed at once: 503 when the
// service holds as many as it can, 429 when this client does. (On the TLS
// port it is only closed: an answer would need the handshake first.)
net::awaitable<void> refuseConnection(tcp::socket socket, bool serviceFull, bool tls)
{
    beast::tcp_stream stream(std::move(socket));
    beast::error_code ec;
    if (!tls) {
        const std::string text = serviceFull
            ? "The service has as many connections as it can hold. Please try again shortly.\n"
            : "Too many connections from your address.\n";
        const std::string answer = std::string(serviceFull ? "HTTP/1.1 503 Service Unavailable\r\nRetry-After: 10"
                                                           : "HTTP/1.1 429 Too Many Requests")
            + "\r\nContent-Type: text/plain; charset=utf-8\r\nConnection: close\r\nContent-Length: "
            + std::to_string(text.size()) + "\r\n\r\n" + text;
        stream.expires_after(kDrainTime);
        co_await net::async_write(stream, net::buffer(answer), net::redirect_error(net::use_awaitable, ec));
        stream.socket().shutdown(tcp::socket::shutdown_send, ec);
    }
    stream.close();
}

// From a trusted proxy, a PROXY header (if one comes first) names the
// client. The bytes are looked at without taking them until they are known
// to be a header, so a request or a TLS hello is left whole; a header is
// taken to its last byte and no further. Nothing when the connection is to
// be closed (a malformed header, silence past the head timeout).
net::awaitable<std::optional<net::ip::address>> clientFromProxyHeader(ServiceContext &ctx, tcp::socket &socket,
                                                                      const net::ip::address &peer)
{
    auto finished = std::make_shared<bool>(false);
    net::steady_timer timer(socket.get_executor(), seconds(ctx.config.headTimeoutS));
    timer.async_wait([finished, &socket](beast::error_code ec) {
        if (!ec && !*finished)
            socket.cancel();
    });
    std::string taken;
    std::array<char, ProxyHeader::kMaxBytes> peek;
    std::optional<net::ip::address> client;
    for (bool more = true; more;) {
        beast::error_code ec;
        co_await socket.async_wait(tcp::socket::wait_read, net::redirect_error(net::use_awaitable, ec));
        const std::size_t n = ec
            ? 0
            : socket.receive(net::buffer(peek.data(), peek.size() - taken.size()), tcp::socket::message_peek, ec);
        const std::string candidate = taken + std::string(peek.data(), n);
        ProxyHeader h = ProxyHeader::parse(candidate);
        if (n == 0)
            h.kind = ProxyHeader::Kind::Invalid; // closed or timed out
        const std::size_t take = h.kind == ProxyHeader::Kind::Parsed ? h.length - taken.size()
            : h.kind == ProxyHeader::Kind::NeedMore                  ? n
                                                                     : 0;
        if (take > 0)
            net::read(socket, net::buffer(peek.data(), take), ec);
        more = h.kind == ProxyHeader::Kind::NeedMore && !ec;
        taken = candidate;
        if (h.kind == ProxyHeader::Kind::NotProxy || h.kind == ProxyHeader::Kind::Parsed)
            client = ec ? std::nullopt : std::optional(h.source.value_or(peer));
    }
    *finished = true;
    timer.cancel();
    co_return client;
}

} // namespace

net::awaitable<void> serveConnection(ServiceContext &ctx, tcp::socket socket, net::ssl::context *tls)
{
    const net::ip::address peer = peerAddress(socket);
    net::ip::address client = peer;
    ClientGate::Full full = ClientGate::Full::No;
    const ClientGate::Ticket open =
        ctx.connections.enter(clientGroup(client), &full, inBlocks(client, ctx.trustedProxies));
    if (!open) {
        ctx.metrics.refused(Refusal::TooManyConnections);
        co_await refuseConnection(std::move(socket), full == ClientGate::Full::Service, tls != nullptr);
        co_return;
    }
    if (inBlocks(client, ctx.trustedProxies)) {
        const auto named = co_await clientFromProxyHeader(ctx, socket, client);
        if (!named)
            co_return;
        client = *named;
    }
    try {
        if (tls) {
            HttpSession<beast::ssl_stream<beast::tcp_stream>> s(
                ctx, beast::ssl_stream<beast::tcp_stream>(beast::tcp_stream(std::move(socket)), *tls), peer, client);
            co_await s.run();
        } else {
            HttpSession<beast::tcp_stream> s(ctx, beast::tcp_stream(std::move(socket)), peer, client);
            co_await s.run();
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "connection error: %s\n", e.what());
    }
}

} // namespace server
