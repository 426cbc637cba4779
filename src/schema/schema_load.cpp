// The Avram reader. nlohmann-json parses the file into a document, which is
// walked once into the plain structs of schema.h; the document is dropped
// after. Every member is looked at by its type before it is read, so a file
// of the wrong shape leaves parts out rather than failing, and the parser's
// and the allocator's exceptions are caught here.
#include "schema/schema_load.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>
#include <new>

#include <fcntl.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

namespace vellumin {

namespace {

using Json = nlohmann::json;

// Turns the bytes of a schema file into a Schema that can be searched by tag, code and list name.
// load_avram_schema gathers the text and passes it to parse_avram_schema, whose parse callback
// thins out repeated code lists before read_document walks the result through read_field and the
// smaller readers. One CodeLists vector travels through the whole walk, so subfields that name the
// same list share one object. Sorting has to come before index_fields, which stores places in the
// sorted fields, and the binary searches further down rely on the same order. Failures come back
// as a SchemaLoad with an error and a detail.
constexpr std::size_t READ_CHUNK = 64 * 1024;
constexpr char OBSOLETE_MARK = '-';  // a code list's "-ajm": the code ajm, obsolete
constexpr std::string_view CODE_LIST_KEY = "codelist";
constexpr std::string_view CODES_KEY = "codes";
constexpr std::string_view NAME_KEY = "name";

// Closes the descriptor on whichever way the reading ends, an early return or a caught exception
// included. Copying is deleted because two holders would close the same descriptor twice.
struct FileCloser {
    explicit FileCloser(int descriptor) : fd(descriptor) {}
    int fd;
    ~FileCloser() { ::close(fd); }
    FileCloser(const FileCloser&) = delete;
    FileCloser& operator=(const FileCloser&) = delete;
};

// A missing member and one of another type both give an empty string, so callers treat an empty
// name or label as not given.
std::string string_member(const Json& object, const char* name) {
    const auto it = object.find(name);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string{};
}

bool bool_member(const Json& object, const char* name, bool otherwise) {
    const auto it = object.find(name);
    return it != object.end() && it->is_boolean() ? it->get<bool>() : otherwise;
}

// A number written with a fraction, such as 7.0, is no integer to the library and counts as
// missing.
std::optional<int> int_member(const Json& object, const char* name) {
    const auto it = object.find(name);
    if (it == object.end() || !it->is_number_integer()) return std::nullopt;
    return it->get<int>();
}

// The pointer leads into the parsed document and is good only while that lives. The readers below
// take nullptr as nothing to read, so the result can be passed straight on.
const Json* object_member(const Json& object, const char* name) {
    const auto it = object.find(name);
    return it != object.end() && it->is_object() ? &*it : nullptr;
}

// The codes of an object of code: {"label": ...} members.
void read_codes(const Json* codes, bool historical, std::vector<CodeLabel>& out) {
    if (codes == nullptr) return;
    for (const auto& [code, value] : codes->items()) {
        if (code.empty()) continue;
        CodeLabel& entry = out.emplace_back();
        entry.code = code;
        // A code whose value is not an object is still kept, with an empty label: it counts as
        // defined even though nothing describes it.
        if (value.is_object()) entry.label = string_member(value, "label");
        entry.historical = historical;
    }
}

std::optional<IndicatorDef> read_indicator(const Json& field, const char* name) {
    const Json* indicator = object_member(field, name);
    if (indicator == nullptr) return std::nullopt;  // null: the field defines no such indicator
    IndicatorDef def;
    def.label = string_member(*indicator, "label");
    // The current codes are read before the historical ones because read_codes appends and
    // find_code returns the first match. A value found in both is therefore reported as current.
    read_codes(object_member(*indicator, "codes"), false, def.codes);
    read_codes(object_member(*indicator, "historical-codes"), true, def.codes);
    return def;
}


// "07" or "07-10": the first position and the one after the last.
bool positions_of_key(std::string_view key, int& start, int& end) {
    // Without a dash the same text serves as both ends: "07" gives start 7 and end 8, while
    // "07-10" gives 7 and 11.
    const auto dash = key.find('-');
    const std::string_view first = key.substr(0, dash);
    const std::string_view last = dash == std::string_view::npos ? first : key.substr(dash + 1);
    int a = 0, b = 0;
    const auto [pa, ea] = std::from_chars(first.data(), first.data() + first.size(), a);
    const auto [pb, eb] = std::from_chars(last.data(), last.data() + last.size(), b);
    // Both numbers must use up their whole text, so "07x" and "07-" are refused, and so is a
    // backward range such as "10-07". start and end are left untouched on refusal.
    if (ea != std::errc{} || eb != std::errc{} || pa != first.data() + first.size() ||
        pb != last.data() + last.size() || b < a) {
        return false;
    }
    start = a;
    end = b + 1;
    return true;
}

void read_positions(const Json* positions, std::vector<PositionDef>& out) {
    if (positions == nullptr) return;
    for (const auto& [key, value] : positions->items()) {
        if (!value.is_object()) continue;
        PositionDef def;
        const std::optional<int> start = int_member(value, "start");
        const std::optional<int> end = int_member(value, "end");
        // The explicit numbers count only as a valid pair, with end already one past the last
        // character. If one is missing or the range is empty, the key decides instead, and an
        // entry with neither is left out.
        if (start && end && *start >= 0 && *end > *start) {
            def.start = *start;
            def.end = *end;
        } else if (!positions_of_key(key, def.start, def.end)) {
            continue;
        }
        def.label = string_member(value, "label");
        def.repeatable_content = bool_member(value, "repeatableContent", false);
        def.unit_length = int_member(value, "unitLength").value_or(0);
        // A unit must fit in its range. For a range of 4 characters a unit of 1 is kept, while 5
        // or -1 becomes 0, which makes the whole range one code.
        if (def.unit_length < 0 || def.unit_length > def.length()) def.unit_length = 0;
        read_codes(object_member(value, "codes"), false, def.codes);
        read_codes(object_member(value, "historical-codes"), true, def.codes);
        out.push_back(std::move(def));
    }
    // The members arrive in the order of their key text, not of their start numbers. The stable
    // sort keeps that order between positions with the same start, and PositionType::position
    // returns the first of them.
    std::stable_sort(out.begin(), out.end(),
                     [](const PositionDef& a, const PositionDef& b) { return a.start < b.start; });
}

// Putting the current entry before a historical one of the same code matters to CodeList::find:
// its lower_bound stops at the first of equal codes, which is then the current one.
bool code_before(const CodeLabel& a, const CodeLabel& b) {
    return a.code != b.code ? a.code < b.code : !a.historical && b.historical;
}

// The lists read so far: the subfields that draw on one list share it.
using CodeLists = std::vector<std::shared_ptr<CodeList>>;

std::shared_ptr<const CodeList> read_code_list(const Json& value, CodeLists& lists) {
    const std::string name = string_member(value, "name");
    // Lists are shared by name, so one without a name cannot be stored, and its subfield is left
    // as if it drew on no list.
    if (name.empty()) return nullptr;
    auto known = std::find_if(lists.begin(), lists.end(), [&](const auto& list) { return list->name == name; });
    // The MARC 21 schema repeats a list whole for each subfield that uses it;
    // it is read once, or filled in where it first came without codes.
    if (known != lists.end() && !(*known)->codes.empty()) return *known;
    // An entry that came without codes is filled in place, not replaced. Subfields that already
    // hold its pointer then see the codes too.
    std::shared_ptr<CodeList> list = known != lists.end() ? *known : lists.emplace_back(std::make_shared<CodeList>());
    list->name = name;
    read_codes(object_member(value, "codes"), false, list->codes);
    read_codes(object_member(value, "historical-codes"), true, list->codes);
    for (CodeLabel& code : list->codes) {
        // "-ajm" becomes "ajm" and historical, even when it stood among the current codes. A lone
        // "-" is left as a code of its own, since stripping it would leave an empty one.
        if (code.code.size() > 1 && code.code[0] == OBSOLETE_MARK) {
            code.code.erase(0, 1);
            code.historical = true;
        }
    }
    // Sorting must wait until the marks are off: "-ajm" stands ahead of the letters, but as "ajm"
    // it belongs among them, and CodeList::find searches by the stripped code.
    std::sort(list->codes.begin(), list->codes.end(), code_before);
    return list;
}

void read_subfields(const Json* subfields, bool historical, CodeLists& lists, std::vector<SubfieldDef>& out) {
    if (subfields == nullptr) return;
    for (const auto& [code, value] : subfields->items()) {
        // A subfield code is held in a single char, so a key of any other length is skipped.
        if (code.size() != 1) continue;
        SubfieldDef& def = out.emplace_back();
        def.code = code[0];
        // A value that is not an object still defines the subfield, without a label and not
        // repeatable.
        if (value.is_object()) {
            def.label = string_member(value, "label");
            def.repeatable = bool_member(value, "repeatable", false);
            read_positions(object_member(value, "positions"), def.positions);
            if (const Json* list = object_member(value, "codelist"); list != nullptr) {
                def.code_list = read_code_list(*list, lists);
            }
        }
        def.historical = historical;
    }
}

FieldDef read_field(const std::string& key, const Json& value, CodeLists& lists) {
    FieldDef def;
    def.tag = key;
    def.label = string_member(value, "label");
    def.repeatable = bool_member(value, "repeatable", false);
    def.indicators[0] = read_indicator(value, "indicator1");
    def.indicators[1] = read_indicator(value, "indicator2");
    read_subfields(object_member(value, "subfields"), false, lists, def.subfields);
    read_subfields(object_member(value, "historical-subfields"), true, lists, def.subfields);
    // Positions given directly on the field go into a type with an empty name, ahead of the named
    // ones, where type("") finds them.
    if (const Json* positions = object_member(value, "positions"); positions != nullptr) {
        read_positions(positions, def.types.emplace_back().positions);
    }
    if (const Json* types = object_member(value, "types"); types != nullptr) {
        for (const auto& [name, type] : types->items()) {
            if (!type.is_object()) continue;
            PositionType& entry = def.types.emplace_back();
            entry.name = name;
            read_positions(object_member(type, "positions"), entry.positions);
        }
    }
    return def;
}

// Follows the parse through each "codelist" object: its name, then its
// codes, which are dropped when a list of that name came with codes before.
struct RepeatedLists {
    std::vector<std::string> with_codes;  // the names of the lists read with their codes
    int members = -1;                     // the depth of the members of the list being parsed; -1: none
    std::string last_key;
    std::string name;

