// The query language of query/query.h: a recursive descent parser that keeps
// the position of every piece, a tree in one vector, and an evaluator that
// reads, once per test, either a record's list or its image straight from the
// bytes (marc/field_pieces.h), looking only at the fields of the test's tag. A
// text of printable ASCII, which every conversion shows as itself, is compared
// from its bytes; any other is decoded, and only when a test compares it.
// Regular expressions are compiled to machine code where PCRE2 can do so
// (otherwise its interpreter runs them), and each thread matches them with
// its own limits and stack, kept in its scratch.
#define PCRE2_CODE_UNIT_WIDTH 32
#include "query/query.h"

#include <pcre2.h>

#include <cstdint>
#include <cstring>

#include "marc/field_pieces.h"
#include "marc/field_walk.h"
#include "marc/marc.h"
#include "platform/cp866.h"
#include "text/messages.h"
#include "text/search_text.h"

namespace vellumin {

namespace {

constexpr std::size_t MAX_DEPTH = 100;             // nested parentheses and nots
constexpr std::size_t MAX_NODES = 1000;            // tests and the words joining them
// The limits of one match of a regular expression on one text. The
// patterns that take the most room per character, such as ^(\w|\s)+$, need
// 512 KiB of stack compiled and 8 MiB of heap interpreted on the 9,999
// characters a field can hold; the limits leave room for several times that.
// A step limit of PCRE2's own default ends a runaway pattern (^(a|a)+b on a
// run of 40 a's wants 2^40 steps) in some 30 ms compiled, 130 ms interpreted,
// while a pattern that matches an ordinary text takes a few steps a character.
constexpr std::uint32_t REGEX_MATCH_LIMIT = 10'000'000;
constexpr std::uint32_t REGEX_DEPTH_LIMIT = 10'000'000;  // the heap limit binds first
constexpr std::uint32_t REGEX_HEAP_LIMIT_KIB = 32 * 1024;
constexpr std::size_t REGEX_STACK_START = 32 * 1024;      // compiled code's stack, grown as used
constexpr std::size_t REGEX_STACK_MOST = 8 * 1024 * 1024;

enum class Compare { Exists, Contains, Equals, Regex };

struct Place {
    bool leader = false;
    char tag[3] = {0, 0, 0};  // '.' matches any character
    std::string codes;        // subfield codes; empty: the whole field
    int indicator = 0;        // 1 or 2; 0: none
    bool ranged = false;
    std::size_t from = 0, to = 0;  // positions, both included: bytes or characters (query.h)
};

struct Test {
    Place place;
    Compare compare = Compare::Exists;
    bool keep_marks = false;
    std::u32string value;  // folded as the compare folds the texts
    bool value_ascii = false;  // value holds only ASCII characters, which ascii_value holds as bytes
    std::string ascii_value;
    pcre2_code* regex = nullptr;
};

// Field: one field of test.place.tag holds for the tests under left, each of
// which names its place in that field alone.
enum class NodeKind { And, Or, Not, Test, Field };

struct Node {
    NodeKind kind = NodeKind::Test;
    std::size_t left = 0, right = 0;  // children, by index
    Test test;
};

}  // namespace

struct CompiledQuery {
    CompiledQuery() = default;
    CompiledQuery(const CompiledQuery&) = delete;
    CompiledQuery& operator=(const CompiledQuery&) = delete;
    ~CompiledQuery() {
        for (Node& node : nodes) {
            if (node.test.regex != nullptr) pcre2_code_free(node.test.regex);
        }
    }
    std::vector<Node> nodes;
    std::size_t root = 0;
};

struct QueryScratch {
    QueryScratch()
        : match_data(pcre2_match_data_create(1, nullptr)),
          match_context(pcre2_match_context_create(nullptr)),
          stack(pcre2_jit_stack_create(REGEX_STACK_START, REGEX_STACK_MOST, nullptr)) {
        if (match_context != nullptr) {
            pcre2_set_match_limit(match_context, REGEX_MATCH_LIMIT);
            pcre2_set_depth_limit(match_context, REGEX_DEPTH_LIMIT);
            pcre2_set_heap_limit(match_context, REGEX_HEAP_LIMIT_KIB);
            // Without a stack of its own, compiled code runs on PCRE2's 32 KiB,
            // which a few thousand characters outgrow.
            if (stack != nullptr) pcre2_jit_stack_assign(match_context, nullptr, stack);
        }
    }
    QueryScratch(const QueryScratch&) = delete;
    QueryScratch& operator=(const QueryScratch&) = delete;
    ~QueryScratch() {
        if (match_data != nullptr) pcre2_match_data_free(match_data);
        if (match_context != nullptr) pcre2_match_context_free(match_context);
        if (stack != nullptr) pcre2_jit_stack_free(stack);
    }
    // Whether a regular expression can be matched within its limits.
    bool ready() const { return match_data != nullptr && match_context != nullptr && stack != nullptr; }
    pcre2_match_data* match_data;
    pcre2_match_context* match_context;
    pcre2_jit_stack* stack;
    DecodedText decoded;
    std::u32string shown;
    std::u32string folded;
    std::string lowered;                // a text of printable ASCII in lower case
    char leader[LEADER_LENGTH] = {};    // an image's leader as the parse keeps it
};

std::unique_ptr<QueryScratch, void (*)(QueryScratch*)> make_query_scratch() {
    return {new QueryScratch(), [](QueryScratch* scratch) { delete scratch; }};
}

namespace {

bool is_blank(char32_t c) { return c == U' ' || c == U'\t'; }
// The signs a blank may be written with in an indicator or a position.
bool is_blank_sign(char32_t c) { return c == U'#' || c == U'\\' || c == U'_'; }
bool is_digit(char32_t c) { return c >= U'0' && c <= U'9'; }
char32_t ascii_lower(char32_t c) { return c >= U'A' && c <= U'Z' ? c - U'A' + U'a' : c; }

class Parser {
public:
    Parser(const std::u32string& text, CompiledQuery& out) : text_(text), out_(out) {}

