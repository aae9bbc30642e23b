/*
 * Gives readable reasons for xcb connection failures and closes the file descriptors that UniqueFd
 * owns, on destruction or when another is moved in.
 */
#include "XcbHandles.h"

#include <unistd.h>

#include <utility>

namespace media {

QString connectionErrorText(int code)
{
    switch (code) {
    case XCB_CONN_ERROR:
        return QStringLiteral("the connection failed or was lost");
    case XCB_CONN_CLOSED_EXT_NOTSUPPORTED:
        return QStringLiteral("a required X extension is not supported");
    case XCB_CONN_CLOSED_MEM_INSUFFICIENT:
        return QStringLiteral("out of memory");
    case XCB_CONN_CLOSED_REQ_LEN_EXCEED:
        return QStringLiteral("a request was too long for the server");
    case XCB_CONN_CLOSED_PARSE_ERR:
        return QStringLiteral("the display name cannot be parsed");
    case XCB_CONN_CLOSED_INVALID_SCREEN:
        return QStringLiteral("the display has no such screen");
    // Codes outside the known set still give a message, with the number, e.g. "error 42".
    default:
        return QStringLiteral("error %1").arg(code);
    }
}

UniqueFd::~UniqueFd()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

UniqueFd &UniqueFd::operator=(UniqueFd &&other) noexcept
{
    // Without this check a self-move would close the descriptor it keeps.
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        // The source is left at -1, so its destructor closes nothing.
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

} // namespace media
