// Small helpers for the view tests: expected display lines, records built node
// by node or byte by byte, and a check that a view kept to its work area.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "marc/marc.h"
#include "platform/colour_roles.h"
#include "platform/text_screen.h"
#include "support/screen_helpers.h"

namespace vellumin::test {

inline constexpr std::uint8_t VIEW_ATTRIBUTE = role_attribute(ColourRole::WorkArea);

// A 78-character display line: the text padded with blanks.
inline std::string view_line(const std::string& text) {
    std::string line = text;
    line.resize(78, ' ');
    return line;
}

inline std::string blank_line() { return std::string(78, ' '); }

// What a view wrote at row r: columns 2 to 79.
inline std::string view_row(const TextScreen& screen, int row) { return row_text(screen, row, 2, 79); }

inline std::unique_ptr<MarcRecord> record_with_leader(const char* leader) {
    std::unique_ptr<MarcRecord> record = record_new(MarcFormat::Usmarc);
    add_node(*record, "ldr", leader);
    return record;
}

// Gives the record a raw image of exactly these bytes and the zero byte after them.
inline void set_raw(MarcRecord& record, const std::string& bytes) {
    record.raw = std::make_unique<std::uint8_t[]>(bytes.size() + 1);
    for (std::size_t i = 0; i < bytes.size(); ++i) record.raw[i] = static_cast<std::uint8_t>(bytes[i]);
    record.raw[bytes.size()] = 0;
    record.raw_size = static_cast<std::uint32_t>(bytes.size());
}

// Rows 1 and 25 and columns 1 and 80 of the work area hold what was there before.
inline void expect_outside_work_area_unchanged(const TextScreen& before, const TextScreen& after) {
    for (int r : {1, 25}) {
        EXPECT_EQ(row_text(after, r), row_text(before, r)) << "row " << r;
        EXPECT_EQ(row_attrs(after, r), row_attrs(before, r)) << "row " << r;
    }
    for (int r = 2; r <= 24; ++r) {
        for (int c : {1, 80}) {
            EXPECT_EQ(char_at(after, r, c), char_at(before, r, c)) << "row " << r << " column " << c;
            EXPECT_EQ(attr_at(after, r, c), attr_at(before, r, c)) << "row " << r << " column " << c;
        }
    }
}

// Every cell of the work area carries the views' colours.
inline void expect_work_area_colours(const TextScreen& screen) {
    for (int r = 2; r <= 24; ++r) EXPECT_TRUE(span_has_attr(screen, r, 2, 79, VIEW_ATTRIBUTE)) << "row " << r;
}

}  // namespace vellumin::test

namespace vellumin::test {

// Rows 2 onward show these lines (each padded to 78) and the rows after them
// are blank, everything in the views' colours.
inline void expect_view_rows(const TextScreen& screen, const std::vector<std::string>& lines) {
    for (int r = 2; r <= 24; ++r) {
        std::size_t index = static_cast<std::size_t>(r - 2);
        std::string expected = index < lines.size() ? view_line(lines[index]) : blank_line();
        EXPECT_EQ(view_row(screen, r), expected) << "row " << r;
    }
    expect_work_area_colours(screen);
}

}  // namespace vellumin::test
