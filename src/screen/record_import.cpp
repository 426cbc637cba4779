// The three readers. libyaz is loaded by its shared-object name, and libxml2's
// functions are looked up through it (libyaz links libxml2, so the nodes the
// reader expands are the ones yaz_marc_read_xml reads). libxml2 reports to
// standard error unless told otherwise, which would write over the screen: every
// report goes to the reader's handler, which keeps the first error.
#include "screen/record_import.h"

#include <dlfcn.h>
#include <libxml/xmlreader.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <yaz/json.h>
#include <yaz/marcdisp.h>
#include <yaz/wrbuf.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "marc/marc.h"
#include "marc/mnemonic.h"

namespace vellumin {

namespace {

struct ImportLibrary {
    decltype(&yaz_marc_create) marc_create = nullptr;
    decltype(&yaz_marc_destroy) marc_destroy = nullptr;
    decltype(&yaz_marc_xml) marc_xml = nullptr;
    decltype(&yaz_marc_read_xml) marc_read_xml = nullptr;
    decltype(&yaz_marc_read_json_node) marc_read_json_node = nullptr;
    decltype(&yaz_marc_write_mode) marc_write_mode = nullptr;
    decltype(&yaz_marc_reset) marc_reset = nullptr;
    decltype(&wrbuf_alloc) buffer_alloc = nullptr;
    decltype(&wrbuf_destroy) buffer_destroy = nullptr;
    decltype(&wrbuf_rewind) buffer_rewind = nullptr;
    decltype(&json_parse2) json_parse = nullptr;
    decltype(&json_remove_node) json_remove = nullptr;

