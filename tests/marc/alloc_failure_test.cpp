// Running out of memory: the test program's operator new can be told to fail the
// n-th allocation from now, and each operation of the library that takes memory
// is run with every one of its allocations failing in turn. Each must report the
// failure its header names and leave the record consistent, throwing nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>

#include "marc/marc.h"
#include "support/record_builder.h"

namespace {

// Allocations left before the one that fails; negative when nothing is armed.
long allocations_until_failure = -1;

// With 2 armed, two allocations succeed, the third fails and later ones succeed again. Going back
// to -1 on failure lets the code that handles the failure allocate, and tells the parse test that
// the failure was reached.
bool allocation_fails() {
    if (allocations_until_failure < 0) return false;
    if (allocations_until_failure == 0) {
        allocations_until_failure = -1;
        return true;
    }
    --allocations_until_failure;
    return false;
}

void* allocate(std::size_t size) {
    if (allocation_fails()) return nullptr;
    // malloc may return null for a size of 0, which the callers would take for a failure, so at
    // least one byte is asked for.
    return std::malloc(size == 0 ? 1 : size);
}

void* allocate_aligned(std::size_t size, std::align_val_t alignment) {
    if (allocation_fails()) return nullptr;
    const auto align = static_cast<std::size_t>(alignment);
    // The size is rounded up to a multiple of the alignment, as aligned_alloc requires in C11: 100
    // bytes at alignment 64 become 128.
    return std::aligned_alloc(align, (size + align - 1) / align * align);
}

}  // namespace

// This replaces the operator for the whole program, so allocations of the test framework use up
// the countdown too while it is armed.
void* operator new(std::size_t size) {
    void* p = allocate(size);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}
void* operator new[](std::size_t size) {
    void* p = allocate(size);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}
// The forms that do not throw share the same countdown and hand the null straight to the caller.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocate_aligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    void* p = allocate_aligned(size, alignment);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
// Memory from malloc and from aligned_alloc may both go to free, so every form of delete can end
// there. Deleting null stays harmless, as free ignores it.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace vellumin {
namespace {

using namespace test;

// Arms the n-th allocation from now to fail for the length of one call.
struct FailAllocation {
    // Counting starts at 0, which fails the very next allocation. The destructor disarms even if
    // the failure was never reached, so checks after the scope can allocate normally.
    explicit FailAllocation(long n) { allocations_until_failure = n; }
    ~FailAllocation() { allocations_until_failure = -1; }
};

// 26 + Σ(head text + 13) + Σ(subfield text + 2), counted from the list.
std::size_t length_of_list(const MarcRecord& record) {
    // Worked out from the nodes alone, as a check on the record_length the library keeps. A field
    // costs 12 bytes of directory entry and a terminator, a subfield its delimiter and code; a
    // lone 001 with text "x" gives 26 + 13 + 1 = 40.
    std::size_t length = EMPTY_RECORD_LENGTH;
    for (const FieldNode* node = record.first.get(); node != nullptr; node = node->next.get()) {
        length += node->text.size() + (node->field_head ? 13 : 2);
    }
    return length;
}

// The mix of long and short texts makes some nodes need an allocation for their text beside the
// one for the node. Building this before main is unaffected by the countdown, whose constant start
// value of -1 is in place before any such object is constructed.
const std::string SAMPLE = iso2709(test_leader(), {
                                                      control_field("001", "a long enough control number"),
                                                      data_field("245", "10", {{'a', "A title longer than fifteen"}, {'b', "x"}}),
                                                      data_field("650", " 0", {{'a', "Topic"}}),
                                                  });

TEST(OutOfMemory, RecordNewGivesNone) {
    {
        FailAllocation armed(0);
        EXPECT_EQ(record_new(MarcFormat::Usmarc), nullptr);
    }
    EXPECT_NE(record_new(MarcFormat::Usmarc), nullptr);
}

TEST(OutOfMemory, ReadRecordFailsAndLeavesFileAtRecordStart) {
    TempFile file(SAMPLE);
    ByteStream in;
    ASSERT_TRUE(in.open(file.path(), ByteStream::Mode::Read));
    auto record = record_new(MarcFormat::Usmarc);
    // Starting from true means the false checked below can only come from the call.
    bool read = true;
    {
        FailAllocation armed(0);
        read = read_record(*record, in);
    }
    EXPECT_FALSE(read);
    EXPECT_EQ(record->raw, nullptr);
    // The stream must be back at the start of the record, or the second read below would not find
    // the whole sample.
    EXPECT_EQ(in.tell(), 0);
    EXPECT_TRUE(read_record(*record, in));
    EXPECT_EQ(raw_bytes(*record), SAMPLE);
}

TEST(OutOfMemory, AddNodeAddsNothingAndCountsNothing) {
    for (long n = 0; n < 2; ++n) {  // the node, then its long text
        SCOPED_TRACE(n);
        auto record = record_new(MarcFormat::Usmarc);
        add_node(*record, "001", "x");
        // Pointing at an existing node first makes the null expected below a result of the failed
        // call.
        FieldNode* added = &*record->first;
        {
            FailAllocation armed(n);
            added = add_node(*record, "245a", "a text too long for the short-string buffer");
        }
        EXPECT_EQ(added, nullptr);
        // The failed call leaves the cursor on no node, while the earlier field stays in the list
        // with its length and count.
        EXPECT_EQ(record->cursor, nullptr);
        EXPECT_EQ(describe_list(*record), "001 x");
        EXPECT_EQ(record->record_length, 26 + 14);
        EXPECT_EQ(record->field_count, 1);
    }
}

TEST(OutOfMemory, ParseRecordLeavesOutTheNodeAndKeepsBookkeeping) {
    auto record = record_new(MarcFormat::Usmarc);
    std::size_t complete = 0;
    for (long n = 0; n < 100; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n));
        record_clear(*record);
        load_raw(*record, SAMPLE);
        // Armed by hand, since the countdown has to be read after the call and before it is reset.
        // Loading comes first so that its allocations are not counted.
        allocations_until_failure = n;
        parse_record(*record);
        // If parsing takes 3 allocations, a countdown of 3 ends at 0 without failing, so any value
        // but -1 means that nothing failed.
        const bool ran_through = allocations_until_failure != -1;
        allocations_until_failure = -1;
        EXPECT_TRUE(links_consistent(*record));
        EXPECT_EQ(record->record_length, length_of_list(*record));
        EXPECT_EQ(raw_bytes(*record), SAMPLE);
        if (ran_through) {
            complete = record->record_length;
            break;
        }
        // A round with a failure must have lost at least one node, which makes the list shorter
        // than the image.
        EXPECT_LT(record->record_length, SAMPLE.size());
    }
    // Still 0 if 100 rounds were not enough to get through without a failure, so the test cannot
    // pass by running out of rounds.
    EXPECT_EQ(complete, SAMPLE.size());
}

