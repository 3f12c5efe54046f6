/*
 * Holds the fixed word lists that give a file points for a production category. Both tables are
 * constexpr arrays of spans over the lists in category_terms, and the classifier walks them with
 * one shared index, so a lookup reads static data only. An extension may stand in several lists
 * and then scores for each of them, which leaves the choice to other evidence or to table order.
 */
#pragma once

#include <array>
#include <span>
#include <string_view>

namespace tsvo {

// The words that score for one production category: extensions (lowercase,
// with the dot) or folder hints (lowercase, in the order they are tried).
struct CategoryTerms {
    std::string_view category;
    // A view that owns nothing; the arrays below have static storage, so it stays valid for the
    // whole run.
    std::span<const std::string_view> terms;
};

namespace category_terms {

// Entries are compared whole with a lowercased extension, so a new one needs its dot and lowercase
// letters: ".MOV" or "mov" here would never match.
inline constexpr std::string_view CAMERA_EXTENSIONS[] = {".ari", ".arx", ".braw", ".cine", ".crm", ".dng", ".m2ts",
                                                         ".m4v", ".mov",  ".mp4",  ".mts", ".mxf", ".r3d"};
inline constexpr std::string_view AUDIO_EXTENSIONS[] = {".aac", ".aif", ".aiff", ".bwf", ".flac",
                                                        ".m4a", ".mp3", ".ogg",  ".wav"};
inline constexpr std::string_view GRAPHICS_EXTENSIONS[] = {".ai",  ".jpeg", ".jpg", ".png", ".psb",
                                                           ".psd", ".svg",  ".tif", ".tiff"};
inline constexpr std::string_view COLOR_EXTENSIONS[] = {".3dl", ".ccc", ".cdl", ".cube", ".drx", ".look"};
inline constexpr std::string_view DELIVERY_EXTENSIONS[] = {".dcp", ".imf", ".mov", ".mp4", ".mxf"};
inline constexpr std::string_view VFX_EXTENSIONS[] = {".abc", ".comp", ".dpx",  ".exr",     ".hip",
                                                      ".nk",  ".nknc", ".setting", ".usd"};
// All three also stand in the camera and delivery lists, so a bare ".mov" ties and goes to Camera,
// the earliest of them in table order; a proxy folder or file name tips it to Proxy.
inline constexpr std::string_view PROXY_EXTENSIONS[] = {".mov", ".mp4", ".mxf"};
inline constexpr std::string_view DOCUMENTS_EXTENSIONS[] = {".aaf",    ".csv", ".drp", ".drt", ".edl",
                                                            ".fcpxml", ".pdf", ".txt", ".xml"};
inline constexpr std::string_view REFERENCE_EXTENSIONS[] = {".gif", ".jpeg", ".jpg", ".pdf", ".png", ".webp"};

// Only the first hint that matches counts, so the order decides which word is named as evidence,
// not how many points are given.
inline constexpr std::string_view CAMERA_HINTS[] = {"camera", "original", "cards", "rushes", "footage", "ocf"};
inline constexpr std::string_view AUDIO_HINTS[] = {"audio", "sound", "boom", "lav", "adr", "foley", "mix"};
inline constexpr std::string_view GRAPHICS_HINTS[] = {"graphic", "design", "artwork", "title", "lowerthird"};
inline constexpr std::string_view COLOR_HINTS[] = {"color", "colour", "lut", "grade", "stills"};
inline constexpr std::string_view DELIVERY_HINTS[] = {"delivery", "deliverable", "master", "broadcast", "dcp", "imf"};
inline constexpr std::string_view VFX_HINTS[] = {"vfx", "plate", "comp", "nuke", "fusion", "exr", "dpx"};
inline constexpr std::string_view PROXY_HINTS[] = {"proxy", "proxies", "transcode", "offline"};
inline constexpr std::string_view DOCUMENTS_HINTS[] = {"document", "script", "report", "metadata",
                                                       "xml",      "edl",    "aaf"};
inline constexpr std::string_view REFERENCE_HINTS[] = {"reference", "ref", "moodboard", "storyboard"};

} // namespace category_terms

// The nine production categories in table order, which breaks ties. The
// names are shared vocabulary: placement maps them to department folders.
inline constexpr std::size_t CATEGORY_COUNT = 9;

inline constexpr std::array<CategoryTerms, CATEGORY_COUNT> CATEGORY_EXTENSIONS = {{
    {"Camera", category_terms::CAMERA_EXTENSIONS},
    {"Audio", category_terms::AUDIO_EXTENSIONS},
    {"Graphics", category_terms::GRAPHICS_EXTENSIONS},
    {"Color", category_terms::COLOR_EXTENSIONS},
    {"Delivery", category_terms::DELIVERY_EXTENSIONS},
    {"VFX", category_terms::VFX_EXTENSIONS},
    {"Proxy", category_terms::PROXY_EXTENSIONS},
    {"Documents", category_terms::DOCUMENTS_EXTENSIONS},
    {"Reference", category_terms::REFERENCE_EXTENSIONS},
}};

// Row i must name the same category as row i of CATEGORY_EXTENSIONS, because points from both
// tables go to one score by index; reordering just one table would credit hints to the wrong
// category.
inline constexpr std::array<CategoryTerms, CATEGORY_COUNT> FOLDER_HINTS = {{
    {"Camera", category_terms::CAMERA_HINTS},
    {"Audio", category_terms::AUDIO_HINTS},
    {"Graphics", category_terms::GRAPHICS_HINTS},
    {"Color", category_terms::COLOR_HINTS},
    {"Delivery", category_terms::DELIVERY_HINTS},
    {"VFX", category_terms::VFX_HINTS},
    {"Proxy", category_terms::PROXY_HINTS},
    {"Documents", category_terms::DOCUMENTS_HINTS},
    {"Reference", category_terms::REFERENCE_HINTS},
}};

} // namespace tsvo
