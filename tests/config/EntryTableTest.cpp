/*
 * Pins how the table of database entries orders, finds, replaces and removes its entries, and how
 * the configuration looks one up by ID. Enumeration follows the slots of a hash table, so the
 * order depends on the IDs, the order of adding and the capacity together. The expected orders are
 * worked out for one hash and one growth rule; changing either changes them, and with them the
 * entry that an ID of 0 falls back to.
 */
#include "config/model/ConfigurationData.h"
#include "protection/Errors.h"
#include "support/ErrorOf.h"
#include "support/TestNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

#include <vector>

namespace velto {
namespace {

// The capacity counts slots, not entries, and the order is the one in which the occupied slots are
// read.
struct OrderCase {
    const char* label;
    std::vector<std::int32_t> adds; // a repeated ID is an add that must fail
    std::vector<std::int32_t> order;
    std::size_t capacity;
};

void PrintTo(const OrderCase& c, std::ostream* os) {
    *os << c.label;
}

class EntryOrder : public ::testing::TestWithParam<OrderCase> {};

// Fills a table and then reads it in every way it offers. The unsorted ways must agree with each
// other, since callers may combine them.
TEST_P(EntryOrder, EveryEnumerationFollowsTheSlots) {
    const OrderCase& c = GetParam();
    TDbSettingsTable table;
    std::vector<std::int32_t> added;
    for (std::int32_t id : c.adds) {
        auto entry = std::make_unique<TDbConnectionSettings>(id, "entry " + std::to_string(id));
        // A repeated ID must throw, yet the attempt still counts for the capacity, because the
        // table grows before it finds the duplicate.
        if (std::find(added.begin(), added.end(), id) != added.end()) {
            EXPECT_THROW(table.Add(id, std::move(entry)), EListError);
        } else {
            table.Add(id, std::move(entry));
            added.push_back(id);
        }
    }
    EXPECT_EQ(table.Keys(), c.order);
    EXPECT_EQ(table.Capacity(), c.capacity);

    std::vector<std::int32_t> fromValues, fromPairs, fromCollection;
    for (const TDbConnectionSettings* entry : table.Values()) {
        fromValues.push_back(entry->Id());
    }
    // Passes the key beside the entry, so this also checks that each slot's key and its entry's
    // own ID match.
    table.ForEach([&](std::int32_t id, const TDbConnectionSettings& entry) {
        EXPECT_EQ(id, entry.Id());
        fromPairs.push_back(id);
    });
    for (const TDbConnectionSettings& entry : table.Collection()) {
        fromCollection.push_back(entry.Id());
    }
    EXPECT_EQ(fromValues, c.order);
    EXPECT_EQ(fromPairs, c.order);
    EXPECT_EQ(fromCollection, c.order);
    EXPECT_EQ(table.Count(), c.order.size());

    // Sorted by ID as a signed number, whatever the slots' order.
    std::vector<std::int32_t> byId;
    for (const TDbConnectionSettings* entry : table.ValuesById()) {
        byId.push_back(entry->Id());
    }
    std::vector<std::int32_t> ascending = c.order;
    std::sort(ascending.begin(), ascending.end());
    EXPECT_EQ(byId, ascending);
}

// IDs 5 and 1 share home slot 2 of 4, so 5 takes it, 1 moves on to slot 3, and the order is 5, 1.
// Added as 0, 3, the second wraps round to slot 0 and is listed first. A third add doubles 4 slots
// to 8, which re-places the entries and can reorder them.
INSTANTIATE_TEST_SUITE_P(
    Cases, EntryOrder,
    ::testing::Values(OrderCase{"same home slot keeps adding order", {5, 1}, {5, 1}, 4},
                      OrderCase{"ascending when ids are small", {1, 5}, {1, 5}, 4},
                      OrderCase{"three wraps to slot zero", {0, 3}, {3, 0}, 4},
                      OrderCase{"third add grows to eight", {0, 1, 2}, {0, 1, 2}, 8},
                      OrderCase{"largest id hashes to zero", {2147483647, 0}, {2147483647, 0}, 4},
                      OrderCase{"negative id uses its low bits", {-1, 0}, {-1, 0}, 4},
                      OrderCase{
                          "growth re-places by old slot and wraps", {6, 35, 22, 13}, {22, 35, 13, 6}, 8},
                      OrderCase{"file order 22 35 13 6 reads back", {22, 35, 13, 6}, {6, 35, 13, 22}, 8},
                      // The failed add of 3 still grows the table: 7 moves to slot 0, 3 to slot 4.
                      OrderCase{"failed add keeps its growth", {3, 7, 3}, {7, 3}, 8},
                      OrderCase{"empty table", {}, {}, 0}),
    test::NameFromLabel());

// The refused entry must neither replace the first nor be counted.
TEST(EntryTable, DuplicateIsRefusedAndTheTableKeepsItsEntry) {
    TDbSettingsTable table;
    table.Add(4, std::make_unique<TDbConnectionSettings>(4, "first"));
    EXPECT_EQ(test::ErrorOf<EListError>(
                  [&] { table.Add(4, std::make_unique<TDbConnectionSettings>(4, "second")); }),
              "Duplicates not allowed");
    ASSERT_NE(table.Find(4), nullptr);
    EXPECT_EQ(table.Find(4)->Name(), "first");
    EXPECT_EQ(table.Count(), 1u);
}

TEST(EntryTable, ClearEmptiesAndResetsCapacity) {
    TDbSettingsTable table;
    for (std::int32_t id = 0; id < 10; ++id) {
        table.Add(id, std::make_unique<TDbConnectionSettings>(id, ""));
    }
    // Ten entries need 32 slots, which fits doubling whenever an add would fill more than half: 4
    // to 8 at the third add, 8 to 16 at the fifth, 16 to 32 at the ninth.
    EXPECT_EQ(table.Capacity(), 32u);
    table.Clear();
    EXPECT_EQ(table.Count(), 0u);
    EXPECT_EQ(table.Capacity(), 0u);
    EXPECT_FALSE(table.ContainsKey(3));
    // After clearing, order starts afresh: 5 and 1 share home slot 2 of 4 again.
    table.Add(5, std::make_unique<TDbConnectionSettings>(5, ""));
    table.Add(1, std::make_unique<TDbConnectionSettings>(1, ""));
    EXPECT_EQ(table.Keys(), (std::vector<std::int32_t>{5, 1}));
}

TEST(EntryTable, FindsEveryIdOfALargeTable) {
    TDbSettingsTable table;
    // Scattered IDs make long probe runs; every one must still be found.
    for (std::int32_t i = 0; i < 5000; ++i) {
        table.Add(i * 4096, std::make_unique<TDbConnectionSettings>(i * 4096, ""));
    }
    for (std::int32_t i = 0; i < 5000; ++i) {
        ASSERT_TRUE(table.ContainsKey(i * 4096)) << i;
    }
    // The ID 1 is no multiple of 4096 and was never added, so the search has to stop at a free
    // slot instead of running on through the long runs.
    EXPECT_FALSE(table.ContainsKey(1));
    EXPECT_EQ(table.Count(), 5000u);
}

// The value -1 marks a failing lookup, so a negative ID cannot be used here as one that is
// expected to be found.
struct LookupCase {
    const char* label;
    std::vector<std::int32_t> ids;
    std::int32_t asked;
    std::int32_t found; // -1: fails
};

void PrintTo(const LookupCase& c, std::ostream* os) {
    *os << c.label;
}

class GetDbSettingsCases : public ::testing::TestWithParam<LookupCase> {};

TEST_P(GetDbSettingsCases, FindsOrFallsBackOrFails) {
    const LookupCase& c = GetParam();
    TRestServerConfiguration configuration;
    for (std::int32_t id : c.ids) {
        configuration.ConfigList().Add(id, std::make_unique<TDbConnectionSettings>(id, ""));
    }
    if (c.found >= 0) {
        EXPECT_EQ(configuration.GetDbSettings(c.asked).Id(), c.found);
    } else {
        EXPECT_EQ(test::ErrorOf<EArgumentException>([&] { configuration.GetDbSettings(c.asked); }),
                  "TRestServerConfiguration: No configuration with ID=\"" + std::to_string(c.asked) +
                      "\" found");
        // A failed lookup must not create an entry for the ID it was asked for.
        EXPECT_EQ(configuration.ConfigList().Count(), c.ids.size());
    }
}

// Only an ID of 0 has a fallback, and only when no entry really has ID 0. The fallback is the
// first entry in slot order, not the lowest ID: with 5 and 1 in the table it gives 5.
INSTANTIATE_TEST_SUITE_P(Cases, GetDbSettingsCases,
                         ::testing::Values(LookupCase{"zero on empty table fails", {}, 0, -1},
                                           LookupCase{"zero falls back to first", {4, 9}, 0, 4},
                                           LookupCase{"zero falls back in entry order", {5, 1}, 0, 5},
                                           LookupCase{"zero present is taken", {3, 0}, 0, 0},
                                           LookupCase{"present id", {4, 9}, 9, 9},
                                           LookupCase{"missing id has no fallback", {4, 9}, 7, -1}),
                         test::NameFromLabel());

TEST(Configuration, StartsWithInitialValues) {
    TRestServerConfiguration configuration;
    const auto& s = configuration.ServerConnectionSettings();
    EXPECT_EQ(configuration.Version(), 0);
    EXPECT_EQ(configuration.ConfigList().Count(), 0u);
    EXPECT_EQ(s.Port(), 0);
    EXPECT_FALSE(s.UseSSL());
    EXPECT_EQ(s.Host(), "");
    TDbConnectionSettings entry(3, "x");
    EXPECT_EQ(entry.ClientMode(), TClientMode::etWebModule);
    EXPECT_EQ(entry.Version(), 0);
    // Both calls must return the same object, so changes made through one reference are seen by
    // every other caller.
    EXPECT_EQ(&GetRestServerConfiguration(), &GetRestServerConfiguration());
}

} // namespace
} // namespace velto

