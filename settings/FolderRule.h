#pragma once

#include <QString>

// Whether a typed folder can take the recordings the user saves.
namespace FolderRule {

enum class Refusal {
    None,
    Empty,
    Relative, // relative to what? The program's working folder is nobody's choice
    Missing,
    NotFolder, // a file of that name
    NotWritable,
};

// The folder must exist already: a typing mistake should not create folders.
Refusal judge(const QString& typed);

} // namespace FolderRule
