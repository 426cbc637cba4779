// A record's flavour, MARC 21, UNIMARC or RUSMARC, decided from the fields its
// image holds rather than from leader positions 20-23, which UNIMARC and
// RUSMARC records, and some MARC 21 ones, fill alike ("450 "). The rules, in
// the order they are tried:
//   1. a 245 field: MARC 21;
//   2. a 200 field and a 100 whose $a opens with the eight digits of a date
//      (the coded data of UNIMARC 100): UNIMARC, or RUSMARC when that $a says
//      at positions 22-24 that the record was catalogued in Russian ("rus")
//      and the entry map is not "45  ";
//   3. an 008 of 40 characters: MARC 21;
//   4. else the entry map: "450 " or "45  " UNIMARC, anything else MARC 21.
// Decides only; it neither reads a file nor talks to the user.
#pragma once

#include <optional>
#include <string_view>

#include "marc/marc.h"

namespace vellumin {

enum class FlavourReason {
    Given,          // --format or the format setting said it
    TitleField,     // a 245
    CodedData,      // a 200 and the coded 100 $a
    CodedRussian,   // the same, catalogued in Russian
    FixedField,     // a 40-character 008
    EntryMap,       // nothing but leader positions 20-23
};

struct FlavourDecision {
    MarcFormat format = MarcFormat::Usmarc;
    FlavourReason reason = FlavourReason::EntryMap;
    bool operator==(const FlavourDecision&) const = default;
};

// From a record image whose directory is sound (check_record passed); a
// damaged image decides from the entries it can read. A given flavour wins.
FlavourDecision decide_flavour(std::string_view image, std::optional<MarcFormat> given = std::nullopt);

// The flavour of a record read beside separators: the one separators were
// given, or the image's.
inline FlavourDecision record_flavour(const MarcRecord& separators, std::string_view image) {
    return decide_flavour(image, separators.format_given ? std::optional<MarcFormat>(separators.format) : std::nullopt);
}

// The name a flavour goes by on the command line and in the settings
// ("marc21", "unimarc", "rusmarc"), and the flavour of such a name in any case.
const char* flavour_option_name(MarcFormat format);
std::optional<MarcFormat> flavour_of_option(std::string_view name);

}  // namespace vellumin
