// What kind of text an input holds, told by its first bytes, and the stand-in
// record that takes the place of a record that could not be turned into
// ISO 2709. The converted input is ISO 2709 like any other; a stand-in is a
// record whose base address is not a number, so every check finds it damaged,
// and its bytes say why and show the source text that was not converted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vellumin {

enum class InputFormat {
    Iso2709,   // anything that is not one of the others: read as it stands
    MarcXml,   // the first byte that is not a blank is "<"
    MarcJson,  // "{" or "["
    Mnemonic,  // "=LDR", the first line of a .mrk file
};

// How many bytes of the input detect_input_format is given at most.
inline constexpr std::size_t INPUT_HEAD_SIZE = 4096;

// The format of the input whose first size bytes are head: the first bytes
// after an optional UTF-8 byte order mark and any blanks, tabs and line ends.
// A head of nothing but those is ISO 2709.
InputFormat detect_input_format(const std::uint8_t* head, std::size_t size);

// The format's name for the user ("MARCXML"); empty for ISO 2709.
const char* input_format_name(InputFormat format);

// The largest part of a record's source text a stand-in holds.
inline constexpr std::size_t STAND_IN_SOURCE_LIMIT = 60000;

// A stand-in record for a record that could not be converted: the leader,
// reason, a field terminator, the start of source (at most
// STAND_IN_SOURCE_LIMIT bytes, each separator byte in it made "?") and the
// record terminator.
std::string stand_in_record(std::string_view reason, std::string_view source);

// The reason a stand-in made by stand_in_record holds; nothing for any other
// image.
std::optional<std::string> stand_in_reason(const std::uint8_t* image, std::size_t size);
// Whether the record that starts with these bytes (its leader, at least) is a
// stand-in made by stand_in_record.
bool starts_as_stand_in(const std::uint8_t* image, std::size_t size);

}  // namespace vellumin