    bool parse(QueryError& error) {
        skip_blanks();
        bool parsed = either(out_.root, 0);
        skip_blanks();
        if (parsed && at_ < text_.size()) parsed = fail(QueryProblem::UnexpectedText, at_);
        if (parsed) return true;
        error = error_;
        switch (error.problem) {
        case QueryProblem::ExpectedPlace:
        case QueryProblem::BadTag:
        case QueryProblem::BadAfterTag:
        case QueryProblem::UnexpectedText:
            if (after_bare_value(error.position)) error.hint = QueryHint::QuoteValue;
            break;
        default: break;
        }
        return false;
    }

private:
    const std::u32string& text_;
    CompiledQuery& out_;
    std::size_t at_ = 0;
    QueryError error_;
    const char* scope_tag_ = nullptr;  // inside tag{ }: its tag, which the tests there name
    std::size_t bare_value_end_ = std::u32string::npos;  // just after the last value read without quotes

    bool fail(QueryProblem problem, std::size_t position, std::string detail = {}) {
        error_ = QueryError{problem, position, std::move(detail)};
        return false;
    }

    // Whether words after a value without quotes broke the query there, as
    // the rest of "pride and prejudice" does: only blanks, and, or and not
    // stand between the value and the problem.
    bool after_bare_value(std::size_t position) const {
        if (bare_value_end_ == std::u32string::npos || position <= bare_value_end_ || position >= text_.size()) return false;
        std::u32string between;
        for (std::size_t i = bare_value_end_; i < position; ++i) between += ascii_lower(text_[i]);
        std::size_t at = 0;
        for (;;) {
            while (at < between.size() && is_blank(between[at])) ++at;
            if (at == between.size()) return true;
            bool known = false;
            for (const std::u32string_view joiner : {std::u32string_view(U"and"), std::u32string_view(U"or"),
                                                      std::u32string_view(U"not")}) {
                if (between.compare(at, joiner.size(), joiner) == 0 &&
                    (at + joiner.size() == between.size() || is_blank(between[at + joiner.size()]))) {
                    at += joiner.size();
                    known = true;
                    break;
                }
            }
            if (!known) return false;
        }
    }

    char32_t peek(std::size_t ahead = 0) const { return at_ + ahead < text_.size() ? text_[at_ + ahead] : 0; }
    void skip_blanks() {
        while (at_ < text_.size() && is_blank(text_[at_])) ++at_;
    }

    // A keyword at the cursor, ending where a blank, a parenthesis or the end follows.
    bool word(const char32_t* keyword) {
        std::size_t n = 0;
        while (keyword[n] != 0) {
            if (ascii_lower(peek(n)) != keyword[n]) return false;
            ++n;
        }
        const char32_t after = peek(n);
        if (after != 0 && !is_blank(after) && after != U'(' && after != U')' && after != U'}') return false;
        at_ += n;
        return true;
    }

    std::size_t add(Node node) {
        out_.nodes.push_back(std::move(node));
        return out_.nodes.size() - 1;
    }

    bool either(std::size_t& index, std::size_t depth) {
        if (!both(index, depth)) return false;
        for (;;) {
            skip_blanks();
            if (!word(U"or")) return true;
            skip_blanks();
            std::size_t right = 0;
            if (!both(right, depth)) return false;
            Node node;
            node.kind = NodeKind::Or;
            node.left = index;
            node.right = right;
            index = add(std::move(node));
        }
    }

    bool both(std::size_t& index, std::size_t depth) {
        if (!single(index, depth)) return false;
        for (;;) {
            skip_blanks();
            if (!word(U"and")) return true;
            skip_blanks();
            std::size_t right = 0;
            if (!single(right, depth)) return false;
            Node node;
            node.kind = NodeKind::And;
            node.left = index;
            node.right = right;
            index = add(std::move(node));
        }
    }

