// o over the whole program: a record whose fields and subfields are out of
// order, shown sorted at the start and as stored after o, the order kept for
// the next record and for a search, the title row saying which it is, and the
// raw view and F2 untouched by it.
#include <gtest/gtest.h>

#include <string>

#include "support/program/app_fixture.h"
#include "support/record_builder.h"
#include "support/screen_helpers.h"

namespace vellumin::test {
namespace {

using HP = HeadlessPlatform;

// Rows 2 on, columns 2 to 40, trailing blanks dropped.
std::vector<std::string> fields_rows(const TextScreen& screen, int count) {
    std::vector<std::string> rows;
    for (int row = 2; row < 2 + count; ++row) {
        std::string text = row_text(screen, row, 2, 40);
        rows.push_back(text.erase(text.find_last_not_of(' ') + 1));
    }
    return rows;
}

using Order = ViewerRun;

TEST_F(Order, OShowsFieldsAndSubfieldsAsStoredAndBack) {
    const std::string out_of_order = marc_record({
        {"001", "ocm1"},
        {"245", "10\x1f" "aOpen Source GIS\x1fh[electronic resource] :\x1f" "bA GRASS GIS Approach /\x1f" "cedited by M."},
        {"100", "1 \x1f" "aNeteler, M."},
        {"651", " 0\x1fzSoviet Union\x1fxHistory"},
    });
    write_file("order.mrc", out_of_order + out_of_order);
    platform.press(HP::character('o'));  // 1: as stored
    platform.press(HP::PGDN);            // 2: the next record, as stored too
    platform.press(HP::F4);              // 3: the raw view: the bytes as they are
    platform.press(HP::F4);              // 4
    platform.press(HP::F2);              // 5: saved as read
    platform.press(HP::character('o'));  // 6: sorted again
    EXPECT_EQ(run_dos_sorted("order.mrc"), 0);
    ASSERT_GE(waits(), 7u);
    const std::vector<std::string> sorted = {
        "ldr      " + out_of_order.substr(0, 24),
        "001      ocm1",
        "100 1  a Neteler, M.",
        "245 10 a Open Source GIS",
        "       b A GRASS GIS Approach /",
        "       c edited by M.",
        "       h [electronic resource] :",
        "651  0 x History",
        "       z Soviet Union",
    };
    const std::vector<std::string> stored = {
        "ldr      " + out_of_order.substr(0, 24),
        "001      ocm1",
        "245 10 a Open Source GIS",
        "       h [electronic resource] :",
        "       b A GRASS GIS Approach /",
        "       c edited by M.",
        "100 1  a Neteler, M.",
        "651  0 z Soviet Union",
        "       x History",
    };
    EXPECT_EQ(fields_rows(screen_at(0), 9), sorted);
    EXPECT_EQ(fields_rows(screen_at(1), 9), stored);
    EXPECT_EQ(row_text(screen_at(1), 1, 43, 68), "Fields as stored" + std::string(10, ' '));
    EXPECT_EQ(fields_rows(screen_at(2), 9), stored);
    EXPECT_EQ(row_text(screen_at(2), 1, 70, 79), "     2 / 2");
    EXPECT_EQ(row_text(screen_at(3), 2, 2, 79), out_of_order.substr(0, 78));
    EXPECT_EQ(fields_rows(screen_at(4), 9), stored);
    EXPECT_EQ(read_file("out.mrc"), out_of_order);
    EXPECT_EQ(fields_rows(screen_at(6), 9), sorted);
    EXPECT_EQ(row_text(screen_at(6), 1, 43, 68), "Fields sorted by tag" + std::string(6, ' '));
}

TEST_F(Order, OrderStoredStartsAsStored) {
    write_file("order.mrc", marc_record({{"245", "10\x1f" "aA\x1f" "hH\x1f" "bB"}, {"100", "1 \x1f" "aN"}}));
    EXPECT_EQ(run({"vellumin", "--order", "stored", "order.mrc"}), 0);
    const std::vector<std::string> stored = {"245 10 a A", "       h H", "       b B", "100 1  a N"};
    const std::vector<std::string> shown = fields_rows(screen_at(0), 5);
    EXPECT_EQ(std::vector<std::string>(shown.begin() + 1, shown.end()), stored);
}

}  // namespace
}  // namespace vellumin::test
