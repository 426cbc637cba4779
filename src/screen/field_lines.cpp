// Laying out the Fields view of a record: one walk over the fields, each text
// decoded once, each character given its cells once, wrapped by cells at the
// text width, and the search text's matches marked in the prefix and the texts.
// The leader is shown as it is, byte for byte, without conversion.
#include "screen/field_lines.h"

#include <atomic>
#include <algorithm>
#include <cstring>
#include <string>

#include "marc/embedded_fields.h"
#include "platform/cp866.h"
#include "platform/unicode_text.h"
#include "screen/field_names.h"
#include "text/search_text.h"

namespace vellumin {

namespace {

constexpr const char* LEADER_PREFIX = "ldr      ";
constexpr std::uint8_t FIRST_HIGH_BYTE = 0x80;  // a code from here on is read through the conversion

// Inside a nested field: its subfields' codes stand under the code of its
// indicators' place, their texts two cells on, as in the prefix of a field.
constexpr int EMBEDDED_CODE_INDENT = static_cast<int>(CODE_AT);
constexpr int EMBEDDED_TEXT_INDENT = EMBEDDED_CODE_INDENT + 2;

std::atomic<std::uint64_t> layouts{0};

// A break anywhere: texts of the record wrap by cells.
struct AnyBreak {
    bool operator()(std::size_t) const { return false; }
};

// Cuts count characters, the i-th taking width_of(i) cells, into lines of at
// most width cells (rest_width for the lines after the first) and hands each
// to take(first, end, cells). When blank_at(i) says where the blanks are, a
// line that would cut a word ends after the last blank on it instead (a word
// longer than a whole line is still cut by cells).
template <typename WidthOf, typename Take, typename BlankAt = AnyBreak>
void wrap_cells(std::size_t count, int first_width, int rest_width, WidthOf width_of, Take take,
                BlankAt blank_at = {}) {
    std::size_t first = 0;
    do {
        const int width = first == 0 ? first_width : rest_width;
        int cells = 0;
        std::size_t end = first;
        while (end < count) {
            const int cell_width = width_of(end);
            if (cells + cell_width > width) break;
            cells += cell_width;
            ++end;
        }
        if (end < count && end > first && !blank_at(end)) {
            std::size_t word_start = end;
            while (word_start > first && !blank_at(word_start - 1)) --word_start;
            for (; word_start > first && end > word_start; --end) cells -= width_of(end - 1);
        }
        if (end == first && end < count) {
            // A width too small for even one character: it gets a line of its
            // own, so the text still comes to an end.
            cells = width_of(end);
            ++end;
        }
        take(first, end, cells);
        // The blank a line broke at opens no line.
        first = end < count && blank_at(end) ? end + 1 : end;
    } while (first < count);
}

// Lays out one record; its buffers serve every text.
struct Layout {
    FieldLines& out;
    int text_width;
    DecodedText decoded{};
    std::u32string folded{};
    std::vector<std::uint32_t> from{};  // of each folded character, the character it was folded from
    std::vector<std::size_t> starts{};

    bool marking() const { return !out.highlight.empty(); }

    // Marks the prefix characters from at on (count of them) that hold the search text.
    void mark_prefix(FieldLine& line, std::size_t at, std::size_t count) {
        fold_glyphs(std::string_view(line.prefix.bytes + at, count), folded, from);
        find_matches(folded, out.highlight, starts);
        for (std::size_t start : starts) {
            const MatchSpan span = match_span(from, start, out.highlight.size());
            for (std::size_t i = span.first; i < span.end && i < count; ++i) {
                line.prefix_marked = static_cast<std::uint16_t>(line.prefix_marked | 1U << (at + i));
            }
        }
    }

    // The text's characters from base on in out.chars: in a match where the
    // search text is found, each character the match was folded from (a
    // folding may be longer or shorter than its text: ß is ss, a mark none).
    void mark_text(std::size_t base) {
        fold_decoded(decoded, folded, from);
        find_matches(folded, out.highlight, starts);
        for (std::size_t start : starts) {
            const MatchSpan span = match_span(from, start, out.highlight.size());
            for (std::size_t i = span.first; i < span.end && i < decoded.size(); ++i) {
                out.chars[base + i].mark = CellMark::Match;
            }
        }
    }

