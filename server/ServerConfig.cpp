/*
 * Builds a ServerConfig from command-line arguments and optional configuration files through one
 * table of named setters. Each setter validates its text and either stores it or returns an error
 * message. parseServerConfig splits the arguments into flags, applies every --config file in
 * order, then applies every other flag, so flags override files wherever they stand on the command
 * line. The first error stops everything and is returned with its source: "PATH:LINE: " for a
 * file, "--" for a flag. The TLS pairing check and the data-folder default come only after all
 * settings.
 */
#include "ServerConfig.h"

#include "ClientAddress.h"
#include "MetadataLocation.h"
#include "S3Location.h"
#include "TextUtil.h"

#include <map>

namespace server {

namespace {

// Upper bounds that only catch typing mistakes (a size in bytes given as
// megabytes, seconds given as milliseconds).
constexpr std::uint64_t kMaxUploadMbBound = 1024 * 1024; // 1 TiB
// One day in seconds, the cap used for the main timeouts.
constexpr int kMaxSeconds = 24 * 3600;
// H.264 itself stops at 16384 (level 6.2 at most 139264 macroblocks).
constexpr int kMaxPictureSide = 16384;
constexpr std::uint64_t kMaxMegapixels = 140;
// FFmpeg's libraries alone take about 200 MiB of the worker's address space.
constexpr std::uint64_t kMinWorkerMemoryMb = 256;

using Setter = std::function<std::string(ServerConfig &, const std::string &)>;

std::string setNumber(std::uint64_t &field, const std::string &v, std::uint64_t lo, std::uint64_t hi)
{
    // Text that parseUnsigned rejects and an out-of-range number get the same message naming the
    // allowed range. The field is written only on success.
    const auto n = parseUnsigned(v);
    if (!n || *n < lo || *n > hi)
        return "must be a whole number from " + std::to_string(lo) + " to " + std::to_string(hi);
    field = *n;
    return {};
}

std::string setInt(int &field, const std::string &v, int lo, int hi)
{
    std::uint64_t n = 0;
    // Going through the unsigned parser makes negative text such as "-1" fail. Every caller passes
    // a non-negative lo, so the bounds convert to uint64 unchanged.
    const std::string err = setNumber(n, v, std::uint64_t(lo), std::uint64_t(hi));
    if (err.empty())
        field = int(n);
    return err;
}

std::string setListen(ServerConfig &c, const std::string &v)
{
    // The last colon separates the port, so an IPv6 host keeps its own colons: "[::1]:8470" gives
    // host "[::1]" and port "8470".
    const std::size_t colon = v.rfind(':');
    if (colon == std::string::npos || colon == 0)
        return "must be HOST:PORT, for example 127.0.0.1:8470 or [::1]:8470";
    std::string host = v.substr(0, colon);
    // Brackets are stripped before storing. An unbracketed host containing a colon is refused,
    // because its port could not be told apart.
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    else if (host.find(':') != std::string::npos)
        return "an IPv6 address goes in brackets: [::1]:8470";
    std::uint64_t port = 0;
    // Port 0 passes. effectivePublicUrl builds URLs from the port actually bound, not from this
    // value.
    if (!setNumber(port, v.substr(colon + 1), 0, 65535).empty())
        return "the port must be a number from 0 to 65535";
    c.listenHost = host;
    c.listenPort = std::uint16_t(port);
    return {};
}

std::string setPublicUrl(ServerConfig &c, const std::string &v)
{
    std::string url = v;
    while (!url.empty() && url.back() == '/')
        url.pop_back();
    const bool http = url.rfind("http://", 0) == 0 && url.size() > 7;
    const bool https = url.rfind("https://", 0) == 0 && url.size() > 8;
    if (!http && !https)
        return "must start with http:// or https://";
    // The stored URL is later joined with paths, so any byte that could end or redirect it is
    // refused here.
    for (char ch : url) {
        if (static_cast<unsigned char>(ch) <= ' ' || ch == '"' || ch == '<' || ch == '>' || ch == '\\' || ch == '?'
            || ch == '#')
            return "must be a plain address without blanks, quotes, query or fragment";
    }
    c.publicUrl = url;
    return {};
}

std::string setAddressBlocks(std::string &field, const std::string &v)
{
    std::string why;
    // The blocks are parsed only to validate them. The raw text is what is stored, and `why`
    // carries the parser's message on failure.
    if (parseAddressBlocks(v, why))
        field = v;
    return why;
}

std::string setStorage(ServerConfig &c, const std::string &v)
{
    if (v.empty())
        return "must name a folder or an s3:// bucket";
    std::string err;
    if (isS3Address(v) && !parseS3Location(v, err))
        return err;
    c.storage = v;
    return {};
}

const std::map<std::string, Setter> &setters()
{
    // The table is built once on first use and serves both file lines and "--" flags, so a setting
    // has the same name in both.
    static const std::map<std::string, Setter> table = {
        {"listen", setListen},
        {"data",
         [](ServerConfig &c, const std::string &v) {
             if (v.empty())
                 return std::string("must name a folder");
             c.dataDir = v;
             return std::string();
         }},
        {"public-url", setPublicUrl},
        {"storage", setStorage},
        {"metadata",
         [](ServerConfig &c, const std::string &v) {
             std::string err;
             // A parse failure leaves c.metadata untouched and returns the parser's message.
             if (MetadataLocation::parse(v, err))
                 c.metadata = v;
             return err;
         }},
        {"max-upload-mb",
         [](ServerConfig &c, const std::string &v) { return setNumber(c.maxUploadMb, v, 1, kMaxUploadMbBound); }},
        {"expire-days", [](ServerConfig &c, const std::string &v) { return setInt(c.expireDays, v, 0, 100000); }},
        {"tls-cert",
         [](ServerConfig &c, const std::string &v) {
             c.tlsCert = v;
             return std::string();
         }},
        {"tls-key",
         [](ServerConfig &c, const std::string &v) {
             c.tlsKey = v;
             return std::string();
         }},
        {"max-head-kb",
         [](ServerConfig &c, const std::string &v) {
             std::uint64_t kb = 0;
             const std::string err = setNumber(kb, v, 1, 1024);
             if (err.empty())
                 c.maxHeadBytes = kb * 1024;
             return err;
         }},
        {"head-timeout-s",
         [](ServerConfig &c, const std::string &v) { return setInt(c.headTimeoutS, v, 1, kMaxSeconds); }},
        {"idle-timeout-s",
         [](ServerConfig &c, const std::string &v) { return setInt(c.idleTimeoutS, v, 1, kMaxSeconds); }},
        {"body-grace-s", [](ServerConfig &c, const std::string &v) { return setInt(c.bodyGraceS, v, 0, kMaxSeconds); }},
        {"body-rate-window-s",
         [](ServerConfig &c, const std::string &v) { return setInt(c.bodyRateWindowS, v, 1, 3600); }},
        {"min-body-rate-kib",
         [](ServerConfig &c, const std::string &v) { return setNumber(c.minBodyRateKib, v, 0, 1024 * 1024); }},
        {"max-uploads", [](ServerConfig &c, const std::string &v) { return setInt(c.maxUploads, v, 1, 1000000); }},
        {"max-connections",
         [](ServerConfig &c, const std::string &v) { return setInt(c.maxConnections, v, 1, 10000000); }},
        {"max-connections-per-client",
         [](ServerConfig &c, const std::string &v) { return setInt(c.maxConnectionsPerClient, v, 1, 10000000); }},
        {"max-uploads-per-client",
         [](ServerConfig &c, const std::string &v) { return setInt(c.maxUploadsPerClient, v, 1, 100000); }},
        {"min-free-mb", [](ServerConfig &c, const std::string &v) { return setNumber(c.minFreeMb, v, 0, UINT32_MAX); }},
        {"shutdown-grace-s",
         [](ServerConfig &c, const std::string &v) { return setInt(c.shutdownGraceS, v, 0, 3600); }},
        {"threads", [](ServerConfig &c, const std::string &v) { return setInt(c.threads, v, 0, 256); }},
        {"trusted-proxies",
         [](ServerConfig &c, const std::string &v) { return setAddressBlocks(c.trustedProxies, v); }},
        {"metrics-from", [](ServerConfig &c, const std::string &v) { return setAddressBlocks(c.metricsFrom, v); }},
        {"uploads",
         [](ServerConfig &c, const std::string &v) {
             // An unrecognised value leaves c.uploads empty, and that emptiness is what reports
             // the error.
             c.uploads = parseUploadAccess(v);
             return c.uploads ? std::string() : std::string("must be open or keys");
         }},
        {"key-quota-mb-per-day",
         [](ServerConfig &c, const std::string &v) { return setNumber(c.keyQuotaMbPerDay, v, 0, kMaxUploadMbBound); }},
        {"media-max-width",
         [](ServerConfig &c, const std::string &v) { return setInt(c.media.maxWidth, v, 16, kMaxPictureSide); }},
        {"media-max-height",
         [](ServerConfig &c, const std::string &v) { return setInt(c.media.maxHeight, v, 16, kMaxPictureSide); }},
        {"media-max-megapixels",
         [](ServerConfig &c, const std::string &v) {
             std::uint64_t mp = 0;
             const std::string err = setNumber(mp, v, 1, kMaxMegapixels);
             if (err.empty())
                 c.media.maxPixels = std::int64_t(mp) * 1'000'000;
             return err;
         }},
        {"media-memory-mb",
         [](ServerConfig &c, const std::string &v) {
             // The lower bound is kMinWorkerMemoryMb, so a smaller value is refused rather than
             // raised.
             return setNumber(c.media.memoryMb, v, kMinWorkerMemoryMb, 64 * 1024);
         }},
        {"media-time-s", [](ServerConfig &c, const std::string &v) { return setInt(c.media.timeS, v, 1, 3600); }},
        {"media-workers", [](ServerConfig &c, const std::string &v) { return setInt(c.mediaWorkers, v, 1, 256); }},
        {"media-queue", [](ServerConfig &c, const std::string &v) { return setInt(c.mediaQueue, v, 0, 100000); }},
        {"media-worker",
         [](ServerConfig &c, const std::string &v) {
             if (v.empty())
                 return std::string("must name the vidlark-media-worker program");
             c.mediaWorker = v;
             return std::string();
         }},
    };
    return table;
}

std::string apply(ServerConfig &c, const std::string &name, const std::string &value, const std::string &where)
{
    const auto it = setters().find(name);
    if (it == setters().end())
        return where + "unknown setting \"" + name + "\"";
    const std::string err = it->second(c, value);
    // A file error reads as location, name and message, for example "srv.conf:3: max-uploads must
    // be a whole number from 1 to 1000000".
    return err.empty() ? err : where + name + " " + err;
}

std::string applyFile(ServerConfig &c, const std::string &text, const std::string &path)
{
    std::size_t lineNo = 0;
    std::size_t pos = 0;
    // Looping while pos <= size also visits a last line with no newline. After that line, pos is
    // set past size to end the loop.
    while (pos <= text.size()) {
        const std::size_t eol = text.find('\n', pos);
        std::string_view line(text.data() + pos, (eol == std::string::npos ? text.size() : eol) - pos);
        pos = eol == std::string::npos ? text.size() + 1 : eol + 1;
        ++lineNo;
        // A CR before the LF is dropped, so files with CRLF line ends parse the same as LF-only
        // files.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // Everything from the first '#' on is ignored, even inside a value, so no value from a
        // file can contain '#'.
        const std::size_t hash = line.find('#');
        line = trim(line.substr(0, hash));
        if (line.empty())
            continue;
        const std::size_t eq = line.find('=');
        const std::string where = path + ":" + std::to_string(lineNo) + ": ";
        if (eq == std::string_view::npos)
            return where + "expected \"name = value\"";
        const std::string err =
            apply(c, std::string(trim(line.substr(0, eq))), std::string(trim(line.substr(eq + 1))), where);
        if (!err.empty())
            return err;
    }
    return {};
}

struct Flag {
    std::string name;
    std::string value;
};

// Splits the arguments into name/value pairs; an error text on failure.
std::string collectFlags(const std::vector<std::string> &args, std::vector<Flag> &flags, bool &help)
{
    // Accepts "--name=value" and "--name value". In the second form the next argument is taken
    // whatever it looks like, so "--data --help" sets data to "--help".
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        // Help does not stop the scan: a bad argument after it still produces an error, which
        // parseServerConfig checks alongside help.
        if (a == "--help" || a == "-h") {
            help = true;
            continue;
        }
        // A bare "--" and anything without the leading dashes are refused.
        if (a.rfind("--", 0) != 0 || a.size() == 2)
            return "unexpected argument \"" + a + "\"";
        const std::size_t eq = a.find('=');
        if (eq != std::string::npos) {
            flags.push_back({a.substr(2, eq - 2), a.substr(eq + 1)});
        } else if (i + 1 < args.size()) {
            flags.push_back({a.substr(2), args[++i]});
        } else {
            // A name at the end with no value is an error: "--data" alone gives "--data needs a
            // value".
            return "--" + a.substr(2) + " needs a value";
        }
    }
    return {};
}

void applyDefaults(ServerConfig &c, const std::string &home, const std::string &xdgDataHome)
{
    // Only the data folder gets a default here: first the xdgDataHome argument, then home, then a
    // folder relative to the working directory.
    if (c.dataDir.empty()) {
        if (!xdgDataHome.empty())
            c.dataDir = xdgDataHome + "/vidlark-server";
        else if (!home.empty())
            c.dataDir = home + "/.local/share/vidlark-server";
        else
            c.dataDir = "vidlark-data";
    }
}

} // namespace

