#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace server {

// Reads a multipart/form-data body piece by piece, as it arrives from the
// network, and hands the bytes of its one file part to a sink. Nothing of
// the body is kept beyond one delimiter's length, so the memory it needs
// does not grow with the upload. It accepts exactly one part, whose
// Content-Disposition names the expected field.
class MultipartParser
{
public:
    enum class Status { NeedMore, Done, Failed };
    enum class Error {
        None,
        HeadersTooLarge, // part headers longer than kMaxPartHeaderBytes
        BadPartHeaders, // no form-data disposition, or unreadable
        WrongFieldName, // a part for another field
        NoPart, // closing delimiter before any part
        MoreThanOnePart,
        Truncated, // the body ended before the closing delimiter
        SinkRefused, // the sink could not take the bytes (disk full...)
    };
    // Returns false when the bytes could not be kept; the parser then fails.
    using Sink = std::function<bool(std::string_view)>;

    // Part headers are a few lines; more than this is not a browser or our
    // program talking.
    static constexpr std::size_t kMaxPartHeaderBytes = 8 * 1024;

    MultipartParser(std::string_view boundary, std::string expectedField);

    // The boundary of a Content-Type header value such as
    // `multipart/form-data; boundary=Wq9OCivza`, or nothing when the value is
    // not multipart/form-data or its boundary is missing or invalid.
    static std::optional<std::string> boundaryOf(std::string_view contentType);

    Status feed(std::string_view bytes, const Sink &sink);
    // The body has ended: Done only if the closing delimiter was seen.
    Status finish();

    Status status() const { return m_status; }
    Error error() const { return m_error; }

private:
    enum class State { Preamble, AfterDelimiter, PartHeaders, PartData, Epilogue };

    bool step(const Sink &sink);
    bool scanForDelimiter(const Sink *sink);
    bool readAfterDelimiter();
    bool readPartHeaders();
    bool parsePartHeaders(std::string_view block);
    Status fail(Error e);

    std::string m_delimiter; // CR LF "--" boundary
    std::string m_expectedField;
    std::string m_pending; // bytes not yet judged
    State m_state = State::Preamble;
    Status m_status = Status::NeedMore;
    Error m_error = Error::None;
    bool m_sawPart = false;
};

const char *toString(MultipartParser::Error e);

} // namespace server
