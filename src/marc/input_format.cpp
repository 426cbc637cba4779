// Telling an input's format by its first bytes, and the stand-in record.
#include "marc/input_format.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "marc/iso2709.h"
#include "marc/marc.h"

namespace vellumin {

namespace {

constexpr std::uint8_t UTF8_BOM[] = {0xEF, 0xBB, 0xBF};
constexpr std::string_view MNEMONIC_LEADER = "=LDR";

bool is_blank(std::uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A stand-in's leader: a base address of asterisks, which no ISO 2709 record
// has, marks it; the entry map is MARC 21's, so a file that starts with one is
// still recognised. The length goes into the first five positions.
constexpr char STAND_IN_LEADER_TAIL[] = "nz  a22*****   4500";

bool is_separator(char c) {
    const auto byte = static_cast<std::uint8_t>(c);
    return byte == RECORD_TERMINATOR || byte == FIELD_TERMINATOR || byte == SUBFIELD_DELIMITER;
}

}  // namespace

InputFormat detect_input_format(const std::uint8_t* head, std::size_t size) {
    std::size_t at = 0;
    if (size >= sizeof UTF8_BOM && std::memcmp(head, UTF8_BOM, sizeof UTF8_BOM) == 0) at = sizeof UTF8_BOM;
    while (at < size && is_blank(head[at])) ++at;
    if (at == size) return InputFormat::Iso2709;
    switch (head[at]) {
    case '<':
        return InputFormat::MarcXml;
    case '{':
    case '[':
        return InputFormat::MarcJson;
    default:
        break;
    }
    const std::string_view rest(reinterpret_cast<const char*>(head + at), size - at);
    if (rest.substr(0, MNEMONIC_LEADER.size()) == MNEMONIC_LEADER) return InputFormat::Mnemonic;
    return InputFormat::Iso2709;
}

const char* input_format_name(InputFormat format) {
    switch (format) {
    case InputFormat::MarcXml:
        return "MARCXML";
    case InputFormat::MarcJson:
        return "MARC-in-JSON";
    case InputFormat::Mnemonic:
        return ".mrk";
    case InputFormat::Iso2709:
        break;
    }
    return "";
}

std::string stand_in_record(std::string_view reason, std::string_view source) {
    std::string body;
    body.reserve(reason.size() + std::min(source.size(), STAND_IN_SOURCE_LIMIT) + 2);
    for (char c : reason) body.push_back(is_separator(c) ? '?' : c);
    body.push_back(static_cast<char>(FIELD_TERMINATOR));
    for (char c : source.substr(0, STAND_IN_SOURCE_LIMIT)) body.push_back(is_separator(c) ? '?' : c);
    body.push_back(static_cast<char>(RECORD_TERMINATOR));
    // The reason is ours and short; the source is cut to keep the whole within
    // five length digits.
    const std::size_t room = MAX_IMAGE_LENGTH - LEADER_LENGTH;
    if (body.size() > room) {
        body.resize(room - 1);
        body.push_back(static_cast<char>(RECORD_TERMINATOR));
    }
    char length[iso2709::NUMBER_DIGITS + 1];
    std::snprintf(length, sizeof length, "%05zu", body.size() + LEADER_LENGTH);
    return std::string(length) + STAND_IN_LEADER_TAIL + body;
}

bool starts_as_stand_in(const std::uint8_t* image, std::size_t size) {
    if (size < static_cast<std::size_t>(LEADER_LENGTH)) return false;
    const std::string_view bytes(reinterpret_cast<const char*>(image), size);
    return bytes.substr(iso2709::NUMBER_DIGITS, sizeof STAND_IN_LEADER_TAIL - 1) == STAND_IN_LEADER_TAIL;
}

std::optional<std::string> stand_in_reason(const std::uint8_t* image, std::size_t size) {
    if (size < static_cast<std::size_t>(LEADER_LENGTH) + 2 || !starts_as_stand_in(image, size)) return std::nullopt;
    const std::string_view bytes(reinterpret_cast<const char*>(image), size);
    const std::size_t end = bytes.find(static_cast<char>(FIELD_TERMINATOR), LEADER_LENGTH);
    if (end == std::string_view::npos) return std::nullopt;
    return std::string(bytes.substr(LEADER_LENGTH, end - LEADER_LENGTH));
}

}  // namespace vellumin
