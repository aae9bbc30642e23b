#pragma once

#include <QString>

// A folder that only the current user can enter. The recording in progress
// lives in one, so that no other user can read it or plant a link in its
// place.
class PrivateFolder
{
public:
    // Makes sure `path` is a real directory (not a symbolic link) owned by
    // the current user with no access for group and others: creates it with
    // mode 0700 when missing (parents as needed), and takes group and other
    // access away from one of ours that has them. Returns false with a
    // readable reason in `errorText` when the folder cannot be made private.
    static bool ensure(const QString &path, QString *errorText);

    // Where recordings are written while they are made and until they are
    // saved: a private folder in the user's cache, on disk rather than in
    // the memory-backed runtime folder, since videos can grow large.
    static QString recordingFolder();
};
