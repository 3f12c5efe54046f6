#pragma once

#include <cstdint>

#include <QString>
#include <QStringList>

namespace tsvo::ui {

enum class PreviewKind { none, image, video, audio, pdf, text };

// Largest image file the preview loads (64 MiB on disk).
inline constexpr std::int64_t MAX_IMAGE_FILE_BYTES = 67'108'864;
// Text previews stop after this many code points.
inline constexpr qsizetype MAX_TEXT_CODE_POINTS = 1'048'576;
inline constexpr const char* TEXT_LIMIT_NOTICE = "[Preview limited to the first 1 MiB]";

const QStringList& image_extensions();
const QStringList& video_extensions();
const QStringList& audio_extensions();
const QStringList& text_extensions();

// The kind by the lower-cased extension alone; any other extension is none.
PreviewKind preview_kind_for(const QString& path);

// Text whose columns and indentation carry meaning (edit lists, tables,
// structured data, logs) is shown in the fixed-width font; prose and
// subtitles keep the proportional one.
bool shows_in_fixed_width(const QString& path);

} // namespace tsvo::ui
