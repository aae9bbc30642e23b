// flashburst: shows a black X window over an area and, at given moments,
// turns it white and plays a 1 kHz burst into a PulseAudio sink so that the
// burst reaches the sink at the moment the window turns white. A recording
// of the area with the sink's monitor as its sound then shows how far sound
// and picture are apart.
//
//   flashburst [--steady] X,Y,W,H SINK FIRST_MS [PERIOD_MS COUNT]
//
// Waits FIRST_MS after start for the first flash, then every PERIOD_MS.
// --steady counts the sound on from the stream's latency as first read and
// follows later readings only where they stay off (see HeardClock): the
// bursts then keep to a ms over many minutes, for measuring drift. Without
// it each reading more than 10 ms off is followed at once, which settles
// within the first second of a short recording but lets the bursts wander
// by up to 10 ms.
// Each flash lasts 300 ms (the burst 200 ms). Prints one line per flash:
// "flash N at MS" (CLOCK_MONOTONIC milliseconds), then exits.
#include <pulse/error.h>
#include <pthread.h>
#include <pulse/simple.h>
#include <sched.h>
#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int kRate = 48000;
constexpr int kBurstMs = 200;
constexpr int kFlashMs = 300;
// Small playback buffer: the burst reaches the sink within a few ms of
// being written, and the reported latency covers the rest.
constexpr int kTargetLatencyMs = 20;
// Written in pieces of this length, each shaped for when it will be heard.
constexpr int kPieceMs = 5;
// With --steady: a reading of the latency is followed only when it stays
// more than kSlackMs off, on the same side, for kConfirmReadings pieces in
// a row (a stall that left the sink short); single readings wander by
// several ms.
constexpr double kSlackMs = 2.0;
constexpr int kConfirmReadings = 8;
// Below the sound server's own real-time threads (5 where it has them).
constexpr int kWriterPriority = 4;

struct SimpleDeleter {
    void operator()(pa_simple *s) const { pa_simple_free(s); }
};
struct ConnectionDeleter {
    void operator()(xcb_connection_t *c) const { xcb_disconnect(c); }
};

double nowMs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

void sleepUntil(double ms)
{
    while (nowMs() < ms)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
}

// When the next sample written is heard, counted on piece by piece and
// brought back to the stream's latency readings where they differ.
class HeardClock
{
public:
    explicit HeardClock(bool steady)
        : m_steady(steady)
    {
    }
    // A reading of the latency now. After the stream ran empty the sink can
    // be ahead of what was written, read as 0: what is written then is
    // heard at once.
    void read(double latencyMs)
    {
        const double heard = nowMs() + latencyMs;
        const double residual = m_next - heard;
        if (!m_known || (!m_steady && std::abs(residual) > 2 * kPieceMs)) {
            m_known = true;
            m_next = heard;
        } else if (m_steady && std::abs(residual) > kSlackMs && (m_offCount == 0 || (residual > 0) == (m_offSum > 0))) {
            m_offSum += residual;
            if (++m_offCount >= kConfirmReadings) {
                m_next -= m_offSum / m_offCount;
                m_offSum = 0;
                m_offCount = 0;
            }
        } else {
            m_offSum = 0;
            m_offCount = 0;
        }
    }
    double next() const { return m_known ? m_next : nowMs(); }
    void advance(double ms) { m_next += ms; }

private:
    bool m_steady;
    bool m_known = false;
    double m_next = 0;
    double m_offSum = 0;
    int m_offCount = 0;
};

class Window
{
public:
    Window(int x, int y, int w, int h)
    {
        m_conn.reset(xcb_connect(nullptr, nullptr));
        if (xcb_connection_has_error(m_conn.get()))
            return;
        xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_conn.get())).data;
        m_black = screen->black_pixel;
        m_white = screen->white_pixel;
        m_window = xcb_generate_id(m_conn.get());
        const uint32_t values[] = {m_black, 1};
        xcb_create_window(m_conn.get(), XCB_COPY_FROM_PARENT, m_window, screen->root, int16_t(x), int16_t(y),
                          uint16_t(w), uint16_t(h), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(m_conn.get(), m_window);
        sync();
        m_ok = true;
    }
    bool ok() const { return m_ok; }
    void paint(bool white)
    {
        const uint32_t value = white ? m_white : m_black;
        xcb_change_window_attributes(m_conn.get(), m_window, XCB_CW_BACK_PIXEL, &value);
        xcb_clear_area(m_conn.get(), 0, m_window, 0, 0, 0, 0);
        sync();
    }

