/*
 * Runs a built vidlark-server for tests. ServerProcess starts it on loopback with a data folder (a
 * temporary one by default), reads its stderr until it reports its port, and then inspects its
 * files, database and memory. RawClient speaks HTTP/1.1 over a bare socket, with a deadline on
 * every wait. The fixture helpers run ffmpeg, ffprobe and the media worker on files written into a
 * given folder, and the upload helpers build the multipart body, including one streamed piece by
 * piece from a GrownVideo.
 */
#include "ServerTestSupport.h"

#include "SqliteMetadataStore.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QTest>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// Time for a fresh server to say where it listens.
constexpr int kStartTimeoutMs = 15000;
} // namespace

RawClient::RawClient(quint16 port, const char *source)
{
    // SOCK_CLOEXEC keeps this socket out of the server processes started later by the same test.
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Binding before connect picks the client's source address. If the address does not parse or
    // the bind fails, the socket is closed and connected() reports false.
    if (m_fd >= 0 && source) {
        sockaddr_in from {};
        from.sin_family = AF_INET;
        if (::inet_pton(AF_INET, source, &from.sin_addr) != 1
            || ::bind(m_fd, reinterpret_cast<sockaddr *>(&from), sizeof from) != 0) {
            ::close(m_fd);
            m_fd = -1;
            return;
        }
    }
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The connect is blocking and always goes to 127.0.0.1. A refused connection also leaves m_fd
    // at -1.
    if (m_fd >= 0 && ::connect(m_fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

RawClient::~RawClient()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

// One deadline covers the whole buffer, not each chunk. Each round polls for writability with the
// time left, then sends without blocking. MSG_NOSIGNAL turns a closed peer into an error return
// rather than SIGPIPE. EAGAIN and EINTR are retried.
bool RawClient::send(const QByteArray &bytes, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    qsizetype done = 0;
    while (m_fd >= 0 && done < bytes.size()) {
        pollfd p {m_fd, POLLOUT, 0};
        const int left = timeoutMs - int(t.elapsed());
        if (left <= 0 || ::poll(&p, 1, left) <= 0)
            return false;
        const ssize_t n =
            ::send(m_fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        if (n > 0)
            done += n;
    }
    return m_fd >= 0;
}

// Reads once, up to 64 KiB, into m_in. A return of 0 or an error sets m_eof for good, so later
// calls return false at once; a plain timeout leaves m_eof unset.
bool RawClient::fill(int timeoutMs)
{
    if (m_fd < 0 || m_eof)
        return false;
    pollfd p {m_fd, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0)
        return false;
    char buf[65536];
    const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
    if (n <= 0) {
        m_eof = true;
        return false;
    }
    m_in.append(buf, n);
    return true;
}

HttpResponse RawClient::readResponse(int timeoutMs, bool headOnly)
{
    HttpResponse r;
    QElapsedTimer t;
    t.start();
    qsizetype end = -1;
    // Interim 100 answers are skipped.
    for (;;) {
        // Fills until the blank line that ends the headers is buffered. The remaining time is
        // floored at 1 ms because poll with a negative timeout would wait forever.
        while ((end = m_in.indexOf("\r\n\r\n")) < 0) {
            if (!fill(qMax(1, timeoutMs - int(t.elapsed()))))
                return r;
        }
        // Only an HTTP/1.1 100 status line counts as interim; its headers are dropped and the loop
        // looks for the next response.
        if (!m_in.startsWith("HTTP/1.1 100"))
            break;
        m_in.remove(0, end + 4);
    }
    // Splitting on '\n' leaves a '\r' on each line, which trimmed() removes. The status is the
    // second space-separated word: "HTTP/1.1 206 Partial Content" gives 206.
    const QList<QByteArray> lines = m_in.left(end).split('\n');
    m_in.remove(0, end + 4);
    r.status = lines.value(0).split(' ').value(1).toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        // A repeated header name keeps only its last value.
        if (colon > 0)
            r.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    // These answers carry no body, so any bytes after the headers stay in m_in for the next
    // response.
    if (headOnly || r.status == 304 || r.status == 204)
        return r;
    // A missing content-length counts as an empty body.
    const qint64 length = r.headers.value("content-length", "0").toLongLong();
    while (m_in.size() < length) {
        if (!fill(qMax(1, timeoutMs - int(t.elapsed())))) {
            // A body cut short is reported as status 0, although the headers stay filled.
            r.status = 0;
            return r;
        }
    }
    // Bytes past the body stay buffered for a later response on the same connection.
    r.body = m_in.left(length);
    m_in.remove(0, length);
    return r;
}

// Incoming data is thrown away while waiting, so any unread response is lost. Returns true on EOF
// or reset.
bool RawClient::waitClosed(int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        if (m_eof)
            return true;
        fill(qMax(1, timeoutMs - int(t.elapsed())));
        m_in.clear();
    }
    return m_eof;
}

ServerProcess::ServerProcess(const QStringList &extraArgs, const QString &dataDir, quint16 port)
{
    // The temporary directory lives as long as this object; the server is given its "data"
    // subfolder.
    if (dataDir.isEmpty()) {
        m_ownDir = std::make_unique<QTemporaryDir>();
        m_dataDir = m_ownDir->path() + "/data";
    } else {
        m_dataDir = dataDir;
    }
    const QString exe = qEnvironmentVariable("VIDLARK_BUILD_DIR") + "/server/vidlark-server";
    // Tests run on small disks; each test that needs the free-space rule sets it.
    QStringList args {"--listen", QStringLiteral("127.0.0.1:%1").arg(port), "--data", m_dataDir, "--min-free-mb", "0"};
    // Stdout is kept apart so that only stderr feeds m_log and the port search.
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start(exe, args + extraArgs);
    if (!m_process.waitForStarted(kStartTimeoutMs))
        return;
    QElapsedTimer t;
    t.start();
    // Reads stderr in 200 ms steps. If the time runs out or the process exits first, m_port stays
    // 0 and started() is false.
    while (t.elapsed() < kStartTimeoutMs && m_process.state() == QProcess::Running) {
        m_process.waitForReadyRead(200);
        m_log += m_process.readAllStandardError();
        const qsizetype at = m_log.indexOf("listening on 127.0.0.1:");
        if (at >= 0) {
            const qsizetype start = at + int(strlen("listening on 127.0.0.1:"));
            const qsizetype comma = m_log.indexOf(',', start);
            if (comma > start) {
                m_port = quint16(m_log.mid(start, comma - start).toUInt());
                return;
            }
        }
    }
}

ServerProcess::~ServerProcess()
{
    // The server is killed, not asked to stop, and given up to 5 s to go.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

// Parses a line such as "VmHWM:   12345 kB" to 12345. Returns -1 when the status file or the line
// is absent.
qint64 ServerProcess::peakMemoryKb() const
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid()));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

QByteArray ServerProcess::log()
{
    // Adds stderr not yet read to everything collected since start.
    m_log += m_process.readAllStandardError();
    return m_log;
}

void ServerProcess::sendSignal(int sig) { ::kill(pid_t(pid()), sig); }

bool ServerProcess::waitFinished(int timeoutMs)
{
    // Stderr is drained after the wait so that log() holds the final messages.
    const bool done = m_process.waitForFinished(timeoutMs);
    m_log += m_process.readAllStandardError();
    return done;
}

static QStringList filesUnder(const QString &dir)
{
    QStringList out;
    // Recursive, and includes hidden and system files; a missing folder gives an empty list.
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next();
    return out;
}

QStringList ServerProcess::temporaryFiles() const { return filesUnder(m_dataDir + "/tmp"); }
QStringList ServerProcess::partialFiles() const { return filesUnder(m_dataDir + "/partial"); }
QStringList ServerProcess::storedFiles() const { return filesUnder(m_dataDir + "/videos"); }

qint64 ServerProcess::rowCount() const
{
    // Opens the server's own database file directly, independent of whether the server is still
    // running.
    server::SqliteMetadataStore db(std::filesystem::path(m_dataDir.toStdString()) / "videos.sqlite");
    return db.count();
}

HttpResponse ServerProcess::request(const QByteArray &method, const QByteArray &target,
                                    const QList<QPair<QByteArray, QByteArray>> &headers, const QByteArray &body)
{
    // Each request uses a new connection and Connection: close. If the connection fails, send
    // returns false and the result has status 0.
    RawClient c(m_port);
    QByteArray head = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    for (const auto &h : headers)
        head += h.first + ": " + h.second + "\r\n";
    // POST always gets Content-Length, so an empty POST sends 0.
    if (!body.isEmpty() || method == "POST")
        head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    if (!c.send(head + "\r\n" + body))
        return {};
    // Waits up to 30 s; a HEAD reads headers only.
    return c.readResponse(30000, method == "HEAD");
}

static bool runFfmpeg(const QStringList &args)
{
    QProcess p;
    // -nostdin and -y keep ffmpeg from waiting for input or asking before it overwrites a file
    // left by an earlier run. The 60 s wait also fails when ffmpeg cannot start.
    p.start("ffmpeg", QStringList {"-nostdin", "-loglevel", "error", "-y"} + args);
    return p.waitForFinished(60000) && p.exitCode() == 0;
}

static QByteArray readAll(const QString &path)
{
    QFile f(path);
    // An unreadable file gives an empty array, which callers treat as failure.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

static bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

bool MediaFixtures::make(const QString &folder)
{
    const QString v = folder + "/v.mp4", last = folder + "/last.mp4", sound = folder + "/sound.mp4",
                  a = folder + "/a.mp4", p = folder + "/p.png", mp3 = folder + "/mp3.mp4";
    // The && chain stops at the first failed run, but every file is still read below. Success
    // needs both ok and non-empty contents. last.mp4 is a stream copy without +faststart, so its
    // index follows the media.
    const bool ok = runFfmpeg({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=10", "-t", "2", "-c:v", "libx264",
                               "-pix_fmt", "yuv420p", "-movflags", "+faststart", v})
        && runFfmpeg({"-i", v, "-c", "copy", last})
        && runFfmpeg({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=10", "-f", "lavfi", "-i", "sine=duration=2", "-t",
                      "2", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", sound})
        && runFfmpeg({"-f",        "lavfi",      "-i",   "testsrc=size=320x240:rate=10",
                      "-f",        "lavfi",      "-i",   "sine=duration=3:sample_rate=44100",
                      "-t",        "3",          "-c:v", "libx264",
                      "-pix_fmt",  "yuv420p",    "-c:a", "libmp3lame",
                      "-ac",       "2",          "-b:a", "128k",
                      "-movflags", "+faststart", mp3})
        && runFfmpeg({"-f", "lavfi", "-i", "sine=duration=1", "-c:a", "aac", a})
        && runFfmpeg({"-f", "lavfi", "-i", "testsrc=size=64x64", "-frames:v", "1", p});
    mp4 = readAll(v);
    mp4IndexLast = readAll(last);
    withSound = readAll(sound);
    withMp3 = readAll(mp3);
    audioOnly = readAll(a);
    png = readAll(p);
    stored = rewrittenByWorker(mp4, folder);
    return ok && !mp4.isEmpty() && !mp4IndexLast.isEmpty() && !withSound.isEmpty() && !withMp3.isEmpty()
        && !audioOnly.isEmpty() && !png.isEmpty() && !stored.isEmpty();
}

QByteArray makeNoisyVideo(const QString &folder)
{
    const QString path = folder + "/noisy.mp4";
    // A low fixed quantizer on heavy per-frame noise keeps the file large for only 1 s of video.
    const bool ok =
        runFfmpeg({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=10", "-t", "1", "-vf", "noise=alls=40:allf=t",
                   "-c:v", "libx264", "-pix_fmt", "yuv420p", "-qp", "14", "-movflags", "+faststart", path});
    return ok ? readAll(path) : QByteArray();
}

CommandResult runServerCommand(const QStringList &args)
{
    CommandResult r;
    QProcess p;
    p.start(qEnvironmentVariable("VIDLARK_BUILD_DIR") + "/server/vidlark-server", args);
    // A timeout or crash leaves exitCode at -1. Output is read only once the process has ended.
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit)
        return r;
    r.exitCode = p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

QByteArray rewrittenByWorker(const QByteArray &upload, const QString &folder)
{
    const QString in = folder + "/worker-in.mp4", out = folder + "/worker-out.mp4", jpg = folder + "/worker-out.jpg";
    // Both outputs are created empty before the worker runs; any failure here or from the worker
    // gives an empty result.
    if (!writeFile(in, upload) || !writeFile(out, {}) || !writeFile(jpg, {}))
        return {};
    QProcess p;
    p.start(qEnvironmentVariable("VIDLARK_BUILD_DIR") + "/server/vidlark-media-worker",
            {"check", in, out, jpg, "8192", "8192", "36000000", "4", "4000000", "512", "10", "1000000000"});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return {};
    return readAll(out);
}

QByteArray packetList(const QByteArray &mp4, const QString &folder)
{
    const QString path = folder + "/packets.mp4";
    // The fixed file name is overwritten on each call in the same folder.
    return writeFile(path, mp4) ? packetListOfFile(path) : QByteArray();
}

QJsonObject streamsOf(const QByteArray &mp4, const QString &folder)
{
    const QString path = folder + "/streams.mp4";
    if (!writeFile(path, mp4))
        return {};
    QProcess p;
    p.start("ffprobe", {"-v", "error", "-show_streams", "-of", "json", path});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return {};
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

QByteArray packetListOfFile(const QString &path)
{
    QProcess p;
    p.start("ffprobe",
            {"-v", "error", "-show_data_hash", "MD5", "-show_entries",
             "packet=stream_index,pts,dts,duration,flags,data_hash", "-of", "csv", path});
    return p.waitForFinished(120000) && p.exitCode() == 0 ? p.readAllStandardOutput() : QByteArray();
}

QByteArray programBody(const QByteArray &data)
{
    // One form part named attachment. Its boundary must match the one in programHead.
    return "--Wq9OCivza\r\nContent-Disposition: form-data; name=\"attachment\";filename=\"video.mp4\"\r\n"
           "Content-Type: video/mp4\r\n\r\n"
        + data + "\r\n--Wq9OCivza--\r\n";
}

QByteArray programHead(qint64 bodyLength, const QByteArray &query, const QByteArray &extraHeaders)
{
    // bodyLength goes into Content-Length as given. Each header in extraHeaders must end with
    // CRLF.
    return "POST /upload.php?" + query
        + " HTTP/1.1\r\nHost: 127.0.0.1\r\n"
          "Content-Type: multipart/form-data; boundary=Wq9OCivza\r\nContent-Length: "
        + QByteArray::number(bodyLength) + "\r\n" + extraHeaders + "\r\n";
}

// A big-endian 32-bit size followed by the type "free"; the size counts these 8 bytes too. For
// example, 16 gives 00 00 00 10 then "free".
QByteArray freeBoxHeader(quint32 boxSize)
{
    QByteArray h(8, '\0');
    h[0] = char(boxSize >> 24);
    h[1] = char(boxSize >> 16);
    h[2] = char(boxSize >> 8);
    h[3] = char(boxSize);
    h.replace(4, 4, "free");
    return h;
}

bool sendGrownVideo(RawClient &c, const mp4test::GrownVideo &video)
{
    const QByteArray empty = programBody(QByteArray());
    // The part's headers are cut from programBody itself, so the streamed body starts exactly as a
    // held one would.
    const QByteArray bodyHead = empty.left(empty.indexOf("\r\n\r\n") + 4);
    const QByteArray bodyTail = "\r\n--Wq9OCivza--\r\n";
    // Content-Length is computed up front from the part headers, video.size() and the closing
    // boundary, because the body is never built whole.
    if (!c.send(programHead(bodyHead.size() + video.size() + bodyTail.size()) + bodyHead + video.head))
        return false;
    const QByteArray filler(1024 * 1024, '\xff');
    for (const mp4test::GrownVideo::Piece &p : video.pieces) {
        if (!c.send(p.bytes, 30000))
            return false;
        // Fill goes out in 1 MiB blocks: a fill of 2.5 MiB sends two full blocks, then one of 0.5
        // MiB.
        for (qint64 left = p.fill; left > 0; left -= filler.size()) {
            if (!c.send(left >= filler.size() ? filler : filler.left(left), 30000))
                return false;
        }
        // One 0x80 byte closes each piece after its fill.
        if (!c.send("\x80", 30000))
            return false;
    }
    return c.send(bodyTail, 30000);
}
