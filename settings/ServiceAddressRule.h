#pragma once

#include <QString>

// What may be stored as the upload service's address, judged as it is typed.
// The address ends up in front of "/upload.php" and "/healthz", and the
// upload key travels to it, so anything that would make those requests go
// elsewhere or carry secrets in the settings file is refused with a reason.
namespace ServiceAddressRule {

enum class Refusal {
    None,
    Empty, // nothing but blanks
    Spaces, // blanks inside the address
    BadScheme, // a scheme other than http or https
    UserInfo, // "user:password@host": a password would sit in the settings file
    NoHost,
    BadHost, // characters no host name has
    BadPort, // not a number from 1 to 65535
    QueryOrFragment, // "?" or "#": the service's paths are appended to the address
};

struct Verdict {
    Refusal refusal = Refusal::None;
    // The address to store when it is accepted: scheme, host in lower case,
    // the port when one was typed, the path without trailing slashes.
    QString address;
};

// Blanks around the address are ignored. Without a scheme, a host on this
// computer (localhost, 127.x.y.z, ::1) is reached over http, as the local
// service serves; any other host over https, so the upload key never
// crosses a network in the clear unless the user types "http://".
Verdict judge(const QString& typed);

} // namespace ServiceAddressRule
