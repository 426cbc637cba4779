// The three readers. libyaz comes from its one loader (text/yaz_library.h) and
// libxml2 from its own (formats/xml_library.h): libyaz links libxml2, so the
// nodes the push parser builds are ones yaz_marc_read_xml reads. libxml2 reports
// to standard error unless told otherwise, which would write over the screen:
// every report goes to the reader's handler, which keeps the first error.
#include "formats/record_import.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <string_view>
#include <vector>

#include "formats/xml_library.h"
#include "marc/iso2709.h"
#include "marc/marc.h"
#include "marc/mnemonic.h"
#include "text/yaz_library.h"

namespace vellumin {

namespace {

constexpr std::size_t LEADER_CHARSET = 9;  // leader/09: "a" for UCS/Unicode
constexpr std::size_t READ_CHUNK = 64 * 1024;
// A MARC-in-JSON record is at most a few hundred kilobytes; text beyond this
// in one object is not kept, and the record is not converted.
constexpr std::size_t LONGEST_JSON_RECORD = 16 * 1024 * 1024;
// A record nests four deep (record, fields, field, subfields, subfield); the
// parser recurses once a level, so deeper text is refused before it is parsed.
constexpr int DEEPEST_JSON_NESTING = 64;

// Whether a parsed object has the shape libyaz's reader walks without looking
// first: it follows the first member of every object and array it expects
// without testing that there is one, and reads the fields with the indicator
// count the leader gave. So: a 24-character leader before the fields, no
// empty field object, no empty subfield list or subfield object, and every
// list, pair and member where it looks.
bool json_value_sound(const json_node* value);
bool json_list_sound(const json_node* list) {
    for (; list != nullptr; list = list->u.link[1]) {
        if (list->type != json_node_list || list->u.link[0] == nullptr) return false;
        if (!json_value_sound(list->u.link[0])) return false;
    }
    return true;
}
bool json_value_sound(const json_node* value) {
    switch (value->type) {
    case json_node_object:
    case json_node_array:
        return json_list_sound(value->u.link[0]);
    case json_node_list:
        return json_list_sound(value);
    case json_node_pair:
        return value->u.link[0] != nullptr && value->u.link[0]->type == json_node_string &&
               value->u.link[1] != nullptr && json_value_sound(value->u.link[1]);
    case json_node_string:
        return value->u.string != nullptr;
    default:
        return true;
    }
}
// The members of an object, or the elements of an array, in order.
template <typename Visit>
bool each_member(const json_node* container, Visit visit) {
    for (const json_node* list = container->u.link[0]; list != nullptr; list = list->u.link[1]) {
        if (!visit(list->u.link[0])) return false;
    }
    return true;
}
bool is_pair_named(const json_node* node, std::string_view name) {
    return node->type == json_node_pair && node->u.link[0]->u.string == name;
}
bool subfields_sound(const json_node* subfields) {
    if (subfields->type != json_node_array) return true;  // not read
    if (subfields->u.link[0] == nullptr) return false;
    return each_member(subfields, [](const json_node* subfield) {
        return subfield->type != json_node_object || subfield->u.link[0] != nullptr;
    });
}
bool field_sound(const json_node* field) {
    if (field->type != json_node_object) return true;  // not read
    return each_member(field, [](const json_node* member) {
        if (member->type != json_node_pair) return true;
        const json_node* body = member->u.link[1];
        if (body->type != json_node_object) return true;
        if (body->u.link[0] == nullptr) return false;
        return each_member(body, [](const json_node* part) {
            return !is_pair_named(part, "subfields") || subfields_sound(part->u.link[1]);
        });
    });
}
// Empty when the record may be handed to libyaz; else why not.
std::string json_record_problem(const json_node* record) {
    if (record->type != json_node_object) return "it is not a JSON object";
    if (!json_value_sound(record)) return "its JSON has an empty member where a record has one";
    bool leader = false;
    std::string problem;
    each_member(record, [&](const json_node* member) {
        if (is_pair_named(member, "leader")) {
            const json_node* text = member->u.link[1];
            if (text->type != json_node_string || std::strlen(text->u.string) != LEADER_LENGTH) {
                problem = "its leader is not a text of 24 characters";
                return false;
            }
            leader = true;
        } else if (is_pair_named(member, "fields") && member->u.link[1]->type == json_node_array) {
            if (!leader) {
                problem = "it has no leader before its fields";
                return false;
            }
            if (!each_member(member->u.link[1], field_sound)) {
                problem = "a field of it is empty or has no subfields";
                return false;
            }
        }
        return true;
    });
    if (problem.empty() && !leader) problem = "it has no leader";
    return problem;
}

// Why an image is no record the viewer can show as sound; empty when it is one.
std::string unsound_image(const std::string& image) {
    const MarcRecord separators;
    const CheckDetail check =
        check_image(separators, reinterpret_cast<const std::uint8_t*>(image.data()), std::int64_t(image.size()));
    if (check.result == CheckResult::Ok) return {};
    if (check.result == CheckResult::BadDirectoryLength && image.size() == EMPTY_RECORD_LENGTH) return "it has no fields";
    return "it makes no sound ISO 2709 record (check " + std::to_string(check_code(check.result)) + ")";
}

// A record as its source gives it, field by field in the source's order: the
// tag and, for a control field, its text; for a data field, the indicators
// the source names (blank where it names none) and each subfield as ISO 2709
// holds it, its code followed by its text.
struct SourceField {
    std::string tag;
    bool control = false;
    std::string text;
    std::string indicators;
    std::vector<std::string> subfields;
};
using SourceRecord = std::vector<SourceField>;

// A field of an ISO 2709 image: its tag and its bytes without the terminator.
struct ImageField {
    std::string_view tag;
    std::string_view content;
};

// The fields of a sound image, in directory order.
std::vector<ImageField> image_fields(std::string_view image) {
    using namespace iso2709;
    std::vector<ImageField> fields;
    const auto number = [&](std::size_t at, int digits) {
        std::size_t value = 0;
        for (int i = 0; i < digits; ++i) value = value * 10 + static_cast<std::size_t>(image[at + std::size_t(i)] - '0');
        return value;
    };
    const std::size_t base = number(BASE_OFFSET, NUMBER_DIGITS);
    for (std::size_t entry = LEADER_LENGTH; entry + DIRECTORY_ENTRY_LENGTH < base; entry += DIRECTORY_ENTRY_LENGTH) {
        const std::size_t length = number(entry + ENTRY_LENGTH_OFFSET, ENTRY_LENGTH_DIGITS);
        const std::size_t start = number(entry + ENTRY_START_OFFSET, NUMBER_DIGITS);
        fields.push_back({image.substr(entry, 3), image.substr(base + start, length > 0 ? length - 1 : 0)});
    }
    return fields;
}

std::string field_name(std::size_t index, const SourceField& field) {
    return "field " + std::to_string(index + 1) + " (" + field.tag + ")";
}

std::string separator_in(std::string_view text) {
    for (char c : text) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte == RECORD_TERMINATOR || byte == FIELD_TERMINATOR || byte == SUBFIELD_DELIMITER) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%02X", byte);
            return hex;
        }
    }
    return {};
}

