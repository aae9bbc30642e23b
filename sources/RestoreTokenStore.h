#pragma once

#include <QString>

namespace media {

// Where the desktop portal's restore token is kept between sessions: the
// permission to share the screens again without asking the user. Where that
// is (a settings file, nowhere) is the application's choice; the portal
// session only loads the token before it asks and saves each new one it is
// handed (the portal may renew it at every start, and the old one then stops
// working). Used on the GUI thread.
class RestoreTokenStore
{
public:
    virtual ~RestoreTokenStore() = default;

    // Empty when none is kept.
    virtual QString load() const = 0;
    virtual void save(const QString &token) = 0;
};

} // namespace media