    bool single(std::size_t& index, std::size_t depth) {
        if (depth >= MAX_DEPTH) return fail(QueryProblem::TooDeep, at_);
        if (out_.nodes.size() >= MAX_NODES) return fail(QueryProblem::TooLong, at_);
        skip_blanks();
        if (word(U"not")) {
            skip_blanks();
            std::size_t inner = 0;
            if (!single(inner, depth + 1)) return false;
            Node node;
            node.kind = NodeKind::Not;
            node.left = inner;
            index = add(std::move(node));
            return true;
        }
        if (peek() == U'(') {
            const std::size_t open = at_++;
            if (!either(index, depth + 1)) return false;
            skip_blanks();
            if (peek() != U')') return fail(QueryProblem::UnclosedParenthesis, open);
            ++at_;
            return true;
        }
        if (scope_tag_ == nullptr && tag_at(0) && peek(3) == U'{') return field(index, depth);
        Node node;
        if (!test(node.test)) return false;
        index = add(std::move(node));
        return true;
    }

    // Whether three digits or dots, one a digit at least, stand at the cursor.
    bool tag_at(std::size_t ahead) const {
        bool digit = false;
        for (std::size_t i = 0; i < 3; ++i) {
            const char32_t c = peek(ahead + i);
            if (!is_digit(c) && c != U'.') return false;
            digit = digit || is_digit(c);
        }
        return digit;
    }

    // tag{ either }{ either }...: one field of the tag for which all of them hold.
    bool field(std::size_t& index, std::size_t depth) {
        char tag[4] = {static_cast<char>(peek()), static_cast<char>(peek(1)), static_cast<char>(peek(2)), 0};
        at_ += 3;
        std::size_t all = 0;
        bool first = true;
        while (peek() == U'{') {
            const std::size_t open = at_++;
            scope_tag_ = tag;
            std::size_t inner = 0;
            const bool read = either(inner, depth + 1);
            scope_tag_ = nullptr;
            if (!read) return false;
            skip_blanks();
            if (peek() != U'}') return fail(QueryProblem::UnclosedBrace, open);
            ++at_;
            if (first) {
                all = inner;
                first = false;
                continue;
            }
            Node node;
            node.kind = NodeKind::And;
            node.left = all;
            node.right = inner;
            all = add(std::move(node));
        }
        const char32_t after = peek();
        if (after != 0 && !is_blank(after) && after != U')') return fail(QueryProblem::BadAfterTag, at_);
        Node node;
        node.kind = NodeKind::Field;
        std::memcpy(node.test.place.tag, tag, 3);
        node.left = all;
        index = add(std::move(node));
        return true;
    }

    // A position: its digits, at most six.
    bool number(std::size_t& value, std::size_t slash) {
        const std::size_t start = at_;
        value = 0;
        while (is_digit(peek())) {
            if (at_ - start == 6) return fail(QueryProblem::PositionTooLarge, start);
            value = value * 10 + (text_[at_++] - U'0');
        }
        return at_ > start || fail(QueryProblem::BadRange, slash);
    }

    bool range(Place& place) {
        const std::size_t slash = at_++;
        if (!number(place.from, slash)) return false;
        place.to = place.from;
        if (peek() == U'-') {
            ++at_;
            if (!number(place.to, slash)) return false;
            if (place.to < place.from) return fail(QueryProblem::BackwardsRange, slash);
        }
        place.ranged = true;
        return true;
    }

    // Inside tag{ }: $codes, a range, ^1 or ^2 of the field, whose tag it takes.
    bool field_part(Place& place) {
        const std::size_t start = at_;
        const char32_t first = peek();
        if (first != U'$' && first != U'/' && first != U'^') return fail(QueryProblem::ExpectedFieldPart, start);
        std::memcpy(place.tag, scope_tag_, 3);
        if (first == U'^') {
            ++at_;
            if (peek() != U'1' && peek() != U'2') return fail(QueryProblem::BadIndicator, start);
            place.indicator = static_cast<int>(text_[at_++] - U'0');
        } else {
            if (first == U'$' && !codes(place)) return false;
            if (peek() == U'/' && !range(place)) return false;
        }
        const char32_t after = peek();
        if (after != 0 && !is_blank(after) && after != U')' && after != U'}' && after != U':' && after != U'=' &&
            after != U'~') {
            return fail(QueryProblem::BadAfterTag, at_);
        }
        return true;
    }

    bool codes(Place& place) {
        const std::size_t dollar = at_++;
        while (peek() != 0 && peek() < 0x80 &&
               (is_digit(peek()) || (ascii_lower(peek()) >= U'a' && ascii_lower(peek()) <= U'z'))) {
            place.codes += static_cast<char>(text_[at_++]);
        }
        if (place.codes.empty()) return fail(QueryProblem::BadCodes, dollar);
        return true;
    }

    bool place(Place& place) {
        if (scope_tag_ != nullptr) return field_part(place);
        const std::size_t start = at_;
        const char32_t first = peek();
        if (first == 0 || first == U')' || first == U'(') return fail(QueryProblem::ExpectedPlace, start);
        if (ascii_lower(peek()) == U'l' && ascii_lower(peek(1)) == U'd' && ascii_lower(peek(2)) == U'r') {
            place.leader = true;
            at_ += 3;
        } else {
            bool digit = false;
            for (int i = 0; i < 3; ++i) {
                const char32_t c = peek();
                if (!is_digit(c) && c != U'.') return fail(QueryProblem::BadTag, start);
                digit = digit || is_digit(c);
                place.tag[i] = static_cast<char>(c);
                ++at_;
            }
            if (!digit) return fail(QueryProblem::BadTag, start);
        }
        if (!place.leader && peek() == U'^') {
            const std::size_t caret = at_++;
            if (peek() != U'1' && peek() != U'2') return fail(QueryProblem::BadIndicator, caret);
            place.indicator = static_cast<int>(text_[at_++] - U'0');
        } else {
            if (!place.leader && peek() == U'$' && !codes(place)) return false;
            if (peek() == U'/' && !range(place)) return false;
        }
        const char32_t after = peek();
        if (after != 0 && !is_blank(after) && after != U')' && after != U':' && after != U'=' && after != U'~') {
            // The caret stands on what may not follow the place.
            return fail(place.leader ? QueryProblem::BadAfterLeader : QueryProblem::BadAfterTag, at_);
        }
        return true;
    }