// Why the source cannot be held in ISO 2709 as it stands (a separator byte in
// a text, a field or record too long); empty when it can. indicator_count is
// what the leader gives each data field.
std::string source_problem(const SourceRecord& source, std::size_t indicator_count) {
    std::size_t total = LEADER_LENGTH + 1 + 1;  // the leader, the directory's terminator, the record's
    std::string too_long;                        // the first field over MAX_FIELD_LENGTH
    for (std::size_t i = 0; i < source.size(); ++i) {
        const SourceField& field = source[i];
        std::size_t length = (field.control ? field.text.size() : indicator_count) + 1;
        std::string separator = separator_in(field.tag);
        if (separator.empty()) separator = separator_in(field.control ? field.text : field.indicators);
        for (const std::string& subfield : field.subfields) {
            if (separator.empty()) separator = separator_in(subfield);
            length += 1 + subfield.size();
        }
        if (!separator.empty()) return "the text of " + field_name(i, field) + " holds the separator byte " + separator;
        if (length > MAX_FIELD_LENGTH && too_long.empty()) {
            too_long = field_name(i, field) + " is " + std::to_string(length) + " bytes long, over " +
                       std::to_string(MAX_FIELD_LENGTH);
        }
        total += DIRECTORY_ENTRY_LENGTH + length;
    }
    if (total > MAX_IMAGE_LENGTH) return "too long for ISO 2709: " + std::to_string(total) + " bytes";
    return too_long;
}

// Why a sound image does not hold its source: a field or a subfield missing,
// or a text that is not the source's; empty when it holds it all.
std::string lost_from_source(const std::string& image, const SourceRecord& source) {
    const std::vector<ImageField> fields = image_fields(image);
    for (std::size_t i = 0; i < source.size(); ++i) {
        const SourceField& field = source[i];
        if (i >= fields.size() || fields[i].tag != field.tag) return "a field was lost: " + field_name(i, field);
        const std::string_view content = fields[i].content;
        if (field.control) {
            if (content != field.text) return "the text of " + field_name(i, field) + " was not kept";
            continue;
        }
        std::vector<std::string_view> subfields;
        std::size_t at = content.find(static_cast<char>(SUBFIELD_DELIMITER));
        const std::string_view head = content.substr(0, std::min(at, content.size()));
        for (std::size_t k = 0; k < field.indicators.size(); ++k) {
            if (field.indicators[k] != ' ' && (k >= head.size() || head[k] != field.indicators[k])) {
                return "the indicators of " + field_name(i, field) + " were not kept";
            }
        }
        while (at != std::string_view::npos) {
            const std::size_t next = content.find(static_cast<char>(SUBFIELD_DELIMITER), at + 1);
            subfields.push_back(content.substr(at + 1, next == std::string_view::npos ? next : next - at - 1));
            at = next;
        }
        if (subfields.size() != field.subfields.size()) return "a subfield of " + field_name(i, field) + " was lost";
        for (std::size_t k = 0; k < subfields.size(); ++k) {
            if (subfields[k] != field.subfields[k]) return "the text of " + field_name(i, field) + " was not kept";
        }
    }
    if (fields.size() != source.size()) return "it has fields its source does not";
    return {};
}

// The indicator count a leader gives (position 10), as libyaz reads it.
std::size_t indicator_count_of(std::string_view leader) {
    return leader.size() > 10 && leader[10] >= '0' && leader[10] <= '9' ? std::size_t(leader[10] - '0') : 2;
}