    void note_match(const FieldLine& line, std::size_t index) {
        if (out.first_match_line >= 0) return;
        bool marked = line.prefix_marked != 0;
        for (std::size_t i = line.first; i < line.end && !marked; ++i) marked = out.chars[i].mark == CellMark::Match;
        if (marked) out.first_match_line = static_cast<int>(index);
    }

    void add_leader(const MarcRecord& record) {
        FieldLine& line = out.lines.emplace_back();
        std::memcpy(line.prefix.bytes, LEADER_PREFIX, PREFIX_LENGTH);
        line.first = out.chars.size();
        for (int i = 0; i < LEADER_LENGTH; ++i) {
            LineChar& c = out.chars.emplace_back();
            c.ch = cp866_glyph(static_cast<std::uint8_t>(record.leader[i]));
            c.width = 1;
            c.mark = CellMark::Text;
        }
        line.end = out.chars.size();
        line.cells = LEADER_LENGTH;
    }

    void add_text(const FieldText& piece, ViewerCharset charset) {
        // Lines and characters are written in place: a value built on the stack
        // field by field and then copied whole costs a stall per character.
        FieldLine head;
        std::string_view text;
        line_prefix(piece, head.prefix);
        for_each_marked_part(piece, [&](MarkedPart part, std::string_view bytes) {
            if (part == MarkedPart::Text) {
                text = bytes;
            } else if (marking()) {
                mark_prefix(head, part == MarkedPart::Tag ? 0 : INDICATORS_AT, bytes.size());
            }
            return true;
        });
        if (const std::uint8_t code = piece.node.code; !piece.whole_field() && code >= FIRST_HIGH_BYTE &&
                                                       out.high_code_glyph(code) == nullptr) {
            out.code_glyphs.emplace_back(code, code_glyph(code, charset));
        }

        decode_for_display(text, charset, decoded);
        const std::size_t base = out.chars.size();
        out.chars.resize(base + decoded.size());
        LineChar* chars = out.chars.data() + base;
        for (std::size_t i = 0; i < decoded.size(); ++i) {
            const char32_t c = decoded[i].code_point;
            // Printable ASCII shows as itself in one cell (display_char says
            // so too); most of most texts is, and the test is cheaper than the call.
            const DisplayChar shown = c >= U' ' && c < U'\x7f' ? DisplayChar{c, 1} : display_char(c);
            chars[i].ch = shown.ch;
            chars[i].width = static_cast<std::uint8_t>(shown.width);
            chars[i].mark = decoded[i].ill_formed ? CellMark::IllFormed : CellMark::Text;
        }
        if (marking()) mark_text(base);

        wrap_cells(
            decoded.size(), text_width, text_width, [&](std::size_t i) { return static_cast<int>(out.chars[base + i].width); },
            [&](std::size_t first, std::size_t end, int cells) {
                FieldLine& line = out.lines.emplace_back();
                line.source.field = piece.field;
                line.source.subfield = piece.subfield;
                line.source.offset = static_cast<int>(first);
                if (first == 0) {
                    line.prefix = head.prefix;
                    line.prefix_marked = head.prefix_marked;
                } else {
                    std::memset(line.prefix.bytes, ' ', sizeof line.prefix.bytes);
                }
                line.first = base + first;
                line.end = base + end;
                line.cells = cells;
                if (marking()) note_match(line, out.lines.size() - 1);
            });
    }

    // The lines with names (lay_out_field_lines with a schema).

    // Words of the schema, as characters from the end of out.chars on.
    void append_words(std::string_view utf8) {
        for (const DisplayChar& shown : display_chars(utf8)) {
            LineChar& c = out.chars.emplace_back();
            c.ch = shown.ch;
            c.width = static_cast<std::uint8_t>(shown.width);
            c.mark = CellMark::Name;
        }
    }

    // Bytes of the record decoded as its texts are, their matches of the
    // search text marked.
    void append_record(std::string_view bytes, ViewerCharset charset) {
        decode_for_display(bytes, charset, decoded);
        const std::size_t base = out.chars.size();
        out.chars.resize(base + decoded.size());
        for (std::size_t i = 0; i < decoded.size(); ++i) {
            const DisplayChar shown = display_char(decoded[i].code_point);
            LineChar& c = out.chars[base + i];
            c.ch = shown.ch;
            c.width = static_cast<std::uint8_t>(shown.width);
            c.mark = decoded[i].ill_formed ? CellMark::IllFormed : CellMark::Text;
        }
        if (marking()) mark_text(base);
    }

