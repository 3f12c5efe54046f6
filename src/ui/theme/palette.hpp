#pragma once

#include <QColor>

// Colour tokens of the workspace. The style sheet spells the same values as
// upper-case hex text; the painted editor surfaces (preview, health monitor)
// take their colours from here.
namespace tsvo::ui::palette {

inline const QColor window{0x20, 0x22, 0x23};      // #202223
inline const QColor panel{0x25, 0x28, 0x29};       // #252829
inline const QColor panel_dark{0x1C, 0x1E, 0x20};  // #1C1E20
inline const QColor field{0x34, 0x37, 0x38};       // #343738
inline const QColor field_hover{0x3B, 0x3E, 0x3F}; // #3B3E3F
inline const QColor border{0x15, 0x17, 0x19};      // #151719
inline const QColor line{0x41, 0x44, 0x45};        // #414445
inline const QColor text{0xC8, 0xC9, 0xCA};        // #C8C9CA
inline const QColor muted{0x74, 0x77, 0x78};       // #747778
inline const QColor blue{0x0D, 0x83, 0xD8};        // #0D83D8
inline const QColor blue_hover{0x15, 0x95, 0xED};  // #1595ED
inline const QColor cyan{0x32, 0xDC, 0xC5};        // #32DCC5
inline const QColor danger{0xB5, 0x4F, 0x58};      // #B54F58

} // namespace tsvo::ui::palette
