/*
 * Turns facts about a file into the text values that describe it: its kind, extension, drive, a
 * fresh identifier, a UTC time and its path. The functions are independent and keep no changing
 * state. The result of extension_of can go straight into file_type_for_extension.
 */
#include "services/recovery/candidate_values.hpp"

#include <chrono>
#include <cstdio>

#include <QUuid>

#include "core/native_bytes.hpp"

namespace fs = std::filesystem;

namespace tsvo::recovery {

QString file_type_for_extension(const QString& extension)
{
    // The dot is optional and case is ignored, so "MOV" and ".mov" both become ".mov".
    QString key = extension.toLower();
    if (!key.isEmpty() && !key.startsWith(QLatin1Char('.'))) {
        key.prepend(QLatin1Char('.'));
    }
    static const struct {
        const char* type;
        const char* extensions[8];
    } types[] = {
        {"Video", {".avi", ".mkv", ".mov", ".mp4", ".mxf", ".r3d", ".braw"}},
        {"Audio", {".aif", ".m4a", ".mp3", ".wav", ".aiff", ".flac"}},
        {"Image", {".dpx", ".exr", ".jpg", ".png", ".tif", ".jpeg", ".tiff", ".webp"}},
    };
    for (const auto& type : types) {
        for (const char* known : type.extensions) {
            // Shorter lists are padded with null pointers up to eight entries, and these must be
            // skipped before the comparison.
            if (known != nullptr && key == QLatin1String(known)) {
                return QString::fromLatin1(type.type);
            }
        }
    }
    return QStringLiteral("Other");
}

QString extension_of(const QString& file_name)
{
    const qsizetype dot = file_name.lastIndexOf(QLatin1Char('.'));
    // A leading dot names a hidden file, not an extension.
    if (dot <= 0 || dot == file_name.size() - 1) {
        return {};
    }
    // Only the last extension counts: "clip.tar.GZ" gives ".gz".
    return file_name.mid(dot).toLower();
}

QString drive_label(const fs::path& path)
{
    // For an absolute POSIX path the root is just "/", so the device number is what tells drives
    // apart. When stat fails, the root is returned alone.
    const QString root = path.has_root_path() ? path_text(path.root_path()) : path_text(path);
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return root;
    }
    return QStringLiteral("%1 [device %2]").arg(root).arg(static_cast<qulonglong>(status.st_dev));
}

QString new_candidate_id()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString iso_utc_with_offset(const struct timespec& instant)
{
    using namespace std::chrono;
    // Rounds down to microseconds: 123456789 nanoseconds print as ".123456".
    const sys_time<microseconds> micros =
        sys_seconds(seconds(instant.tv_sec)) + floor<microseconds>(nanoseconds(instant.tv_nsec));
    // floor also handles times before 1970: second -1 falls on 1969-12-31 at 23:59:59, where
    // truncation would give a negative time of day.
    const auto day = floor<days>(micros);
    const year_month_day date{day};
    const hh_mm_ss time{micros - day};
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%06lld+00:00", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()), static_cast<long long>(time.subseconds().count()));
    return QString::fromLatin1(text);
}

QString path_text(const fs::path& path)
{
    return text_from_native_bytes(path.native());
}

} // namespace tsvo::recovery