    void append_pieces(const NameLine& pieces, ViewerCharset charset) {
        for (const NamePiece& piece : pieces) {
            if (piece.from_record) {
                const std::size_t base = out.chars.size();
                append_record(piece.text, charset);
                show_blanks(base);
            } else {
                append_words(piece.text);
            }
        }
    }

    // The characters from base on as lines: the first after prefix (and
    // indent blank cells), the others after a blank prefix and hang cells.
    // Lines of names (by_words) break between words, never inside one.
    void emit(const LinePrefix& prefix, std::uint16_t prefix_marked, const LineSource& source, std::size_t base,
              int indent, int hang, bool by_words = false) {
        const std::size_t count = out.chars.size() - base;
        const auto blank_at = [&](std::size_t i) { return by_words && out.chars[base + i].ch == U' '; };
        wrap_cells(
            count, text_width - indent, text_width - hang,
            [&](std::size_t i) { return static_cast<int>(out.chars[base + i].width); },
            [&](std::size_t first, std::size_t end, int cells) {
                FieldLine& line = out.lines.emplace_back();
                line.source = source;
                if (first == 0) {
                    line.prefix = prefix;
                    line.prefix_marked = prefix_marked;
                    line.indent = static_cast<std::uint8_t>(indent);
                } else {
                    std::memset(line.prefix.bytes, ' ', sizeof line.prefix.bytes);
                    line.indent = static_cast<std::uint8_t>(hang);
                }
                line.first = base + first;
                line.end = base + end;
                line.cells = cells;
                if (marking()) note_match(line, out.lines.size() - 1);
            },
            blank_at);
    }

    void emit_name_lines(const std::vector<NameLine>& name_lines, const LineSource& source, ViewerCharset charset,
                         int hang) {
        LinePrefix blank;
        std::memset(blank.bytes, ' ', sizeof blank.bytes);
        for (const NameLine& name_line : name_lines) {
            const std::size_t base = out.chars.size();
            append_pieces(name_line, charset);
            emit(blank, 0, source, base, 0, hang, true);
        }
    }

    void add_leader_names(const MarcRecord& record, const Schema& schema, ViewerCharset charset) {
        const FieldDef* leader = schema.field(LEADER_TAG);
        if (leader == nullptr) return;
        const std::string_view text(record.leader, LEADER_LENGTH);
        std::vector<NameLine> name_lines;
        position_lines(*leader, text, text, name_lines);
        emit_name_lines(name_lines, LineSource{}, charset, POSITION_KEY_WIDTH);
    }

