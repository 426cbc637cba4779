/*
 * Converts records between their ISO 2709 image and a line-based text form, one "=TAG  data" line
 * per field with a blank line after the record. Going out, append_mnemonic walks the directory and
 * put_escaped writes each piece, turning controls and the form's own characters into mnemonics.
 * Coming in, MnemonicReader::next gathers a record's lines, take_escaped undoes the mnemonics, and
 * build_image computes the directory and the leader's two numbers afresh. The two escaping
 * functions mirror each other and must agree on which pieces have blanks marked: the leader,
 * control fields and indicators do, subfields do not.
 */
#include "marc/mnemonic.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

#include "marc/byte_words.h"
#include "marc/iso2709.h"

namespace vellumin {

namespace {

using namespace iso2709;

constexpr std::size_t LEADER_SIZE = LEADER_LENGTH;
constexpr std::size_t LONGEST_RECORD = MAX_RECORD_LENGTH;
constexpr char BLANK_MARK = '\\';
constexpr char DELIMITER_MARK = '$';
constexpr std::size_t INDICATOR_COUNT = 2;

// The name includes both braces, because the reader compares it directly with the text starting at
// an opening brace. The table serves both directions, so an entry added here is written and read
// back alike.
struct Mnemonic {
    char character;
    std::string_view name;
};
// The characters the line form uses itself, and their mnemonics.
constexpr std::array<Mnemonic, 4> MNEMONICS{{
    {'$', "{dollar}"},
    {'\\', "{bsol}"},
    {'{', "{lcub}"},
    {'}', "{rcub}"},
}};

constexpr char32_t ESCAPE = 0x1B;
constexpr std::string_view ESCAPE_MNEMONIC = "{esc}";
constexpr std::string_view CODE_POINT_OPEN = "{U+";
constexpr std::size_t CODE_POINT_DIGITS = 4;
constexpr unsigned char C1_LEAD = 0xC2;  // UTF-8 lead byte of U+0080..U+00BF

// The bytes put_escaped writes otherwise than as they are: controls, the
// lead byte of a C1 control in UTF-8, and the characters of the form.
constexpr std::array<bool, 256> make_special() {
    // Built at compile time and indexed by unsigned byte. The blank is left out because it is
    // special only where blanks are marked, so put_escaped tests it separately.
    std::array<bool, 256> special{};
    for (int c = 0; c < 0x20; ++c) special[static_cast<std::size_t>(c)] = true;
    special[0x7F] = true;
    special[C1_LEAD] = true;
    for (const Mnemonic& m : MNEMONICS) special[static_cast<unsigned char>(m.character)] = true;
    return special;
}
constexpr std::array<bool, 256> SPECIAL = make_special();

// Whether one of eight bytes is special, or a blank where blanks are marked.
bool special_in(std::uint64_t word, bool blanks_marked) {
    using namespace byte_words;
    // These tests must cover every byte SPECIAL marks: a word reported as free of them is skipped
    // without a look at its bytes, so a character missing here would slip out unescaped. Flagging
    // too much would only cost the slower walk byte by byte.
    std::uint64_t found = has_less(word, 0x20) | has_byte(word, 0x7F) | has_byte(word, C1_LEAD);
    for (const Mnemonic& m : MNEMONICS) found |= has_byte(word, static_cast<std::uint8_t>(m.character));
    if (blanks_marked) found |= has_byte(word, ' ');
    return found != 0;
}

// Copies unchanged stretches in one append and stops only at bytes that need another form. For
// "a$b" it stops at index 1, appends "a", sets run to 2, writes "{dollar}", and the final append
// adds "b".
void put_escaped(std::string& out, std::string_view text, bool blanks_marked) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    std::size_t run = 0;  // the first byte not yet written
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Words of eight bytes with nothing to write otherwise are passed over whole.
        while (i % byte_words::WORD_BYTES == 0 && i + byte_words::WORD_BYTES <= text.size() &&
               !special_in(byte_words::word_at(bytes + i), blanks_marked)) {
            i += byte_words::WORD_BYTES;
        }
        // Skipping whole words can end exactly at the end of the text, where there is no byte left
        // to look at. The final append still writes the skipped stretch.
        if (i >= text.size()) break;
        const char c = text[i];
        const auto byte = static_cast<unsigned char>(c);
        if (!SPECIAL[byte] && !(blanks_marked && c == ' ')) continue;
        out.append(text.data() + run, i - run);
        // From here on the current byte counts as dealt with, so each branch below has to write
        // something for it or it is lost.
        run = i + 1;
        if (is_control_character(byte) && byte < 0x80) {
            out += control_mnemonic(byte);
            continue;
        }
        // The lead byte alone does not make a control: C2 85 is U+0085 and becomes "{U+0085}",
        // while C2 A9 is an ordinary character. In the second case the lead byte falls through to
        // the end of the loop body and is written as it is.
        if (byte == C1_LEAD && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9F) {
                out += control_mnemonic(next);
                // The second byte of the pair went into the mnemonic, so both i and run must pass
                // it, or it would be written again.
                ++i;
                run = i + 1;
                continue;
            }
        }
        if (blanks_marked && c == ' ') {
            out += BLANK_MARK;
            continue;
        }
        bool named = false;
        for (const Mnemonic& m : MNEMONICS) {
            if (m.character == c) {
                out += m.name;
                named = true;
                break;
            }
        }
        // Reached by a C1 lead byte that did not open a control. It is in no mnemonic table, and
        // run is already past it.
        if (!named) out += c;
    }
    out.append(text.data() + run, text.size() - run);
}

