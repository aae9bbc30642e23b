#pragma once

#include <QString>

namespace VideosFolder {

// The folder the user chose for saved recordings in the settings window.
inline constexpr char key[] = "Videos folder";

// The folder the save dialog starts in: the "Videos folder" setting when it
// names a folder that exists, otherwise the user's videos folder (the XDG
// one, ~/Videos by default), created when it is missing. A dialog given a
// folder that does not exist falls back to the working directory, which is
// rarely where anyone looks for their videos. When the folder cannot be
// created (a file in its way, no access), the home folder stands in.
QString forSaving();

// The user's videos folder, as forSaving() finds it without the setting.
QString standard();

} // namespace VideosFolder
