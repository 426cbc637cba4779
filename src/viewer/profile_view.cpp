// The profile window's pages, made from the cached profile: the tags (with a
// line for the rule warnings when the checks are on, and one for the leader's
// positions, first), the warnings per kind and tag, a tag's indicator values, subfields
// and coded positions, and the values of a column with their meanings from
// the schema. The counting runs as the filter's pass does (filter_records),
// its test tallying each worker's records into a ProfileCounter of its own.
#include "viewer/profile_view.h"

#include <algorithm>
#include <cstdio>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "query/record_tests.h"
#include "records/record_finder.h"
#include "dialogs/dialogs.h"
#include "dialogs/profile_window.h"
#include "marc/field_pieces.h"
#include "platform/unicode_text.h"
#include "profile/profile.h"
#include "query/query.h"
#include "schema/rule_check.h"
#include "schema/schema_shelf.h"
#include "screen/field_names.h"
#include "text/messages.h"

namespace vellumin {

// The rule warnings of the records profiled, per kind and tag: the records
// with such a warning and the warnings.
struct WarningCounts {
    std::int64_t records = 0;
    std::int64_t warnings = 0;
};
using WarningTally = std::map<std::pair<RuleKind, std::string>, WarningCounts>;

// What the session keeps between two openings of the window. It is replaced as a whole when
// cache_fits says no, so the columns in values are dropped together with the profile they were
// counted beside.
struct ProfileCache {
    bool filtered = false;
    std::u32string query;  // the filter's, when filtered
    ViewerCharset charset = ViewerCharset::Dos;
    bool checked = false;  // the rule checks were on (w)
    // When set, an empty tally means that no warnings were found; when not, the tags page leaves
    // the warnings line out.
    bool warnings_counted = false;  // and the schema loaded: the warnings are counted
    FileProfile profile;
    WarningTally warnings;
    std::int64_t warned_records = 0;
    // Filled on demand by PageMaker::page, an entry for each subfield column opened, under a text
    // such as "245$a".
    std::map<std::string, FileProfile> values;  // by the place's text
};

namespace {

constexpr int VALUES_SHOWN = 200;  // the most frequent values listed; "others" holds the rest

// The words of a warning's kind on its line of the window.
const char* kind_words(RuleKind kind) {
    switch (kind) {
    case RuleKind::RepeatedField:
        return "repeated, not repeatable";
    case RuleKind::RepeatedSubfield:
        return "subfield repeated";
    case RuleKind::UndefinedIndicator:
        return "indicator undefined";
    case RuleKind::UndefinedSubfield:
        return "subfield undefined";
    case RuleKind::UndefinedCode:
        return "code undefined";
    case RuleKind::WrongLength:
        return "wrong length";
    case RuleKind::MissingTitle:
        return "missing";
    case RuleKind::UndefinedTag:
        return "tag undefined";
    case RuleKind::SeveralMainEntries:
        return "more than one 1XX";
    case RuleKind::BlankPositions:
        return "blank where codes go";
    case RuleKind::UndefinedListCode:
        return "not in its code list";
    }
    return "";
}

// Switching the filter or the rule checks, another query or another character set makes the cache
// stale. The query is compared only under a filter. A setting added here must also be stored by
// show_profile when it fills a new cache.
bool cache_fits(const ProfileCache& cache, const Session& session) {
    return cache.filtered == session.filter.on && (!cache.filtered || cache.query == session.filter.query) &&
           cache.charset == session.charset && cache.checked == session.check_rules;
}

// What a worker counts of the rule warnings, when the checks are on.
struct WarningCounter {
    // Allocated once per test and parsed into again for each record checked, so a pass makes no
    // new record per image.
    std::shared_ptr<MarcRecord> record;
    std::size_t capacity = 0;
    WarningTally tally;
    std::int64_t warned_records = 0;
};

// The schema the checks hold the records to, when they are on and it loaded.
struct RuleSchema {
    // Null keeps count_profile from checking. It points into the load that show_profile got from
    // shelf_schema, which has to stay in place until the pass is over.
    const Schema* schema = nullptr;
    SchemaFlavour flavour = SchemaFlavour::Marc21;
};

// One pass over the file counting what request asks for, over the filter's
// records when one is on; none when it was given up or could not be had (the
// user was told).
std::optional<FileProfile> count_profile(Session& session, const ProfileRequest& request,
                                        const RuleSchema& rules = {}, WarningTally* warnings = nullptr,
                                        std::int64_t* warned_records = nullptr) {
    // The record on screen serves as the model of the file's format, terminators and delimiter.
    // The tests hold a reference to it, so it must not change while the pass runs.
    const MarcRecord& separators = *session.file.record;
    std::optional<Query> filter;
    if (session.filter.on) filter = parse_query(session.filter.query);
    // Without a filter this maker stays empty, and so does the test made from it; every record
    // that passes the structure check is then counted.
    const RecordTestMaker narrow =
        filter ? query_test(separators, session.charset, *filter) : RecordTestMaker();
    // A template: the image pointer and size are filled in on a copy for each record, the rest is
    // the same for the whole pass.
    const ImageReading reading{nullptr, 0, separators.field_terminator, separators.subfield_delimiter,
                               separators.format == MarcFormat::Unimarc || separators.format == MarcFormat::Rusmarc};
    std::mutex mutex;
    // Lists, because the tests keep pointers to their elements while further tests add more. A
    // vector would move its elements when it grows and leave those pointers dangling.
    std::list<ProfileCounter> counters;
    std::list<WarningCounter> checkers;
    // A pass for one subfield's values gives neither a schema nor a tally, and so skips the rule
    // checks.
    const bool checking = rules.schema != nullptr && warnings != nullptr;
    const RecordTestMaker make_test = [&]() -> RecordTest {
        ProfileCounter* counter = nullptr;
        WarningCounter* checker = nullptr;
        {
            // The lock covers just the growth of the two lists. Counting needs none, as each test
            // writes to the counter and checker made for it here.
            const std::lock_guard<std::mutex> lock(mutex);
            counter = &counters.emplace_back(request);
            if (checking) {
                checker = &checkers.emplace_back();
                checker->record = record_new(separators.format);
            }
        }
        // The test holds pointers into the lists and a reference to separators, all local to this
        // call or borrowed by it, so filter_records must be done with it before count_profile
        // returns.
        return [counter, checker, rules, &separators, reading,
                test = narrow ? narrow() : RecordTest()](const std::uint8_t* bytes, std::int64_t available) {
            const std::int32_t length = image_length(bytes, available);
            // Damage is judged ahead of the filter: a damaged record adds to the damaged count
            // whether or not the query would hold for it, and neither the query nor the rule
            // checks see its bytes.
            if (length == 0 || check_image(separators, bytes, length).result != CheckResult::Ok) {
                counter->add_damaged();
                return 0;
            }
            if (test) {
                const int verdict = test(bytes, available);
                // The costly verdict is tested first and handed on as it is, so that it is not
                // taken for a plain mismatch, which leaves the record out and lets the pass go on.
                if ((verdict & TEST_TOO_COSTLY) != 0) return verdict;
                if ((verdict & TEST_MATCH) == 0) return 0;
            }
            ImageReading image = reading;
            image.raw = bytes;
            image.size = static_cast<std::size_t>(length);
            counter->add_record(image);
            if (checker != nullptr) {
                parse_image(*checker->record, checker->capacity, separators, bytes, length);
                const std::vector<RuleWarning> found = check_rules(*checker->record, *rules.schema, rules.flavour);
                if (!found.empty()) ++checker->warned_records;
                for (std::size_t i = 0; i < found.size(); ++i) {
                    WarningCounts& counts = checker->tally[{found[i].kind, found[i].tag}];
                    ++counts.warnings;
                    // A record counts once for each kind and tag it has warnings of.
                    bool before = false;
                    // Looks for the same kind and tag among the warnings before this one. Two
                    // undefined codes and one wrong length, all in 008, add 2 and 1 to the
                    // warnings of their rows, 1 and 1 to the records, and 1 to warned_records.
                    for (std::size_t j = 0; j < i && !before; ++j) {
                        before = found[j].kind == found[i].kind && found[j].tag == found[i].tag;
                    }
                    if (!before) ++counts.records;
                }
            }
            // A counted record is not reported as a match either: the pass is run for what the
            // counters gather, and its set of matches is not used.
            return 0;
        };
    };
    RecordSet none;
    const FilterScan scan = filter_records(session, make_test, none);
    switch (scan.kind) {
    // An unfinished pass yields no profile. The partial counts go with the local lists, and the
    // caller's warning tally has not been touched yet.
    case FilterScan::Kind::Escaped:
        return std::nullopt;
    case FilterScan::Kind::ReadFailed:
        tell_user(session.platform, messages::FIND_READ_FAILED, session.in_name);
        return std::nullopt;
    case FilterScan::Kind::TooCostly:
        tell_user(session.platform, messages::PATTERN_TOO_COSTLY, std::to_string(scan.record_no));
        return std::nullopt;
    case FilterScan::Kind::Done:
        break;
    }
    FileProfile total;
    // The lists are read without the lock here, which relies on the workers having finished when
    // filter_records returns. Adding up the counters is right as long as each record went to one
    // worker.
    for (const ProfileCounter& counter : counters) merge_profiles(total, counter.profile());
    for (const WarningCounter& checker : checkers) {
        // Checkers are made only when warnings is not null, so it can be dereferenced here;
        // warned_records may still be null and is tested on its own.
        for (const auto& [key, counts] : checker.tally) {
            (*warnings)[key].records += counts.records;
            (*warnings)[key].warnings += counts.warnings;
        }
        if (warned_records != nullptr) *warned_records += checker.warned_records;
    }
    session.damaged_count = total.damaged;
    return total;
}

// Part of whole in percent, 12.5 for 1 of 8. A whole of 0, as when all records are damaged, gives
// 0 instead of a division by zero.
double percent_of(std::int64_t part, std::int64_t whole) {
    return whole > 0 ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0.0;
}

// What makes the pages: the profile, the schema's names, the session for the
// passes that count a column's values.
struct PageMaker {
    // The pages are tied together by keys: a line carries the key of the page it opens, or else
    // the query it stands for, or neither. The window hands a key back to page(), which builds
    // that page from the cache or, for a subfield's values not yet counted, runs another pass.
    Session& session;
    ProfileCache& cache;
    // Null when the schema did not load; the pages then show bare tags and codes. It does not
    // depend on the rule checks being on.
    const Schema* schema;