// The text of a record object with each escaped surrogate pair ("\\ud83d\\ude00",
// as JSON writers give characters beyond the first 65536) written as the
// UTF-8 of its character: libyaz would write each half on its own, which is
// no UTF-8. Empty, with the reason in problem, for a lone half or an escaped
// zero byte, which would end the text there.
std::string json_surrogates_joined(const std::string& text, std::string& problem) {
    const auto hex_at = [&](std::size_t at, unsigned& value) {
        if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return false;
        value = 0;
        for (std::size_t i = at + 2; i < at + 6; ++i) {
            const char c = text[i];
            const int digit = c >= '0' && c <= '9' ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            if (digit < 0) return false;
            value = value * 16 + static_cast<unsigned>(digit);
        }
        return true;
    };
    std::string joined;
    joined.reserve(text.size());
    bool in_string = false;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (!in_string) {
            if (c == '"') in_string = true;
            joined.push_back(c);
            continue;
        }
        if (c == '"') {
            in_string = false;
        } else if (c == '\\') {
            unsigned high = 0, low = 0;
            if (!hex_at(at, high)) {
                // Another escape: it and the character it escapes go as they are.
                joined.push_back(c);
                if (at + 1 < text.size()) joined.push_back(text[++at]);
                continue;
            }
            if (high == 0) {
                problem = "its JSON holds an escaped zero byte (\\u0000)";
                return {};
            }
            if (high >= 0xD800 && high <= 0xDFFF) {
                if (high > 0xDBFF || !hex_at(at + 6, low) || low < 0xDC00 || low > 0xDFFF) {
                    problem = "its JSON holds half of a surrogate pair (\\u" + text.substr(at + 2, 4) + ") alone";
                    return {};
                }
                const unsigned code = 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
                joined.push_back(static_cast<char>(0xF0 | (code >> 18)));
                joined.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
                joined.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
                joined.push_back(static_cast<char>(0x80 | (code & 0x3F)));
                at += 11;
                continue;
            }
        }
        joined.push_back(c);
    }
    return joined;
}

// A MARC-in-JSON record's leader and fields as its JSON holds them, read as
// libyaz reads them; what libyaz passes over (a field that is not an object,
// a subfield that is not a text) is there too, so that its loss is seen.
SourceRecord json_source(const json_node* record, std::string& leader) {
    constexpr const char* NOT_A_TEXT = "\x01(not a text)";
    SourceRecord source;
    each_member(record, [&](const json_node* member) {
        if (is_pair_named(member, "leader") && member->u.link[1]->type == json_node_string) {
            leader = member->u.link[1]->u.string;
        } else if (is_pair_named(member, "fields") && member->u.link[1]->type == json_node_array) {
            each_member(member->u.link[1], [&](const json_node* field) {
                if (field->type != json_node_object) {
                    source.push_back({"?", true, NOT_A_TEXT, {}, {}});
                    return true;
                }
                return each_member(field, [&](const json_node* pair) {
                    if (pair->type != json_node_pair) {
                        source.push_back({"?", true, NOT_A_TEXT, {}, {}});
                        return true;
                    }
                    const std::string tag = pair->u.link[0]->u.string;
                    const json_node* body = pair->u.link[1];
                    if (body->type == json_node_string) {
                        source.push_back({tag, true, body->u.string, {}, {}});
                        return true;
                    }
                    if (body->type != json_node_object) {
                        source.push_back({tag, true, NOT_A_TEXT, {}, {}});
                        return true;
                    }
                    SourceField data{tag, false, {}, {}, {}};
                    each_member(body, [&](const json_node* part) {
                        if (part->type != json_node_pair) return true;
                        const std::string name = part->u.link[0]->u.string;
                        const json_node* value = part->u.link[1];
                        if (name.size() == 4 && name.compare(0, 3, "ind") == 0 && name[3] >= '1' && name[3] <= '8' &&
                            value->type == json_node_string) {
                            const auto at = static_cast<std::size_t>(name[3] - '1');
                            if (data.indicators.size() <= at) data.indicators.resize(at + 1, ' ');
                            data.indicators[at] = value->u.string[0] != '\0' ? value->u.string[0] : ' ';
                        } else if (name == "subfields" && value->type == json_node_array) {
                            each_member(value, [&](const json_node* subfield) {
                                if (subfield->type != json_node_object) {
                                    data.subfields.push_back(NOT_A_TEXT);
                                    return true;
                                }
                                return each_member(subfield, [&](const json_node* code) {
                                    if (code->type == json_node_pair && code->u.link[1]->type == json_node_string) {
                                        data.subfields.push_back(std::string(code->u.link[0]->u.string) +
                                                                 code->u.link[1]->u.string);
                                    } else {
                                        data.subfields.push_back(NOT_A_TEXT);
                                    }
                                    return true;
                                });
                            });
                        }
                        return true;
                    });
                    source.push_back(std::move(data));
                    return true;
                });
            });
        }
        return true;
    });
    return source;
}

// One libyaz record handle and its output buffer.
class YazRecord {
public:
    explicit YazRecord(const YazLibrary& library)
        : library_(library), marc_(library.marc_create()), buffer_(library.buffer_alloc()) {}
    ~YazRecord() {
        library_.buffer_destroy(buffer_);
        library_.marc_destroy(marc_);
    }
    YazRecord(const YazRecord&) = delete;
    YazRecord& operator=(const YazRecord&) = delete;

    yaz_marc_t marc() const { return marc_; }

