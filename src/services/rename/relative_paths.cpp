/*
 * Splits and rebuilds project-relative paths as plain text around the last slash; the file system
 * is not consulted.
 */
#include "services/rename/relative_paths.hpp"

namespace tsvo::rename {

QString file_name_of(const QString& relative_path)
{
    const qsizetype slash = relative_path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? relative_path : relative_path.mid(slash + 1);
}

QString folder_of(const QString& relative_path)
{
    const qsizetype slash = relative_path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QStringLiteral(".") : relative_path.left(slash);
}

QString sibling_path(const QString& relative_path, const QString& name)
{
    const qsizetype slash = relative_path.lastIndexOf(QLatin1Char('/'));
    // The slash is kept with the folder part, so "A/B/x.mov" and "y.mov" give "A/B/y.mov".
    return slash < 0 ? name : relative_path.left(slash + 1) + name;
}

} // namespace tsvo::rename