    // The parser calls this for its events, and false on a key drops that key with its value.
    // Depth tells the members of a list from what lies deeper: a "codelist" key at depth 5 sets
    // members to 6, so "name" and "codes" are seen at 6, the single codes at 7 are passed over,
    // and the object_end at 5 ends the list.
    bool keep(int depth, Json::parse_event_t event, const Json& parsed) {
        using Event = Json::parse_event_t;
        const bool is_key = event == Event::key && parsed.is_string();
        if (is_key && parsed.get_ref<const std::string&>() == CODE_LIST_KEY) {
            members = depth + 1;
            name.clear();
            return true;
        }
        if (members < 0) return true;
        if (event == Event::object_end && depth == members - 1) {
            members = -1;
            return true;
        }
        if (depth != members) return true;
        if (is_key) {
            last_key = parsed.get_ref<const std::string&>();
            // Codes that come before the name are kept, as it is not yet known whose they are.
            // read_code_list then ignores them if the list already has codes.
            if (last_key != CODES_KEY || name.empty()) return true;
            if (std::find(with_codes.begin(), with_codes.end(), name) != with_codes.end()) return false;
            with_codes.push_back(name);
            return true;
        }
        // A value event does not carry its key, so last_key tells that this string is the list's
        // name.
        if (event == Event::value && last_key == NAME_KEY && parsed.is_string()) name = parsed.get<std::string>();
        return true;
    }
};

SchemaLoad failure(SchemaError error, std::string detail) {
    SchemaLoad load;
    load.error = error;
    load.detail = std::move(detail);
    return load;
}

SchemaLoad read_document(const Json& document) {
    if (!document.is_object()) return failure(SchemaError::NotAvram, "the document is not an object");
    const Json* fields = object_member(document, "fields");
    if (fields == nullptr) return failure(SchemaError::NotAvram, "it has no object of fields");
    SchemaLoad load;
    load.schema.title = string_member(document, "title");
    CodeLists lists;
    for (const auto& [key, value] : fields->items()) {
        if (key.empty() || !value.is_object()) continue;
        load.schema.fields.push_back(read_field(key, value, lists));
    }
    std::sort(load.schema.fields.begin(), load.schema.fields.end(),
              [](const FieldDef& a, const FieldDef& b) { return a.tag < b.tag; });
    // The lists were gathered in the order of their first use, but Schema::code_list searches them
    // by name. Sorting moves the pointers alone, so the subfields' shared lists are not disturbed.
    std::sort(lists.begin(), lists.end(), [](const auto& a, const auto& b) { return a->name < b->name; });
    load.schema.code_lists.assign(lists.begin(), lists.end());
    index_fields(load.schema);
    return load;
}

}  // namespace

bool code_matches(std::string_view code, std::string_view value) {
    const std::size_t n = value.size();
    // Equal length means a plain comparison, so a code with a dash in it can also match itself
    // literally. A range is considered only when the lengths differ.
    if (code.size() == n) return code == value;
    // A range: "low-high", both sides as long as the value, the first dash between them.
    if (n == 0 || code.size() != 2 * n + 1 || code[n] != '-' || code.substr(0, n).find('-') != std::string_view::npos) {
        return false;
    }
    // Comparing as text works because the sides have equal length: for "001-999" and "042", n is
    // 3, the code has 2 * 3 + 1 = 7 characters, and "042" lies between "001" and "999". The value
    // "42" fails the length test before this.
    return value >= code.substr(0, n) && value <= code.substr(n + 1);
}

// Goes through the codes one by one because a range has no single place in a sorted order. Where
// several match, the earliest in the vector wins.
const CodeLabel* find_code(const std::vector<CodeLabel>& codes, std::string_view value) {
    for (const CodeLabel& code : codes) {
        if (code_matches(code.code, value)) return &code;
    }
    return nullptr;
}

// Matches whole codes only and does not open up ranges, unlike find_code. It depends on the order
// made by read_code_list.
const CodeLabel* CodeList::find(std::string_view code) const {
    const auto it = std::lower_bound(codes.begin(), codes.end(), code,
                                     [](const CodeLabel& entry, std::string_view key) { return entry.code < key; });
    return it != codes.end() && it->code == code ? &*it : nullptr;
}

const PositionDef* PositionType::position(int start) const {
    for (const PositionDef& def : positions) {
        if (def.start == start) return &def;
    }
    return nullptr;
}

// Defined subfields stand before historical ones, so a code present in both gives the current
// definition.
const SubfieldDef* FieldDef::subfield(char code) const {
    for (const SubfieldDef& def : subfields) {
        if (def.code == code) return &def;
    }
    return nullptr;
}

const PositionType* FieldDef::type(std::string_view name) const {
    for (const PositionType& entry : types) {
        if (entry.name == name) return &entry;
    }
    return nullptr;
}

// "951" and "590" are local, "049" is not, since a 9 in third place does not count. An empty tag
// gives false, and the leader's "LDR" gives true because of its letters.
bool is_local_tag(std::string_view tag) {
    for (char c : tag) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
    }
    return (!tag.empty() && tag[0] == '9') || (tag.size() > 1 && tag[1] == '9');
}