    // The record read last as ISO 2709 into record.image, when it holds the
    // whole of source; else the reason into record.error: libyaz cannot write
    // it, what it writes is no sound record, or a field or a text of the
    // source is not in it.
    void to_iso2709(ImportedRecord& record, const SourceRecord& source, std::string_view leader) {
        record.error = source_problem(source, indicator_count_of(leader));
        if (!record.error.empty()) return;
        std::string image = written(YAZ_MARC_ISO2709);
        if (image.empty()) {
            record.error = "libyaz could not write it as ISO 2709";
            return;
        }
        if (image.size() > MAX_IMAGE_LENGTH) {
            record.error = "too long for ISO 2709: " + std::to_string(image.size()) + " bytes";
            return;
        }
        image[LEADER_CHARSET] = 'a';
        record.error = unsound_image(image);
        if (record.error.empty()) record.error = lost_from_source(image, source);
        if (record.error.empty()) record.image = std::move(image);
    }

    // What libyaz said of the record read last (its notes, which the line form
    // shows in parentheses): the last of them, or fallback.
    std::string complaint(const char* fallback) {
        const std::string lines = written(YAZ_MARC_LINE);
        std::string last;
        std::size_t at = 0;
        while (at < lines.size()) {
            std::size_t end = lines.find('\n', at);
            if (end == std::string::npos) end = lines.size();
            const std::string_view line(lines.data() + at, end - at);
            if (line.size() >= 2 && line.front() == '(' && line.back() == ')') {
                last = std::string(line.substr(1, line.size() - 2));
            }
            at = end + 1;
        }
        return last.empty() ? fallback : last;
    }

private:
    std::string written(int mode) {
        library_.marc_xml(marc_, mode);
        library_.buffer_rewind(buffer_);
        if (library_.marc_write_mode(marc_, buffer_) != 0) return {};
        return std::string(wrbuf_buf(buffer_), wrbuf_len(buffer_));
    }

    const YazLibrary& library_;
    yaz_marc_t marc_;
    WRBUF buffer_;
};

// MARCXML. A record is a "record" element with no namespace or with MARC 21's
// or MARCXchange's, at any depth (a collection's children, a lone record, or
// the records inside an OAI-PMH answer, whose own "record" elements are in
// OAI's namespace and are looked into).
//
// libxml2's push parser is fed the input a piece at a time and builds the
// tree of the record it is in; each record element is handed out as soon as
// its end tag is parsed, so every whole record before a break is read. What
// stands outside the records is dropped as it ends, and the memory is that of
// one record. CDATA sections are text, and so are the entities the document
// defines itself; an external entity is never read, and a record that uses
// one is not converted.
class XmlImport final : public RecordImport {
public:
    XmlImport(const YazLibrary& library, const XmlLibrary& xml, int fd)
        : library_(library), xml_(xml), yaz_(library), fd_(fd), chunk_(READ_CHUNK) {
        xmlSAXHandler sax {};
        xml_.sax_version(&sax, 2);
        sax.startElementNs = start_element;
        sax.endElementNs = end_element;
        sax.characters = characters;
        sax.ignorableWhitespace = characters;
        sax.cdataBlock = cdata;
        sax.reference = reference;
        sax.comment = nullptr;
        sax.processingInstruction = nullptr;
        sax.serror = keep_error;
        sax.warning = nullptr;
        sax.error = nullptr;
        sax.fatalError = nullptr;
        xml_.set_generic_error(nullptr, ignore_generic);
        xml_.set_structured_error(nullptr, ignore_structured);
        parser_ = xml_.push_parser_create(&sax, nullptr, nullptr, 0, nullptr);
        if (parser_ == nullptr) return;
        parser_->_private = this;
        // Nothing is fetched from the network and no DTD is loaded.
        xml_.parser_options(parser_, XML_PARSE_NONET);
    }
    ~XmlImport() override {
        for (const Pending& pending : ready_) xml_.node_free(pending.node);
        if (record_ != nullptr) {
            xml_.node_unlink(record_);
            xml_.node_free(record_);
        }
        if (parser_ != nullptr) {
            if (parser_->myDoc != nullptr) xml_.doc_free(parser_->myDoc);
            xml_.parser_free(parser_);
        }
    }
    XmlImport(const XmlImport&) = delete;
    XmlImport& operator=(const XmlImport&) = delete;

    bool next(ImportedRecord& record) override {
        record = ImportedRecord{};
        while (ready_.empty() && !ended_) feed();
        if (ready_.empty()) return finish();
        const Pending pending = ready_.front();
        ready_.pop_front();
        convert(pending, record);
        xml_.node_free(pending.node);
        return true;
    }

private:
    // A record element whose end tag was parsed, out of the tree, with what
    // made it unfit for conversion while it was parsed (empty when nothing did).
    struct Pending {
        xmlNodePtr node;
        std::string problem;
    };

    // The next piece of the input into the parser; at the end of the input
    // (or of what can be read of it, or where the XML breaks) ended_.
    void feed() {
        if (parser_ == nullptr) {
            ended_ = true;
            return;
        }
        ssize_t got = 0;
        do {
            got = ::read(fd_, chunk_.data(), chunk_.size());
        } while (got < 0 && errno == EINTR);
        if (got < 0 && error_.what.empty()) {
            error_.line = parser_->input != nullptr ? parser_->input->line : 0;
            error_.what = "the file could not be read on from here";
        }
        at_end_ = got <= 0;
        const int status = xml_.parse_chunk(parser_, chunk_.data(), got > 0 ? static_cast<int>(got) : 0, at_end_);
        if (got <= 0 || status != 0 || !error_.what.empty()) ended_ = true;
    }

    bool finish() {
        if (!error_.what.empty() && stopped_.what.empty()) {
            stopped_ = error_;
            if (stopped_.line <= 0) stopped_.line = 1;
        }
        return false;
    }