private:
    // A round trip: when it returns, the server has drawn what came before.
    void sync() { free(xcb_get_input_focus_reply(m_conn.get(), xcb_get_input_focus(m_conn.get()), nullptr)); }

    std::unique_ptr<xcb_connection_t, ConnectionDeleter> m_conn;
    xcb_window_t m_window = 0;
    uint32_t m_black = 0;
    uint32_t m_white = 0;
    bool m_ok = false;
};

} // namespace

int main(int argc, char **argv)
{
    const bool steady = argc > 1 && std::strcmp(argv[1], "--steady") == 0;
    if (steady) {
        --argc;
        ++argv;
    }
    int x, y, w, h;
    if (argc < 4 || std::sscanf(argv[1], "%d,%d,%d,%d", &x, &y, &w, &h) != 4) {
        std::fprintf(stderr, "usage: flashburst [--steady] X,Y,W,H SINK FIRST_MS [PERIOD_MS COUNT]\n");
        return 2;
    }
    const double firstMs = std::atof(argv[3]);
    const double periodMs = argc > 5 ? std::atof(argv[4]) : 0;
    const int count = argc > 5 ? std::atoi(argv[5]) : 1;
    const double start = nowMs();

    Window window(x, y, w, h);
    if (!window.ok()) {
        std::fprintf(stderr, "flashburst: no X display\n");
        return 1;
    }
    pa_sample_spec spec = {PA_SAMPLE_S16LE, kRate, 1};
    pa_buffer_attr attr = {};
    attr.maxlength = uint32_t(-1);
    attr.tlength = uint32_t(pa_usec_to_bytes(kTargetLatencyMs * 1000, &spec));
    attr.prebuf = uint32_t(-1);
    attr.minreq = uint32_t(-1);
    attr.fragsize = uint32_t(-1);
    int err = 0;
    std::unique_ptr<pa_simple, SimpleDeleter> out(
        pa_simple_new(nullptr, "flashburst", PA_STREAM_PLAYBACK, argv[2], "burst", &spec, nullptr, &attr, &err));
    if (!out) {
        std::fprintf(stderr, "flashburst: %s\n", pa_strerror(err));
        return 1;
    }
    std::vector<double> flashes;
    for (int n = 0; n < count; ++n)
        flashes.push_back(start + firstMs + n * periodMs);

    // The stream plays without a pause (silence between bursts), so its
    // latency is always known: each piece is shaped by when it will be
    // heard, and a burst is heard exactly from its flash on.
    std::atomic<bool> done {false};
    std::atomic<bool> failed {false};
    std::thread writer([&] {
        std::vector<int16_t> piece(size_t(kRate) * kPieceMs / 1000);
        // Under load a writer at the usual priority falls behind by tens of
        // ms now and then; the sink plays silence meanwhile and the bursts
        // after it come late, until the next reading catches it. Over a
        // long measurement that read as drift of the recorder. Where
        // real-time priority is allowed (as root, or within RLIMIT_RTPRIO)
        // the writer keeps the sink fed; elsewhere it runs as before.
        const sched_param fifo = {kWriterPriority};
        pthread_setschedparam(pthread_self(), SCHED_FIFO, &fifo);
        HeardClock heard(steady);
        while (!done) {
            int perr = 0;
            const double latencyMs = double(pa_simple_get_latency(out.get(), &perr)) / 1000.0;
            if (perr == 0)
                heard.read(latencyMs);
            const double next = heard.next();
            for (size_t i = 0; i < piece.size(); ++i) {
                const double t = next + i * 1000.0 / kRate;
                piece[i] = 0;
                for (double f : flashes)
                    if (t >= f && t < f + kBurstMs)
                        piece[i] = int16_t(20000 * std::sin(2 * M_PI * 1000 * (t - f) / 1000.0));
            }
            heard.advance(kPieceMs);
            if (pa_simple_write(out.get(), piece.data(), piece.size() * sizeof(int16_t), &perr) < 0) {
                std::fprintf(stderr, "flashburst: %s\n", pa_strerror(perr));
                failed = true;
                return;
            }
        }
    });

    for (size_t n = 0; n < flashes.size() && !failed; ++n) {
        sleepUntil(flashes[n]);
        window.paint(true);
        std::printf("flash %zu at %.1f\n", n, nowMs());
        std::fflush(stdout);
        sleepUntil(flashes[n] + kFlashMs);
        window.paint(false);
    }
    done = true;
    writer.join();
    if (failed)
        return 1;
    pa_simple_drain(out.get(), &err);
    return 0;
}