    void add_named_text(const MarcRecord& record, const FieldText& piece, const Schema& schema, ViewerCharset charset) {
        const std::string_view tag(piece.head.tag, ::strnlen(piece.head.tag, TAG_LENGTH));
        const FieldDef* field = schema.field(tag);
        const std::string_view leader(record.leader, LEADER_LENGTH);
        const LineSource source{piece.field, piece.subfield, 0};
        LinePrefix prefix;
        line_prefix(piece, prefix);
        if (piece.opens_field()) {
            // The head line: the tag, a data field's indicators, the label.
            LinePrefix head;
            std::memset(head.bytes, ' ', sizeof head.bytes);
            std::memcpy(head.bytes, prefix.bytes, CODE_AT);
            FieldLine marks;
            marks.prefix = head;
            if (marking()) {
                mark_prefix(marks, 0, TAG_LENGTH);
                if (!piece.whole_field()) mark_prefix(marks, INDICATORS_AT, INDICATOR_COUNT);
            }
            const std::size_t base = out.chars.size();
            append_words(field_label(schema, tag, leader, piece.text()));
            emit(head, marks.prefix_marked, LineSource{piece.field, -1, 0}, base, 0, 0, true);
            if (field != nullptr && !piece.whole_field()) {
                std::vector<NameLine> name_lines;
                indicator_lines(*field, piece.head.text, name_lines);
                emit_name_lines(name_lines, LineSource{piece.field, -1, 0}, charset, POSITION_KEY_WIDTH);
            }
        }
        // The tag and indicators stand on the head line.
        std::memset(prefix.bytes, ' ', CODE_AT);
        if (const std::uint8_t code = piece.node.code;
            !piece.whole_field() && code >= FIRST_HIGH_BYTE && out.high_code_glyph(code) == nullptr) {
            out.code_glyphs.emplace_back(code, code_glyph(code, charset));
        }
        if (piece.whole_field()) {
            const std::size_t base = out.chars.size();
            append_record(piece.text(), charset);
            emit(prefix, 0, source, base, 0, 0);
            if (field != nullptr && !field->types.empty()) {
                std::vector<NameLine> name_lines;
                position_lines(*field, leader, piece.text(), name_lines, &schema);
                emit_name_lines(name_lines, source, charset, POSITION_KEY_WIDTH);
            }
            return;
        }
        if (piece.node.code == EMBEDDED_FIELD_CODE && has_embedded_fields(record.format) && is_linking_tag(tag)) {
            add_embedded(record, piece, schema, prefix, charset);
            return;
        }
        const std::size_t base = out.chars.size();
        if (const std::string_view name = subfield_label(field, piece.node.code); !name.empty()) {
            append_words(name);
            append_words(NAME_SEPARATOR);
        }
        append_record(piece.text(), charset);
        emit(prefix, 0, source, base, 0, 0);
        if (const SubfieldDef* def = field != nullptr ? field->subfield(static_cast<char>(piece.node.code)) : nullptr;
            def != nullptr && !def->positions.empty()) {
            std::vector<NameLine> name_lines;
            subfield_position_lines(*def, piece.text(), name_lines);
            emit_name_lines(name_lines, source, charset, POSITION_KEY_WIDTH);
        } else if (def != nullptr && def->code_list) {
            // A code from a list (041 $a, 043 $a): its name on the line below.
            if (const std::string meaning = code_list_meaning(def->code_list.get(), piece.text()); !meaning.empty()) {
                emit_name_lines({NameLine{NamePiece{meaning, false}}}, source, charset, POSITION_KEY_WIDTH);
            }
        }
    }

    // The line layout (TextLayout::Lines).

    // The field whose line is being built: its prefix, where its characters
    // begin and, with names, the label that follows it.
    struct OpenField {
        bool open = false;
        FieldLine marks;  // the prefix and the marks of the search in it
        LineSource source;
        std::size_t base = 0;
        std::string label;
    };
    OpenField field_line{};

    void append_glyph(char32_t ch, CellMark mark) {
        LineChar& c = out.chars.emplace_back();
        c.ch = ch;
        c.width = 1;
        c.mark = mark;
    }

    // The characters from base on: a blank that is no replacement shows as the sign.
    void show_blanks(std::size_t base) {
        for (std::size_t i = base; i < out.chars.size(); ++i) {
            if (out.chars[i].ch == U' ' && out.chars[i].mark != CellMark::IllFormed) out.chars[i].ch = BLANK_SIGN;
        }
    }

    static void lines_prefix(std::string_view tag, LinePrefix& prefix) {
        std::memset(prefix.bytes, ' ', sizeof prefix.bytes);
        prefix.bytes[0] = '=';
        std::memcpy(prefix.bytes + LINES_TAG_AT, tag.data(), std::min(tag.size(), TAG_LENGTH));
    }

    void add_lines_leader(const MarcRecord& record) {
        LinePrefix prefix;
        lines_prefix("LDR", prefix);
        const std::size_t base = out.chars.size();
        for (int i = 0; i < LEADER_LENGTH; ++i) {
            const auto byte = static_cast<std::uint8_t>(record.leader[i]);
            append_glyph(byte == ' ' ? BLANK_SIGN : cp866_glyph(byte), CellMark::Text);
        }
        emit(prefix, 0, LineSource{}, base, 0, 0);
    }

    void close_field_line() {
        if (!field_line.open) return;
        field_line.open = false;
        emit(field_line.marks.prefix, field_line.marks.prefix_marked, field_line.source, field_line.base, 0, 0);
        if (field_line.label.empty()) return;
        LinePrefix blank;
        std::memset(blank.bytes, ' ', sizeof blank.bytes);
        const std::size_t base = out.chars.size();
        append_words(field_line.label);
        emit(blank, 0, field_line.source, base, 0, 0);
    }