    static XmlImport* self_of(void* context) {
        auto* parser = static_cast<xmlParserCtxtPtr>(context);
        return parser != nullptr ? static_cast<XmlImport*>(parser->_private) : nullptr;
    }
    // Whether the call comes from the document's own parser: libxml2 parses
    // an entity's text with a parser of its own, whose nodes make the
    // entity's content and are kept whole.
    bool is_main(void* context) const { return context == parser_; }

    static void start_element(void* context, const xmlChar* name, const xmlChar* prefix, const xmlChar* uri,
                              int namespaces, const xmlChar** names, int attributes, int defaulted,
                              const xmlChar** values) {
        XmlImport* self = self_of(context);
        const XmlLibrary& xml = *xml_library();
        xml.sax_start_element(context, name, prefix, uri, namespaces, names, attributes, defaulted, values);
        if (self == nullptr || !self->is_main(context)) return;
        auto* parser = static_cast<xmlParserCtxtPtr>(context);
        if (self->record_ == nullptr && is_record_element(name, uri)) {
            self->record_ = parser->node;
            self->record_bytes_ = 0;
            self->record_problem_.clear();
        }
        if (self->record_ != nullptr) self->record_bytes_ += ELEMENT_COST;
    }

    static void end_element(void* context, const xmlChar* name, const xmlChar* prefix, const xmlChar* uri) {
        XmlImport* self = self_of(context);
        const XmlLibrary& xml = *xml_library();
        auto* parser = static_cast<xmlParserCtxtPtr>(context);
        xmlNodePtr ended = parser->node;
        xml.sax_end_element(context, name, prefix, uri);
        if (self == nullptr || !self->is_main(context) || ended == nullptr) return;
        if (ended == self->record_) {
            xml.node_unlink(ended);
            self->ready_.push_back({ended, std::move(self->record_problem_)});
            self->record_ = nullptr;
            self->record_problem_.clear();
        } else if (self->record_ == nullptr || self->record_bytes_ > LONGEST_XML_RECORD) {
            // Outside the records nothing is kept, nor the rest of a record
            // too long to convert.
            xml.node_unlink(ended);
            xml.node_free(ended);
        }
    }

    // Text inside a record goes into its tree; a record grown past
    // LONGEST_XML_RECORD keeps no more and is not converted.
    void take_text(void* context, const xmlChar* text, int length) {
        if (record_ == nullptr || length <= 0) return;
        record_bytes_ += static_cast<std::size_t>(length);
        if (record_bytes_ > LONGEST_XML_RECORD) {
            if (record_problem_.empty()) {
                record_problem_ = "the record is over " + std::to_string(LONGEST_XML_RECORD >> 20) + " MiB of XML";
            }
            return;
        }
        xml_.sax_characters(context, text, length);
    }

    static void characters(void* context, const xmlChar* text, int length) {
        XmlImport* self = self_of(context);
        if (self == nullptr || !self->is_main(context)) {
            xml_library()->sax_characters(context, text, length);
            return;
        }
        self->take_text(context, text, length);
    }

    static void cdata(void* context, const xmlChar* text, int length) {
        XmlImport* self = self_of(context);
        if (self == nullptr || !self->is_main(context)) {
            xml_library()->sax_cdata(context, text, length);
            return;
        }
        self->take_text(context, text, length);
    }

    static void reference(void* context, const xmlChar* name) {
        XmlImport* self = self_of(context);
        if (self == nullptr || !self->is_main(context)) {
            xml_library()->sax_reference(context, name);
            return;
        }
        if (self->record_ == nullptr) return;
        auto* parser = static_cast<xmlParserCtxtPtr>(context);
        xmlEntityPtr entity = self->xml_.doc_entity(parser->myDoc, name);
        if (entity == nullptr || entity->etype != XML_INTERNAL_GENERAL_ENTITY) {
            if (self->record_problem_.empty()) {
                self->record_problem_ =
                    "it uses the entity &" + std::string(reinterpret_cast<const char*>(name)) + ";, which is not read";
            }
            return;
        }
        std::string text;
        if (!entity_text(entity, 0, text)) {
            if (self->record_problem_.empty()) {
                self->record_problem_ = "its entity &" + std::string(reinterpret_cast<const char*>(name)) +
                                        "; expands to more than " + std::to_string(MAX_IMAGE_LENGTH) + " bytes";
            }
            return;
        }
        self->take_text(context, reinterpret_cast<const xmlChar*>(text.data()), static_cast<int>(text.size()));
    }

    // The text an internal entity stands for, its own entities expanded in
    // turn, into text; false when it nests too deep or grows past what a
    // record can hold.
    static bool entity_text(xmlEntityPtr entity, int depth, std::string& text) {
        if (depth > DEEPEST_ENTITY_NESTING) return false;
        if (entity->children == nullptr) {
            if (entity->content != nullptr) text += reinterpret_cast<const char*>(entity->content);
            return text.size() <= MAX_IMAGE_LENGTH;
        }
        return nodes_text(entity->children, depth, text);
    }
    static bool nodes_text(xmlNodePtr node, int depth, std::string& text) {
        for (; node != nullptr; node = node->next) {
            switch (node->type) {
            case XML_TEXT_NODE:
            case XML_CDATA_SECTION_NODE:
                if (node->content != nullptr) text += reinterpret_cast<const char*>(node->content);
                break;
            case XML_ENTITY_REF_NODE: {
                auto* inner = reinterpret_cast<xmlEntityPtr>(node->children);
                if (inner != nullptr && inner->etype == XML_INTERNAL_GENERAL_ENTITY &&
                    !entity_text(inner, depth + 1, text)) {
                    return false;
                }
                break;
            }
            case XML_ELEMENT_NODE:
                if (!nodes_text(node->children, depth, text)) return false;
                break;
            default:
                break;
            }
            if (text.size() > MAX_IMAGE_LENGTH) return false;
        }
        return true;
    }