    decltype(&xmlReaderForFd) reader_for_fd = nullptr;
    decltype(&xmlFreeTextReader) reader_free = nullptr;
    decltype(&xmlTextReaderRead) reader_read = nullptr;
    decltype(&xmlTextReaderNext) reader_next = nullptr;
    decltype(&xmlTextReaderNodeType) reader_node_type = nullptr;
    decltype(&xmlTextReaderConstLocalName) reader_local_name = nullptr;
    decltype(&xmlTextReaderConstNamespaceUri) reader_namespace = nullptr;
    decltype(&xmlTextReaderExpand) reader_expand = nullptr;
    decltype(&xmlTextReaderGetParserLineNumber) reader_line = nullptr;
    decltype(&xmlTextReaderSetStructuredErrorHandler) reader_set_error_handler = nullptr;
    decltype(&xmlSetGenericErrorFunc) set_generic_error = nullptr;
    decltype(&xmlSetStructuredErrorFunc) set_structured_error = nullptr;
    decltype(&xmlBufferCreate) text_create = nullptr;
    decltype(&xmlBufferFree) text_free = nullptr;
    decltype(&xmlNodeDump) node_dump = nullptr;
    decltype(&xmlBufferContent) text_content = nullptr;
    decltype(&xmlBufferLength) text_length = nullptr;
};

template <typename Function>
bool look_up(void* handle, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(handle, name));
    return function != nullptr;
}

const ImportLibrary* load() {
    void* handle = dlopen(VELLUMIN_YAZ_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return nullptr;
    static ImportLibrary l;
    const bool found =
        look_up(handle, "yaz_marc_create", l.marc_create) && look_up(handle, "yaz_marc_destroy", l.marc_destroy) &&
        look_up(handle, "yaz_marc_xml", l.marc_xml) && look_up(handle, "yaz_marc_read_xml", l.marc_read_xml) &&
        look_up(handle, "yaz_marc_read_json_node", l.marc_read_json_node) &&
        look_up(handle, "yaz_marc_write_mode", l.marc_write_mode) && look_up(handle, "yaz_marc_reset", l.marc_reset) &&
        look_up(handle, "wrbuf_alloc", l.buffer_alloc) &&
        look_up(handle, "wrbuf_destroy", l.buffer_destroy) && look_up(handle, "wrbuf_rewind", l.buffer_rewind) &&
        look_up(handle, "json_parse2", l.json_parse) && look_up(handle, "json_remove_node", l.json_remove) &&
        look_up(handle, "xmlReaderForFd", l.reader_for_fd) && look_up(handle, "xmlFreeTextReader", l.reader_free) &&
        look_up(handle, "xmlTextReaderRead", l.reader_read) && look_up(handle, "xmlTextReaderNext", l.reader_next) &&
        look_up(handle, "xmlTextReaderNodeType", l.reader_node_type) &&
        look_up(handle, "xmlTextReaderConstLocalName", l.reader_local_name) &&
        look_up(handle, "xmlTextReaderConstNamespaceUri", l.reader_namespace) &&
        look_up(handle, "xmlTextReaderExpand", l.reader_expand) &&
        look_up(handle, "xmlTextReaderGetParserLineNumber", l.reader_line) &&
        look_up(handle, "xmlTextReaderSetStructuredErrorHandler", l.reader_set_error_handler) &&
        look_up(handle, "xmlSetGenericErrorFunc", l.set_generic_error) &&
        look_up(handle, "xmlSetStructuredErrorFunc", l.set_structured_error) &&
        look_up(handle, "xmlBufferCreate", l.text_create) && look_up(handle, "xmlBufferFree", l.text_free) &&
        look_up(handle, "xmlNodeDump", l.node_dump) && look_up(handle, "xmlBufferContent", l.text_content) &&
        look_up(handle, "xmlBufferLength", l.text_length);
    if (!found) {
        dlclose(handle);
        return nullptr;
    }
    return &l;
}

const ImportLibrary* import_library() {
    static const ImportLibrary* const library = load();
    return library;
}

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

// One libyaz record handle and its output buffer.
class YazRecord {
public:
    explicit YazRecord(const ImportLibrary& library)
        : library_(library), marc_(library.marc_create()), buffer_(library.buffer_alloc()) {}
    ~YazRecord() {
        library_.buffer_destroy(buffer_);
        library_.marc_destroy(marc_);
    }
    YazRecord(const YazRecord&) = delete;
    YazRecord& operator=(const YazRecord&) = delete;

    yaz_marc_t marc() const { return marc_; }

    // The record read last as ISO 2709 into record.image; the reason into
    // record.error when libyaz cannot write it or what it writes is no sound
    // record.
    void to_iso2709(ImportedRecord& record) {
        std::string image = written(YAZ_MARC_ISO2709);
        if (image.empty()) {
            record.error = "libyaz could not write it as ISO 2709";
            return;
        }
        if (image.size() > MAX_IMAGE_LENGTH) {
            record.error = "it is " + std::to_string(image.size()) + " bytes long as ISO 2709, over " +
                           std::to_string(MAX_RECORD_LENGTH);
            return;
        }
        image[LEADER_CHARSET] = 'a';
        record.error = unsound_image(image);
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

    const ImportLibrary& library_;
    yaz_marc_t marc_;
    WRBUF buffer_;
};

// MARCXML. A record is a "record" element with no namespace or with MARC 21's
// or MARCXchange's, at any depth (a collection's children, a lone record, or
// the records inside an OAI-PMH answer, whose own "record" elements are in
// OAI's namespace and are looked into).
class XmlImport final : public RecordImport {
public:
    XmlImport(const ImportLibrary& library, int fd) : library_(library), yaz_(library) {
        // Nothing is fetched from the network, no DTD is loaded and entities
        // other than the five predefined ones and character references are not
        // expanded: the input decides nothing beyond its own text.
        reader_ = library_.reader_for_fd(fd, nullptr, nullptr, XML_PARSE_NONET | XML_PARSE_COMPACT);
        library_.set_generic_error(nullptr, ignore_generic);
        library_.set_structured_error(nullptr, ignore_structured);
        if (reader_ != nullptr) library_.reader_set_error_handler(reader_, keep_error, this);
    }
    ~XmlImport() override {
        if (reader_ != nullptr) library_.reader_free(reader_);
    }
    XmlImport(const XmlImport&) = delete;
    XmlImport& operator=(const XmlImport&) = delete;

    // The reader parses the input in pieces of 512 bytes and hands out no node
    // of a piece in which the XML breaks: the records before the break are
    // read, but for those in the bytes just before it.
    bool next(ImportedRecord& record) override {
        record = ImportedRecord{};
        if (reader_ == nullptr || ended_) return false;
        for (;;) {
            const int status = at_next_ ? 1 : library_.reader_read(reader_);
            at_next_ = false;
            if (status == 0 && error_.what.empty()) return end();
            if (status != 1 || !error_.what.empty()) return broken();
            if (!is_record_element()) continue;
            xmlNodePtr node = library_.reader_expand(reader_);
            if (node == nullptr || !error_.what.empty()) return broken();
            convert(node, record);
            // Past the record's subtree, onto whatever follows it.
            const int moved = library_.reader_next(reader_);
            if (moved == 1) {
                at_next_ = true;
            } else if (moved == 0 && error_.what.empty()) {
                ended_ = true;
            }
            return true;
        }
    }

private:
    static void ignore_generic(void*, const char*, ...) {}
    static void ignore_structured(void*, xmlErrorPtr) {}
    static void keep_error(void* self, xmlErrorPtr error) {
        auto& import = *static_cast<XmlImport*>(self);
        if (error == nullptr || error->level < XML_ERR_ERROR || !import.error_.what.empty()) return;
        std::string what = error->message != nullptr ? error->message : "the XML is not well-formed";
        while (!what.empty() && (what.back() == '\n' || what.back() == ' ')) what.pop_back();
        import.error_.line = error->line;
        import.error_.what = what.empty() ? "the XML is not well-formed" : what;
    }

    bool is_record_element() const {
        if (library_.reader_node_type(reader_) != XML_READER_TYPE_ELEMENT) return false;
        const xmlChar* name = library_.reader_local_name(reader_);
        if (name == nullptr || std::strcmp(reinterpret_cast<const char*>(name), "record") != 0) return false;
        const xmlChar* uri = library_.reader_namespace(reader_);
        if (uri == nullptr) return true;
        const std::string_view space = reinterpret_cast<const char*>(uri);
        return space == "http://www.loc.gov/MARC21/slim" || space.substr(0, 25) == "info:lc/xmlns/marcxchange";
    }

    void convert(xmlNodePtr node, ImportedRecord& record) {
        if (library_.marc_read_xml(yaz_.marc(), node) == 0) {
            yaz_.to_iso2709(record);
        } else {
            record.error = yaz_.complaint("libyaz could not read the record element");
        }
        if (!record.error.empty()) record.source = dump(node);
    }

    std::string dump(xmlNodePtr node) const {
        xmlBufferPtr text = library_.text_create();
        if (text == nullptr) return {};
        library_.node_dump(text, node->doc, node, 0, 0);
        std::string dumped(reinterpret_cast<const char*>(library_.text_content(text)),
                           static_cast<std::size_t>(library_.text_length(text)));
        library_.text_free(text);
        return dumped;
    }

    bool end() {
        ended_ = true;
        return false;
    }
    bool broken() {
        ended_ = true;
        stopped_ = error_;
        if (stopped_.what.empty()) stopped_.what = "the XML is not well-formed";
        if (stopped_.line <= 0) stopped_.line = library_.reader_line(reader_);
        return false;
    }

    const ImportLibrary& library_;
    YazRecord yaz_;
    xmlTextReaderPtr reader_ = nullptr;
    ImportBreak error_;     // the first error libxml2 reported
    bool at_next_ = false;  // the reader stands on a node not yet looked at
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

private:
    bool fill() {
        for (;;) {
            const ssize_t got = ::read(fd_, buffer_.data(), buffer_.size());
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) read_failed_ = true;
            if (got <= 0) return false;
            at_ = 0;
            size_ = static_cast<std::size_t>(got);
            return true;
        }
    }
    int fd_;
    std::string buffer_;
    std::size_t at_ = 0, size_ = 0;
    std::int64_t line_ = 1;
    bool read_failed_ = false;
};

// MARC-in-JSON: one record object, an array of them, or objects one after
// another (one a line, as JSON Lines has them). Each object is found by its
// braces, outside strings, and parsed alone.
class JsonImport final : public RecordImport {
public:
    JsonImport(const ImportLibrary& library, int fd) : library_(library), yaz_(library), source_(fd) {}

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
        if (deepest_ > DEEPEST_JSON_NESTING) {
            record.error = "its JSON nests deeper than " + std::to_string(DEEPEST_JSON_NESTING);
        } else if (text.find('\0') != std::string::npos) {
            record.error = "its JSON holds a zero byte";
        } else if ((node = library_.json_parse(text.c_str(), &message, &position)) == nullptr) {
            record.error = std::string("JSON: ") + (message != nullptr ? message : "not JSON") + " at byte " +
                           std::to_string(position);
        } else {
            record.error = json_record_problem(node);
            if (record.error.empty()) {
                library_.marc_reset(yaz_.marc());
                if (library_.marc_read_json_node(yaz_.marc(), node) == 0) {
                    yaz_.to_iso2709(record);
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

    const ImportLibrary& library_;
    YazRecord yaz_;
    ByteSource source_;
    int deepest_ = 0;  // how deep the object last taken nests
    bool first_ = true;
    bool in_array_ = false;
    bool after_array_ = false;
    bool ended_ = false;
};

// .mrk: the file is mapped and read by MnemonicReader, which reports the line
// of each record's problem itself.
class MnemonicImport final : public RecordImport {
public:
    explicit MnemonicImport(int fd) {
        struct stat st {};
        const off_t start = ::lseek(fd, 0, SEEK_CUR);
        if (fstat(fd, &st) != 0 || start < 0 || st.st_size <= start) return;
        size_ = static_cast<std::size_t>(st.st_size);
        void* mapped = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
        if (mapped == MAP_FAILED) {
            stopped_.line = 1;
            stopped_.what = std::string("the file could not be mapped: ") + std::strerror(errno);
            size_ = 0;
            return;
        }
        ::madvise(mapped, size_, MADV_SEQUENTIAL);
        mapped_ = mapped;
        const std::string_view text(static_cast<const char*>(mapped), size_);
        reader_ = std::make_unique<MnemonicReader>(text.substr(static_cast<std::size_t>(start)));
    }
    ~MnemonicImport() override {
        reader_.reset();
        if (mapped_ != nullptr) ::munmap(mapped_, size_);
    }
    MnemonicImport(const MnemonicImport&) = delete;
    MnemonicImport& operator=(const MnemonicImport&) = delete;

    bool next(ImportedRecord& record) override {
        record = ImportedRecord{};
        if (reader_ == nullptr) return false;
        MnemonicRecord read;
        if (!reader_->next(read)) return false;
        record.error = std::move(read.error);
        if (record.error.empty()) {
            record.error = unsound_image(read.image);
            if (!record.error.empty()) record.error = "line " + std::to_string(read.first_line) + ": " + record.error;
        }
        if (record.error.empty()) record.image = std::move(read.image);
        return true;
    }

private:
    void* mapped_ = nullptr;
    std::size_t size_ = 0;
    std::unique_ptr<MnemonicReader> reader_;
};

}  // namespace

std::unique_ptr<RecordImport> open_record_import(InputFormat format, int fd, std::string& problem) {
    if (format == InputFormat::Iso2709) return nullptr;
    if (format == InputFormat::Mnemonic) return std::make_unique<MnemonicImport>(fd);
    const ImportLibrary* library = import_library();
    if (library == nullptr) {
        problem = std::string("libyaz (") + VELLUMIN_YAZ_SONAME + ") could not be loaded";
        return nullptr;
    }
    if (format == InputFormat::MarcXml) return std::make_unique<XmlImport>(*library, fd);
    return std::make_unique<JsonImport>(*library, fd);
}

}  // namespace vellumin
