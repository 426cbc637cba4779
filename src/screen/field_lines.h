// The text view of one record as display lines, in one of two layouts: the
// Fields layout (a line group per subfield under a prefix of tag, indicators
// and code) or the line layout (a line per field in the mnemonic form
// cataloguers read, "=245  14$aThe lighthouse /$cMirelle Oakhurst.", long
// fields wrapped under their text). Laid out once for a record, a layout,
// a conversion, a line width and a search text to mark, then read by whatever
// needs the view's lines: the drawing, the scroll, "more below", the line count
// kept in reach at a resize and the scroll to a search match. Each line holds
// its cells (the prefix characters, nine in the Fields layout and six in the
// line layout, then the characters of its piece of text with the cells each
// takes and what colours it) and where in the record it comes from. Texts are decoded, given their widths and searched here, once.
//
// What the view marks a match in is named once, by for_each_marked_part over
// the walk of the fields (marc/field_walk.h); the search tests a record by the
// same parts (query/record_tests.cpp), folded as the view folds them, so a record is
// found exactly when the view would mark a match in it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "marc/field_walk.h"
#include "marc/marc.h"
#include "schema/schema.h"
#include "screen/layout.h"
#include "text/convert.h"

namespace vellumin {

inline constexpr std::size_t TAG_LENGTH = 3;
inline constexpr std::size_t INDICATORS_AT = 4;  // prefix positions 5-6
inline constexpr std::size_t INDICATOR_COUNT = 2;
inline constexpr std::size_t CODE_AT = 7;        // prefix position 8
inline constexpr auto PREFIX_LENGTH = static_cast<std::size_t>(FIELD_PREFIX_WIDTH);

// The two layouts of the text view (v).
enum class TextLayout { Fields, Lines };
// In the line layout a line's prefix is "=TAG  ": six cells, then the text.
inline constexpr std::size_t LINES_PREFIX_LENGTH = 6;
inline constexpr std::size_t LINES_TAG_AT = 1;
// The line form's sign for a blank of the leader, a fixed field or an indicator.
inline constexpr char32_t BLANK_SIGN = U'\\';
inline constexpr char32_t SUBFIELD_SIGN = U'$';

// The nine characters before the first line of a text, as code page 866 bytes:
// the tag (blanks where it is short), a blank, for a subfield the indicators
// (the first two characters of its head's text, blanks where it has fewer; on
// the field's first subfield only), a blank, the subfield code and a blank. A
// field shown whole has only its tag. The lines that continue a text have
// blanks here.
struct LinePrefix {
    char bytes[FIELD_PREFIX_WIDTH];
    std::string_view tag() const { return {bytes, TAG_LENGTH}; }
    std::string_view indicators() const { return {bytes + INDICATORS_AT, INDICATOR_COUNT}; }
};
void line_prefix(const FieldText& piece, LinePrefix& prefix);

// Where a line comes from.
struct LineSource {
    int field = -1;     // the field's place in the list, from 0; -1 for the leader's line
    int subfield = -1;  // the subfield's place in its field, from 0; -1 for a field shown whole
    int offset = 0;     // the first character of the line in its text, counted as decoded
};

// What colours a character.
enum class CellMark : std::uint8_t {
    Text,
    IllFormed,  // a replacement for input the conversion could not read
    Match,      // in a match of the search text
    Name,       // words of the schema: a label, a name, what a code means
    Code,       // in the line layout: an indicator, a subfield's sign and code
};

// One character of a line and the cells it takes: one, two for a wide
// character, none for a combining mark, which is drawn over the cell before it
// (a mark in a match marks that cell).
struct LineChar {
    char32_t ch = U' ';  // as shown: a control or unassigned character is its stand-in already
    std::uint8_t width = 1;
    CellMark mark = CellMark::Text;
};

// What later views may add to a line: the field's label, what its indicators
// mean, a warning, the field's place in the order the file stores them. Nothing
// fills them in yet; a line names its notes by their place in FieldLines::notes.
struct LineNotes {
    std::string field_label;
    std::string indicator_meaning;
    std::string warning;
    std::optional<int> stored_order;
};

struct FieldLine {
    LineSource source;
    LinePrefix prefix;
    std::uint16_t prefix_marked = 0;  // bit i: prefix character i is in a match
    std::size_t first = 0;            // its characters are FieldLines::chars[first, end)
    std::size_t end = 0;
    int cells = 0;                    // the cells they take
    std::uint8_t indent = 0;          // blank cells between the prefix and the characters
    int notes = -1;                   // index into FieldLines::notes; -1: none

