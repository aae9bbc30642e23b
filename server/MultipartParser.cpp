#include "MultipartParser.h"

#include "TextUtil.h"

namespace server {

namespace {

// Boundaries are 1 to 70 characters from a restricted set (RFC 2046); a
// longer or odd one is a client we do not understand.
constexpr std::size_t kMaxBoundaryLength = 70;

bool validBoundary(std::string_view b)
{
    if (b.empty() || b.size() > kMaxBoundaryLength || b.back() == ' ')
        return false;
    for (char c : b) {
        const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')
            || std::string_view("'()+_,-./:=? ").find(c) != std::string_view::npos;
        if (!ok)
            return false;
    }
    return true;
}

} // namespace

MultipartParser::MultipartParser(std::string_view boundary, std::string expectedField)
    : m_delimiter("\r\n--" + std::string(boundary))
    , m_expectedField(std::move(expectedField))
    // The first delimiter may open the body without a line break before it:
    // pretend there was one, so one search serves both.
    , m_pending("\r\n")
{
}

std::optional<std::string> MultipartParser::boundaryOf(std::string_view contentType)
{
    const auto params = splitHeaderParameters(contentType);
    if (params.empty() || !equalsIgnoreCase(params.front().first, "multipart/form-data")
        || !params.front().second.empty())
        return std::nullopt;
    for (std::size_t i = 1; i < params.size(); ++i) {
        if (equalsIgnoreCase(params[i].first, "boundary")) {
            if (!validBoundary(params[i].second))
                return std::nullopt;
            return params[i].second;
        }
    }
    return std::nullopt;
}

MultipartParser::Status MultipartParser::feed(std::string_view bytes, const Sink &sink)
{
    if (m_status != Status::NeedMore)
        return m_status;
    if (m_state == State::Epilogue)
        return m_status;
    m_pending.append(bytes);
    while (m_status == Status::NeedMore && step(sink)) {}
    return m_status;
}

MultipartParser::Status MultipartParser::finish()
{
    if (m_status == Status::NeedMore)
        return fail(Error::Truncated);
    return m_status;
}

// One move of the state machine; false when it needs more bytes.
bool MultipartParser::step(const Sink &sink)
{
    switch (m_state) {
    case State::Preamble:
        return scanForDelimiter(nullptr);
    case State::PartData:
        return scanForDelimiter(&sink);
    case State::AfterDelimiter:
        return readAfterDelimiter();
    case State::PartHeaders:
        return readPartHeaders();
    case State::Epilogue:
        m_pending.clear();
        return false;
    }
    return false;
}

// Looks for the next delimiter. Bytes before it go to the sink (or are
// dropped in the preamble); only a tail that could still be the start of a
// delimiter is held back.
bool MultipartParser::scanForDelimiter(const Sink *sink)
{
    const std::size_t at = m_pending.find(m_delimiter);
    const std::size_t keep = m_delimiter.size() - 1;
    std::size_t certain = at;
    if (at == std::string::npos)
        certain = m_pending.size() > keep ? m_pending.size() - keep : 0;
    if (sink && certain > 0 && !(*sink)(std::string_view(m_pending).substr(0, certain))) {
        fail(Error::SinkRefused);
        return false;
    }
    if (at == std::string::npos) {
        m_pending.erase(0, certain);
        return false;
    }
    m_pending.erase(0, at + m_delimiter.size());
    m_state = State::AfterDelimiter;
    return true;
}

// After a delimiter: "--" closes the body, CR LF opens a part. Blanks
// between the two are transport padding.
bool MultipartParser::readAfterDelimiter()
{
    std::size_t i = 0;
    while (i < m_pending.size() && (m_pending[i] == ' ' || m_pending[i] == '\t'))
        ++i;
    if (m_pending.size() - i < 2) {
        m_pending.erase(0, i);
        return false;
    }
    const std::string_view mark = std::string_view(m_pending).substr(i, 2);
    if (mark == "--") {
        if (!m_sawPart) {
            fail(Error::NoPart);
            return false;
        }
        m_state = State::Epilogue;
        m_status = Status::Done;
        m_pending.clear();
        return false;
    }
    if (mark != "\r\n") {
        fail(Error::BadPartHeaders);
        return false;
    }
    if (m_sawPart) {
        fail(Error::MoreThanOnePart);
        return false;
    }
    m_pending.erase(0, i + 2);
    m_state = State::PartHeaders;
    return true;
}

bool MultipartParser::readPartHeaders()
{
    // A part with no header lines at all has its blank line right away.
    const bool empty = m_pending.compare(0, 2, "\r\n") == 0;
    const std::size_t end = empty ? 0 : m_pending.find("\r\n\r\n");
    if (!empty && end == std::string::npos) {
        if (m_pending.size() > kMaxPartHeaderBytes)
            fail(Error::HeadersTooLarge);
        return false;
    }
    if (end > kMaxPartHeaderBytes) {
        fail(Error::HeadersTooLarge);
        return false;
    }
    if (!parsePartHeaders(std::string_view(m_pending).substr(0, end)))
        return false;
    m_pending.erase(0, empty ? 2 : end + 4);
    m_sawPart = true;
    // The part's data is followed by CR LF and the boundary; the search
    // starts right at the data.
    m_state = State::PartData;
    return true;
}

bool MultipartParser::parsePartHeaders(std::string_view block)
{
    bool sawDisposition = false;
    while (!block.empty()) {
        const std::size_t eol = block.find("\r\n");
        const std::string_view line = block.substr(0, eol);
        block = eol == std::string_view::npos ? std::string_view() : block.substr(eol + 2);
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            fail(Error::BadPartHeaders);
            return false;
        }
        const std::string_view name = trim(line.substr(0, colon));
        const std::string_view value = trim(line.substr(colon + 1));
        // Other part headers, its Content-Type among them, say nothing we
        // trust: the media check decides what the file is.
        if (equalsIgnoreCase(name, "Content-Disposition")) {
            const auto params = splitHeaderParameters(value);
            if (params.empty() || !equalsIgnoreCase(params.front().first, "form-data")) {
                fail(Error::BadPartHeaders);
                return false;
            }
            std::optional<std::string> field;
            for (std::size_t i = 1; i < params.size(); ++i) {
                if (equalsIgnoreCase(params[i].first, "name"))
                    field = params[i].second;
            }
            if (!field || *field != m_expectedField) {
                fail(Error::WrongFieldName);
                return false;
            }
            sawDisposition = true;
        }
    }
    if (!sawDisposition) {
        fail(Error::BadPartHeaders);
        return false;
    }
    return true;
}

MultipartParser::Status MultipartParser::fail(Error e)
{
    m_error = e;
    m_status = Status::Failed;
    m_pending.clear();
    return m_status;
}

const char *toString(MultipartParser::Error e)
{
    switch (e) {
    case MultipartParser::Error::None:
        return "no error";
    case MultipartParser::Error::HeadersTooLarge:
        return "the part's headers are too long";
    case MultipartParser::Error::BadPartHeaders:
        return "the part's headers are not form data";
    case MultipartParser::Error::WrongFieldName:
        return "the file must be sent in the field \"attachment\"";
    case MultipartParser::Error::NoPart:
        return "the form holds no file";
    case MultipartParser::Error::MoreThanOnePart:
        return "the form must hold exactly one file";
    case MultipartParser::Error::Truncated:
        return "the form ends before its closing boundary";
    case MultipartParser::Error::SinkRefused:
        return "the file could not be stored";
    }
    return "unknown error";
}

} // namespace server
