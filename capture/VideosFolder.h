#pragma once

#include <QString>

namespace VideosFolder {

// The folder the save dialog starts in: the user's videos folder (the XDG
// one, ~/Videos by default), created when it is missing. A dialog given a
// folder that does not exist falls back to the working directory, which is
// rarely where anyone looks for their videos. When the folder cannot be
// created (a file in its way, no access), the home folder stands in.
QString forSaving();

} // namespace VideosFolder