    // Null both without a schema and for a tag the schema lacks, so callers need a single test.
    const FieldDef* field(const std::string& tag) const { return schema != nullptr ? schema->field(tag) : nullptr; }

    // What the profile was counted over, and the damaged records it left out.
    std::string over() const {
        // Gives, for instance, "the filter's 120 records (3 damaged left out)". The filter is read
        // from the session, which agrees with the cache because cache_fits was asked before the
        // window opened.
        const std::string records = std::to_string(cache.profile.records);
        const std::string damaged =
            cache.profile.damaged > 0 ? " (" + std::to_string(cache.profile.damaged) + " damaged left out)" : "";
        return (session.filter.on ? "the filter's " + records + " records" : "the whole file: " + records + " records") +
               damaged;
    }

    // Occurrences and the most in one record (field), under "occurs most".
    std::string figures(const OccurrenceCounts& counts) const {
        // 1234 occurrences and at most 7 in a record give "  1234    7". Larger figures widen the
        // text; two counts of 19 digits, the blank and the closing null just fill the 40 bytes.
        char text[40];
        std::snprintf(text, sizeof text, "%6lld %4lld", static_cast<long long>(counts.occurrences),
                      static_cast<long long>(counts.most));
        return text;
    }

    ProfilePage tags() const {
        ProfilePage page{"Profile of " + over(), "tag", "occurs most", {}};
        if (cache.warnings_counted) {
            char figures[32];
            // Counts pairs of kind and tag: an undefined subfield in 245 and another in 700 make 2
            // "kinds". The line is shown with 0 as well, which tells that the checks ran.
            std::snprintf(figures, sizeof figures, "%6lld", static_cast<long long>(cache.warnings.size()));
            page.lines.push_back({"Rule warnings (w)", cache.warned_records,
                                  percent_of(cache.warned_records, cache.profile.records),
                                  std::string(figures) + " kinds", false, "warnings", ""});
        }
        // The leader is no entry of profile.tags, so its line is added by hand, with all the
        // records counted as having one.
        page.lines.push_back({"LDR Leader", cache.profile.records, 100.0, "", false, "fixed:LDR", ""});
        for (const auto& [tag, tp] : cache.profile.tags) {
            const FieldDef* def = field(tag);
            // The flag marks a tag that the schema calls not repeatable though some record repeats
            // it. Without a definition nothing is flagged.
            page.lines.push_back({valid_utf8(tag) + (def != nullptr ? " " + def->label : ""), tp.counts.records,
                                  percent_of(tp.counts.records, cache.profile.records), figures(tp.counts),
                                  def != nullptr && !def->repeatable && tp.counts.repeated > 0, "tag:" + tag, ""});
        }
        return page;
    }

