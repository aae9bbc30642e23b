/*
 * Follows the sound server from libpulse's threaded main loop. start() creates the loop and a
 * context; once the context is ready it subscribes to source, sink and server events and opens any
 * meters asked for. Each event starts a listing of three asynchronous queries whose callbacks fill
 * the shared Listing until the last answer builds a DeviceSnapshot. Meters are PeakStreams kept
 * per slot. Everything produced on the loop's thread reaches this object's thread through post(),
 * which drops results once the run or the meter's epoch has moved on.
 */
#include "PulseDevices.h"

#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/subscribe.h>

#include <QHash>

#include <iterator>

struct PulseDevices::Listing {
    // A change while a listing runs asks for another one after it, so the
    // last list sent always follows the last change.
    bool running = false;
    bool again = false;
    // Counts the queries still unanswered; the snapshot goes out when it reaches zero.
    int partsLeft = 0;
    DeviceSnapshot snapshot;
    QString defaultSink;
    // Sink name to its monitor source's name, used to find the default sink's monitor once every
    // part is in.
    QHash<QString, QString> sinkMonitors;
};

namespace {

QString pulseText(int error) { return QString::fromLocal8Bit(pa_strerror(error)); }

// Errors meaning the device itself is absent or was removed, as opposed to other failures.
bool deviceGone(int error) { return error == PA_ERR_NOENTITY || error == PA_ERR_KILLED; }

} // namespace

PulseDevices::PulseDevices(QObject *parent)
    : QObject(parent)
{
}

PulseDevices::~PulseDevices() { stop(); }

template <typename Deliver>
void PulseDevices::post(Deliver deliver, int meterSlot)
{
    // Epochs are read when the delivery is queued and compared again when it runs. Example: a peak
    // queued under meter epoch 3, then setMeter bumps the slot to 4; on arrival 3 differs from 4
    // and the peak is dropped.
    const unsigned run = m_runEpoch;
    // A negative slot means no meter is involved, so only the run epoch is checked.
    const unsigned meter = meterSlot < 0 ? 0 : m_meterEpoch[meterSlot].load();
    QMetaObject::invokeMethod(
        this,
        [this, deliver, run, meter, meterSlot] {
            if (run == m_runEpoch && (meterSlot < 0 || meter == m_meterEpoch[meterSlot]))
                deliver();
        },
        Qt::QueuedConnection);
}

