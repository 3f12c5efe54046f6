/*
 * Checks how JsonObject, a wrapper limited to JSON objects, is built, looked up and compared. Keys
 * keep their insertion order when dumped, yet equality disregards that order.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "core/json_object.hpp"

namespace tsvo {
namespace {

using Json = nlohmann::ordered_json;

TEST(JsonObjectTest, DefaultIsEmptyObject)
{
    const JsonObject object;
    EXPECT_TRUE(object.empty());
    EXPECT_TRUE(object.value().is_object());
    EXPECT_EQ(object.dump(), "{}");
}

TEST(JsonObjectTest, RejectsNonObjects)
{
    for (const Json& value : {Json(nullptr), Json::array(), Json(1), Json("text")}) {
        EXPECT_THROW(JsonObject{value}, std::invalid_argument) << value.dump();
    }
    // Valid JSON that is not an object raises invalid_argument, while malformed text fails
    // earlier, in the parser, with parse_error.
    EXPECT_THROW(JsonObject::parse("[1, 2]"), std::invalid_argument);
    EXPECT_THROW(JsonObject::parse("{"), Json::parse_error);
}

TEST(JsonObjectTest, BuildsFromBracedPairsOrFromJsonValue)
{
    // The key serial is given twice: it keeps its first position and takes the last value, S-2.
    // Nested pairs become an object too.
    const JsonObject listed{{"serial", "S-1"}, {"nested", {{"b", 1}, {"a", 2}}}, {"serial", "S-2"}};
    EXPECT_EQ(listed.dump(), R"({"serial":"S-2","nested":{"b":1,"a":2}})");

    const Json value = {{"serial", "S-1"}};
    const JsonObject wrapped{value};
    EXPECT_EQ(wrapped.value(), value);
    EXPECT_EQ(JsonObject({{"serial", "S-1"}}), wrapped);
}

TEST(JsonObjectTest, LookupKeepsInsertionOrder)
{
    const JsonObject object = JsonObject::parse(R"({"serial": "S-1", "report_type": "Inventory", "n": 2})");
    EXPECT_EQ(object.dump(), R"({"serial":"S-1","report_type":"Inventory","n":2})");
    EXPECT_TRUE(object.contains("serial"));
    EXPECT_FALSE(object.contains("missing"));
    EXPECT_EQ(object["n"], 2);
    // A missing key can be asked for in three ways: contains gives false, find gives null, and
    // operator[] throws instead of inserting.
    EXPECT_EQ(object.find("missing"), nullptr);
    EXPECT_THROW((void)object["missing"], std::out_of_range);
}

TEST(JsonObjectTest, EqualityIgnoresKeyOrderAtEveryDepth)
{
    struct Case {
        const char* left;
        const char* right;
        bool equal;
    };
    const Case cases[] = {
        {R"({"a":1,"b":2})", R"({"b":2,"a":1})", true},
        {R"({"x":{"a":1,"b":[{"p":1,"q":2}]}})", R"({"x":{"b":[{"q":2,"p":1}],"a":1}})", true},
        {R"({"a":[1,2]})", R"({"a":[2,1]})", false},
        {R"({"a":1})", R"({"a":1.0})", true},
        {R"({"a":1})", R"({"a":"1"})", false},
        {R"({"a":1})", R"({"a":1,"b":null})", false},
        {R"({"a":{"b":1}})", R"({"a":{"c":1}})", false},
        {R"({})", R"({})", true},
    };
    // Comparing both ways catches a check that walks only one side's keys: {"a":1} fits inside
    // {"a":1,"b":null} but not the reverse.
    for (const auto& c : cases) {
        EXPECT_EQ(JsonObject::parse(c.left) == JsonObject::parse(c.right), c.equal) << c.left << " vs " << c.right;
        EXPECT_EQ(JsonObject::parse(c.right) == JsonObject::parse(c.left), c.equal) << c.right << " vs " << c.left;
    }
}

} // namespace
} // namespace tsvo