    // The coded positions of a tag (LDR, 006, 007, 008) as lines opening their values.
    void add_positions(ProfilePage& page, const std::string& tag) const {
        const std::vector<PositionColumn>& columns = profile_positions();
        // Column i belongs to tally i, so the two lists must keep the same order. The second bound
        // stops the loop when the profile holds fewer tallies than there are columns.
        for (std::size_t i = 0; i < columns.size() && i < cache.profile.positions.size(); ++i) {
            const ProfilePlace& place = columns[i].place;
            const bool leader = place.kind == ProfilePlace::Kind::Leader;
            // For "LDR" the leader's columns pass and no others; for "008" the leader's are
            // dropped by the first test and those of 006 by the second.
            if ((tag == "LDR") != leader || (!leader && place.tag != tag)) continue;
            const ValueTally& tally = cache.profile.positions[i];
            // The page's title names the tag already, so the first three characters of the place's
            // text are cut off. A text shorter than that would make substr throw.
            std::string label = place.text().substr(3) + " " + columns[i].label;
            if (!columns[i].material_type.empty()) label += " (" + columns[i].material_type + ")";
            // The index goes into the key, and page() uses it on the same table and tallies. An
            // inexact tally reads "about 5000", an exact one "37 values".
            page.lines.push_back({label, tally.total(), percent_of(tally.total(), cache.profile.records),
                                  (tally.exact() ? "" : "about ") + std::to_string(tally.distinct()) + (tally.exact() ? " values" : ""),
                                  false, "position:" + std::to_string(i), ""});
        }
    }

