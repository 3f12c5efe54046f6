/*
 * Compares the writer's output byte for byte with expected texts, for key order, escaping,
 * indentation, number format and broken UTF-8. Most inputs are parsed from JSON text and passed to
 * write_json() with one of four option sets.
 */
#include <gtest/gtest.h>

#include <string>

#include "utilities/json_writer.hpp"

namespace {

using nlohmann::ordered_json;
using tsvo::JsonWriteOptions;

// Parses into ordered_json, which keeps keys in the order of the text. Sorted output is therefore
// the writer's work and not that of the container.
ordered_json parse(const char* text)
{
    return ordered_json::parse(text);
}

TEST(JsonWriter, OptionsTable)
{
    // The defaults sort keys, add no spaces or final newline and leave UTF-8 unescaped; the other
    // three sets change single options from there.
    const JsonWriteOptions compact;
    const JsonWriteOptions unsorted{.sort_keys = false};
    const JsonWriteOptions ascii{.ensure_ascii = true};
    const JsonWriteOptions pretty{.indent = 2, .trailing_newline = true};

    struct Case {
        const char* name;
        ordered_json value;
        JsonWriteOptions options;
        std::string expected;
    };
    const Case cases[] = {
        {"sorted at every level", parse(R"({"b":1,"a":{"d":[{"z":1,"y":2}],"c":true}})"), compact,
         R"({"a":{"c":true,"d":[{"y":2,"z":1}]},"b":1})"},
        {"insertion order kept", parse(R"({"b":1,"a":{"d":2,"c":3}})"), unsorted, R"({"b":1,"a":{"d":2,"c":3}})"},
        // U+1F600 must follow U+FFFD: UTF-16 unit order would put it first.
        {"code-point order", parse("{\"\xF0\x9F\x98\x80\":4,\"\xEF\xBF\xBD\":3,\"\xC3\xA9\":2,\"Z\":1}"), compact,
         "{\"Z\":1,\"\xC3\xA9\":2,\"\xEF\xBF\xBD\":3,\"\xF0\x9F\x98\x80\":4}"},
        {"UTF-8 kept", parse("{\"k\":\"\xC3\xA9\xF0\x9F\x98\x80\"}"), compact, "{\"k\":\"\xC3\xA9\xF0\x9F\x98\x80\"}"},
        {"ASCII escapes with surrogate pair", parse("{\"k\":\"\xC3\xA9\xF0\x9F\x98\x80\"}"), ascii,
         R"({"k":"\u00e9\ud83d\ude00"})"},
        {"indent and newline", parse(R"({"b":[1,2],"a":{},"c":[]})"), pretty,
         "{\n  \"a\": {},\n  \"b\": [\n    1,\n    2\n  ],\n  \"c\": []\n}\n"},
        {"reals keep a point", ordered_json{{"r", 12.0}, {"i", 12}, {"f", 0.1}, {"n", -3.5}}, compact,
         R"({"f":0.1,"i":12,"n":-3.5,"r":12.0})"},
        {"scalar", ordered_json("x"), pretty, "\"x\"\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tsvo::write_json(c.value, c.options), c.expected) << c.name;
    }
}

TEST(JsonWriter, InvalidUtf8IsReplacedNotThrown)
{
    const ordered_json value = {{"k", std::string("a\xFF" "b")}};
    EXPECT_EQ(tsvo::write_json(value), "{\"k\":\"a\xEF\xBF\xBD" "b\"}");
    EXPECT_EQ(tsvo::write_json(value, {.ensure_ascii = true}), R"({"k":"a\ufffdb"})");
}

// nlohmann::json holds its keys sorted and ordered_json holds "b" first, so the outputs agree only
// because the writer sorts by default.
TEST(JsonWriter, PlainJsonMatchesOrderedJson)
{
    const char* text = R"({"b":{"y":1.0,"x":[true,null]},"a":"s"})";
    const JsonWriteOptions pretty{.indent = 2};
    EXPECT_EQ(tsvo::write_json(nlohmann::json::parse(text), pretty), tsvo::write_json(ordered_json::parse(text), pretty));
}

} // namespace