    bool prefix_in_match(std::size_t i) const { return ((prefix_marked >> i) & 1U) != 0; }
};

struct FieldLines {
    // What the lines were laid out for.
    TextLayout layout = TextLayout::Fields;
    ViewerCharset charset = ViewerCharset::Dos;
    int line_width = 0;  // a whole view line: prefix and text
    std::u32string highlight;  // folded; empty: nothing marked
    const Schema* names = nullptr;  // the schema whose names are shown; none: no names

    std::vector<FieldLine> lines;  // the leader's first
    std::vector<LineChar> chars;
    std::vector<LineNotes> notes;
    // How each subfield code above 0x7F of the record shows under the
    // conversion (code_glyph), worked out once; the others are their glyphs.
    std::vector<std::pair<std::uint8_t, CodeGlyph>> code_glyphs;
    int first_match_line = -1;  // the line on which the first match begins; -1: none

    const CodeGlyph* high_code_glyph(std::uint8_t code) const {
        for (const auto& [known, glyph] : code_glyphs) {
            if (known == code) return &glyph;
        }
        return nullptr;
    }

    int line_count() const { return static_cast<int>(lines.size()); }
    // The cells of a line's prefix: the Fields layout's nine, the line layout's six.
    std::size_t prefix_length() const { return layout == TextLayout::Lines ? LINES_PREFIX_LENGTH : PREFIX_LENGTH; }
    bool laid_out_for(ViewerCharset c, int width, const std::u32string& marked, const Schema* with_names = nullptr,
                      TextLayout in = TextLayout::Fields) const {
        return charset == c && line_width == width && highlight == marked && names == with_names && layout == in;
    }
};

// One display line of a decoded text wrapped at a width: characters first to
// end - 1 and the cells they take.
struct TextLine {
    std::size_t first, end;
    int cells;
    bool operator==(const TextLine&) const = default;
};
// A decoded text cut into lines of at most width cells, by display cells: a
// wide character that does not fit at the end of a line starts the next, marks
// stay with their character. An empty text is one empty line. The Fields
// view's lines are cut by the same rule.
std::vector<TextLine> wrap_display(const DecodedText& text, int width);

// The record's lines at a view line width (the text wraps at line_width - 9
// cells) with every match of highlight (folded, see search_text.h) in a tag, an
// indicator pair or a text marked. The record's cursor is not moved.
// Lays them out into lines, whose buffers are reused: a record shown after
// another costs no new memory for its lines.
//
// With names (a schema), each field opens with a head line of its own: its
// tag, for a data field its indicators, and its label. Under it come a line
// for each indicator the schema defines, saying what its value means; then
// the field's texts, a subfield's name before its text; for the leader and
// the fixed fields a line per position or range after the text (see
// field_names.h). In a UNIMARC or RUSMARC linking field (4XX) each field
// embedded after $1 is shown nested: a line with its tag, indicators and
// label, then its subfields indented under it. The names wrap like the texts;
// only tags, indicators and record texts are marked for the search, as it
// finds only those.
//
// In the line layout (TextLayout::Lines) each field is one line, wrapped at
// line_width - 6 cells with its continuation lines under its text: "=LDR  "
// and the leader, "=TAG  " and a control field's text, or a data field's two
// indicators and each subfield as "$", its code and its text. Blanks of the
// leader, of control fields and of indicators show as "\". Tags, indicators
// and codes are marked CellMark::Code (the tag in the prefix is drawn so too).
// With names, a line of the field's label follows the field's lines.
void lay_out_field_lines(const MarcRecord& record, ViewerCharset charset, int line_width,
                         const std::u32string& highlight, FieldLines& lines, const Schema* names = nullptr,
                         TextLayout layout = TextLayout::Fields);
FieldLines lay_out_field_lines(const MarcRecord& record, ViewerCharset charset, int line_width,
                               const std::u32string& highlight, const Schema* names = nullptr,
                               TextLayout layout = TextLayout::Fields);

// The record's lines in the line layout as UTF-8, a line a field (no wrapping,
// no names), each ending in "\n": what y copies.
std::string record_lines_text(const MarcRecord& record, ViewerCharset charset);

// How many times lay_out_field_lines has run in this process: the benchmarks
// count the layouts a key costs with it.
std::uint64_t field_layout_count();

}  // namespace vellumin