    bool value(std::u32string& out) {
        const std::size_t start = at_;
        if (peek() == U'"') {
            ++at_;
            for (;;) {
                if (at_ >= text_.size()) return fail(QueryProblem::UnclosedQuote, start);
                char32_t c = text_[at_++];
                if (c == U'"') return true;
                if (c == U'\\' && (peek() == U'"' || peek() == U'\\')) c = text_[at_++];
                out += c;
            }
        }
        std::size_t depth = 0;
        std::size_t braces = 0;  // inside tag{ }, a "}" the value did not open ends it
        while (at_ < text_.size() && !is_blank(peek())) {
            if (peek() == U'(') ++depth;
            if (peek() == U')') {
                if (depth == 0) break;
                --depth;
            }
            if (scope_tag_ != nullptr && peek() == U'{') ++braces;
            if (scope_tag_ != nullptr && peek() == U'}') {
                if (braces == 0) break;
                --braces;
            }
            out += text_[at_++];
        }
        if (out.empty()) return fail(QueryProblem::ExpectedValue, start);
        bare_value_end_ = at_;
        return true;
    }

    bool test(Test& test) {
        if (!place(test.place)) return false;
        const char32_t op = peek();
        if (op != U':' && op != U'=' && op != U'~') return true;
        ++at_;
        if (op != U'~' && peek() == op) {
            test.keep_marks = true;
            ++at_;
        }
        test.compare = op == U':' ? Compare::Contains : op == U'=' ? Compare::Equals : Compare::Regex;
        const std::size_t value_at = at_;
        std::u32string raw;
        if (!value(raw)) return false;
        if (test.compare != Compare::Regex) {
            if (test.place.indicator > 0 || test.place.ranged) {
                for (char32_t& c : raw) {
                    if (is_blank_sign(c)) c = U' ';
                }
            }
            test.value = test.keep_marks ? fold_query_keeping_marks(raw) : fold_query(raw);
            test.value_ascii = true;
            for (const char32_t c : test.value) {
                if (c >= 0x80) test.value_ascii = false;
            }
            if (test.value_ascii) test.ascii_value.assign(test.value.begin(), test.value.end());
            return true;
        }
        int code = 0;
        PCRE2_SIZE offset = 0;
        test.regex = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(raw.data()), raw.size(), PCRE2_UTF | PCRE2_UCP, &code,
                                   &offset, nullptr);
        if (test.regex == nullptr) {
            PCRE2_UCHAR message[256];
            std::string detail;
            const int length = pcre2_get_error_message(code, message, 256);
            for (int i = 0; i < length; ++i) detail += utf8_of(static_cast<char32_t>(message[i]));
            return fail(QueryProblem::BadRegex, value_at + (raw.size() == 0 ? 0 : std::min(offset, raw.size())),
                        detail);
        }
        // Where it cannot be compiled (no executable memory, say), the interpreter runs it.
        pcre2_jit_compile(test.regex, PCRE2_JIT_COMPLETE);
        return true;
    }
};

bool has_query_marks(const std::u32string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        if (c == U'$' || c == U':' || c == U'=' || c == U'~' || c == U'^' || c == U'(' || c == U')') return true;
    }
    std::u32string lower;
    for (char32_t c : text) lower += ascii_lower(c);
    for (const char32_t* keyword : {U"and", U"or", U"not"}) {
        const std::u32string k(keyword);
        for (std::size_t at = lower.find(k); at != std::u32string::npos; at = lower.find(k, at + 1)) {
            const bool starts = at == 0 || is_blank(lower[at - 1]);
            const bool ends = at + k.size() == lower.size() || is_blank(lower[at + k.size()]);
            if (starts && ends) return true;
        }
    }
    return false;
}

// Whether a text holds what only a query holds: the marks above, / { } and
// ", or a word that starts with a digit or a dot (a tag, a position).
bool has_query_characters(const std::u32string& text) {
    if (has_query_marks(text)) return true;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        if (c == U'/' || c == U'{' || c == U'}' || c == U'"') return true;
        const bool starts_word = i == 0 || is_blank(text[i - 1]);
        if (starts_word && (is_digit(c) || c == U'.')) return true;
    }
    return false;
}

