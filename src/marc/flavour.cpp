// The flavour decision over a record image's directory: see flavour.h.
#include "marc/flavour.h"

#include <array>
#include <cctype>
#include <cstring>

#include "marc/iso2709.h"

namespace vellumin {

namespace {

inline constexpr std::size_t MARC21_008_LENGTH = 40;     // MARC 21 008: positions 00-39
inline constexpr std::size_t CODED_DATE_DIGITS = 8;      // UNIMARC 100 $a/0-7: date entered on file
inline constexpr std::size_t CATALOGUING_LANGUAGE = 22;  // UNIMARC 100 $a/22-24: language of cataloguing
inline constexpr std::string_view RUSSIAN = "rus";
inline constexpr std::string_view UNIMARC_ENTRY_MAP = "45  ";

struct OptionName {
    MarcFormat format;
    const char* name;
};
inline constexpr std::array<OptionName, 3> OPTION_NAMES = {{
    {MarcFormat::Usmarc, "marc21"},
    {MarcFormat::Unimarc, "unimarc"},
    {MarcFormat::Rusmarc, "rusmarc"},
}};

// What the fields of the image say, gathered in one pass over its directory.
struct Evidence {
    bool has_245 = false;
    bool has_200 = false;
    bool has_40_character_008 = false;
    std::string_view coded_100;  // the text of the first 100 $a; empty: none
};

// The text of the field's first $a up to the next delimiter or the field's end.
std::string_view first_a(std::string_view field, std::uint8_t delimiter) {
    for (std::size_t at = 0; at + 1 < field.size(); ++at) {
        if (static_cast<std::uint8_t>(field[at]) == delimiter && field[at + 1] == 'a') {
            std::string_view text = field.substr(at + 2);
            const std::size_t end = text.find(static_cast<char>(delimiter));
            return end == std::string_view::npos ? text : text.substr(0, end);
        }
    }
    return {};
}

bool opens_with_date(std::string_view text) {
    if (text.size() < CODED_DATE_DIGITS) return false;
    for (std::size_t i = 0; i < CODED_DATE_DIGITS; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
    }
    return true;
}

Evidence gather(std::string_view image) {
    Evidence evidence;
    const std::size_t base = iso2709::number_at(image, iso2709::BASE_OFFSET, iso2709::NUMBER_DIGITS);
    if (base == iso2709::NO_NUMBER) return evidence;
    for (iso2709::DirectoryCursor entry = iso2709::directory_of(image); entry.at_entry(); entry.next()) {
        // A title field counts by its entry; the coded fields by their texts.
        const std::string_view tag = entry.tag();
        if (tag == "245") evidence.has_245 = true;
        if (tag == "200") evidence.has_200 = true;
        const std::size_t length = entry.field_length();
        const std::size_t start = entry.field_start();
        if (length == iso2709::NO_NUMBER || start == iso2709::NO_NUMBER || base + start > image.size()) continue;
        std::string_view field = image.substr(base + start, length);
        if (!field.empty() && static_cast<std::uint8_t>(field.back()) == FIELD_TERMINATOR) field.remove_suffix(1);
        if (tag == "008" && field.size() == MARC21_008_LENGTH) evidence.has_40_character_008 = true;
        if (tag == "100" && evidence.coded_100.empty()) evidence.coded_100 = first_a(field, SUBFIELD_DELIMITER);
    }
    return evidence;
}

bool is_russian(std::string_view coded) {
    if (coded.size() < CATALOGUING_LANGUAGE + RUSSIAN.size()) return false;
    for (std::size_t i = 0; i < RUSSIAN.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(coded[CATALOGUING_LANGUAGE + i])) != RUSSIAN[i]) return false;
    }
    return true;
}

}  // namespace

FlavourDecision decide_flavour(std::string_view image, std::optional<MarcFormat> given) {
    if (given) return {*given, FlavourReason::Given};
    const Evidence evidence = gather(image);
    const std::string_view map =
        image.size() >= LEADER_LENGTH ? image.substr(iso2709::ENTRY_MAP_OFFSET, iso2709::ENTRY_MAP_LENGTH) : "";
    if (evidence.has_245) return {MarcFormat::Usmarc, FlavourReason::TitleField};
    if (evidence.has_200 && opens_with_date(evidence.coded_100)) {
        // No RUSMARC record ends its leader with 45 and two blanks, UNIMARC's
        // entry map as the first leader tells it.
        if (is_russian(evidence.coded_100) && map != UNIMARC_ENTRY_MAP) {
            return {MarcFormat::Rusmarc, FlavourReason::CodedRussian};
        }
        return {MarcFormat::Unimarc, FlavourReason::CodedData};
    }
    if (evidence.has_40_character_008) return {MarcFormat::Usmarc, FlavourReason::FixedField};
    if (map == "450 " || map == UNIMARC_ENTRY_MAP) return {MarcFormat::Unimarc, FlavourReason::EntryMap};
    return {MarcFormat::Usmarc, FlavourReason::EntryMap};
}

const char* flavour_option_name(MarcFormat format) {
    for (const OptionName& row : OPTION_NAMES) {
        if (row.format == format) return row.name;
    }
    return OPTION_NAMES[0].name;
}

std::optional<MarcFormat> flavour_of_option(std::string_view name) {
    for (const OptionName& row : OPTION_NAMES) {
        const std::string_view known = row.name;
        if (known.size() != name.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < known.size() && same; ++i) {
            same = std::tolower(static_cast<unsigned char>(name[i])) == known[i];
        }
        if (same) return row.format;
    }
    return std::nullopt;
}

}  // namespace vellumin