    ProfilePage tag_page(const std::string& tag) const {
        const auto found = cache.profile.tags.find(tag);
        ProfilePage page{tag + " in " + over(), "indicator, subfield", "occurs most", {}};
        // Answered before the lookup is used, since the leader is not found among the profile's
        // tags.
        if (tag == "LDR") {
            page.title = "Leader in " + over();
            page.label_head = "position";
            page.figures_head = "values";
            add_positions(page, tag);
            return page;
        }
        // A tag that was not counted gets a page with its title and no lines.
        if (found == cache.profile.tags.end()) return page;
        const TagProfile& tp = found->second;
        const FieldDef* def = field(tag);
        if (def != nullptr) page.title = tag + " " + def->label + " in " + over();
        if (tp.control) {
            page.label_head = "position";
            page.figures_head = "values";
            add_positions(page, tag);
            return page;
        }
        // Indicator values are shares of the tag's fields, subfields further down shares of the
        // records. With 200 fields in 100 records, an indicator value on 50 fields shows 25
        // percent, and a subfield found in 40 records shows 40.
        const std::int64_t fields = tp.counts.occurrences;
        for (int i = 0; i < 2; ++i) {
            ProfilePlace place;
            place.kind = ProfilePlace::Kind::Indicator;
            place.tag = tag;
            place.indicator = i + 1;
            // Two things can be missing: the tag's definition, which makes the pointer null, and
            // the definition of this indicator, which leaves the optional empty. Both are tested
            // before the codes are searched.
            const std::optional<IndicatorDef>* ind = def != nullptr ? &def->indicators[i] : nullptr;
            for (const auto& [value, count] : tp.indicator_values[i]) {
                const std::string text(1, static_cast<char>(value));
                const CodeLabel* code = ind != nullptr && *ind ? find_code((*ind)->codes, text) : nullptr;
                // A blank is shown as "#", so a blank first indicator reads "^1 #", but the query
                // is built from the blank itself. The line opens no page; choosing it gives its
                // query.
                page.lines.push_back({"^" + std::to_string(i + 1) + " " + (value == ' ' ? "#" : valid_utf8(text)) +
                                          (code != nullptr ? " " + code->label : ""),
                                      count, percent_of(count, fields), "of fields", false, "", place.query_for(text)});
            }
        }
        for (const auto& [code, sp] : tp.subfields) {
            const std::string text(1, static_cast<char>(code));
            const SubfieldDef* sub = def != nullptr ? def->subfield(static_cast<char>(code)) : nullptr;
            // The label is made valid UTF-8, while the key keeps the code's byte as it was read,
            // because page() parses the key as a place to count.
            page.lines.push_back({"$" + valid_utf8(text) + (sub != nullptr ? " " + sub->label : ""), sp.counts.records,
                                  percent_of(sp.counts.records, cache.profile.records), figures(sp.counts),
                                  sub != nullptr && !sub->repeatable && sp.counts.repeated > 0,
                                  "values:" + tag + "$" + text, ""});
        }
        return page;
    }

