#pragma once

#include <QString>

namespace tsvo {

// Text made safe inside HTML elements and quoted attributes: &, <, >, " and '
// become entities (unlike QString::toHtmlEscaped, which leaves ' alone).
QString html_escape(const QString& text);

} // namespace tsvo