std::string ServerConfig::effectivePublicUrl(std::uint16_t boundPort) const
{
    if (!publicUrl.empty())
        return publicUrl;
    std::string host = listenHost;
    if (host == "0.0.0.0" || host == "::")
        host = "127.0.0.1";
    if (host.find(':') != std::string::npos)
        host = "[" + host + "]";
    // The scheme follows whether a certificate is set. parseServerConfig refuses a certificate
    // without a key and a key without a certificate.
    const bool tls = !tlsCert.empty();
    return std::string(tls ? "https://" : "http://") + host + ":" + std::to_string(boundPort);
}

ConfigOutcome parseServerConfig(const std::vector<std::string> &args, const FileReader &readFile,
                                const std::string &home, const std::string &xdgDataHome)
{
    ConfigOutcome out;
    std::vector<Flag> flags;
    out.error = collectFlags(args, flags, out.help);
    if (!out.error.empty() || out.help)
        return out;
    ServerConfig c;
    // Files are applied in their command-line order, so a later file overrides an earlier one.
    for (const Flag &f : flags) {
        if (f.name != "config")
            continue;
        const auto text = readFile(f.value);
        if (!text) {
            out.error = "cannot read the configuration file " + f.value;
            return out;
        }
        out.error = applyFile(c, *text, f.value);
        if (!out.error.empty())
            return out;
    }
    for (const Flag &f : flags) {
        // "config" is not in the setter table, so it must be skipped here or it would be reported
        // as unknown. A "config" line inside a file is reported that way.
        if (f.name == "config")
            continue;
        out.error = apply(c, f.name, f.value, "--");
        if (!out.error.empty())
            return out;
    }
    // Setting exactly one of the two is refused; leaving both empty means plain HTTP.
    if (c.tlsCert.empty() != c.tlsKey.empty()) {
        out.error = "--tls-cert and --tls-key go together";
        return out;
    }
    // Defaults come after all settings, so an explicit data folder from a file or a flag is never
    // replaced.
    applyDefaults(c, home, xdgDataHome);
    // out.config is set only on success; every error path above returns with it unset.
    out.config = c;
    return out;
}