namespace velto {
namespace {

TEST(EntryTable, ReplaceKeepsTheSlotAndRemoveRebuilds) {
    TDbSettingsTable table;
    for (std::int32_t id : {5, 1}) {
        table.Add(id, std::make_unique<TDbConnectionSettings>(id, "old"));
    }
    // Replace hands the old entry back to the caller, who then owns it. The new one takes over the
    // slot, so 5 still comes before 1.
    const std::unique_ptr<TDbConnectionSettings> old =
        table.Replace(5, std::make_unique<TDbConnectionSettings>(5, "new"));
    EXPECT_EQ(old->Name(), "old");
    EXPECT_EQ(table.Find(5)->Name(), "new");
    EXPECT_EQ(table.Keys(), (std::vector<std::int32_t>{5, 1}));
    // Replace does not add a missing ID, and neither failure may disturb the order checked below.
    EXPECT_THROW(table.Replace(7, std::make_unique<TDbConnectionSettings>(7, "x")), EArgumentException);
    EXPECT_THROW(table.Remove(7), EArgumentException);
    EXPECT_EQ(table.Keys(), (std::vector<std::int32_t>{5, 1}));

    EXPECT_EQ(table.Remove(5)->Name(), "new");
    EXPECT_EQ(table.Keys(), std::vector<std::int32_t>{1});
    EXPECT_FALSE(table.ContainsKey(5));
    // Removing the last entry brings the capacity back to 0, the same state that Clear leaves.
    table.Remove(1);
    EXPECT_EQ(table.Count(), 0u);
    EXPECT_EQ(table.Capacity(), 0u);
}

} // namespace
} // namespace velto
