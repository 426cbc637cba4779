// Display conversion: the two maps checked entry by entry against their rules,
// the decoder's cases byte by byte, and the length rule over every short input.
#include "text/convert.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace vellumin {
namespace {

// Checks the conversion of texts to code page 866 for display. The two lookup tables are compared
// with rules written out here as ranges, then convert_for_display runs over small tables of input
// and expected bytes through expect_conversions. A brute-force test feeds it every text of one or
// two bytes and selected longer ones, to hold that the result is no longer than the input and the
// input is left as it was. The last test covers cp1251_to_cp866, which rewrites a buffer in place.
struct ConvertCase {
    const char* name;
    std::string input;
    std::string expected;
};

void expect_conversions(const std::vector<ConvertCase>& cases, ViewerCharset charset) {
    for (const ConvertCase& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(convert_for_display(row.input.c_str(), charset), row.expected);
    }
}

// What a Windows-1251 byte becomes, by the ranges of the map.
std::uint8_t cp1251_rule(int byte) {
    if (byte <= 0x7F) return static_cast<std::uint8_t>(byte);
    // Yo comes before the ranges because they would give another value: 0xA8 + 0x30 is 0xD8, but Ё
    // is 0xF0 in code page 866.
    if (byte == 0xA8) return 0xF0;
    if (byte == 0xB8) return 0xF1;
    if (byte >= 0x80 && byte <= 0xAF) return static_cast<std::uint8_t>(byte + 0x30);
    if (byte >= 0xB0 && byte <= 0xBF) return static_cast<std::uint8_t>(byte + 0x40);
    // Code page 866 splits the small letters: а to п end at 0xAF, р to я start again at 0xE0. So
    // 0xEF becomes 0xAF here, and 0xF0 becomes 0xE0 below.
    if (byte >= 0xC0 && byte <= 0xEF) return static_cast<std::uint8_t>(byte - 0x40);
    return static_cast<std::uint8_t>(byte - 0x10);  // 0xF0-0xFF
}

// What U+04xx becomes, by the ranges of the map.
std::uint8_t cyrillic_rule(int low) {
    if (low == 0x01) return 0xF0;
    if (low == 0x51) return 0xF1;
    // U+0410 gives 0x10 + 0x70 = 0x80, and U+043F, the last of this range, gives 0xAF.
    if (low >= 0x10 && low <= 0x3F) return static_cast<std::uint8_t>(low + 0x70);
    if (low >= 0x40 && low <= 0x4F) return static_cast<std::uint8_t>(low + 0xA0);
    return '#';
}

TEST(ConvertTables, Cp1251MapFollowsItsRanges) {
    for (int byte = 0; byte < 256; ++byte) {
        SCOPED_TRACE(byte);
        EXPECT_EQ(CP1251_TO_CP866[byte], cp1251_rule(byte));
        // A zero from any other byte would end the C string early and lose the rest of the text.
        if (byte != 0) {
            EXPECT_NE(CP1251_TO_CP866[byte], 0);
        }
    }
}

TEST(ConvertTables, CyrillicMapFollowsItsRanges) {
    int letters = 0;
    for (int low = 0; low < 256; ++low) {
        SCOPED_TRACE(low);
        EXPECT_EQ(CYRILLIC_TO_CP866[low], cyrillic_rule(low));
        if (CYRILLIC_TO_CP866[low] != '#') ++letters;
    }
    // 48 from U+0410-U+043F, 16 from U+0440-U+044F and the two Yo: 33 letters in two cases.
    EXPECT_EQ(letters, 66);
}

TEST(ConvertForDisplay, DosCopiesEveryByte) {
    std::string all;
    // From 1, since a zero byte would end the text.
    for (int byte = 1; byte < 256; ++byte) all += static_cast<char>(byte);
    EXPECT_EQ(convert_for_display(all.c_str(), ViewerCharset::Dos), all);
}

TEST(ConvertForDisplay, AsciiAndEmptyTextsPassUnderEveryCharset) {
    for (ViewerCharset charset :
         {ViewerCharset::Dos, ViewerCharset::Win, ViewerCharset::Utf8, ViewerCharset::Auto, ViewerCharset{-1}}) {
        SCOPED_TRACE(viewer_index(charset));
        EXPECT_EQ(convert_for_display("abc", charset), "abc");
        EXPECT_EQ(convert_for_display("", charset), "");
    }
}

TEST(ConvertForDisplay, UnknownCharsetConvertsNothing) {
    // Both conversions would change this text: as UTF-8 its first two bytes are U+0410 and become
    // 0x80, as Windows-1251 its last two become 0x80 0xA0. Coming back unchanged, it shows that
    // neither ran.
    const std::string text = "\xD0\x90\xC0\xE0";
    EXPECT_EQ(convert_for_display(text.c_str(), ViewerCharset::Auto), text);
    EXPECT_EQ(convert_for_display(text.c_str(), ViewerCharset{-1}), text);
}

TEST(ConvertForDisplay, WindowsBytes) {
    // The map shifts whole ranges, so signs land where the offset takes them: 0xB0 + 0x40 is 0xF0,
    // the same byte as capital Yo.
    expect_conversions(
        {
            {"capital A", "\xC0", "\x80"},
            {"capital Ya", "\xDF", "\x9F"},
            {"small a", "\xE0", "\xA0"},
            {"small pe", "\xEF", "\xAF"},
            {"small er", "\xF0", "\xE0"},
            {"small ya", "\xFF", "\xEF"},
            {"capital Yo", "\xA8", "\xF0"},
            {"small yo", "\xB8", "\xF1"},
            {"numero sign is only shifted", "\xB9", "\xF9"},
            {"0x80 is only shifted", "\x80", "\xB0"},
            {"degree sign lands on capital Yo", "\xB0", "\xF0"},
            {"ASCII around letters", "a\xCA\xED\xE8\xE3\xE0 1", "a\x8A\xAD\xA8\xA3\xA0 1"},
        },
        ViewerCharset::Win);
}

TEST(ConvertForDisplay, Utf8Sequences) {
    // A complete sequence of two or three bytes gives one byte, a Russian letter or #; a broken
    // one is copied unchanged. 0xD0 0x90 is U+0410 and gives 0x80, while 0xD0 before "A" stays
    // 0xD0.
    expect_conversions(
        {
            {"U+0410 capital A", "\xD0\x90", "\x80"},
            {"U+044F small ya", "\xD1\x8F", "\xEF"},
            {"U+0401 capital Yo", "\xD0\x81", "\xF0"},
            {"U+0451 small yo", "\xD1\x91", "\xF1"},
            {"U+0404 is not a Russian letter", "\xD0\x84", "#"},
            {"U+0400 first of the block", "\xD0\x80", "#"},
            {"U+04FF last of the block", "\xD3\xBF", "#"},
            {"U+00E9 outside the block", "\xC3\xA9", "#"},
            {"overlong C0 80", "\xC0\x80", "#"},
            {"three-byte U+2116 gives one #", "\xE2\x84\x96", "#"},
            {"four-byte sequence passes byte by byte", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
            {"lead followed by a letter", "\xD0" "A", "\xD0" "A"},
            {"lead as the last byte", "\xD0", "\xD0"},
            {"after a letter, a lead at the end", "\x80\xD0\x90\xD0", "\x80\x80\xD0"},
            {"three-byte lead broken by a letter", "\xE2\x84" "A", "\xE2\x84" "A"},
            {"three-byte lead cut by the end", "\xE2\x84", "\xE2\x84"},
            {"lone continuation byte", "\x80", "\x80"},
            {"word between ASCII", "a\xD0\x9A\xD0\xBD\xD0\xB8\xD0\xB3\xD0\xB0 1", "a\x8A\xAD\xA8\xA3\xA0 1"},
        },
        ViewerCharset::Utf8);
}

// Every text of one or two bytes, and three-byte texts behind every lead from
// 0xC0 up, each in a buffer of exactly its size: the copy is never longer than
// the input, and the sanitizer sees any read past the terminator.
TEST(ConvertForDisplay, NeverLongerAndNeverReadsPastTheEnd) {
    const std::uint8_t followers[] = {0x01, 0x41, 0x7F, 0x80, 0xBF, 0xC0, 0xE0, 0xFF};
    std::vector<std::vector<char>> inputs;
    for (int a = 1; a < 256; ++a) {
        inputs.push_back({static_cast<char>(a), '\0'});
        for (int b = 1; b < 256; ++b) inputs.push_back({static_cast<char>(a), static_cast<char>(b), '\0'});
        // No byte below 0xC0 leads a sequence, so three-byte texts start there: 64 leads with 8 by
        // 8 followers are 4096 texts.
        if (a < 0xC0) continue;
        for (std::uint8_t b : followers) {
            for (std::uint8_t c : followers) {
                inputs.push_back({static_cast<char>(a), static_cast<char>(b), static_cast<char>(c), '\0'});
            }
        }
    }
    for (const std::vector<char>& bytes : inputs) {
        auto heap = std::make_unique<char[]>(bytes.size());
        std::memcpy(heap.get(), bytes.data(), bytes.size());
        for (ViewerCharset charset : {ViewerCharset::Dos, ViewerCharset::Win, ViewerCharset::Utf8}) {
            std::string out = convert_for_display(heap.get(), charset);
            // bytes.size() counts the terminator, out.size() does not.
            ASSERT_LE(out.size(), bytes.size() - 1);
            ASSERT_EQ(out.find('\0'), std::string::npos);
        }
        ASSERT_EQ(std::memcmp(heap.get(), bytes.data(), bytes.size()), 0) << "input changed";
    }
}

TEST(ConvertInPlace, Cp1251KeepsTheLength) {
    // An array, not a pointer to the literal, since the function writes into it.
    char text[] = "\xC0\xB9z";
    cp1251_to_cp866(text);
    EXPECT_EQ(std::string(text), "\x80\xF9z");
}

}  // namespace
}  // namespace vellumin
