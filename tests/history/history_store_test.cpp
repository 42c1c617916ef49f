// Tests of the history store: which texts enter, the newest-first order, capacity, and wiping.
#include "history/history_store.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "history/history_allocator.h"

namespace {

// Allocator that remembers every live block and, when a block is released, whether all of its
// bytes were zero at that moment: the only time they can be seen without reading freed memory.
struct TrackingAllocator {
    // Each block's size is kept because release receives only the pointer and must know how many
    // bytes to inspect. The state is static since the allocator's functions are plain pointers
    // with no object passed to them.
    static inline std::map<void*, std::size_t> live;
    static inline std::vector<std::pair<void*, bool>> released;  // block, was it all zero
    // Counts successful allocations. Tests compare it before and after an offer to show that an
    // entry was moved, not copied.
    static inline int allocations = 0;
    // Makes just the next allocation fail.
    static inline bool fail_next = false;

    static void* allocate(std::size_t size)
    {
        if (fail_next) {
            // Cleared before returning, so that a later offer in the same test can succeed.
            fail_next = false;
            return nullptr;
        }
        void* block = std::malloc(size);
        live[block] = size;
        ++allocations;
        return block;
    }

    // The assertion returns from this function on an unknown pointer, so a foreign or already
    // released block is reported and not freed. Null is unknown too.
    static void release(void* block)
    {
        const auto it = live.find(block);
        ASSERT_NE(it, live.end()) << "released a block the store never allocated";
        const auto* bytes = static_cast<const unsigned char*>(block);
        bool zero = true;
        for (std::size_t i = 0; i < it->second; ++i)
            zero = zero && bytes[i] == 0;
        // Appended in order of release, which the test of clearing relies on.
        released.emplace_back(block, zero);
        // Forgotten here, so that a second release of the same block fails the lookup above.
        live.erase(it);
        std::free(block);
    }

    // Only forgets the records and frees no block, so the store has to be emptied first.
    static void reset()
    {
        live.clear();
        released.clear();
        allocations = 0;
        fail_next = false;
    }
};

constexpr HistoryAllocator k_tracking = {&TrackingAllocator::allocate, &TrackingAllocator::release};

// Copies the texts out, newest first, so that stores are compared by content.
std::vector<std::string> store_texts()
{
    std::vector<std::string> texts;
    for (int i = 0; i < g_history.count; ++i)
        texts.emplace_back(g_history.entries[i]);
    return texts;
}

// Compares entries by address, which tells an entry that was moved from one that was freed and
// copied anew. The pointers still belong to the store.
std::vector<EntryText> store_pointers() { return {g_history.entries, g_history.entries + g_history.count}; }

// Gives a different text for each number, so that no text of a fill equals an earlier one.
std::string numbered(int i) { return "text " + std::to_string(i); }

class HistoryStoreTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Entries left from before are released through the allocator in force until now.
        // Installing the tracking one first would hand it blocks it has no record of.
        history_clear();
        TrackingAllocator::reset();
        history_set_allocator(&k_tracking);
    }

    void TearDown() override
    {
        // Must run before the clear, while the entries the test left are still there to check.
        check_invariants();
        history_clear();
        // Covers the blocks released during the test as well as those the clear above released.
        for (const auto& [block, zero] : TrackingAllocator::released)
            EXPECT_TRUE(zero) << "an entry was freed without being wiped";
        EXPECT_TRUE(TrackingAllocator::live.empty()) << "clearing the store leaked an entry";
        // Null brings back the default allocator, so nothing after this test uses the tracking
        // one.
        history_set_allocator(nullptr);
    }

    // Occupied slots are exactly the live allocations, each its text's length plus one byte;
    // the rest are null, and no two entries are equal.
    static void check_invariants()
    {
        // The count is asserted first because it bounds the loops over the slots below. A failed
        // assertion leaves only this helper, so the teardown still clears the store.
        ASSERT_GE(g_history.count, 0);
        ASSERT_LE(g_history.count, HISTORY_CAPACITY);
        // Equal counts, a live block for each slot and no equal entries together prove that no
        // block is leaked or held twice.
        EXPECT_EQ(TrackingAllocator::live.size(), static_cast<std::size_t>(g_history.count));
        for (int i = 0; i < g_history.count; ++i) {
            const auto it = TrackingAllocator::live.find(g_history.entries[i]);
            ASSERT_NE(it, TrackingAllocator::live.end()) << "slot " << i;
            EXPECT_EQ(it->second, std::strlen(g_history.entries[i]) + 1) << "slot " << i;
            // Looks only at earlier slots, so each pair is compared once.
            for (int j = 0; j < i; ++j)
                EXPECT_STRNE(g_history.entries[i], g_history.entries[j]);
        }
        for (int i = g_history.count; i < HISTORY_CAPACITY; ++i)
            EXPECT_EQ(g_history.entries[i], nullptr) << "slot " << i;
    }

    // Adds "text 1" first, so slot i ends up with number n - i: after fill(3) the store reads
    // "text 3", "text 2", "text 1".
    static void fill(int n)
    {
        for (int i = 1; i <= n; ++i)
            ASSERT_EQ(history_add(numbered(i).c_str()), 1);
    }
};

