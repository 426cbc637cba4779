// The mnemonic line form of a record, as MarcEdit writes it in .mrk files:
// one line per field, "=TAG  " followed by the field; the leader as "=LDR  ".
// In the leader and in control fields a blank is written "\"; in data fields
// the two indicators come first, a blank one as "\", and each subfield as "$"
// and its code. Characters that the form uses itself are written as mnemonics
// in braces: "{dollar}" for "$", "{bsol}" for "\", "{lcub}" and "{rcub}" for
// the braces. A control character (C0, DEL, and C1 as UTF-8 holds it) is
// written visibly: ESC as MarcEdit's "{esc}", any other as "{U+hhhh}", so no
// terminal acts on a .mrk file shown and no line break stands inside a field.
// A blank line ends a record.
//
// The writer takes a sound ISO 2709 image (checked beforehand) and gives its
// text byte for byte, in the order the directory lists the fields; the texts
// keep whatever encoding the image has. The reader gives the images back, or
// says at which line a text is not a record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vellumin {

// Whether c is a control character: C0, DEL or C1.
constexpr bool is_control_character(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }
// The visible form of a control character: "{esc}" for ESC, "{U+hhhh}" for
// any other (four upper-case hexadecimal digits).
std::string control_mnemonic(char32_t c);

// The lines of one record, each ending in "\r\n" as MarcEdit writes them,
// followed by one empty line. A record whose directory does not hold together
// gives an empty string.
std::string mnemonic_from_iso2709(std::string_view image);
// The same lines appended to out; false, with out as it was, for a record
// whose directory does not hold together.
bool append_mnemonic(std::string_view image, std::string& out);

struct MnemonicRecord {
    std::string image;      // the ISO 2709 record; empty when error is set
    std::string error;      // what is wrong, for the user; empty when the record is sound
    std::size_t first_line = 0;  // 1-based line of the record's first line
};

// Reads records one at a time from the whole text of a .mrk file. Lines may end
// in "\n" or "\r\n"; blank lines separate records; a line that does not start
// with "=" continues the line before it (long fields are folded that way by
// some editors). A text that holds a separator byte of ISO 2709 (0x1D, 0x1E,
// 0x1F) is refused: the record would come apart at it. first_line is the
// number of the text's first line in its file.
class MnemonicReader {
public:
    explicit MnemonicReader(std::string_view text, std::size_t first_line = 1)
        : text_(text), line_number_(first_line - 1) {}
    // False at the end of the text; otherwise the next record (or its error).
    bool next(MnemonicRecord& record);

private:
    bool next_line(std::string_view& line);
    std::string_view text_;
    std::size_t at_ = 0;
    std::size_t line_number_ = 0;
};

}  // namespace vellumin
