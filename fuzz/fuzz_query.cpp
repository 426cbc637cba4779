// Fuzz target for queries: the input, read as UTF-8, is parsed, and a query
// that parses is run on a small record under two conversions. Parsing must
// end with a query, a plain text or an error whose place lies inside the text
// (or just past it), read_query must read each query as one, and no query may
// crash or run without end.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "marc/marc.h"
#include "query/query.h"

namespace {

using namespace vellumin;

[[noreturn]] void broken(const char* promise) {
    std::fprintf(stderr, "broken promise: %s\n", promise);
    __builtin_trap();
}

std::u32string characters_of(const std::uint8_t* data, std::size_t size) {
    std::u32string out;
    for (std::size_t i = 0; i < size; ++i) out += static_cast<char32_t>(data[i] < 0x80 ? data[i] : 0x80 + data[i]);
    return out;
}

const MarcRecord& sample() {
    static const std::unique_ptr<MarcRecord> record = [] {
        std::unique_ptr<MarcRecord> r = record_new(MarcFormat::Usmarc);
        add_node(*r, "ldr", "01234nam a2200289 a 4500");
        add_node(*r, "001", "ocm00123456");
        add_node(*r, "008", "850101s1985    nyu           000 0 rus d");
        add_node(*r, "245", "10");
        add_node(*r, "245a", "Needlework basics /");
        add_node(*r, "650", " 4");
        add_node(*r, "650a", "Mao\xC3\xAFsme \xE8\x80");
        return r;
    }();
    return *record;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::u32string text = characters_of(data, size);
    const Query query = parse_query(text);
    if (query.kind == Query::Kind::Error && query.error.position > text.size()) broken("error inside the text");
    if (query.kind == Query::Kind::Plain && query.plain != text) broken("a plain text is the text");
    for (const QueryUse use : {QueryUse::Search, QueryUse::Batch}) {
        const Query read = read_query(text, use);
        if (read.kind == Query::Kind::Error && read.error.position > text.size()) broken("error inside the text");
        if (read.kind != query.kind && query.kind == Query::Kind::Expression) broken("a query is read as one");
        if (read.searched_as_text && use == QueryUse::Batch) broken("--find searches no text it was not given");
    }
    if (query.kind != Query::Kind::Expression) return 0;
    auto scratch = make_query_scratch();
    for (ViewerCharset charset : {ViewerCharset::Unicode, ViewerCharset::Marc8}) {
        const QueryDecoder decode = [charset](std::string_view bytes, DecodedText& out) {
            decode_for_display(bytes, charset, out);
        };
        query_matches(query, sample(), decode, *scratch);
    }
    return 0;
}