// One sequence of offers, the answer to each, and the store it leaves, newest first.
struct OfferCase {
    const char* name;
    std::vector<std::string> offers;
    // One answer for each offer: 1 when the store changed, by a new text or a move to the front,
    // and 0 when the text was refused or is already the newest.
    std::vector<int> results;
    std::vector<std::string> store;
};

// The parameter comes in through WithParamInterface because the shared fixture is a plain
// testing::Test, which the tests without parameters use too.
class HistoryOfferTest : public HistoryStoreTest, public testing::WithParamInterface<OfferCase> {};

TEST_P(HistoryOfferTest, AnswersAndLeavesTheStoreInOrder)
{
    const OfferCase& c = GetParam();
    // The loop indexes both lists by the same number, so unequal lengths must stop the test here.
    ASSERT_EQ(c.offers.size(), c.results.size());
    for (std::size_t i = 0; i < c.offers.size(); ++i)
        EXPECT_EQ(history_add(c.offers[i].c_str()), c.results[i]) << "offer " << i;
    EXPECT_EQ(store_texts(), c.store);
}

// With its terminator this text fills exactly TEXT_LIMIT bytes; one more character is refused.
const std::string k_longest(TEXT_LIMIT - 1, 'x');
const std::string k_too_long(TEXT_LIMIT, 'x');

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Offers, HistoryOfferTest,
    testing::Values(
        OfferCase{"NewTextBecomesEntryZero", {"A"}, {1}, {"A"}},
        OfferCase{"EmptyTextIsRefused", {"A", ""}, {1, 0}, {"A"}},
        OfferCase{"WhitespaceOnlyIsRefused", {"A", " \t\r\n \r\n"}, {1, 0}, {"A"}},
        OfferCase{"LeadingWhitespaceIsKept", {"  x"}, {1}, {"  x"}},
        OfferCase{"OtherControlBytesAreText", {"\v\f"}, {1}, {"\v\f"}},
        OfferCase{"LongestTextIsStored", {k_longest}, {1}, {k_longest}},
        OfferCase{"TextAtTheLimitIsRefused", {"A", k_too_long}, {1, 0}, {"A"}},
        OfferCase{"LeadingWhitespaceCountsTowardsTheLimit", {" " + k_longest}, {0}, {}},
        OfferCase{"EqualTextMovesToTheFront", {"A", "B", "A"}, {1, 1, 1}, {"A", "B"}},
        OfferCase{"NewestTextOfferedAgainChangesNothing", {"A", "B", "A", "A"}, {1, 1, 1, 0}, {"A", "B"}},
        OfferCase{"MoveKeepsTheOrderOfTheOthers", {"A", "B", "C", "D", "B"}, {1, 1, 1, 1, 1},
                  {"B", "D", "C", "A"}},
        OfferCase{"ComparisonCountsCaseAndEveryByte", {"a", "A", "a "}, {1, 1, 1}, {"a ", "A", "a"}}),
    [](const testing::TestParamInfo<OfferCase>& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(HistoryStoreTest, KeepsTheNewestWhenFullAndWipesTheDroppedText)
{
    fill(HISTORY_CAPACITY);
    // Kept only to compare addresses later; the block is freed by the next offer.
    void* oldest = g_history.entries[HISTORY_CAPACITY - 1];
    ASSERT_STREQ(g_history.entries[HISTORY_CAPACITY - 1], numbered(1).c_str());

    // A store already full has to drop "text 1" to take this one, so the last slot then holds
    // "text 2".
    EXPECT_EQ(history_add(numbered(HISTORY_CAPACITY + 1).c_str()), 1);

    ASSERT_EQ(g_history.count, HISTORY_CAPACITY);
    for (int i = 0; i < HISTORY_CAPACITY; ++i)
        EXPECT_EQ(g_history.entries[i], numbered(HISTORY_CAPACITY + 1 - i)) << "slot " << i;
    ASSERT_EQ(TrackingAllocator::released.size(), 1u);
    EXPECT_EQ(TrackingAllocator::released[0].first, oldest);
    EXPECT_TRUE(TrackingAllocator::released[0].second) << "the dropped text was not wiped";
}

TEST_F(HistoryStoreTest, OldestEntryOfferedToAFullStoreMovesAndDropsNothing)
{
    fill(HISTORY_CAPACITY);
    const std::vector<EntryText> before = store_pointers();
    const int allocations = TrackingAllocator::allocations;

    // A separate string with the same bytes, so the entry must be found by its content, not by its
    // address.
    EXPECT_EQ(history_add(numbered(1).c_str()), 1);

    // The last pointer comes first and the others follow in their old order.
    std::vector<EntryText> expected = {before.back()};
    expected.insert(expected.end(), before.begin(), before.end() - 1);
    EXPECT_EQ(store_pointers(), expected);
    EXPECT_EQ(TrackingAllocator::allocations, allocations);
    EXPECT_TRUE(TrackingAllocator::released.empty());
}

// The store's own entry offered back (the very pointer, as the Copy command does).
struct SelfOfferCase {
    int size;
    int index;
    // 0 for index 0, which is the newest already, and 1 for an entry that has to move.
    int result;
};

class HistorySelfOfferTest : public HistoryStoreTest, public testing::WithParamInterface<SelfOfferCase> {};

TEST_P(HistorySelfOfferTest, MovesTheEntryItselfWithoutCopying)
{
    const SelfOfferCase& c = GetParam();
    fill(c.size);
    const std::vector<EntryText> before = store_pointers();
    const int allocations = TrackingAllocator::allocations;

    // The argument points into the store itself, so the entry must not be wiped or freed while it
    // is being offered.
    EXPECT_EQ(history_add(g_history.entries[c.index]), c.result);

    std::vector<EntryText> expected = before;
    expected.erase(expected.begin() + c.index);
    // Taken from the untouched copy, since the erase has shifted the positions in this one. For
    // size 3 and index 1, p0 p1 p2 becomes p1 p0 p2.
    expected.insert(expected.begin(), before[c.index]);
    EXPECT_EQ(store_pointers(), expected);
    EXPECT_EQ(TrackingAllocator::allocations, allocations);
    EXPECT_TRUE(TrackingAllocator::released.empty());
}

INSTANTIATE_TEST_SUITE_P(Entries, HistorySelfOfferTest,
                         testing::Values(SelfOfferCase{3, 0, 0}, SelfOfferCase{3, 2, 1}, SelfOfferCase{3, 1, 1},
                                         SelfOfferCase{HISTORY_CAPACITY, 0, 0},
                                         SelfOfferCase{HISTORY_CAPACITY, HISTORY_CAPACITY - 1, 1}));

struct DeleteCase {
    const char* name;
    int index;
    std::vector<std::string> store;
};

class HistoryDeleteTest : public HistoryStoreTest, public testing::WithParamInterface<DeleteCase> {};

TEST_P(HistoryDeleteTest, WipesTheEntryAndClosesTheGap)
{
    const DeleteCase& c = GetParam();
    // Offered in reverse, so that the store reads A, B, C and an index matches the letter's place.
    for (const char* text : {"C", "B", "A"})
        ASSERT_EQ(history_add(text), 1);
    void* deleted = g_history.entries[c.index];

    history_delete(c.index);

    EXPECT_EQ(store_texts(), c.store);
    ASSERT_EQ(TrackingAllocator::released.size(), 1u);
    EXPECT_EQ(TrackingAllocator::released[0].first, deleted);
    EXPECT_TRUE(TrackingAllocator::released[0].second);
}

INSTANTIATE_TEST_SUITE_P(Positions, HistoryDeleteTest,
                         testing::Values(DeleteCase{"Last", 2, {"A", "B"}}, DeleteCase{"First", 0, {"B", "C"}},
                                         DeleteCase{"Middle", 1, {"A", "C"}}),
                         [](const testing::TestParamInfo<DeleteCase>& info) { return std::string(info.param.name); });

TEST_F(HistoryStoreTest, ClearingAnEmptyStoreDoesNothing)
{
    history_clear();
    EXPECT_EQ(g_history.count, 0);
    EXPECT_TRUE(TrackingAllocator::released.empty());
}

TEST_F(HistoryStoreTest, ClearingWipesEveryEntryOldestFirst)
{
    fill(HISTORY_CAPACITY);
    // Saved before the clear and newest first, so release number i is matched with the pointer at
    // size - 1 - i.
    const std::vector<EntryText> before = store_pointers();

    history_clear();

    EXPECT_EQ(g_history.count, 0);
    ASSERT_EQ(TrackingAllocator::released.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(TrackingAllocator::released[i].first, before[before.size() - 1 - i]);
        EXPECT_TRUE(TrackingAllocator::released[i].second);
    }
}

TEST_F(HistoryStoreTest, FailedAllocationLeavesAFullStoreUnchanged)
{
    fill(HISTORY_CAPACITY);
    const std::vector<EntryText> before = store_pointers();

    // Set only after the fill, whose first allocation would otherwise use up the failure.
    TrackingAllocator::fail_next = true;
    EXPECT_EQ(history_add("new"), 0);

    // The same pointers in the same order show that the oldest entry is not dropped to make room
    // before the new block is obtained.
    EXPECT_EQ(store_pointers(), before);
    // Equal pointers alone would not show a text wiped in place, so its content is read too.
    EXPECT_STREQ(g_history.entries[HISTORY_CAPACITY - 1], numbered(1).c_str());
    EXPECT_TRUE(TrackingAllocator::released.empty());

    // The failure does not stick: the next offer is taken.
    EXPECT_EQ(history_add("new"), 1);
    EXPECT_STREQ(g_history.entries[0], "new");
}

TEST_F(HistoryStoreTest, FailedAllocationLeavesAnEmptyStoreEmpty)
{
    TrackingAllocator::fail_next = true;
    EXPECT_EQ(history_add("new"), 0);
    EXPECT_EQ(g_history.count, 0);
    EXPECT_EQ(g_history.entries[0], nullptr);
}

TEST_F(HistoryStoreTest, WipeAndFreeZeroesTheTextBeforeReleasingIt)
{
    // Taken straight from the tracking allocator, so that the block is on record when it is
    // released. Seven bytes hold the six letters and the terminator.
    auto* text = static_cast<char*>(TrackingAllocator::allocate(7));
    std::memcpy(text, "secret", 7);

    wipe_and_free(text);

    ASSERT_EQ(TrackingAllocator::released.size(), 1u);
    EXPECT_EQ(TrackingAllocator::released[0].first, text);
    EXPECT_TRUE(TrackingAllocator::released[0].second);
}

TEST_F(HistoryStoreTest, WipeAndFreeOfNullReleasesNothing)
{
    // The allocator's release must not be reached at all, since it would report null as an unknown
    // block.
    wipe_and_free(nullptr);
    EXPECT_TRUE(TrackingAllocator::released.empty());
}

// Uses no fixture, so the store runs on its default allocator, without tracking.
TEST(HistoryDefaultAllocatorTest, StoresAndClearsWithMallocAndFree)
{
    history_set_allocator(nullptr);
    history_clear();
    EXPECT_EQ(history_add("plain"), 1);
    EXPECT_STREQ(g_history.entries[0], "plain");
    // Leaves the store empty, so that no entry made by the default allocator is carried into
    // another test.
    history_clear();
    EXPECT_EQ(g_history.count, 0);
}

}  // namespace