TEST(OutOfMemory, CopyAndReplaceKeepTheNode) {
    auto record = record_new(MarcFormat::Usmarc);
    add_node(*record, "500a", "an old text that does not fit the short buffer");
    const std::uint32_t length = record->record_length;
    {
        FailAllocation armed(0);
        EXPECT_EQ(copy_node_text(*record), nullptr);
    }
    std::uint32_t replaced = 1;
    {
        FailAllocation armed(0);
        replaced = replace_node_text(*record, "a new text that does not fit the short buffer either");
    }
    EXPECT_EQ(replaced, 0);
    // The old text and the length must both survive, so a replacement may not give up the old text
    // before it has memory for the new one.
    EXPECT_EQ(record->cursor->text, "an old text that does not fit the short buffer");
    EXPECT_EQ(record->record_length, length);
}

TEST(OutOfMemory, BuildRecordMakesNoImage) {
    auto record = record_new(MarcFormat::Usmarc);
    load_raw(*record, SAMPLE);
    parse_record(*record);
    {
        FailAllocation armed(0);
        build_record(*record);
    }
    EXPECT_EQ(record->raw, nullptr);
    EXPECT_EQ(check_record(*record), CheckResult::NoRecord);
    // Building again from the same list gives the full sample, which shows that the failed build
    // left the nodes intact.
    build_record(*record);
    EXPECT_EQ(raw_bytes(*record), SAMPLE);
}

TEST(OutOfMemory, StreamOpenFails) {
    TempFile file(SAMPLE);
    ByteStream in;
    {
        FailAllocation armed(0);
        EXPECT_FALSE(in.open(file.path(), ByteStream::Mode::Read));
    }
    EXPECT_FALSE(in.is_open());
    // The same stream object must open normally after the failure.
    EXPECT_TRUE(in.open(file.path(), ByteStream::Mode::Read));
}

}  // namespace
}  // namespace vellumin
