/*
 * Checks that html_escape replaces the angle brackets, ampersand and both quote marks with
 * entities and leaves other text, including non-ASCII characters, unchanged.
 */
#include <gtest/gtest.h>

#include "core/html_escape.hpp"

namespace {

TEST(HtmlEscape, EscapesTheFiveSpecialCharactersOnly)
{
    EXPECT_EQ(tsvo::html_escape(QStringLiteral("<script>alert(\"x\" & 'y')</script>")).toStdString(),
              "&lt;script&gt;alert(&quot;x&quot; &amp; &#x27;y&#x27;)&lt;/script&gt;");
    EXPECT_EQ(tsvo::html_escape(QString::fromUtf8("Caf\xC3\xA9 \xE2\x80\xA2 1,000")).toStdString(),
              "Caf\xC3\xA9 \xE2\x80\xA2 1,000");
}

} // namespace