    // The meaning of a coded value from the schema's positions for column,
    // the 008's language and place from its code lists.
    std::string meaning(const PositionColumn& column, const std::string& value) const {
        const FieldDef* def = field(column.place.kind == ProfilePlace::Kind::Leader ? std::string(LEADER_TAG)
                                                                                  : column.place.tag);
        if (def == nullptr) return "";
        for (const PositionType& type : def->types) {
            // A type is passed over only when it and the column both name a material and the names
            // differ; an unnamed one on either side fits.
            if (!column.material_type.empty() && !type.name.empty() && type.name != column.material_type) continue;
            for (const PositionDef& position : type.positions) {
                // The column's last position is inclusive and the schema's end is one past it: a
                // column from 35 to 37 fits a definition with start 35 and end 38.
                if (position.start != static_cast<int>(column.place.from) ||
                    position.end != static_cast<int>(column.place.to) + 1) {
                    continue;
                }
                // An empty meaning does not end the search, so a later type that covers the same
                // positions can still explain the value.
                if (std::string means = position_meaning(*def, position, value, schema); !means.empty()) return means;
            }
        }
        return "";
    }

    // The meaning of a subfield's value from the code list it draws on (041
    // $a the languages, 043 $a the geographic areas).
    std::string meaning(const ProfilePlace& place, const std::string& value) const {
        // A code list belongs to one subfield, so a place that is ranged or names no code or
        // several has no meaning to look up.
        if (place.kind != ProfilePlace::Kind::Field || place.ranged || place.codes.size() != 1) return "";
        const FieldDef* def = field(place.tag);
        const SubfieldDef* sub = def != nullptr ? def->subfield(place.codes[0]) : nullptr;
        return sub != nullptr ? code_list_meaning(sub->code_list.get(), value) : "";
    }

    // The column decides which meaning() explains the values: the schema's positions when it is
    // given, the subfield's code list when it is null.
    ProfilePage values_page(const std::string& title, const ProfilePlace& place, const ValueTally& tally,
                            const PositionColumn* column) const {
        ProfilePage page{title + ": " + std::to_string(tally.distinct()) + (tally.exact() ? "" : " (about)") +
                             " values in " + over(),
                         "value", tally.exact() ? "" : "about", {}};
        std::int64_t listed = 0;
        for (const CountedValue& v : tally.top(VALUES_SHOWN)) {
            std::string label = visible_text(v.value);
            // A value of nothing but blanks would be invisible, so three blanks are shown as
            // "###". An empty value passes this test too and gets an empty label.
            if (v.value.find_first_not_of(' ') == std::string::npos) label = std::string(v.value.size(), '#');
            const std::string means = column != nullptr ? meaning(*column, v.value) : meaning(place, v.value);
            if (!means.empty()) label += " " + means;
            page.lines.push_back({label, v.count, percent_of(v.count, tally.total()), tally.exact() ? "" : "about",
                                  false, "", place.query_for(v.value)});
            listed += v.count;
        }
        // What the listed values leave over: of a total of 1000 with 940 listed, 60 or 6 percent.
        // The line stands for many values and so carries no query.
        if (tally.total() > listed) {
            page.lines.push_back({"others", tally.total() - listed, percent_of(tally.total() - listed, tally.total()),
                                  "", false, "", ""});
        }
        return page;
    }

    // A line per kind and tag of warning, the most records first.
    ProfilePage warnings_page() const {
        ProfilePage page{"Rule warnings in " + over(), "tag, warning", "warnings", {}};
        std::vector<std::pair<std::pair<RuleKind, std::string>, WarningCounts>> rows(cache.warnings.begin(),
                                                                                     cache.warnings.end());
        // The rows come from the map ordered by kind and then tag; the stable sort keeps that
        // order among rows with equal record counts.
        std::stable_sort(rows.begin(), rows.end(),
                         [](const auto& a, const auto& b) { return a.second.records > b.second.records; });
        for (const auto& [key, counts] : rows) {
            char figures[32];
            std::snprintf(figures, sizeof figures, "%6lld", static_cast<long long>(counts.warnings));
            page.lines.push_back({valid_utf8(key.second) + " " + kind_words(key.first), counts.records,
                                  percent_of(counts.records, cache.profile.records), figures, false, "", ""});
        }
        return page;
    }

