// The schema's problem in words, and the finders' test for records with warnings.
#include "schema/rule_warnings.h"

#include <memory>

#include "text/messages.h"

namespace vellumin {

// Words a failed schema load for the user, and builds the record test that lets check_rules see a
// record once check_image has passed its bytes, so that a record comes out as damaged, matching or
// 0.
std::string schema_problem(const SchemaShelf& shelf, SchemaFlavour flavour, const SchemaLoad& load) {
    if (load.ok()) return {};
    if (flavour == SchemaFlavour::Marc21 && load.error == SchemaError::Missing) {
        return fill_message(messages::MARC21_SCHEMA_MISSING, {MARC21_SCHEMA_PACKAGE});
    }
    const std::string& path = flavour == SchemaFlavour::Marc21 ? shelf.paths.marc21 : shelf.paths.unimarc;
    return fill_message(messages::SCHEMA_UNREADABLE, {path, load.detail});
}

RecordTestMaker warnings_test(const MarcRecord& separators, const Schema& schema, SchemaFlavour flavour) {
    return [&separators, &schema, flavour]() -> RecordTest {
        // Made once per call of the maker and refilled by parse_image for record after record.
        // Copies of one returned test share this buffer, so they must not run at the same time; a
        // second call of the maker gives a test with its own.
        std::shared_ptr<MarcRecord> record = record_new(separators.format);
        auto capacity = std::make_shared<std::size_t>(0);
        return [&separators, &schema, flavour, record, capacity](const std::uint8_t* bytes, std::int64_t available) {
            const std::int32_t length = image_length(bytes, available);
            if (length == 0 || check_image(separators, bytes, length).result != CheckResult::Ok) return TEST_DAMAGED;
            parse_image(*record, *capacity, separators, bytes, length);
            return check_rules(*record, schema, flavour).empty() ? 0 : TEST_MATCH;
        };
    };
}

}  // namespace vellumin