// The control character a mnemonic at the start of text stands for, appended
// to out as put_escaped found it (C1 as UTF-8): the mnemonic's length, or 0
// when text starts with none. A separator of ISO 2709 is no text: error then
// says so.
std::size_t take_control(std::string& out, std::string_view text, std::string& error) {
    if (text.substr(0, ESCAPE_MNEMONIC.size()) == ESCAPE_MNEMONIC) {
        out += static_cast<char>(ESCAPE);
        return ESCAPE_MNEMONIC.size();
    }
    // The fixed form is eight characters, as in "{U+0085}": three to open, four digits and the
    // closing brace.
    const std::size_t length = CODE_POINT_OPEN.size() + CODE_POINT_DIGITS + 1;
    if (text.size() < length || text.substr(0, CODE_POINT_OPEN.size()) != CODE_POINT_OPEN || text[length - 1] != '}') {
        return 0;
    }
    char32_t c = 0;
    for (const char digit : text.substr(CODE_POINT_OPEN.size(), CODE_POINT_DIGITS)) {
        // Only upper-case hex digits count, matching the %04X of control_mnemonic. "{U+008a}" is
        // therefore no mnemonic, and the caller reports it as unknown.
        const int value = digit >= '0' && digit <= '9' ? digit - '0' : digit >= 'A' && digit <= 'F' ? digit - 'A' + 10 : -1;
        if (value < 0) return 0;
        c = c * 16 + static_cast<char32_t>(value);
    }
    if (!is_control_character(c)) return 0;
    // Letting a separator through would split the field or end the record early in the image built
    // from this text. The result is 0 here as for no match, so the caller has to look at error
    // first.
    if (c == RECORD_TERMINATOR || c == FIELD_TERMINATOR || c == SUBFIELD_DELIMITER) {
        error = "the mnemonic " + std::string(text.substr(0, length)) + " is a separator of ISO 2709, not text";
        return 0;
    }
    // UTF-8 writes U+0080 to U+009F as C2 followed by a byte equal to the code point, so 0x85
    // becomes C2 85. Lower controls are the single byte.
    if (c >= 0x80) out += static_cast<char>(C1_LEAD);
    out += static_cast<char>(c);
    return length;
}