    static void ignore_generic(void*, const char*, ...) {}
    static void ignore_structured(void*, xmlErrorPtr) {}
    static void keep_error(void* context, xmlErrorPtr error) {
        XmlImport* self = self_of(context);
        // Only a fatal error ends the document; after any other (an entity no
        // declaration in reach defines, a namespace that is no URI) the parser
        // reads on, and what it means for a record is the record's.
        if (self == nullptr || error == nullptr || error->level < XML_ERR_FATAL || !self->error_.what.empty()) return;
        std::string what = error->message != nullptr ? error->message : "the XML is not well-formed";
        while (!what.empty() && (what.back() == '\n' || what.back() == ' ')) what.pop_back();
        // libxml2 says "Extra content at the end of the document" also of a
        // file that ends inside an element.
        const xmlParserCtxtPtr parser = self->parser_;
        if (self->at_end_ && error->code == XML_ERR_DOCUMENT_END && parser->nameNr > 0 && parser->name != nullptr) {
            what = std::string("the file ends before the end tag of ") + reinterpret_cast<const char*>(parser->name);
        }
        self->error_.line = error->line;
        self->error_.what = what.empty() ? "the XML is not well-formed" : what;
    }

    static bool is_record_element(const xmlChar* name, const xmlChar* uri) {
        if (name == nullptr || std::strcmp(reinterpret_cast<const char*>(name), "record") != 0) return false;
        if (uri == nullptr) return true;
        const std::string_view space = reinterpret_cast<const char*>(uri);
        return space == "http://www.loc.gov/MARC21/slim" || space.substr(0, 25) == "info:lc/xmlns/marcxchange";
    }

    static bool named(xmlNodePtr node, const char* name) {
        return node->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
    }
    // All the text under a node, as a reader of the document sees it.
    static std::string text_of(xmlNodePtr node) {
        std::string text;
        for (xmlNodePtr child = node->children; child != nullptr; child = child->next) {
            if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) {
                if (child->content != nullptr) text += reinterpret_cast<const char*>(child->content);
            } else if (child->type == XML_ELEMENT_NODE) {
                text += text_of(child);
            }
        }
        return text;
    }
    static std::string attribute(xmlNodePtr node, const char* name) {
        for (xmlAttrPtr attr = node->properties; attr != nullptr; attr = attr->next) {
            if (std::strcmp(reinterpret_cast<const char*>(attr->name), name) == 0) {
                return text_of(reinterpret_cast<xmlNodePtr>(attr));
            }
        }
        return {};
    }
    // The record's leader and fields as the document holds them.
    static SourceRecord source_of(xmlNodePtr record, std::string& leader) {
        SourceRecord source;
        for (xmlNodePtr child = record->children; child != nullptr; child = child->next) {
            if (named(child, "leader")) {
                leader = text_of(child);
            } else if (named(child, "controlfield")) {
                source.push_back({attribute(child, "tag"), true, text_of(child), {}, {}});
            } else if (named(child, "datafield")) {
                SourceField field{attribute(child, "tag"), false, {}, {}, {}};
                for (xmlAttrPtr attr = child->properties; attr != nullptr; attr = attr->next) {
                    const char* name = reinterpret_cast<const char*>(attr->name);
                    if (std::strncmp(name, "ind", 3) != 0 || name[3] < '1' || name[3] > '9' || name[4] != '\0') continue;
                    const auto at = static_cast<std::size_t>(name[3] - '1');
                    const std::string value = text_of(reinterpret_cast<xmlNodePtr>(attr));
                    if (field.indicators.size() <= at) field.indicators.resize(at + 1, ' ');
                    field.indicators[at] = value.empty() ? ' ' : value[0];
                }
                for (xmlNodePtr subfield = child->children; subfield != nullptr; subfield = subfield->next) {
                    if (subfield->type == XML_ELEMENT_NODE) {
                        field.subfields.push_back(attribute(subfield, "code") + text_of(subfield));
                    }
                }
                source.push_back(std::move(field));
            }
        }
        return source;
    }

    void convert(const Pending& pending, ImportedRecord& record) {
        if (!pending.problem.empty()) {
            record.error = pending.problem;
        } else if (library_.marc_read_xml(yaz_.marc(), pending.node) == 0) {
            std::string leader;
            const SourceRecord source = source_of(pending.node, leader);
            yaz_.to_iso2709(record, source, leader);
        } else {
            record.error = yaz_.complaint("libyaz could not read the record element");
        }
        if (!record.error.empty()) record.source = dump(pending.node);
    }

    std::string dump(xmlNodePtr node) const {
        xmlBufferPtr text = xml_.text_create();
        if (text == nullptr) return {};
        xml_.node_dump(text, node->doc, node, 0, 0);
        std::string dumped(reinterpret_cast<const char*>(xml_.text_content(text)),
                           static_cast<std::size_t>(xml_.text_length(text)));
        xml_.text_free(text);
        return dumped;
    }

    // What an element costs a record beyond its text, for LONGEST_XML_RECORD.
    static constexpr std::size_t ELEMENT_COST = 64;
    // A record's XML is at most a few hundred kilobytes; beyond this its text
    // is not kept and it is not converted.
    static constexpr std::size_t LONGEST_XML_RECORD = 8 * 1024 * 1024;  // under libxml2's own limit of a text
    static constexpr int DEEPEST_ENTITY_NESTING = 16;

    const YazLibrary& library_;
    const XmlLibrary& xml_;
    YazRecord yaz_;
    int fd_;
    std::vector<char> chunk_;
    xmlParserCtxtPtr parser_ = nullptr;
    xmlNodePtr record_ = nullptr;  // the record element being parsed, in the tree
    std::size_t record_bytes_ = 0;
    std::string record_problem_;
    std::deque<Pending> ready_;
    ImportBreak error_;  // the first error libxml2 reported, or the read error
    bool at_end_ = false;  // the input is read to its end and the parser told so
    bool ended_ = false;
};

