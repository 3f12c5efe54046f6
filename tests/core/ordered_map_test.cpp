/*
 * Pins down OrderedMap: iteration follows first insertion, assignment to an existing key leaves
 * its position alone, and equality compares keys and values without regard to key order.
 * DepartmentMap serves for the equality cases, its values being lists in which order does count.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "core/ordered_map.hpp"

namespace tsvo {
namespace {

TEST(OrderedMapTest, IteratesInInsertionOrderAndReassignsInPlace)
{
    OrderedMap<std::int64_t> map{{"zeta", 1}, {"alpha", 2}};
    map.insert_or_assign("mid", 3);
    // The key zeta already exists, so its value turns from 1 to 10 while it stays first and the
    // size stays 3.
    map.insert_or_assign("zeta", 10);

    EXPECT_EQ(map.keys(), QStringList({"zeta", "alpha", "mid"}));
    EXPECT_EQ(map.size(), 3u);
    EXPECT_EQ(map.at("zeta"), 10);

    QStringList seen;
    for (const auto& [key, value] : map) {
        seen.append(key + "=" + QString::number(value));
    }
    EXPECT_EQ(seen, QStringList({"zeta=10", "alpha=2", "mid=3"}));
}

TEST(OrderedMapTest, DuplicateKeyInListKeepsFirstPositionAndLastValue)
{
    const OrderedMap<QString> map{{"a", "1"}, {"b", "2"}, {"a", "3"}};
    EXPECT_EQ(map.keys(), QStringList({"a", "b"}));
    EXPECT_EQ(map.at("a"), "3");
}

TEST(OrderedMapTest, LookupOfMissingKey)
{
    const OrderedMap<QString> map{{"a", "1"}};
    EXPECT_TRUE(map.contains("a"));
    EXPECT_FALSE(map.contains("A"));
    EXPECT_EQ(map.find("b"), nullptr);
    // Stops the test on null, since the next line dereferences the pointer.
    ASSERT_NE(map.find("a"), nullptr);
    EXPECT_EQ(*map.find("a"), "1");
    EXPECT_THROW((void)map.at("b"), std::out_of_range);
    EXPECT_TRUE(OrderedMap<QString>{}.empty());
}

TEST(OrderedMapTest, EqualityIgnoresKeyOrderButNotListOrder)
{
    const DepartmentMap a{{"Camera", {"A", "B"}}, {"Sound", {}}};
    const DepartmentMap reordered{{"Sound", {}}, {"Camera", {"A", "B"}}};
    const DepartmentMap listSwapped{{"Camera", {"B", "A"}}, {"Sound", {}}};
    const DepartmentMap subset{{"Camera", {"A", "B"}}};
    const DepartmentMap otherKey{{"Camera", {"A", "B"}}, {"Edit", {}}};

    EXPECT_EQ(a, reordered);
    EXPECT_NE(a, listSwapped);
    // Both directions are tried because every entry of subset is in a, though a has one more.
    EXPECT_NE(a, subset);
    EXPECT_NE(subset, a);
    EXPECT_NE(a, otherKey);
}

} // namespace
} // namespace tsvo
