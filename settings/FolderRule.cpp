/*
 * Checks a typed folder path for being blank, relative, absent, not a directory, then not
 * writable, and returns the first refusal that applies, or None.
 */
#include "FolderRule.h"

#include <QDir>
#include <QFileInfo>

namespace FolderRule {

Refusal judge(const QString& typed)
{
    // Surrounding spaces are dropped, so " /tmp " is judged as "/tmp".
    const QString path = typed.trimmed();
    if (path.isEmpty())
        return Refusal::Empty;
    if (QDir::isRelativePath(QDir::fromNativeSeparators(path)))
        return Refusal::Relative;
    const QFileInfo info(path);
    if (!info.exists())
        return Refusal::Missing;
    if (!info.isDir())
        return Refusal::NotFolder;
    if (!info.isWritable())
        return Refusal::NotWritable;
    return Refusal::None;
}

} // namespace FolderRule