// Undoes put_escaped; false with a message when a brace opens a name that is
// not a mnemonic of the form, or the text holds a separator byte.
bool take_escaped(std::string& out, std::string_view text, bool blanks_marked, std::string& error) {
    // Precondition: error is empty on entry, since a message found in it after take_control is
    // taken as a failure. On failure out may already hold part of the text, so the caller must
    // drop it.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte == RECORD_TERMINATOR || byte == FIELD_TERMINATOR || byte == SUBFIELD_DELIMITER) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%02X", byte);
            error = std::string("the text holds the separator byte ") + hex;
            return false;
        }
        if (blanks_marked && c == BLANK_MARK) {
            out += ' ';
        } else if (c == '{') {
            bool named = false;
            for (const Mnemonic& m : MNEMONICS) {
                if (text.substr(i, m.name.size()) == m.name) {
                    out += m.character;
                    // One less than the name's length, because the loop's own increment passes the
                    // last character.
                    i += m.name.size() - 1;
                    named = true;
                    break;
                }
            }
            if (!named) {
                const std::size_t taken = take_control(out, text.substr(i), error);
                if (!error.empty()) return false;
                if (taken > 0) {
                    i += taken - 1;
                    named = true;
                }
            }
            if (!named) {
                const std::size_t close = text.find('}', i);
                error = "unknown mnemonic " +
                        std::string(text.substr(i, close == std::string_view::npos ? 1 : close - i + 1));
                return false;
            }
        } else {
            out += c;
        }
    }
    return true;
}

// One field on its way into an image. The content of a data field already holds its indicators and
// the real subfield delimiter bytes; build_image adds the field terminator.
struct BuiltField {
    std::string tag;
    std::string content;  // without its terminator
};

// Needs a leader of 24 characters, whose length and base address digits it overwrites whatever
// they held. A single field 001 with content "abc" gives the entry "001000400000", the base 24 +
// 12 + 1 = 37 and the total 37 + 4 + 1 = 42.
std::string build_image(std::string leader, const std::vector<BuiltField>& fields) {
    std::string directory, data;
    for (const BuiltField& field : fields) {
        const std::size_t length = field.content.size() + 1;
        char entry[13];
        // The length counts the terminator, and data.size() is where this field starts, so it must
        // be read before the content is appended. An offset past five digits is cut to fit entry,
        // but the image is then longer than LONGEST_RECORD and next() refuses it by its real size.
        std::snprintf(entry, sizeof entry, "%.3s%04zu%05zu", field.tag.c_str(), length, data.size());
        directory += entry;
        data += field.content;
        data += static_cast<char>(FIELD_TERMINATOR);
    }
    const std::size_t base = LEADER_SIZE + directory.size() + 1;
    const std::size_t total = base + data.size() + 1;
    char number[6];
    std::snprintf(number, sizeof number, "%05zu", total);
    leader.replace(LENGTH_OFFSET, NUMBER_DIGITS, number);
    std::snprintf(number, sizeof number, "%05zu", base);
    leader.replace(BASE_OFFSET, NUMBER_DIGITS, number);
    return leader + directory + static_cast<char>(FIELD_TERMINATOR) + data + static_cast<char>(RECORD_TERMINATOR);
}

}  // namespace

std::string control_mnemonic(char32_t c) {
    if (c == ESCAPE) return std::string(ESCAPE_MNEMONIC);
    char text[16];
    std::snprintf(text, sizeof text, "{U+%04X}", static_cast<unsigned>(c));
    return text;
}

// An image that append_mnemonic refuses gives an empty string.
std::string mnemonic_from_iso2709(std::string_view image) {
    std::string out;
    append_mnemonic(image, out);
    return out;
}

