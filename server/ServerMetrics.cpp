/*
 * Keeps the service's counters and writes them out as Prometheus text. Callers bump a counter as
 * events happen, through uploadStored, refused and the one-line members in the header, and render
 * reads each atomic on its own, so one page may mix values taken at slightly different moments.
 * Refusal reasons become the label values of a single counter family through refusalName.
 */
#include "ServerMetrics.h"

namespace server {

// Gives the label value for a reason; a reason with no case here, and Count itself, come out as
// "unknown", so each new Refusal needs its own case.
const char *refusalName(Refusal r)
{
    switch (r) {
    case Refusal::TooLarge:
        return "too_large";
    case Refusal::LengthRequired:
        return "length_required";
    case Refusal::ContentEncoding:
        return "content_encoding";
    case Refusal::HeadTooLarge:
        return "head_too_large";
    case Refusal::TooManyUploads:
        return "too_many_uploads";
    case Refusal::NoSpace:
        return "no_space";
    case Refusal::NotMp4:
        return "not_mp4";
    case Refusal::BadForm:
        return "bad_form";
    case Refusal::BadQuery:
        return "bad_query";
    case Refusal::HeadTimeout:
        return "head_timeout";
    case Refusal::IdleTimeout:
        return "idle_timeout";
    case Refusal::SlowBody:
        return "slow_body";
    case Refusal::MediaBusy:
        return "media_busy";
    case Refusal::BadFraming:
        return "bad_framing";
    case Refusal::TooManyConnections:
        return "too_many_connections";
    case Refusal::NoValidKey:
        return "no_valid_key";
    case Refusal::KeyQuotaUsed:
        return "key_quota_used";
    case Refusal::Count:
        break;
    }
    return "unknown";
}

// The count and the bytes are bumped separately, so a reader may briefly see one without the
// other.
void ServerMetrics::uploadStored(std::uint64_t bytes)
{
    ++m_uploads;
    m_uploadBytes += bytes;
}

void ServerMetrics::refused(Refusal r) { ++m_refusals[std::size_t(r)]; }

std::string ServerMetrics::render() const
{
    std::string out;
    const auto counter = [&](const char *name, const char *help, std::uint64_t v) {
        out += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " counter\n" + name + " "
            + std::to_string(v) + "\n";
    };
    counter("vidlark_uploads_total", "Videos stored.", m_uploads);
    counter("vidlark_upload_bytes_total", "Bytes of stored videos.", m_uploadBytes);
    counter("vidlark_sent_bytes_total", "Body bytes sent to clients.", m_bytesSent);
    counter("vidlark_requests_total", "Requests answered.", m_requests);
    counter("vidlark_deleted_total", "Videos deleted by their owner or by expiry.", m_deleted);
    out += "# HELP vidlark_refusals_total Requests or connections turned away, by reason.\n"
           "# TYPE vidlark_refusals_total counter\n";
    // Walks every reason below Count, so each one appears, even at zero; after one
    // refused(Refusal::SlowBody), the line reads vidlark_refusals_total{reason="slow_body"} 1.
    for (std::size_t i = 0; i < std::size_t(Refusal::Count); ++i)
        out += std::string("vidlark_refusals_total{reason=\"") + refusalName(Refusal(i)) + "\"} "
            + std::to_string(m_refusals[i].load()) + "\n";
    out += "# HELP vidlark_open_connections Client connections open now.\n"
           "# TYPE vidlark_open_connections gauge\nvidlark_open_connections "
        + std::to_string(m_openConnections.load()) + "\n";
    return out;
}

} // namespace server