// A list that was named but never given codes is reported as absent, so callers need not test for
// an empty one.
const CodeList* Schema::code_list(std::string_view name) const {
    const auto it = std::lower_bound(code_lists.begin(), code_lists.end(), name,
                                     [](const auto& list, std::string_view key) { return list->name < key; });
    return it != code_lists.end() && (*it)->name == name && !(*it)->codes.empty() ? it->get() : nullptr;
}

namespace {
constexpr std::size_t NUMBERED_TAGS = 1001;  // 000-999, and the leader after them

// The number of a tag of three digits (1000 for the leader), or -1.
int tag_number(std::string_view tag) {
    // Tested ahead of the digits, which would turn the leader's letters into -1. Three digits
    // reach at most 999, so each result other than -1 fits the table of NUMBERED_TAGS entries.
    if (tag == LEADER_TAG) return 1000;
    if (tag.size() != 3) return -1;
    int number = 0;
    for (const char c : tag) {
        if (c < '0' || c > '9') return -1;
        number = number * 10 + (c - '0');
    }
    return number;
}
}  // namespace

void index_fields(Schema& schema) {
    schema.by_number.assign(NUMBERED_TAGS, 0);
    // Places are stored plus one in 16 bits. A schema too large for that gets an empty table, and
    // Schema::field then falls back to its binary search.
    if (schema.fields.size() >= 0xFFFF) {
        schema.by_number.clear();
        return;
    }
    for (std::size_t i = 0; i < schema.fields.size(); ++i) {
        const int number = tag_number(schema.fields[i].tag);
        // Of two fields of one tag, the search finds the first.
        if (number >= 0 && schema.by_number[number] == 0) schema.by_number[number] = static_cast<std::uint16_t>(i + 1);
    }
}