// Whether a text starts as a query does: after blanks, nots and opening
// parentheses, LDR or a tag, then $ ^ / { or a compare.
bool starts_as_query(const std::u32string& text) {
    std::size_t at = 0;
    for (;;) {
        while (at < text.size() && (is_blank(text[at]) || text[at] == U'(')) ++at;
        if (text.size() - at > 3 && ascii_lower(text[at]) == U'n' && ascii_lower(text[at + 1]) == U'o' &&
            ascii_lower(text[at + 2]) == U't' && (is_blank(text[at + 3]) || text[at + 3] == U'(')) {
            at += 3;
            continue;
        }
        break;
    }
    if (text.size() - at < 4) return false;
    const bool leader = ascii_lower(text[at]) == U'l' && ascii_lower(text[at + 1]) == U'd' && ascii_lower(text[at + 2]) == U'r';
    bool digit = false;
    bool tag = true;
    for (std::size_t i = 0; i < 3; ++i) {
        const char32_t c = text[at + i];
        if (!is_digit(c) && c != U'.') tag = false;
        digit = digit || is_digit(c);
    }
    if (!leader && !(tag && digit)) return false;
    const char32_t after = text[at + 3];
    return after == U'$' || after == U'^' || after == U'/' || after == U'{' || after == U':' || after == U'=' ||
           after == U'~';
}

// A text wholly in double quotes, after blanks either side: its inside, with
// the backslash escapes of a value taken off.
bool quoted_text(const std::u32string& text, std::u32string& inside) {
    std::size_t start = 0, end = text.size();
    while (start < end && is_blank(text[start])) ++start;
    while (end > start && is_blank(text[end - 1])) --end;
    if (end - start < 2 || text[start] != U'"') return false;
    inside.clear();
    for (std::size_t at = start + 1; at < end; ++at) {
        char32_t c = text[at];
        if (c == U'"') return at + 1 == end;
        if (c == U'\\' && at + 1 < end && (text[at + 1] == U'"' || text[at + 1] == U'\\')) c = text[++at];
        inside += c;
    }
    return false;
}

// The ways a match ends at one of its limits rather than with an answer.
bool regex_limit_hit(int rc) {
    return rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT || rc == PCRE2_ERROR_HEAPLIMIT ||
           rc == PCRE2_ERROR_JIT_STACKLIMIT || rc == PCRE2_ERROR_NOMEMORY;
}

const char* problem_words(QueryProblem problem) {
    switch (problem) {
    case QueryProblem::None: return "no problem";
    case QueryProblem::ExpectedPlace: return "a tag, LDR, not or ( was wanted";
    case QueryProblem::BadTag: return "a tag of three digits or dots, or LDR, was wanted";
    case QueryProblem::BadCodes: return "subfield codes were wanted after $";
    case QueryProblem::BadIndicator: return "1 or 2 was wanted after ^";
    case QueryProblem::BadRange: return "a position or a range like 35-37 was wanted after /";
    case QueryProblem::BackwardsRange: return "the range runs backwards: the first position comes first, as in 35-37";
    case QueryProblem::PositionTooLarge: return "a position has at most 6 digits";
    case QueryProblem::BadAfterTag: return "$, ^, /, {, a compare or a blank was wanted";
    case QueryProblem::BadAfterLeader: return "/, a compare or a blank was wanted after LDR";
    case QueryProblem::ExpectedFieldPart: return "$, ^, /, not or ( was wanted inside { }";
    case QueryProblem::UnclosedBrace: return "the brace is not closed";
    case QueryProblem::ExpectedValue: return "a value was wanted after the compare";
    case QueryProblem::UnclosedQuote: return "the quote is not closed";
    case QueryProblem::UnclosedParenthesis: return "the parenthesis is not closed";
    case QueryProblem::UnexpectedText: return "and, or or the end was wanted";
    case QueryProblem::BadRegex: return "bad regular expression";
    case QueryProblem::TooDeep: return "nested too deep";
    case QueryProblem::TooLong: return "too many tests";
    case QueryProblem::TooManyCharacters: return "too many characters";
    }
    return "bad query";
}

bool tag_fits(const Place& place, const char* tag) {
    for (int i = 0; i < 3; ++i) {
        if (place.tag[i] != '.' && place.tag[i] != tag[i]) return false;
    }
    return true;
}

// Whether every conversion shows the bytes as themselves: printable ASCII only.
bool printable_ascii(std::string_view bytes) {
    for (const char c : bytes) {
        if (c < 0x20 || c > 0x7E) return false;
    }
    return true;
}

// Whether a list built from the image could lose a node to add_node's length
// limit. Each field's pieces add at most its bytes, the blank indicators put
// in for an empty head, and a head's overhead for each piece (a blank or zero
// code makes a subfield a head); its bytes are fewer than the length its entry
// gives (when that is not 0), which the check found ended by a field terminator.
bool list_may_be_cut(const ImageReading& image) {
    std::size_t most = EMPTY_RECORD_LENGTH;
    const std::size_t base = image.base_address();
    const std::size_t entries = image.entry_count();
    for (std::size_t e = 0; e < entries; ++e) {
        std::size_t length =
            decimal_value_capped(image.entry(e) + iso2709::ENTRY_LENGTH_OFFSET, iso2709::ENTRY_LENGTH_DIGITS);
        // An entry of length 0 is checked by the terminator before its start:
        // its field runs to the next terminator, which may be anywhere.
        if (length == 0) length = image.size - std::min(image.size, image.field_start(base, e));
        most += length + 2 + iso2709::HEAD_OVERHEAD * (length / 2 + 1);
        if (most > MAX_IMAGE_LENGTH) return true;
    }
    return false;
}