    // The key names the page: empty for the first one, otherwise a prefix and its argument as the
    // lines above wrote them. Calling rfind from position 0 tests for the prefix alone. No page is
    // given for an unknown key or a pass that did not finish.
    std::optional<ProfilePage> page(const std::string& key) {
        if (key.empty()) return tags();
        if (key == "warnings") return warnings_page();
        if (key.rfind("fixed:", 0) == 0) return tag_page(key.substr(6));
        if (key.rfind("tag:", 0) == 0) return tag_page(key.substr(4));
        if (key.rfind("position:", 0) == 0) {
            // The number is used as an index without a range check, so the key must come from
            // add_positions and the same cached profile.
            const std::size_t i = std::stoul(key.substr(9));
            const PositionColumn& column = profile_positions()[i];
            return values_page(column.place.text() + " " + column.label, column.place, cache.profile.positions[i], &column);
        }
        if (key.rfind("values:", 0) == 0) {
            const std::string text = key.substr(7);
            auto found = cache.values.find(text);
            if (found == cache.values.end()) {
                ProfileRequest request;
                // Tags and positions are in the cached profile already, so this pass gathers the
                // values of the one place.
                request.structure = false;
                request.positions = false;
                request.place = parse_profile_place(text);
                std::optional<FileProfile> counted = count_profile(session, request);
                // Nothing is stored for a pass that did not finish, so opening the column again
                // starts a new one.
                if (!counted) return std::nullopt;
                found = cache.values.emplace(text, std::move(*counted)).first;
            }
            return values_page(text, *found->second.place, found->second.values, nullptr);
        }
        return std::nullopt;
    }
};

// Turns the chosen query into code points, the form in which set_filter and the stored filter hold
// it.
std::u32string u32_of(const std::string& ascii_or_utf8) {
    std::u32string out;
    for (const DisplayChar& c : display_chars(ascii_or_utf8)) out += c.ch;
    return out;
}

}  // namespace

// True only when a chosen value became the filter; set_filter has then moved record_no to the
// first match. Closing the window without a choice, or a pass that did not finish, returns false
// with the filter as it was.
bool show_profile(Session& session) {
    const SchemaFlavour flavour = schema_flavour(session.file.record->format);
    const SchemaLoad& load = shelf_schema(session.schemas, flavour);
    if (!session.profile || !cache_fits(*session.profile, session)) {
        // The stale profile goes before the pass and the new one is stored after it, so an
        // unfinished pass leaves none and the next opening counts afresh.
        session.profile.reset();
        auto cache = std::make_shared<ProfileCache>();
        cache->filtered = session.filter.on;
        cache->query = session.filter.query;
        cache->charset = session.charset;
        cache->checked = session.check_rules;
        cache->warnings_counted = session.check_rules && load.ok();
        const RuleSchema rules{cache->warnings_counted ? &load.schema : nullptr, flavour};
        std::optional<FileProfile> counted =
            count_profile(session, ProfileRequest{}, rules, &cache->warnings, &cache->warned_records);
        if (!counted) return false;
        cache->profile = std::move(*counted);
        session.profile = std::move(cache);
    }
    PageMaker maker{session, *session.profile, load.ok() ? &load.schema : nullptr};
    const std::string chosen =
        profile_window(session.platform, [&maker](const std::string& key) { return maker.page(key); });
    if (chosen.empty()) return false;
    std::u32string query = u32_of(chosen);
    // The value narrows the filter in force: Q and the choice P become "(Q) and P". The
    // parentheses keep Q together whatever operators it holds.
    if (session.filter.on) query = U"(" + session.filter.query + U") and " + query;
    // The filter's pass runs with the filter off; a query that matches nothing
    // leaves the filter as it was.
    RecordFilter before = std::move(session.filter);
    // Moving from the filter does not switch its flag off, so it is reset explicitly; otherwise
    // the pass would start with the filter still marked as on.
    session.filter = RecordFilter{};
    if (set_filter(session, query)) {
        // Stored on success alone, so F3's prompt offers this query next time, but not one that
        // matched nothing.
        session.last_filter = query;
        return true;
    }
    // A failed set_filter has not written to the filter, so moving the old one back restores it
    // whole, and the cached profile still fits it.
    session.filter = std::move(before);
    return false;
}

}  // namespace vellumin
