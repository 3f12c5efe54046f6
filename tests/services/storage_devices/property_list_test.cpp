/*
 * Feeds XML property lists to parse_property_list() and checks the resulting PropertyList tree.
 * One test reads a value of each kind, one checks what the typed look-ups return when a key is
 * absent or has another type, and the last expects a FileVexoError for malformed or unsupported
 * input.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/errors.hpp"
#include "services/storage_devices/property_list.hpp"

namespace tsvo {
namespace {

QByteArray plist(const char* body)
{
    // Only the body varies between tests; the header, document type and closing plist tag are
    // fixed, so a body left open also breaks the outer element.
    return QByteArray(R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">)") + body + "</plist>\n";
}

TEST(PropertyListTest, ReadsEveryKindOfValue)
{
    const PropertyList root = parse_property_list(plist(R"(
<dict>
  <key>Name</key><string>Caf&#233; &amp; Co</string>
  <key>Size</key><integer>500107862016</integer>
  <key>Offset</key><integer>-4</integer>
  <key>Ratio</key><real>0.25</real>
  <key>Internal</key><true/>
  <key>Ejectable</key><false/>
  <key>Made</key><date>2024-05-01T10:00:00Z</date>
  <key>Blob</key><data>
    aGVs
    bG8=
  </data>
  <key>Empty</key><string></string>
  <key>List</key><array><integer>1</integer><dict/><string>x</string></array>
</dict>)"));

    ASSERT_TRUE(root.is_dictionary());
    // The keys are expected in document order, not sorted.
    EXPECT_EQ(root.keys, (std::vector<QString>{"Name", "Size", "Offset", "Ratio", "Internal", "Ejectable", "Made",
                                               "Blob", "Empty", "List"}));
    EXPECT_EQ(root.string_value("Name"), QStringLiteral("Caf\u00e9 & Co"));
    EXPECT_EQ(root.integer_value("Size"), 500107862016);
    EXPECT_EQ(root.integer_value("Offset"), -4);
    EXPECT_DOUBLE_EQ(root.find("Ratio")->real, 0.25);
    EXPECT_TRUE(root.boolean_value("Internal", false));
    EXPECT_FALSE(root.boolean_value("Ejectable", true));
    EXPECT_EQ(root.find("Made")->type, PropertyList::Type::Date);
    EXPECT_EQ(root.find("Made")->text, "2024-05-01T10:00:00Z");
    // The base64 text is split over two indented lines, so the white space has to be dropped
    // before aGVsbG8= decodes to hello.
    EXPECT_EQ(root.find("Blob")->data, QByteArray("hello"));
    // An empty string is still a value of type String, not a missing one.
    EXPECT_EQ(root.find("Empty")->type, PropertyList::Type::String);

    const PropertyList& list = *root.find("List");
    ASSERT_EQ(list.type, PropertyList::Type::Array);
    ASSERT_EQ(list.items.size(), 3u);
    EXPECT_EQ(list.items[0].integer, 1);
    EXPECT_TRUE(list.items[1].is_dictionary());
    EXPECT_TRUE(list.items[1].keys.empty());
    EXPECT_EQ(list.items[2].text, "x");
}

TEST(PropertyListTest, LookUpsFallBackOnAbsentKeysAndOtherTypes)
{
    const PropertyList root = parse_property_list(plist("<dict><key>Size</key><string>12</string>"
                                                        "<key>Internal</key><integer>1</integer></dict>"));
    // The text 12 is not converted to a number: a value of another type counts as absent and the
    // caller's fallback, 7, is returned.
    EXPECT_EQ(root.integer_value("Size", 7), 7);
    EXPECT_TRUE(root.boolean_value("Internal", true));
    EXPECT_FALSE(root.boolean_value("Missing"));
    EXPECT_EQ(root.string_value("Missing"), QString());
    EXPECT_EQ(root.find("Missing"), nullptr);

    const PropertyList array = parse_property_list(plist("<array><string>Size</string></array>"));
    EXPECT_EQ(array.find("Size"), nullptr) << "only dictionaries have keys";
}

TEST(PropertyListTest, AnythingElseIsAParseError)
{
    // The first four are not property lists at all. The others break one rule each: no root value,
    // a key without a value, a value without a key, text that does not fit its type, an unknown
    // element, an element left open, two roots, and a document cut off inside a string.
    const std::vector<QByteArray> cases = {
        "",
        "not xml at all",
        "{\"AllDisksAndPartitions\": []}",
        "<html><body/></html>",
        plist(""),
        plist("<dict><key>Size</key></dict>"),
        plist("<dict><string>no key</string></dict>"),
        plist("<dict><key>Size</key><integer>12kB</integer></dict>"),
        plist("<dict><key>Ratio</key><real>half</real></dict>"),
        plist("<dict><key>Blob</key><data>!!!</data></dict>"),
        plist("<dict><key>Odd</key><number>1</number></dict>"),
        plist("<array><string>a</string>"),
        plist("<dict/><dict/>"),
        plist("<dict><key>Cut</key><string>off"),
    };
    for (const auto& document : cases) {
        EXPECT_THROW(parse_property_list(document), FileVexoError) << document.toStdString();
    }
}

} // namespace
} // namespace tsvo
