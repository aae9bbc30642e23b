/*
 * Turns a MediaOutcome into the one line the worker prints, and reads such a line back, refusing
 * any line that does not match the format exactly.
 */
#include "MediaOutcome.h"

#include <sstream>

namespace server {

namespace {

// The reason reaches the client and the log on one line.
std::string oneLine(std::string text)
{
    for (char &c : text) {
        if (c == '\n' || c == '\r')
            c = ' ';
    }
    return text;
}

} // namespace

std::string formatOutcome(const MediaOutcome &o)
{
    switch (o.kind) {
    case MediaOutcome::Kind::Accepted:
        return "accepted " + std::to_string(o.width) + " " + std::to_string(o.height) + " "
            + std::to_string(o.durationMs) + " " + (o.hasPoster ? "1" : "0")
            + (o.soundToConvertMs > 0 ? " " + std::to_string(o.soundToConvertMs) : std::string()) + "\n";
    case MediaOutcome::Kind::Refused:
        return "refused " + oneLine(o.why) + "\n";
    case MediaOutcome::Kind::Failed:
        break;
    }
    return "failed " + oneLine(o.why) + "\n";
}

std::optional<MediaOutcome> parseOutcome(const std::string &line)
{
    std::string text = line;
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    const std::size_t space = text.find(' ');
    const std::string word = text.substr(0, space);
    const std::string rest = space == std::string::npos ? std::string() : text.substr(space + 1);
    // A bare refused or failed line without a reason falls through to the next test and yields
    // nothing.
    if (word == "refused" && !rest.empty())
        return MediaOutcome::refused(rest);
    if (word == "failed" && !rest.empty())
        return MediaOutcome::failed(rest);
    if (word != "accepted")
        return std::nullopt;
    MediaOutcome o;
    o.kind = MediaOutcome::Kind::Accepted;
    int poster = -1;
    std::istringstream in(rest);
    in >> o.width >> o.height >> o.durationMs >> poster;
    // Text after POSTER is CONVERT_MS: 'accepted 1920 1080 5000 1 61000' gives 61000. A line that
    // ends at POSTER leaves the stream at its end and the field at 0.
    if (in && !in.eof()) {
        in >> o.soundToConvertMs;
        if (o.soundToConvertMs <= 0)
            return std::nullopt;
    }
    // Trailing words, a size that is not positive, a negative length, or a POSTER other than 0 or
    // 1 make the line invalid.
    if (!in || !in.eof() || o.width <= 0 || o.height <= 0 || o.durationMs < 0 || (poster != 0 && poster != 1))
        return std::nullopt;
    o.hasPoster = poster == 1;
    return o;
}

} // namespace server