// A field at place 3 is stored as 4 and read back as fields[3], while 0 settles at once that the
// tag is not defined. Tags without a number, such as "9AB", take the binary search. After a change
// to fields the table must be made anew, and pointers returned earlier may no longer hold.
const FieldDef* Schema::field(std::string_view tag) const {
    if (by_number.size() == NUMBERED_TAGS) {
        if (const int number = tag_number(tag); number >= 0) {
            const std::uint16_t at = by_number[static_cast<std::size_t>(number)];
            return at == 0 ? nullptr : &fields[at - 1];
        }
    }
    const auto it = std::lower_bound(fields.begin(), fields.end(), tag,
                                     [](const FieldDef& def, std::string_view key) { return def.tag < key; });
    return it != fields.end() && it->tag == tag ? &*it : nullptr;
}

SchemaLoad parse_avram_schema(std::string_view json_text) {
    try {
        // The MARC 21 schema writes a code list whole for each subfield that
        // draws on it (the relators 41 times): the codes of a list already
        // read are dropped as they are parsed, so the document stays small.
        RepeatedLists repeated;
        // The callback holds a reference because the state must last from one event to the next,
        // even if the library copies the callable.
        const Json::parser_callback_t skip_repeated_lists = [&repeated](int depth, Json::parse_event_t event, Json& parsed) {
            return repeated.keep(depth, event, parsed);
        };
        const Json document = Json::parse(json_text.begin(), json_text.end(), skip_repeated_lists);
        return read_document(document);
    } catch (const Json::exception& e) {
        return failure(SchemaError::NotJson, e.what());
    } catch (const std::bad_alloc&) {
        return failure(SchemaError::Unreadable, "there is no memory for it");
    }
}

SchemaLoad load_avram_schema(const std::string& path) {
    // Read with the system calls: a stream's read of a directory throws.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // Saved at once, since building the result may itself change errno.
        const int error = errno;
        // ENOTDIR, a path that leads through something that is not a directory, counts as missing
        // just as an absent file does.
        return failure(error == ENOENT || error == ENOTDIR ? SchemaError::Missing : SchemaError::Unreadable,
                       std::strerror(error));
    }
    const FileCloser closer{fd};
    std::string text;
    try {
        char buffer[READ_CHUNK];
        for (;;) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got == 0) break;
            if (got < 0) {
                // A read interrupted by a signal has taken nothing from the file, so it is simply
                // tried again. Any other error gives up the text gathered so far.
                if (errno == EINTR) continue;
                return failure(SchemaError::Unreadable, std::strerror(errno));
            }
            text.append(buffer, static_cast<std::size_t>(got));
        }
    } catch (const std::bad_alloc&) {
        return failure(SchemaError::Unreadable, "there is no memory for it");
    }
    // An empty file gets this far with empty text, which the parser refuses, so it is reported as
    // NotJson.
    return parse_avram_schema(text);
}

}  // namespace vellumin