// The bytes of a descriptor, one at a time, counting lines.
class ByteSource {
public:
    explicit ByteSource(int fd) : fd_(fd), buffer_(READ_CHUNK, '\0') {}
    // The next byte, or -1 at the end (or on a read error, which read_failed tells).
    int peek() {
        if (at_ == size_ && !fill()) return -1;
        return static_cast<std::uint8_t>(buffer_[at_]);
    }
    int get() {
        const int c = peek();
        if (c < 0) return c;
        ++at_;
        if (c == '\n') ++line_;
        return c;
    }
    std::int64_t line() const { return line_; }
    bool read_failed() const { return read_failed_; }
    std::int64_t bytes_read() const { return bytes_read_; }

private:
    bool fill() {
        for (;;) {
            const ssize_t got = ::read(fd_, buffer_.data(), buffer_.size());
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) read_failed_ = true;
            if (got <= 0) return false;
            at_ = 0;
            size_ = static_cast<std::size_t>(got);
            bytes_read_ += got;
            return true;
        }
    }
    int fd_;
    std::string buffer_;
    std::size_t at_ = 0, size_ = 0;
    std::int64_t line_ = 1;
    std::int64_t bytes_read_ = 0;
    bool read_failed_ = false;
};

// MARC-in-JSON: one record object, an array of them, or objects one after
// another (one a line, as JSON Lines has them). Each object is found by its
// braces, outside strings, and parsed alone.
class JsonImport final : public RecordImport {
public:
    JsonImport(const YazLibrary& library, int fd) : library_(library), yaz_(library), source_(fd) {}

    bool next(ImportedRecord& record) override {
        record = ImportedRecord{};
        if (ended_) return false;
        skip_blanks();
        if (first_) {
            first_ = false;
            if (source_.peek() == '[') {
                in_array_ = true;
                source_.get();
                skip_blanks();
            }
        }
        if (in_array_) {
            // Commas between records; the array's end.
            while (source_.peek() == ',') {
                source_.get();
                skip_blanks();
            }
            if (source_.peek() == ']') {
                source_.get();
                in_array_ = false;
                after_array_ = true;
                skip_blanks();
            }
        }
        if (source_.peek() < 0) return end();
        if (after_array_) return broken("text follows the array of records");
        if (source_.peek() != '{') return broken("a record object was expected here");
        std::string text;
        const std::int64_t start_line = source_.line();
        if (!take_object(text)) return broken_at(start_line, "the file ends inside the record that starts here");
        if (text.size() > LONGEST_JSON_RECORD) {
            record.error = "the record is over " + std::to_string(LONGEST_JSON_RECORD >> 20) + " MiB of JSON";
            record.source = text.substr(0, STAND_IN_SOURCE_LIMIT);
            return true;
        }
        convert(text, record);
        return true;
    }

private:
    void skip_blanks() {
        for (int c = source_.peek(); c == ' ' || c == '\t' || c == '\r' || c == '\n'; c = source_.peek()) source_.get();
        // A byte order mark before the first record.
        if (first_ && source_.peek() == 0xEF) {
            for (int i = 0; i < 3; ++i) source_.get();
            skip_blanks();
        }
    }

    // The object from its "{" to its matching "}", into text (its first
    // LONGEST_JSON_RECORD + 1 bytes); false when the input ends first.
    bool take_object(std::string& text) {
        int depth = 0;
        deepest_ = 0;
        bool in_string = false, escaped = false;
        for (int c = source_.get(); c >= 0; c = source_.get()) {
            if (text.size() <= LONGEST_JSON_RECORD) text.push_back(static_cast<char>(c));
            if (in_string) {
                if (escaped) escaped = false;
                else if (c == '\\') escaped = true;
                else if (c == '"') in_string = false;
            } else if (c == '"') {
                in_string = true;
            } else if (c == '{' || c == '[') {
                deepest_ = std::max(deepest_, ++depth);
            } else if ((c == '}' || c == ']') && --depth == 0) {
                return true;
            }
        }
        return false;
    }

    void convert(const std::string& text, ImportedRecord& record) {
        const char* message = nullptr;
        std::size_t position = 0;
        json_node* node = nullptr;
        std::string joined;
        if (deepest_ > DEEPEST_JSON_NESTING) {
            record.error = "its JSON nests deeper than " + std::to_string(DEEPEST_JSON_NESTING);
        } else if (text.find('\0') != std::string::npos) {
            record.error = "its JSON holds a zero byte";
        } else if (joined = json_surrogates_joined(text, record.error); !record.error.empty()) {
            // A lone half of a surrogate pair or an escaped zero byte: record.error says which.
        } else if ((node = library_.json_parse(joined.c_str(), &message, &position)) == nullptr) {
            record.error = std::string("JSON: ") + (message != nullptr ? message : "not JSON") + " at byte " +
                           std::to_string(position);
        } else {
            record.error = json_record_problem(node);
            if (record.error.empty()) {
                library_.marc_reset(yaz_.marc());
                if (library_.marc_read_json_node(yaz_.marc(), node) == 0) {
                    std::string leader;
                    const SourceRecord source = json_source(node, leader);
                    yaz_.to_iso2709(record, source, leader);
                } else {
                    record.error = yaz_.complaint("it is not a MARC-in-JSON record");
                }
            }
            library_.json_remove(node);
        }
        if (!record.error.empty()) record.source = text;
    }

