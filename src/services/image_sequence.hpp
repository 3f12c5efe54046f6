#pragma once

#include <nlohmann/json.hpp>

#include <QString>

namespace tsvo {

// The image-sequence facts of a file name: the shortest prefix followed by
// 3 to 8 digits, a dot and an extension without dots, up to the end
// ("shot_0001234.exr" gives prefix "shot_", frame 1234, padding 7,
// extension ".exr"). An object with those keys (extension lowercased), or
// JSON null when the name does not have that shape.
nlohmann::ordered_json sequence_facts(const QString& file_name);

} // namespace tsvo