constexpr const char* LEADER_TAG = "ldr";  // the parse's key for the leader; a field of this tag is no field here

// Evaluates the tests of one query on one record: its list, or its image.
struct Evaluation {
    const CompiledQuery& query;
    const MarcRecord* record;    // the list read, or none
    const ImageReading* image;   // the image read when there is no list
    const QueryDecoder& decode;
    bool ascii_as_is;            // the decoder shows printable ASCII as itself
    QueryScratch& scratch;
    bool too_costly = false;     // a regular expression ran past its limits: the answer is not known
    // Inside tag{ }: the one field the tests read. On the list its head; on
    // the image its entry and which of the entry's heads it is.
    const FieldNode* scope_head = nullptr;
    bool scoped = false;
    std::size_t scope_entry = 0;
    int scope_piece_head = 0;

    bool text_passes(const Test& test, const std::u32string& shown) {
        switch (test.compare) {
        case Compare::Exists: return true;
        case Compare::Contains:
        case Compare::Equals: {
            if (test.keep_marks) {
                scratch.folded = fold_keeping_marks(shown);
            } else {
                scratch.folded = fold_text(shown);
            }
            if (test.compare == Compare::Equals) return scratch.folded == test.value;
            return scratch.folded.find(test.value) != std::u32string::npos;
        }
        case Compare::Regex: {
            if (too_costly) return false;
            if (!scratch.ready()) {
                too_costly = true;
                return false;
            }
            const int rc = pcre2_match(test.regex, reinterpret_cast<PCRE2_SPTR>(shown.data()), shown.size(), 0, 0,
                                       scratch.match_data, scratch.match_context);
            if (rc >= 0) return true;
            if (regex_limit_hit(rc)) too_costly = true;
            // Any other failure is a text that is no valid Unicode, which no pattern matches.
            return false;
        }
        }
        return false;
    }

    // A text of printable ASCII, shown as its bytes: folding makes ASCII
    // letters lower case and leaves every other character as it is.
    bool ascii_passes(const Test& test, std::string_view bytes) {
        if (test.compare == Compare::Regex) {
            scratch.shown.assign(bytes.begin(), bytes.end());
            return text_passes(test, scratch.shown);
        }
        if (!test.value_ascii) return false;
        scratch.lowered.assign(bytes);
        for (char& c : scratch.lowered) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        if (test.compare == Compare::Equals) return scratch.lowered == test.ascii_value;
        return scratch.lowered.find(test.ascii_value) != std::string::npos;
    }

    // One stored text, cut to the range and decoded. A range counts bytes
    // in the leader and control fields; characters, as decoded, in the
    // others' texts, where printable ASCII is a character a byte.
    bool bytes_pass(const Test& test, std::string_view bytes, bool characters) {
        if (too_costly) return false;
        const bool ascii = ascii_as_is && printable_ascii(bytes);
        if (test.place.ranged && (!characters || ascii)) {
            if (test.place.from >= bytes.size()) return false;
            bytes = bytes.substr(test.place.from, test.place.to - test.place.from + 1);
        }
        if (test.compare == Compare::Exists && !(test.place.ranged && characters && !ascii)) return true;
        if (ascii) return ascii_passes(test, bytes);
        decode(bytes, scratch.decoded);
        scratch.shown.clear();
        for (const DecodedChar& c : scratch.decoded) scratch.shown += c.code_point;
        if (test.place.ranged && characters) {
            if (test.place.from >= scratch.shown.size()) return false;
            scratch.shown.erase(std::min(scratch.shown.size(), test.place.to + 1));
            scratch.shown.erase(0, test.place.from);
        }
        return text_passes(test, scratch.shown);
    }

    // Whether texts of a field of the tag count characters in their ranges.
    static bool counts_characters(const char* tag) {
        return !iso2709::is_control_tag(std::string_view(tag, 3)) && std::strncmp(tag, LEADER_TAG, 3) != 0;
    }

    bool indicator_passes(const Test& test, std::string_view head) {
        const int indicator = test.place.indicator;
        if (head.size() < static_cast<std::size_t>(indicator)) return false;
        if (test.compare == Compare::Exists) return true;
        const auto byte = static_cast<std::uint8_t>(head[indicator - 1]);
        scratch.shown.assign(1, cp866_glyph(byte));
        return text_passes(test, scratch.shown);
    }