    bool end() {
        ended_ = true;
        if (source_.read_failed()) return broken("the file could not be read on from here");
        if (in_array_) return broken("the file ends inside the array of records");
        return false;
    }
    bool broken(const char* what) { return broken_at(source_.line(), what); }
    bool broken_at(std::int64_t line, const char* what) {
        ended_ = true;
        stopped_.line = line;
        stopped_.what = what;
        return false;
    }

    const YazLibrary& library_;
    YazRecord yaz_;
    ByteSource source_;
    int deepest_ = 0;  // how deep the object last taken nests
    bool first_ = true;
    bool in_array_ = false;
    bool after_array_ = false;
    bool ended_ = false;
};

// .mrk: read with read(), a record at a time (its lines up to a blank one),
// each given to MnemonicReader, which reports the line of its problem itself.
// A regular file that ends before the size it had when the reading began was
// cut short meanwhile, and says so.
class MnemonicImport final : public RecordImport {
public:
    explicit MnemonicImport(int fd) : source_(fd) {
        struct stat st {};
        const off_t start = ::lseek(fd, 0, SEEK_CUR);
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && start >= 0 && st.st_size > start) {
            expected_bytes_ = static_cast<std::int64_t>(st.st_size - start);
        }
    }

    bool next(ImportedRecord& record) override {
        record = ImportedRecord{};
        if (ended_) return false;
        std::string text;
        std::int64_t first_line = 0;
        bool over = false;
        std::string line;
        for (;;) {
            const std::int64_t number = source_.line();
            line.clear();
            const bool got = take_line(line);
            if (!got && line.empty()) break;
            const bool blank = line.find_first_not_of(" \t\r\n") == std::string::npos;
            if (blank && first_line == 0) continue;  // between records
            if (blank) break;
            if (first_line == 0) first_line = number;
            if (text.size() + line.size() > LONGEST_MNEMONIC_RECORD) {
                over = true;
            } else {
                text += line;
            }
            if (!got) break;
        }
        if (first_line == 0) return end();
        if (over) {
            record.error = "line " + std::to_string(first_line) + ": the record is over " +
                           std::to_string(LONGEST_MNEMONIC_RECORD >> 20) + " MiB of text";
            record.source = text.substr(0, STAND_IN_SOURCE_LIMIT);
            return true;
        }
        MnemonicReader reader(text, static_cast<std::size_t>(first_line));
        MnemonicRecord read;
        if (!reader.next(read)) return end();
        record.error = std::move(read.error);
        if (record.error.empty()) {
            record.error = unsound_image(read.image);
            if (!record.error.empty()) record.error = "line " + std::to_string(read.first_line) + ": " + record.error;
        }
        if (record.error.empty()) {
            record.image = std::move(read.image);
        } else {
            record.source = std::move(text);
        }
        return true;
    }

private:
    // The next line with its line end into line; false at the end of the
    // input (line then holds what stood after the last line end).
    bool take_line(std::string& line) {
        for (int c = source_.get(); c >= 0; c = source_.get()) {
            if (line.size() <= LONGEST_MNEMONIC_RECORD) line.push_back(static_cast<char>(c));
            if (c == '\n') return true;
        }
        return false;
    }

    bool end() {
        ended_ = true;
        if (source_.read_failed()) {
            stopped_.line = source_.line();
            stopped_.what = "the file could not be read on from here";
        } else if (expected_bytes_ > 0 && source_.bytes_read() < expected_bytes_) {
            stopped_.line = source_.line();
            stopped_.what = "the file was cut short while it was read";
        }
        return false;
    }

    // A record of 99999 bytes is a few hundred kilobytes of lines at most;
    // text beyond this in one record is not kept.
    static constexpr std::size_t LONGEST_MNEMONIC_RECORD = 16 * 1024 * 1024;

    ByteSource source_;
    std::int64_t expected_bytes_ = 0;  // a regular file's size from where the reading began
    bool ended_ = false;
};

}  // namespace

std::unique_ptr<RecordImport> open_record_import(InputFormat format, int fd, std::string& problem) {
    if (format == InputFormat::Iso2709) return nullptr;
    if (format == InputFormat::Mnemonic) return std::make_unique<MnemonicImport>(fd);
    const YazLibrary* library = yaz_library();
    if (library == nullptr) {
        problem = std::string("libyaz (") + VELLUMIN_YAZ_SONAME + ") could not be loaded";
        return nullptr;
    }
    if (format == InputFormat::MarcXml) {
        const XmlLibrary* xml = xml_library();
        if (xml == nullptr) {
            problem = std::string("libxml2 (") + VELLUMIN_XML2_SONAME + ") could not be loaded";
            return nullptr;
        }
        return std::make_unique<XmlImport>(*library, *xml, fd);
    }
    return std::make_unique<JsonImport>(*library, fd);
}

}  // namespace vellumin
