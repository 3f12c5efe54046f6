#pragma once

#include <QString>

// Images the style sheet draws (drop-down and branch arrows) in one of its
// own colours. The sheet names such an image as
//
//     url(sheet-image:arrow-down/#747778)
//
// so the colour is plain sheet text and follows the accent, light-theme and
// high-contrast replacements like every other colour. Once the sheet is
// final, resolve_sheet_images() points each name at a copy of
// assets/icons/theme/<name>.svg drawn in that colour.
namespace tsvo::ui {

// The colour the theme images are drawn in under assets/icons/theme: the
// dark sheet's muted text colour.
inline constexpr const char* SHEET_IMAGE_SOURCE_COLOUR = "#747778";

// "url(sheet-image:<name>/<colour>)", for writing into the sheet.
QString sheet_image(const QString& name, const QString& colour);

// The file holding image `name` drawn in `colour` (upper-case "#RRGGBB"):
// written once per run into a private temporary folder that is removed
// when the program ends. Falls back to the image in its source colour when
// that folder cannot be written; empty for an unknown image.
QString sheet_image_file(const QString& name, const QString& colour);

// Replaces every sheet-image reference by the url of its coloured file.
QString resolve_sheet_images(const QString& sheet);

} // namespace tsvo::ui