// Adds to what out already holds, so several records can be gathered in one string. On false, out
// is as it was before the call.
bool append_mnemonic(std::string_view image, std::string& out) {
    if (image.size() < LEADER_SIZE + 1) return false;
    const std::size_t base = number_at(image, BASE_OFFSET, NUMBER_DIGITS);
    // The lowest base is 25, the leader plus the directory's terminator. The upper bound matters
    // as well: the base is used below to cut pieces out of the image.
    if (base == NO_NUMBER || base > image.size() || base < LEADER_SIZE + 1) return false;
    const std::size_t before = out.size();
    out += "=LDR  ";
    put_escaped(out, image.substr(0, LEADER_SIZE), true);
    out += "\r\n";
    // The index base - 1 is that of the directory's terminator, so it bounds the entries without
    // being part of them.
    for (DirectoryCursor directory{image, base - 1}; directory.at_entry(); directory.next()) {
        const std::string_view tag = directory.tag();
        const std::size_t length = directory.field_length();
        const std::size_t start = directory.field_start();
        // The marker for an unreadable number is tested before the sum, which would be meaningless
        // with it. A length of 0 has to go too, because length - 1 below would wrap round to a
        // huge count.
        if (length == NO_NUMBER || start == NO_NUMBER || length == 0 ||
            base + start + length > image.size()) {
            out.resize(before);
            return false;
        }
        // The field without its terminator.
        const std::string_view field = image.substr(base + start, length - 1);
        out += '=';
        out += tag;
        out += "  ";
        if (is_control_tag(tag)) {
            put_escaped(out, field, true);
        } else {
            const std::size_t first = field.find(static_cast<char>(SUBFIELD_DELIMITER));
            // With no delimiter in the field, first is npos and the whole field becomes the head;
            // the subfield loop then does not run.
            const std::string_view head = field.substr(0, std::min(first, field.size()));
            const std::string_view indicators = head.substr(0, std::min(head.size(), INDICATOR_COUNT));
            // The indicators, each blank as the mark (so is a missing one, and a
            // control character: the form has one character for each);
            // whatever else stands before the first subfield is kept as it is.
            for (const char c : indicators) {
                const auto byte = static_cast<unsigned char>(c);
                if (byte < 0x80 && is_control_character(byte)) {
                    out += BLANK_MARK;
                } else {
                    put_escaped(out, std::string_view(&c, 1), true);
                }
            }
            out.append(INDICATOR_COUNT - indicators.size(), BLANK_MARK);
            put_escaped(out, head.substr(indicators.size()), false);
            // at stands on a delimiter at each turn. The last subfield has no next one, so it runs
            // to the end of the field and npos ends the loop.
            for (std::size_t at = first; at != std::string_view::npos && at < field.size();) {
                const std::size_t next = field.find(static_cast<char>(SUBFIELD_DELIMITER), at + 1);
                const std::string_view subfield = field.substr(at + 1, next == std::string_view::npos ? next : next - at - 1);
                out += DELIMITER_MARK;
                put_escaped(out, subfield, false);
                at = next;
            }
        }
        out += "\r\n";
    }
    out += "\r\n";
    return true;
}

bool MnemonicReader::next_line(std::string_view& line) {
    if (at_ >= text_.size()) return false;
    std::size_t end = text_.find('\n', at_);
    if (end == std::string_view::npos) end = text_.size();
    line = text_.substr(at_, end - at_);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // After a last line without a line feed this is one past the end of the text, which the test
    // at the top takes as finished.
    at_ = end + 1;
    ++line_number_;
    return true;
}