    bool list_passes(const Test& test) {
        const Place& place = test.place;
        if (place.leader) {
            for (const FieldNode* node = record->first.get(); node != nullptr; node = node->next.get()) {
                if (std::strncmp(node->tag, LEADER_TAG, 3) == 0) return bytes_pass(test, node->text, false);
            }
            return bytes_pass(test, std::string_view(record->leader, ::strnlen(record->leader, LEADER_LENGTH)), false);
        }
        // Over the fields as the view shows them; a list that starts with a
        // subfield (no head of its own) and the leader's node are no fields here.
        const bool found = !walk_field_texts(*record, [&](const FieldText& piece) {
            if (!is_field(piece) || !tag_fits(place, piece.head.tag)) return true;
            if (scope_head != nullptr && &piece.head != scope_head) return true;
            const bool characters = counts_characters(piece.head.tag);
            if (place.indicator > 0) {
                // A field has indicators by its tag, with subfields or without.
                if (piece.subfield > 0 || !characters) return true;
                return !indicator_passes(test, piece.head.text);
            }
            if (piece.whole_field()) return !(place.codes.empty() && bytes_pass(test, piece.text(), characters));
            if (!place.codes.empty() && place.codes.find(static_cast<char>(piece.node.code)) == std::string::npos) {
                return true;
            }
            return !bytes_pass(test, piece.text(), characters);
        });
        return found;
    }

    static bool is_field(const FieldText& piece) {
        return piece.head.field_head && std::strncmp(piece.head.tag, LEADER_TAG, 3) != 0;
    }

    // The same as list_passes, over the pieces of the image's fields of the
    // tag: a head and the subfield pieces after it are one field, shown whole
    // when no subfield follows. Fields of one tag stand in the list in
    // directory order, as they do here.
    bool image_passes(const Test& test) {
        const Place& place = test.place;
        const std::size_t base = image->base_address();
        const std::size_t entries = image->entry_count();
        if (place.leader) {
            for (std::size_t e = 0; e < entries; ++e) {
                if (std::memcmp(image->entry(e), LEADER_TAG, 3) != 0) continue;
                bool passed = false;
                walk_field_pieces(*image, image->field_start(base, e), [&](const FieldPiece& head) {
                    passed = bytes_pass(test, std::string_view(head.text, head.length), false);
                    return false;
                });
                return passed;
            }
            // The leader ends at its first zero byte; blanks fill it to its length.
            const std::size_t kept = piece_text_length(image->raw, std::min<std::size_t>(image->size, LEADER_LENGTH));
            std::memset(scratch.leader, ' ', LEADER_LENGTH);
            std::memcpy(scratch.leader, image->raw, kept);
            return bytes_pass(test, std::string_view(scratch.leader, LEADER_LENGTH), false);
        }
        for (std::size_t e = 0; e < entries; ++e) {
            const char* tag = reinterpret_cast<const char*>(image->entry(e));
            if (std::memcmp(tag, LEADER_TAG, 3) == 0 || !tag_fits(place, tag)) continue;
            if (scoped && e != scope_entry) continue;
            const bool characters = counts_characters(tag);
            std::string_view head;
            bool open = false;   // a head is read and no subfield yet follows it
            bool found = false;
            int heads = -1;      // which of the entry's heads the pieces are of
            const auto in_scope = [&] { return !scoped || heads == scope_piece_head; };
            walk_field_pieces(*image, image->field_start(base, e), [&](const FieldPiece& piece) {
                const std::string_view text(piece.text, piece.length);
                if (piece.head) {
                    if (open && in_scope() && whole_field_passes(test, head, characters)) return !(found = true);
                    head = text;
                    open = true;
                    ++heads;
                    return true;
                }
                const bool first = open;
                open = false;
                if (!in_scope()) return true;
                if (place.indicator > 0) {
                    if (first && characters && indicator_passes(test, head)) found = true;
                    return !found;
                }
                if (!place.codes.empty() && place.codes.find(static_cast<char>(piece.code)) == std::string::npos) {
                    return true;
                }
                found = bytes_pass(test, text, characters);
                return !found;
            });
            if (!found && open && in_scope()) found = whole_field_passes(test, head, characters);
            if (found) return true;
        }
        return false;
    }

    // A field without subfields: its text, or the indicators of a data field.
    bool whole_field_passes(const Test& test, std::string_view text, bool characters) {
        if (test.place.indicator > 0) return characters && indicator_passes(test, text);
        return test.place.codes.empty() && bytes_pass(test, text, characters);
    }

    // tag{ }: whether one field of the tag holds for the tests under the node.
    bool some_field_holds(const Node& node) {
        const Place& place = node.test.place;
        if (record != nullptr) {
            bool held = false;
            walk_field_texts(*record, [&](const FieldText& piece) {
                if (!piece.opens_field() || !is_field(piece) || !tag_fits(place, piece.head.tag)) return true;
                scope_head = &piece.head;
                held = holds(node.left);
                scope_head = nullptr;
                return !held && !too_costly;
            });
            return held;
        }
        const std::size_t base = image->base_address();
        const std::size_t entries = image->entry_count();
        for (std::size_t e = 0; e < entries && !too_costly; ++e) {
            const char* tag = reinterpret_cast<const char*>(image->entry(e));
            if (std::memcmp(tag, LEADER_TAG, 3) == 0 || !tag_fits(place, tag)) continue;
            int heads = 0;
            walk_field_pieces(*image, image->field_start(base, e), [&](const FieldPiece& piece) {
                heads += piece.head ? 1 : 0;
                return true;
            });
            for (int k = 0; k < heads && !too_costly; ++k) {
                scoped = true;
                scope_entry = e;
                scope_piece_head = k;
                const bool held = holds(node.left);
                scoped = false;
                if (held) return true;
            }
        }
        return false;
    }