    void add_line_piece(const MarcRecord& record, const FieldText& piece, ViewerCharset charset, const Schema* names) {
        // The parts the search looks in, matched in the Fields layout's prefix.
        FieldLine parts;
        std::string_view text;
        line_prefix(piece, parts.prefix);
        for_each_marked_part(piece, [&](MarkedPart part, std::string_view bytes) {
            if (part == MarkedPart::Text) {
                text = bytes;
            } else if (marking()) {
                mark_prefix(parts, part == MarkedPart::Tag ? 0 : INDICATORS_AT, bytes.size());
            }
            return true;
        });
        if (piece.opens_field()) {
            close_field_line();
            const std::string_view tag = parts.prefix.tag().substr(0, ::strnlen(piece.head.tag, TAG_LENGTH));
            field_line.open = true;
            field_line.marks = FieldLine{};
            lines_prefix(tag, field_line.marks.prefix);
            for (std::size_t i = 0; i < TAG_LENGTH; ++i) {
                if (parts.prefix_in_match(i)) {
                    field_line.marks.prefix_marked =
                        static_cast<std::uint16_t>(field_line.marks.prefix_marked | 1U << (LINES_TAG_AT + i));
                }
            }
            field_line.source = LineSource{piece.field, -1, 0};
            field_line.base = out.chars.size();
            field_line.label.clear();
            if (names != nullptr) {
                field_line.label = field_label(*names, tag, std::string_view(record.leader, LEADER_LENGTH), text);
            }
            if (piece.whole_field()) {
                const std::size_t base = out.chars.size();
                append_record(text, charset);
                show_blanks(base);
                return;
            }
            for (std::size_t i = 0; i < INDICATOR_COUNT; ++i) {
                const auto byte = static_cast<std::uint8_t>(parts.prefix.bytes[INDICATORS_AT + i]);
                append_glyph(byte == ' ' ? BLANK_SIGN : cp866_glyph(byte),
                             parts.prefix_in_match(INDICATORS_AT + i) ? CellMark::Match : CellMark::Code);
            }
        }
        if (piece.whole_field()) return;
        append_glyph(SUBFIELD_SIGN, CellMark::Code);
        const std::uint8_t code = piece.node.code;
        if (code >= FIRST_HIGH_BYTE) {
            // A code of the record's own set, as the conversion reads it.
            const CodeGlyph glyph = code_glyph(code, charset);
            append_glyph(glyph.ch, CellMark::Code);
            for (const char32_t mark : glyph.marks) {
                if (mark == 0) break;
                LineChar& c = out.chars.emplace_back();
                c.ch = mark;
                c.width = 0;
                c.mark = CellMark::Code;
            }
        } else {
            append_glyph(cp866_glyph(code), CellMark::Code);
        }
        append_record(text, charset);
    }

