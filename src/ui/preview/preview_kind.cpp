/*
 * Sorts files into preview kinds by looking up their suffix in fixed lists, without opening the
 * file. Each list is built on first use and handed out by reference. Lookups are exact and the
 * suffix is lower-cased first, so entries must be in lower case without a dot.
 */
#include "ui/preview/preview_kind.hpp"

#include <QFileInfo>

namespace tsvo::ui {

const QStringList& image_extensions()
{
    static const QStringList list{"bmp", "jpeg", "jpg", "png", "tif", "tiff", "webp"};
    return list;
}

const QStringList& video_extensions()
{
    static const QStringList list{"avi", "m4v", "mkv", "mov", "mp4", "mxf", "webm"};
    return list;
}

const QStringList& audio_extensions()
{
    static const QStringList list{"aac", "aif", "aiff", "flac", "m4a", "mp3", "ogg", "wav"};
    return list;
}

const QStringList& text_extensions()
{
    static const QStringList list{"csv", "edl", "fcpxml", "json", "log", "md", "otio",
                                  "srt", "txt", "vtt", "xml", "yaml", "yml"};
    return list;
}

PreviewKind preview_kind_for(const QString& path)
{
    // suffix() gives what follows the last dot: "take.01.MOV" yields "mov".
    const QString extension = QFileInfo(path).suffix().toLower();
    if (extension.isEmpty()) {
        return PreviewKind::none;
    }
    if (image_extensions().contains(extension)) {
        return PreviewKind::image;
    }
    if (video_extensions().contains(extension)) {
        return PreviewKind::video;
    }
    if (audio_extensions().contains(extension)) {
        return PreviewKind::audio;
    }
    if (extension == QLatin1String("pdf")) {
        return PreviewKind::pdf;
    }
    if (text_extensions().contains(extension)) {
        return PreviewKind::text;
    }
    return PreviewKind::none;
}

bool shows_in_fixed_width(const QString& path)
{
    // A hand-kept subset of text_extensions() that leaves out "md", "srt", "txt" and "vtt"; a new
    // text type needs a decision here too.
    static const QStringList list{"csv", "edl", "fcpxml", "json", "log", "otio", "xml", "yaml", "yml"};
    return list.contains(QFileInfo(path).suffix().toLower());
}

} // namespace tsvo::ui
