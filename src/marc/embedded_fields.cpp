// Reading a linking field's embedded fields apart.
#include "marc/embedded_fields.h"

namespace vellumin {

namespace {

// Cuts the text at each delimiter in one pass: open_field turns the first piece, and each later
// one coded EMBEDDED_FIELD_CODE, into a field, and other pieces join the last field opened. The
// results are views, so the text must outlive them.
constexpr std::size_t TAG_CHARS = 3;
constexpr std::size_t INDICATOR_CHARS = 2;

EmbeddedField open_field(std::string_view text) {
    EmbeddedField field;
    // substr clamps, so a short text gives a short tag and the next substr never starts past the
    // end.
    field.tag = text.substr(0, TAG_CHARS);
    const std::string_view rest = text.substr(field.tag.size());
    // Compared as characters, so an empty tag or a cut "01" counts as control too.
    if (field.control()) {
        field.data = rest;
    } else {
        field.indicators = rest.substr(0, INDICATOR_CHARS);
        // Anything between the indicators and the first delimiter is kept as
        // the data, so no byte of the text goes unshown.
        field.data = rest.substr(field.indicators.size());
    }
    return field;
}

}  // namespace

bool has_embedded_fields(MarcFormat format) {
    return format == MarcFormat::Unimarc || format == MarcFormat::Rusmarc;
}

bool is_linking_tag(std::string_view tag) { return tag.size() == TAG_CHARS && tag[0] == '4'; }

std::vector<EmbeddedField> split_embedded_fields(std::string_view text, std::uint8_t delimiter) {
    std::vector<EmbeddedField> fields;
    std::size_t at = 0;
    bool first = true;
    // With <= an empty text still yields one field, so back() below has one to use.
    while (at <= text.size()) {
        const std::size_t next = text.find(static_cast<char>(delimiter), at);
        const std::size_t end = next == std::string_view::npos ? text.size() : next;
        const std::string_view piece = text.substr(at, end - at);
        if (first) {
            fields.push_back(open_field(piece));
            first = false;
        } else if (!piece.empty() && static_cast<std::uint8_t>(piece[0]) == EMBEDDED_FIELD_CODE) {
            // Dropping the code puts the tag in front: "12001 " opens field 200 with indicators "1
            // ".
            fields.push_back(open_field(piece.substr(1)));
        } else if (!piece.empty()) {
            fields.back().subfields.push_back({static_cast<std::uint8_t>(piece[0]), piece.substr(1)});
        }
        if (next == std::string_view::npos) break;
        at = next + 1;
    }
    return fields;
}

}  // namespace vellumin