    bool holds(std::size_t index) {
        if (too_costly) return false;
        const Node& node = query.nodes[index];
        switch (node.kind) {
        case NodeKind::And: return holds(node.left) && holds(node.right);
        case NodeKind::Or: return holds(node.left) || holds(node.right);
        case NodeKind::Not: return !holds(node.left);
        case NodeKind::Test: return record != nullptr ? list_passes(node.test) : image_passes(node.test);
        case NodeKind::Field: return some_field_holds(node);
        }
        return false;
    }
};

template <typename Answer>
Answer answer_of(Evaluation& evaluation, std::size_t root) {
    const bool held = evaluation.holds(root);
    if (evaluation.too_costly) return Answer::TooCostly;
    return held ? Answer::Yes : Answer::No;
}

// The text as a query of the language: Expression, or Error with its problem.
Query parse_expression(const std::u32string& text) {
    Query query;
    query.kind = Query::Kind::Error;
    if (text.size() > MAX_QUERY_CHARACTERS) {
        query.error = QueryError{QueryProblem::TooManyCharacters, MAX_QUERY_CHARACTERS, {}};
        return query;
    }
    auto compiled = std::make_shared<CompiledQuery>();
    Parser parser(text, *compiled);
    if (parser.parse(query.error)) {
        query.kind = Query::Kind::Expression;
        query.compiled = std::move(compiled);
    }
    return query;
}

}  // namespace

Query parse_query(const std::u32string& text) {
    Query query = parse_expression(text);
    if (query.kind == Query::Kind::Expression || query.error.problem == QueryProblem::TooManyCharacters) return query;
    if (!has_query_marks(text)) {
        query.kind = Query::Kind::Plain;
        query.plain = text;
        return query;
    }
    return query;
}

Query read_query(const std::u32string& text, QueryUse use) {
    Query query;
    if (text.size() <= MAX_QUERY_CHARACTERS && quoted_text(text, query.plain)) return query;
    query = parse_expression(text);
    if (query.kind == Query::Kind::Expression || query.error.problem == QueryProblem::TooManyCharacters) return query;
    if (!has_query_characters(text)) {
        query = Query{};
        query.plain = text;
        return query;
    }
    const bool meant = starts_as_query(text);
    if (use == QueryUse::Search && !meant) {
        query = Query{};
        query.plain = text;
        query.searched_as_text = true;
        return query;
    }
    if (!meant && query.error.hint == QueryHint::None) query.error.hint = QueryHint::PlainText;
    return query;
}

std::string query_error_text(const QueryError& error) {
    if (error.problem == QueryProblem::TooManyCharacters) {
        return "longer than " + std::to_string(MAX_QUERY_CHARACTERS) + " characters, the most a query may be";
    }
    std::string text = problem_words(error.problem);
    if (!error.detail.empty()) text += " (" + error.detail + ")";
    text += " at character " + std::to_string(error.position + 1);
    if (error.hint == QueryHint::QuoteValue) text += std::string("; ") + messages::QUERY_QUOTE_HINT;
    return text;
}

std::u32string query_mark_text(const Query& query) {
    if (query.kind != Query::Kind::Expression || query.compiled == nullptr) return {};
    const Node& root = query.compiled->nodes[query.compiled->root];
    if (root.kind != NodeKind::Test) return {};
    const Test& test = root.test;
    const Place& place = test.place;
    if (test.compare == Compare::Exists && !place.leader && place.codes.empty() && place.indicator == 0 &&
        !place.ranged && std::memchr(place.tag, '.', 3) == nullptr) {
        return std::u32string(place.tag, place.tag + 3);
    }
    if (test.compare == Compare::Contains) {
        // The view marks by the one folding; a value that keeps its marks is
        // marked where its plain form stands.
        return test.keep_marks ? fold_text(test.value) : test.value;
    }
    return {};
}

QueryMatch query_matches(const Query& query, const MarcRecord& record, const QueryDecoder& decode,
                         QueryScratch& scratch, bool ascii_as_is) {
    if (query.kind != Query::Kind::Expression || query.compiled == nullptr) return QueryMatch::No;
    Evaluation evaluation{*query.compiled, &record, nullptr, decode, ascii_as_is, scratch};
    return answer_of<QueryMatch>(evaluation, query.compiled->root);
}

ImageMatch query_matches_image(const Query& query, const MarcRecord& separators, const std::uint8_t* bytes,
                               std::size_t length, const QueryDecoder& decode, QueryScratch& scratch,
                               bool ascii_as_is) {
    if (query.kind != Query::Kind::Expression || query.compiled == nullptr) return ImageMatch::No;
    const ImageReading image{bytes, length, separators.field_terminator, separators.subfield_delimiter,
                             separators.format == MarcFormat::Unimarc || separators.format == MarcFormat::Rusmarc};
    if (list_may_be_cut(image)) return ImageMatch::Unread;
    Evaluation evaluation{*query.compiled, nullptr, &image, decode, ascii_as_is, scratch};
    return answer_of<ImageMatch>(evaluation, query.compiled->root);
}

}  // namespace vellumin