std::string usageText()
{
    // This text lists the setting names by hand, so a setter added to the table appears here only
    // when it is written in as well.
    return "Usage: vidlark-server [--listen HOST:PORT] [--data DIR] [--public-url URL]\n"
           "                      [--metadata sqlite:FILE | --metadata postgresql://USER@HOST/DB]\n"
           "                      [--max-upload-mb N] [--expire-days N]\n"
           "                      [--tls-cert FILE --tls-key FILE] [--config FILE]\n"
           "                      [--storage DIR | --storage s3://BUCKET?endpoint=URL&region=R]\n"
           "Limits: --max-head-kb, --head-timeout-s, --idle-timeout-s, --body-grace-s,\n"
           "        --min-body-rate-kib, --body-rate-window-s, --max-uploads-per-client,\n"
           "        --min-free-mb, --shutdown-grace-s, --threads, --max-uploads,\n"
           "        --max-connections, --max-connections-per-client\n"
           "Behind a proxy: --trusted-proxies CIDR,... (X-Forwarded-For is believed only from these)\n"
           "Who may upload: --uploads open|keys (default: open only when listening on loopback with\n"
           "        loopback links), --key-quota-mb-per-day N (0: no limit)\n"
           "/metrics for loopback peers and --metrics-from CIDR,...\n"
           "Media checks: --media-max-width, --media-max-height, --media-max-megapixels,\n"
           "        --media-memory-mb, --media-time-s, --media-workers, --media-queue,\n"
           "        --media-worker PROGRAM\n"
           "An s3:// store takes its keys from AWS_ACCESS_KEY_ID and AWS_SECRET_ACCESS_KEY.\n"
           "The configuration file holds the same names as \"name = value\" lines; flags win.\n"
           "Defaults: --listen 127.0.0.1:8470, --data ~/.local/share/vidlark-server,\n"
           "          --max-upload-mb 2048, --expire-days 0 (keep videos),\n"
           "          --metadata sqlite:DIR/videos.sqlite in the data folder.\n"
           "A PostgreSQL password is best given in PGPASSWORD or ~/.pgpass.\n"
           "\n"
           "Operator commands (with the same --data, --metadata, --storage or --config):\n"
           "  vidlark-server keys add NAME      print a new upload key (shown only now)\n"
           "  vidlark-server keys list          names, creation times, revoked or not\n"
           "  vidlark-server keys revoke NAME\n"
           "  vidlark-server videos list [--key NAME]\n"
           "  vidlark-server videos delete ID\n";
}

} // namespace server