    // The fields a linking field's $1 holds, each nested under the code 1: its
    // tag, indicators and label, then its subfields indented below its tag.
    void add_embedded(const MarcRecord& record, const FieldText& piece, const Schema& schema,
                      const LinePrefix& prefix, ViewerCharset charset) {
        const LineSource source{piece.field, piece.subfield, 0};
        LinePrefix blank;
        std::memset(blank.bytes, ' ', sizeof blank.bytes);
        for (const EmbeddedField& embedded : split_embedded_fields(piece.text(), record.subfield_delimiter)) {
            const FieldDef* field = schema.field(embedded.tag);
            std::string head(embedded.tag);
            head.resize(TAG_LENGTH + 1, ' ');
            if (!embedded.control()) {
                head += embedded.indicators;
                head.resize(EMBEDDED_CODE_INDENT, ' ');
            }
            std::size_t base = out.chars.size();
            append_record(head, charset);
            append_words(field_label(schema, embedded.tag, {}, {}));
            if (!embedded.data.empty()) {
                append_words(NAME_SEPARATOR);
                append_record(embedded.data, charset);
            }
            emit(prefix, 0, source, base, 0, EMBEDDED_CODE_INDENT);
            for (const EmbeddedSubfield& subfield : embedded.subfields) {
                base = out.chars.size();
                append_record(std::string_view(reinterpret_cast<const char*>(&subfield.code), 1), charset);
                append_words(" ");
                if (const std::string_view name = subfield_label(field, subfield.code); !name.empty()) {
                    append_words(name);
                    append_words(NAME_SEPARATOR);
                }
                append_record(subfield.text, charset);
                emit(blank, 0, source, base, EMBEDDED_CODE_INDENT, EMBEDDED_TEXT_INDENT);
            }
        }
    }
};

}  // namespace

// Written in place: a nine-byte value built byte by byte and handed back whole
// costs a stall on every text.
void line_prefix(const FieldText& piece, LinePrefix& prefix) {
    std::memset(prefix.bytes, ' ', sizeof prefix.bytes);
    if (piece.opens_field()) {
        const char* tag = piece.head.tag;
        std::memcpy(prefix.bytes, tag, ::strnlen(tag, TAG_LENGTH));
    }
    if (piece.whole_field()) return;
    if (piece.subfield == 0) {
        const char* head = piece.head.text.c_str();
        std::memcpy(prefix.bytes + INDICATORS_AT, head, ::strnlen(head, INDICATOR_COUNT));
    }
    prefix.bytes[CODE_AT] = static_cast<char>(piece.node.code);
}

std::vector<TextLine> wrap_display(const DecodedText& text, int width) {
    std::vector<TextLine> lines;
    wrap_cells(
        text.size(), width, width, [&](std::size_t i) { return display_char(text[i].code_point).width; },
        [&](std::size_t first, std::size_t end, int cells) { lines.push_back({first, end, cells}); });
    return lines;
}

void lay_out_field_lines(const MarcRecord& record, ViewerCharset charset, int line_width,
                         const std::u32string& highlight, FieldLines& out, const Schema* names, TextLayout text_layout) {
    layouts.fetch_add(1, std::memory_order_relaxed);
    out.layout = text_layout;
    out.charset = charset;
    out.line_width = line_width;
    out.highlight = highlight;
    out.names = names;
    out.lines.clear();
    out.chars.clear();
    out.notes.clear();
    out.code_glyphs.clear();
    out.first_match_line = -1;
    Layout layout{out, line_width - static_cast<int>(out.prefix_length())};
    if (text_layout == TextLayout::Lines) {
        layout.add_lines_leader(record);
        walk_field_texts(record, [&](const FieldText& piece) {
            layout.add_line_piece(record, piece, charset, names);
            return true;
        });
        layout.close_field_line();
        return;
    }
    layout.add_leader(record);
    if (names == nullptr) {
        walk_field_texts(record, [&](const FieldText& piece) {
            layout.add_text(piece, charset);
            return true;
        });
        return;
    }
    layout.add_leader_names(record, *names, charset);
    walk_field_texts(record, [&](const FieldText& piece) {
        layout.add_named_text(record, piece, *names, charset);
        return true;
    });
}

FieldLines lay_out_field_lines(const MarcRecord& record, ViewerCharset charset, int line_width,
                               const std::u32string& highlight, const Schema* names, TextLayout text_layout) {
    FieldLines lines;
    lay_out_field_lines(record, charset, line_width, highlight, lines, names, text_layout);
    return lines;
}

// Laid out wide enough that no field wraps: a field's line is its prefix and
// its characters, the marks kept with the character before them.
std::string record_lines_text(const MarcRecord& record, ViewerCharset charset) {
    constexpr int UNWRAPPED = 1 << 30;
    const FieldLines lines = lay_out_field_lines(record, charset, UNWRAPPED, {}, nullptr, TextLayout::Lines);
    std::string text;
    for (const FieldLine& line : lines.lines) {
        for (std::size_t i = 0; i < LINES_PREFIX_LENGTH; ++i) {
            text += utf8_of(cp866_glyph(static_cast<std::uint8_t>(line.prefix.bytes[i])));
        }
        for (std::size_t i = line.first; i < line.end; ++i) text += utf8_of(lines.chars[i].ch);
        text += '\n';
    }
    return text;
}

std::uint64_t field_layout_count() { return layouts.load(std::memory_order_relaxed); }

}  // namespace vellumin