void PulseDevices::start()
{
    // stop() bumps the run epoch, so anything still queued from the old loop is dropped.
    stop();
    m_loop.reset(pa_threaded_mainloop_new());
    if (!m_loop) {
        // Reported through post(), so the signal arrives from the event loop after start()
        // returns.
        reportServerFailure(PA_ERR_INTERNAL);
        return;
    }
    m_listing = std::make_unique<Listing>();
    pa_threaded_mainloop_lock(m_loop.get());
    m_context.reset(pa_context_new(pa_threaded_mainloop_get_api(m_loop.get()), "Vidlark"));
    if (!m_context) {
        reportServerFailure(PA_ERR_INTERNAL);
    } else {
        pa_context_set_state_callback(m_context.get(), &PulseDevices::onContextState, this);
        pa_context_set_subscribe_callback(m_context.get(), &PulseDevices::onSubscription, this);
        // The settings page never starts a sound server; it reports that
        // there is none.
        if (pa_context_connect(m_context.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            reportServerFailure(pa_context_errno(m_context.get()));
    }
    pa_threaded_mainloop_unlock(m_loop.get());
    // The loop thread starts only after the callbacks are set and the lock released.
    if (pa_threaded_mainloop_start(m_loop.get()) < 0)
        reportServerFailure(PA_ERR_INTERNAL);
}

void PulseDevices::stop()
{
    if (!m_loop)
        return;
    // Bumped before anything is freed, so deliveries already queued from this run are ignored.
    ++m_runEpoch;
    // The loop's thread stops first, so no callback touches the meters, context or listing while
    // they are destroyed below.
    pa_threaded_mainloop_stop(m_loop.get());
    // Streams go before the context that made them.
    for (auto &meter : m_meters)
        meter.reset();
    m_context.reset();
    m_listing.reset();
    m_loop.reset();
}

void PulseDevices::setMeter(int slot, const QByteArray &source)
{
    // Slots outside 0 to kMeterCount - 1 are ignored.
    if (slot < 0 || slot >= kMeterCount)
        return;
    if (!m_loop) {
        // Before start() the name is only remembered; contextReady() opens it.
        m_wanted[slot] = source;
        return;
    }
    pa_threaded_mainloop_lock(m_loop.get());
    // The same name is left alone when it is empty or served by a live, unfailed stream. Example:
    // slot 0 wants "mic" and its stream failed; setMeter(0, "mic") builds a new one.
    const bool unchanged = source == m_wanted[slot] && (source.isEmpty() || (m_meters[slot] && !m_meterFailed[slot]));
    if (!unchanged) {
        // Bumped before the old stream goes, so its peaks and failures still queued are discarded.
        ++m_meterEpoch[slot];
        m_wanted[slot] = source;
        m_meters[slot].reset();
        // If the context is not ready yet, contextReady() opens the meter later from m_wanted.
        if (!source.isEmpty() && pa_context_get_state(m_context.get()) == PA_CONTEXT_READY)
            openMeter(slot);
    }
    pa_threaded_mainloop_unlock(m_loop.get());
}

void PulseDevices::openMeter(int slot)
{
    // Cleared because setMeter reads this flag to decide whether an equal name needs a new stream.
    m_meterFailed[slot] = false;
    const auto onPeak = [this, slot](double peak) {
        post([this, slot, peak] { emit peakMeasured(slot, peak); }, slot);
    };
    const auto onFailed = [this, slot](int error) {
        // Set on the loop's thread before the signal is queued, so a later setMeter sees it under
        // the lock.
        m_meterFailed[slot] = true;
        const QString reason = pulseText(error);
        const bool gone = deviceGone(error);
        post([this, slot, gone, reason] { emit meterFailed(slot, gone, reason); }, slot);
    };
    // The stream is built from m_wanted, and its constructor may already call onFailed if it
    // cannot connect.
    m_meters[slot] = std::make_unique<PeakStream>(m_context.get(), m_wanted[slot], onPeak, onFailed);
}

void PulseDevices::reportServerFailure(int error)
{
    const QString reason = pulseText(error);
    post([this, reason] { emit serverFailed(reason); });
}

void PulseDevices::onContextState(pa_context *context, void *self)
{
    auto *me = static_cast<PulseDevices *>(self);
    const pa_context_state_t state = pa_context_get_state(context);
    // Connecting states pass silently; a state that is not good, such as failed or terminated, is
    // reported.
    if (state == PA_CONTEXT_READY)
        me->contextReady();
    else if (!PA_CONTEXT_IS_GOOD(state))
        me->reportServerFailure(pa_context_errno(context));
}

void PulseDevices::contextReady()
{
    const auto mask =
        pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SERVER);
    // No callback is wanted for the subscription itself; the operation handle is held only for
    // this scope.
    const PulseOperation subscribed(pa_context_subscribe(m_context.get(), mask, nullptr, nullptr));
    // The first listing runs at once instead of waiting for a change.
    refresh();
    // Meters asked for before the context was ready are opened now.
    for (int slot = 0; slot < kMeterCount; ++slot) {
        if (!m_wanted[slot].isEmpty())
            openMeter(slot);
    }
}

void PulseDevices::onSubscription(pa_context *, pa_subscription_event_type_t, uint32_t, void *self)
{
    // Any source, sink or server change can change a list or a default; a
    // fresh listing is cheaper to get right than patching the last one.
    static_cast<PulseDevices *>(self)->refresh();
}

void PulseDevices::refresh()
{
    Listing &l = *m_listing;
    // A running listing is not restarted; the flag makes listingPartDone() start one more after
    // it.
    if (l.running) {
        l.again = true;
        return;
    }
    // Fresh state for this run, including a cleared again flag and empty sink map.
    l = Listing();
    l.running = true;
    pa_context *c = m_context.get();
    // All three queries go out together; each one's final callback calls listingPartDone().
    const PulseOperation parts[] = {
        PulseOperation(pa_context_get_server_info(c, &PulseDevices::onServerInfo, this)),
        PulseOperation(pa_context_get_source_info_list(c, &PulseDevices::onSourceInfo, this)),
        PulseOperation(pa_context_get_sink_info_list(c, &PulseDevices::onSinkInfo, this))};
    // The answers come after this callback has returned, never before.
    l.partsLeft = int(std::size(parts));
    // Example: if the sink query cannot be sent, partsLeft drops from 3 to 2 here and the snapshot
    // still completes after the other two answers.
    for (const PulseOperation &part : parts) {
        // A request that cannot even be sent fails the context, which
        // reports itself; the listing only must not wait for its answer.
        if (!part)
            listingPartDone();
    }
}

void PulseDevices::listingPartDone()
{
    Listing &l = *m_listing;
    // Only the last of the three parts builds and sends the snapshot.
    if (--l.partsLeft > 0)
        return;
    // Resolved here because the default sink's name and the sink list arrive in separate answers,
    // in any order; an unknown sink gives an empty monitor name.
    l.snapshot.defaultSinkMonitor = l.sinkMonitors.value(l.defaultSink);
    // Copied so the queued delivery owns its data while the listing is reused.
    const DeviceSnapshot snapshot = l.snapshot;
    post([this, snapshot] { emit devicesChanged(snapshot); });
    // Cleared before refresh() so the follow-up listing actually starts.
    l.running = false;
    if (l.again) {
        l.again = false;
        refresh();
    }
}

void PulseDevices::onServerInfo(pa_context *, const pa_server_info *info, void *self)
{
    auto *me = static_cast<PulseDevices *>(self);
    // A null info still completes the part, leaving the defaults empty.
    if (info) {
        me->m_listing->snapshot.defaultSource = QString::fromUtf8(info->default_source_name);
        me->m_listing->defaultSink = QString::fromUtf8(info->default_sink_name);
    }
    me->listingPartDone();
}

void PulseDevices::onSourceInfo(pa_context *, const pa_source_info *info, int eol, void *self)
{
    auto *me = static_cast<PulseDevices *>(self);
    // A nonzero eol ends the list, on error too, and completes this part.
    if (eol != 0) {
        me->listingPartDone();
        return;
    }
    // Monitor sources stay in the list, flagged by a valid monitor_of_sink index.
    if (info)
        me->m_listing->snapshot.sources.append({QString::fromUtf8(info->name), QString::fromUtf8(info->description),
                                                info->monitor_of_sink != PA_INVALID_INDEX});
}

void PulseDevices::onSinkInfo(pa_context *, const pa_sink_info *info, int eol, void *self)
{
    auto *me = static_cast<PulseDevices *>(self);
    if (eol != 0) {
        me->listingPartDone();
        return;
    }
    // Sinks are not listed themselves; only their monitor names are kept.
    if (info)
        me->m_listing->sinkMonitors.insert(QString::fromUtf8(info->name), QString::fromUtf8(info->monitor_source_name));
}
