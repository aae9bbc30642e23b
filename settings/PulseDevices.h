#pragma once

#include "DeviceChoices.h"
#include "PeakStream.h"
#include "PulseHandles.h"

#include <QObject>

#include <array>
#include <atomic>
#include <memory>

struct pa_server_info;
struct pa_sink_info;
struct pa_source_info;

// The sound server's sources as they come and go, and the peak level of up
// to two of them, from libpulse's threaded main loop: nothing here waits for
// the server on the caller's thread. The signals arrive on the thread this
// object lives on.
//
// Not thread-safe: call from the thread the object lives on.
class PulseDevices : public QObject
{
    Q_OBJECT

public:
    static constexpr int kMeterCount = 2;

    explicit PulseDevices(QObject *parent = nullptr);
    ~PulseDevices() override;

    // Connects to the session's server (PULSE_SERVER, then the usual place);
    // never starts one. A start while running is a restart.
    void start();
    void stop();
    bool isRunning() const { return bool(m_loop); }

    // Watches the level of `source` (a source's name) in meter `slot`, from
    // now or from when the server is ready; an empty name stops the meter.
    // The same name again leaves a running meter alone, and starts a failed
    // one anew.
    void setMeter(int slot, const QByteArray &source);

signals:
    // The whole list, after each change on the server.
    void devicesChanged(const DeviceSnapshot &snapshot);
    // The server cannot be reached, or went away; `reason` is libpulse's.
    void serverFailed(const QString &reason);
    void peakMeasured(int slot, double peak);
    // `gone`: the device is not there (any more).
    void meterFailed(int slot, bool gone, const QString &reason);

private:
    struct Listing;

    static void onContextState(pa_context *context, void *self);
    static void onSubscription(pa_context *context, pa_subscription_event_type_t type, uint32_t index, void *self);
    static void onServerInfo(pa_context *context, const pa_server_info *info, void *self);
    static void onSourceInfo(pa_context *context, const pa_source_info *info, int eol, void *self);
    static void onSinkInfo(pa_context *context, const pa_sink_info *info, int eol, void *self);

    // These run on the loop's thread, or under its lock.
    void contextReady();
    void refresh();
    void listingPartDone();
    void openMeter(int slot);
    void reportServerFailure(int error);
    // Delivers `deliver` on this object's thread unless the loop was
    // restarted (or, for a meter, its stream replaced) in between, so that
    // nothing of a previous device reaches the new one.
    template <typename Deliver>
    void post(Deliver deliver, int meterSlot = -1);

    // Declared in the order of their lifetimes: the loop is stopped by hand
    // before anything else goes, then the meters, the context and the loop.
    PulseThreadedLoop m_loop;
    PulseContext m_context;
    std::unique_ptr<Listing> m_listing;
    std::array<QByteArray, kMeterCount> m_wanted;
    std::array<std::unique_ptr<PeakStream>, kMeterCount> m_meters;
    std::array<bool, kMeterCount> m_meterFailed {};
    std::atomic<unsigned> m_runEpoch {0};
    std::array<std::atomic<unsigned>, kMeterCount> m_meterEpoch {};
};