// False means only that no record is left. A malformed record gives true with error set and image
// empty; its lines have been consumed by then, so the caller can go on with the next record.
bool MnemonicReader::next(MnemonicRecord& record) {
    record = MnemonicRecord{};
    std::string_view line;
    // Blank lines between records.
    do {
        if (!next_line(line)) return false;
    } while (line.find_first_not_of(" \t") == std::string_view::npos);
    record.first_line = line_number_;

    std::vector<std::string> lines;
    std::vector<std::size_t> numbers;
    for (;;) {
        if (line.empty() || line.find_first_not_of(" \t") == std::string_view::npos) break;
        // The record's first line is accepted even without "=", so that the form check below can
        // report it by its number; there is no earlier line to join it to.
        if (line.front() == '=' || lines.empty()) {
            lines.emplace_back(line);
            numbers.push_back(line_number_);
        } else {
            // Joined with nothing in between: a blank at the fold must stand in one of the two
            // lines. Errors in the joined text name the line where the field began.
            lines.back() += line;  // a folded line goes on
        }
        if (!next_line(line)) break;
    }

    auto fail = [&](std::size_t number, const std::string& what) {
        record.image.clear();
        record.error = "line " + std::to_string(number) + ": " + what;
        return true;
    };
    std::string leader;
    std::vector<BuiltField> fields;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view text = lines[i];
        // Six characters are "=", the tag and two blanks, so a field with an empty body still
        // passes and the cuts below stay inside the text.
        if (text.size() < 6 || text[0] != '=' || text.substr(4, 2) != "  ") {
            return fail(numbers[i], "not a line of the form =TAG  data");
        }
        const std::string_view tag = text.substr(1, 3);
        const std::string_view body = text.substr(6);
        std::string error;
        if (tag == "LDR") {
            if (i != 0) return fail(numbers[i], "the leader is not the record's first line");
            if (!take_escaped(leader, body, true, error)) return fail(numbers[i], error);
            // Counted after the mnemonics are undone, in bytes. build_image relies on this length
            // when it replaces digits in the leader.
            if (leader.size() != LEADER_SIZE) return fail(numbers[i], "the leader is not 24 characters long");
            continue;
        }
        for (char c : tag) {
            const bool alphanumeric = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
            if (!alphanumeric) return fail(numbers[i], "the tag " + std::string(tag) + " is not three letters or digits");
        }
        BuiltField field{std::string(tag), {}};
        if (is_control_tag(tag)) {
            if (!take_escaped(field.content, body, true, error)) return fail(numbers[i], error);
        } else {
            if (body.size() < INDICATOR_COUNT) return fail(numbers[i], "a data field without its two indicators");
            // Two indicators, each one character or one mnemonic ("{dollar}").
            std::size_t indicators = 0;
            for (std::size_t n = 0; n < INDICATOR_COUNT && indicators < body.size(); ++n) {
                const std::size_t close = body[indicators] == '{' ? body.find('}', indicators) : std::string_view::npos;
                // Finds where the indicators end without decoding them. In "{dollar}0$aX" the
                // first ends at 8 and the second at 9, so the subfields start at "$aX". A brace
                // that is never closed counts as one character, and take_escaped then rejects it.
                indicators = close == std::string_view::npos ? indicators + 1 : close + 1;
            }
            if (!take_escaped(field.content, body.substr(0, indicators), true, error)) {
                return fail(numbers[i], error);
            }
            std::string rest;
            const std::string_view subfields = body.substr(indicators);
            // Each "$" starts a subfield; a "$" in the data is "{dollar}".
            std::size_t at = 0;
            while (at < subfields.size()) {
                // Searching from at + 1 passes the mark that opens the current piece: "$aOne$bTwo"
                // gives "$aOne" and then "$bTwo". Only the first piece can lack a mark; it is text
                // between the indicators and the first subfield, and is kept without a delimiter.
                std::size_t next = subfields.find(DELIMITER_MARK, at + 1);
                if (next == std::string_view::npos) next = subfields.size();
                std::string_view piece = subfields.substr(at, next - at);
                if (piece.front() == DELIMITER_MARK) {
                    field.content += static_cast<char>(SUBFIELD_DELIMITER);
                    piece.remove_prefix(1);
                }
                if (!take_escaped(field.content, piece, false, error)) return fail(numbers[i], error);
                at = next;
            }
        }
        // The added 1 is the field terminator, which the directory's four-digit length includes;
        // content may thus be 9998 bytes at most.
        if (field.content.size() + 1 > 9999) return fail(numbers[i], "the field is longer than 9999 bytes");
        fields.push_back(std::move(field));
    }
    // An accepted leader has 24 characters, so an empty one means that no =LDR line was met.
    if (leader.empty()) return fail(record.first_line, "the record has no =LDR line");
    std::string image = build_image(std::move(leader), fields);
    if (image.size() > LONGEST_RECORD) {
        return fail(record.first_line, "too long for ISO 2709: " + std::to_string(image.size()) + " bytes");
    }
    record.image = std::move(image);
    return true;
}

}  // namespace vellumin
