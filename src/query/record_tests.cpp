// The record tests of F7, Shift-F7, F3 and --find. Each worker walks the records
// that could match over the fields as the Fields view lays them out
// (marc/field_walk.h), decoding each text as the view
// does (the conversion in force, Auto's pick made per record), and looks for
// the folded search text in each tag, indicator pair and field or subfield
// text on its own, as the view marks it, so that a match never runs across a
// subfield boundary. It lays out no cells.
//
// Decoding every record would cost far more than reading it, so a raw-byte
// prefilter comes first. Under a one-byte conversion every character the view
// shows comes from one byte, so the bytes whose folding is each character of
// the text are known, and a record whose bytes hold no run of them cannot
// match, unless it holds a byte whose folding is not one character (ß is ss,
// a mark none) and could be part of a match: such a record is decoded. Under
// the others the same holds for the longest run of ASCII letters and digits
// in the text: UTF-8 shows them only for their own bytes, and so do MARC-8 and
// ISO 5426 (and whatever Auto picks) in a record without an escape byte, while
// any byte outside ASCII may fold to any of them (é to e, Ａ to a), so a
// record that holds one is decoded. A record that is decoded is parsed, and of
// its texts (each decoded on its own from the default sets) only those that
// hold an escape or a byte outside ASCII, or pass the same test, are decoded.
// The run is found with memchr on its rarest character where that has few
// bytes, otherwise with a Shift-And pass. A text without such a run decodes
// every record.
//
// A record whose image is printable ASCII and its separators alone shows each
// byte as itself under every conversion that maps printable ASCII to itself
// (and under whatever Auto would pick), so Auto need not decide and the whole
// text, k and s included, is held to its bytes first: most such records are
// passed over without being parsed.
//
// A query (query/query.h) is evaluated on each sound record's image where it
// lies, reading only the fields its tests name; a record is parsed only when
// a text that is not printable ASCII needs Auto's pick, or for the rare image
// whose list the length limit would cut short.
#include "query/record_tests.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "marc/field_walk.h"
#include "marc/flavour.h"
#include "marc/iso2709.h"
#include "text/search_text.h"

namespace vellumin {

namespace {

constexpr std::size_t MAX_PREFILTER_LENGTH = 64;  // one bit per character of the text


bool one_byte_conversion(ViewerCharset charset) {
    return charset == ViewerCharset::Dos || charset == ViewerCharset::Win || charset == ViewerCharset::Win1251 ||
           charset == ViewerCharset::Latin1 || charset == ViewerCharset::Koi8r;
}

// Characters that come from the one ASCII byte of either case among the ASCII
// bytes under UTF-8 (bytes outside ASCII are taken care of apart).
bool ascii_only_source(char32_t folded) {
    return (folded >= U'a' && folded <= U'z') || (folded >= U'0' && folded <= U'9');
}

constexpr std::uint8_t ESCAPE = 0x1B;          // MARC-8 and ISO 5426 change character sets with it
constexpr std::size_t MAX_ANCHOR_BYTES = 4;     // more, and the Shift-And pass is the quicker

bool escapes_sets(ViewerCharset charset) {
    return charset == ViewerCharset::Marc8 || charset == ViewerCharset::Iso5426 || charset == ViewerCharset::Auto;
}

// masks[b] has bit i set when byte b can stand for character i of the text. A
// record can match only when its bytes hold a run that fits every position.
struct Prefilter {
    bool active = false;
    bool none_can_match = false;  // a character of the text that no byte shows as
    bool unless_escape = false;   // a record holding an escape byte is decoded regardless
    bool unless_high = false;     // so is a record holding a byte outside ASCII
    // Bytes of a one-byte conversion whose folding is not one character and
    // holds a character of the text (or none at all): a record holding one is
    // decoded regardless.
    std::uint8_t odd_bytes[256] = {};
    std::size_t odd_count = 0;
    bool odd[256] = {};  // the same bytes, for a record looked through once when there are many
    bool odd_below_ascii = false;  // one of them is below 0x80
    std::size_t length = 0;
    std::uint64_t masks[256] = {};
    // The position with the fewest bytes that stand for it, found with memchr;
    // never a blank, the commonest byte of any record (a text that has only
    // blanks or positions of many bytes takes the Shift-And pass).
    std::size_t anchor = 0;
    std::uint8_t anchor_bytes[MAX_ANCHOR_BYTES] = {};
    std::size_t anchor_count = 0;

    void choose_anchor() {
        std::size_t best = 1000;
        for (std::size_t i = 0; i < length; ++i) {
            std::size_t count = 0;
            for (int b = 0; b < 256; ++b) count += (masks[b] >> i) & 1;
            if (count == 0) none_can_match = true;
            const std::size_t weight = ((masks[static_cast<std::uint8_t>(' ')] >> i) & 1) != 0 ? count + 256 : count;
            if (weight < best) {
                best = weight;
                anchor = i;
            }
        }
        anchor_count = 0;
        if (best > MAX_ANCHOR_BYTES) return;
        for (int b = 0; b < 256; ++b) {
            if ((masks[b] >> anchor) & 1) anchor_bytes[anchor_count++] = static_cast<std::uint8_t>(b);
        }
    }

    bool fits_at(const std::uint8_t* bytes, std::size_t count, std::size_t start) const {
        if (start + length > count) return false;
        for (std::size_t i = 0; i < length; ++i) {
            if (((masks[bytes[start + i]] >> i) & 1) == 0) return false;
        }
        return true;
    }

    // Whether the bytes hold one outside ASCII: 32 bytes at a time into four
    // words, without a branch per byte, so that the pass costs a fraction of
    // the memchr passes it stands beside.
    static bool holds_high_byte(const std::uint8_t* bytes, std::size_t count) {
        constexpr std::uint64_t HIGH_BITS = 0x8080808080808080;
        constexpr std::size_t WORD = sizeof(std::uint64_t);
        std::uint64_t any[4] = {};
        std::size_t i = 0;
        for (; i + 4 * WORD <= count; i += 4 * WORD) {
            for (std::size_t k = 0; k < 4; ++k) {
                std::uint64_t word;
                std::memcpy(&word, bytes + i + k * WORD, WORD);
                any[k] |= word;
            }
        }
        std::uint64_t all = any[0] | any[1] | any[2] | any[3];
        for (; i < count; ++i) all |= bytes[i];
        return (all & HIGH_BITS) != 0;
    }

    bool holds_odd_byte(const std::uint8_t* bytes, std::size_t count) const {
        if (odd_count == 0) return false;
        // The odd bytes of the conversions stand above ASCII: a record without
        // such bytes needs no closer look.
        if (!odd_below_ascii && !holds_high_byte(bytes, count)) return false;
        if (odd_count > MAX_ANCHOR_BYTES) {
            for (std::size_t i = 0; i < count; ++i) {
                if (odd[bytes[i]]) return true;
            }
            return false;
        }
        for (std::size_t k = 0; k < odd_count; ++k) {
            if (std::memchr(bytes, odd_bytes[k], count) != nullptr) return true;
        }
        return false;
    }

    bool may_match(const std::uint8_t* bytes, std::size_t count) const {
        if (!active) return true;
        if (unless_escape && std::memchr(bytes, ESCAPE, count) != nullptr) return true;
        if (unless_high && holds_high_byte(bytes, count)) return true;
        if (holds_odd_byte(bytes, count)) return true;
        if (none_can_match) return false;
        if (anchor_count > 0) {
            for (std::size_t k = 0; k < anchor_count; ++k) {
                const std::uint8_t* p = bytes + anchor;
                const std::uint8_t* const end = bytes + count;
                while (p < end) {
                    const void* hit = std::memchr(p, anchor_bytes[k], static_cast<std::size_t>(end - p));
                    if (hit == nullptr) break;
                    const auto* at = static_cast<const std::uint8_t*>(hit);
                    if (fits_at(bytes, count, static_cast<std::size_t>(at - bytes) - anchor)) return true;
                    p = at + 1;
                }
            }
            return false;
        }
        const std::uint64_t last = std::uint64_t{1} << (length - 1);
        std::uint64_t state = 0;
        for (std::size_t i = 0; i < count; ++i) {
            state = ((state << 1) | 1) & masks[bytes[i]];
            if ((state & last) != 0) return true;
        }
        return false;
    }
};

// Whether every byte of an image is printable ASCII or one of the record's
// three separators: it holds no byte that any conversion shows as anything but
// itself, and no escape.
bool plain_ascii_image(const MarcRecord& separators, const std::uint8_t* bytes, std::size_t count) {
    if (separators.record_terminator == RECORD_TERMINATOR && separators.field_terminator == FIELD_TERMINATOR &&
        separators.subfield_delimiter == SUBFIELD_DELIMITER) {
        // The usual separators lie just below the blank: one range, in a loop
        // the compiler makes wide.
        std::uint8_t outside = 0;
        for (std::size_t i = 0; i < count; ++i) {
            outside |= static_cast<std::uint8_t>(static_cast<std::uint8_t>(bytes[i] - RECORD_TERMINATOR) >
                                                 0x7E - RECORD_TERMINATOR);
        }
        return outside == 0;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t b = bytes[i];
        if ((b < 0x20 || b > 0x7E) && b != separators.record_terminator && b != separators.field_terminator &&
            b != separators.subfield_delimiter) {
            return false;
        }
    }
    return true;
}

// Whether the conversion in force shows printable ASCII as itself in an image
// without an escape (under Auto: every conversion it can pick does). MARC-8
// and ISO 5426 start in ASCII and leave it only at an escape; asking their
// decoder would load libyaz for a search that may never need it.
bool ascii_shows_as_is(ViewerCharset charset) {
    const auto as_is = [](ViewerCharset pick) {
        return pick == ViewerCharset::Marc8 || pick == ViewerCharset::Iso5426 || printable_ascii_shows_as_is(pick);
    };
    if (charset != ViewerCharset::Auto) return as_is(charset);
    for (ViewerCharset pick : {ViewerCharset::Unicode, ViewerCharset::Marc8, ViewerCharset::Iso5426,
                               ViewerCharset::Win1251, ViewerCharset::Koi8r, ViewerCharset::Dos, ViewerCharset::Latin1}) {
        if (!as_is(pick)) return false;
    }
    return true;
}

// The prefilter of a record whose image is plain ASCII (plain_ascii_image)
// under a conversion that shows printable ASCII as itself: each character of
// its texts is one byte shown as itself and folded on its own, so the whole
// text stands, k and s included, and a text of a character no printable byte
// folds to matches no such record. A blank also stands for a separator, where
// a head shorter than its width is padded.
Prefilter make_ascii_prefilter(const std::u32string& folded_query, const MarcRecord& separators) {
    Prefilter filter;
    filter.length = std::min(folded_query.size(), MAX_PREFILTER_LENGTH);
    for (std::size_t i = 0; i < filter.length; ++i) {
        const std::uint64_t bit = std::uint64_t{1} << i;
        for (int b = 0x20; b <= 0x7E; ++b) {
            if (fold_case(static_cast<char32_t>(b)) == folded_query[i]) filter.masks[b] |= bit;
        }
        if (folded_query[i] == U' ') {
            for (const std::uint8_t separator :
                 {separators.record_terminator, separators.field_terminator, separators.subfield_delimiter}) {
                filter.masks[separator] |= bit;
            }
        }
    }
    filter.active = filter.length > 0;
    if (filter.active) filter.choose_anchor();
    return filter;
}

Prefilter make_prefilter(const std::u32string& folded_query, ViewerCharset charset) {
    Prefilter filter;
    if (one_byte_conversion(charset)) {
        // What each byte shows as, folded: one character (0 for none or several).
        char32_t shown[256];
        DecodedText decoded;
        std::u32string folded;
        filter.length = std::min(folded_query.size(), MAX_PREFILTER_LENGTH);
        const std::u32string_view first_part(folded_query.data(), filter.length);
        for (int b = 0; b < 256; ++b) {
            const char byte = static_cast<char>(b);
            decode_for_display(std::string_view(&byte, 1), charset, decoded);
            fold_decoded(decoded, folded);
            shown[b] = folded.size() == 1 ? folded[0] : 0;
            if (b == 0 || folded.size() == 1) continue;
            const bool part_of_a_match =
                folded.empty() || std::any_of(folded.begin(), folded.end(), [&](char32_t c) {
                    return first_part.find(c) != std::u32string_view::npos;
                });
            if (part_of_a_match) {
                filter.odd_bytes[filter.odd_count++] = static_cast<std::uint8_t>(b);
                filter.odd[b] = true;
                filter.odd_below_ascii = filter.odd_below_ascii || b < 0x80;
            }
        }
        for (std::size_t i = 0; i < filter.length; ++i) {
            for (int b = 1; b < 256; ++b) {
                if (shown[b] == folded_query[i]) filter.masks[b] |= std::uint64_t{1} << i;
            }
        }
    } else {
        // Every other conversion shows an ASCII letter or digit only for that
        // byte in either case, as long as no escape changed the character set.
        std::size_t best_start = 0, best_length = 0;
        for (std::size_t i = 0; i < folded_query.size();) {
            std::size_t j = i;
            while (j < folded_query.size() && ascii_only_source(folded_query[j])) ++j;
            if (j - i > best_length) {
                best_start = i;
                best_length = j - i;
            }
            i = j + 1;
        }
        filter.length = std::min(best_length, MAX_PREFILTER_LENGTH);
        for (std::size_t i = 0; i < filter.length; ++i) {
            const char32_t c = folded_query[best_start + i];
            filter.masks[c] |= std::uint64_t{1} << i;
            if (c >= U'a' && c <= U'z') filter.masks[c - U'a' + U'A'] |= std::uint64_t{1} << i;
        }
        filter.unless_escape = escapes_sets(charset);
        filter.unless_high = true;
    }
    filter.active = filter.length > 0;
    if (filter.active) filter.choose_anchor();
    return filter;
}

// The length of the image at bytes, 0 when it is not a sound one; an image the
// caller checked is taken as sound.
std::int32_t sound_length(const MarcRecord& separators, ImageCheck check, const std::uint8_t* bytes,
                          std::int64_t available) {
    const std::int32_t length = image_length(bytes, available);
    if (length == 0 || check == ImageCheck::Done) return length;
    return check_image(separators, bytes, length).result == CheckResult::Ok ? length : 0;
}

// One worker's search: its own record to parse into and its buffers.
struct RecordSearch {
    const MarcRecord& separators;
    std::unique_ptr<MarcRecord> record;
    ViewerCharset charset;
    const std::u32string& query;
    const Prefilter& prefilter;
    const Prefilter* ascii_prefilter;  // for a plain ASCII image; none where ASCII does not show as itself
    ImageCheck check;
    DecodedText decoded;
    std::u32string folded;
    std::size_t image_capacity = 0;  // of record's image buffer (parse_image)

    // A text folded to nothing (marks alone) holds nothing, as the view marks nothing.
    bool holds(const std::u32string& text) { return !query.empty() && text.find(query) != std::u32string::npos; }

    bool glyphs_hold(std::string_view bytes) {
        fold_glyphs(bytes, folded);
        return holds(folded);
    }

    bool text_holds(std::string_view text, ViewerCharset in_force) {
        decode_for_display(text, in_force, decoded);
        fold_decoded(decoded, folded);
        return holds(folded);
    }

    int test(const std::uint8_t* bytes, std::int64_t available) {
        const std::int32_t length = sound_length(separators, check, bytes, available);
        if (length == 0) return TEST_DAMAGED;
        const auto count = static_cast<std::size_t>(length);
        if (ascii_prefilter != nullptr && plain_ascii_image(separators, bytes, count)) {
            if (!ascii_prefilter->may_match(bytes, count)) return 0;
        } else if (!prefilter.may_match(bytes, count)) {
            return 0;
        }

        MarcRecord& r = *record;
        parse_image(r, image_capacity, separators, bytes, length);
        const ViewerCharset in_force = charset == ViewerCharset::Auto ? decide_auto_charset(r) : charset;

        // The pieces the Fields view marks a match in: the tag and indicators
        // of each field's first line, and each text.
        const bool matched = !walk_field_texts(r, [&](const FieldText& piece) {
            return for_each_marked_part(piece, [&](MarkedPart part, std::string_view bytes) {
                if (part != MarkedPart::Text) return !glyphs_hold(bytes);
                // Each text is decoded from the default sets, so the prefilter
                // that held for the whole record holds for the text alone: a
                // text that fails it (and holds no escape) cannot match.
                if (!prefilter.may_match(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())) return true;
                return !text_holds(bytes, in_force);
            });
        });
        if (matched) return TEST_MATCH;
        return 0;
    }
};

// Whether every conversion Auto can pick shows the text as its bytes: printable
// ASCII only, and so no escape to another character set.
bool shows_as_ascii(std::string_view text) {
    for (const char c : text) {
        if (c < 0x20 || c > 0x7E) return false;
    }
    return true;
}

// One worker's query: the record image read in place, and a record to parse
// it into only when a text needs Auto's pick or the image is one the list
// would cut short. The image under test and what was learnt of it are kept
// here, so that the decoder the query reads texts with is made once and holds
// nothing but the worker.
struct RecordQuery {
    const MarcRecord& separators;
    std::unique_ptr<MarcRecord> record;
    ViewerCharset charset;
    const Query& query;
    std::unique_ptr<QueryScratch, void (*)(QueryScratch*)> scratch;
    bool ascii_as_is = false;        // of the conversion in force (Auto: of each it picks for such a text)
    ImageCheck check = ImageCheck::Here;
    std::size_t image_capacity = 0;  // of record's image buffer (parse_image)
    const std::uint8_t* bytes = nullptr;
    std::int32_t length = 0;
    bool parsed = false;
    ViewerCharset in_force = ViewerCharset::Auto;
    QueryDecoder decode;

    void parse() {
        if (!parsed) parse_image(*record, image_capacity, separators, bytes, length);
        parsed = true;
    }

    // Auto's pick costs a look at the whole parsed record: it is made when a
    // text needs it, which a query of tags and positions, or of texts in
    // printable ASCII, never does.
    void decode_text(std::string_view text, DecodedText& out) {
        if (in_force == ViewerCharset::Auto) {
            if (shows_as_ascii(text)) {
                decode_for_display(text, ViewerCharset::Unicode, out);
                return;
            }
            parse();
            in_force = decide_auto_charset(*record);
        }
        decode_for_display(text, in_force, out);
    }

    int test(const std::uint8_t* image, std::int64_t available) {
        length = sound_length(separators, check, image, available);
        if (length == 0) return TEST_DAMAGED;
        bytes = image;
        parsed = false;
        in_force = charset;
        if (!decode) decode = [this](std::string_view text, DecodedText& out) { decode_text(text, out); };
        const ImageMatch answer = query_matches_image(query, separators, bytes, static_cast<std::size_t>(length),
                                                      decode, *scratch, ascii_as_is);
        switch (answer) {
        case ImageMatch::Yes: return TEST_MATCH;
        case ImageMatch::No: return 0;
        case ImageMatch::TooCostly: return TEST_TOO_COSTLY;
        case ImageMatch::Unread: break;
        }
        parse();
        switch (query_matches(query, *record, decode, *scratch, ascii_as_is)) {
        case QueryMatch::Yes: return TEST_MATCH;
        case QueryMatch::No: return 0;
        case QueryMatch::TooCostly: return TEST_TOO_COSTLY;
        }
        return 0;
    }
};

}  // namespace

RecordTestMaker damaged_test(const MarcRecord& separators) {
    return [&separators]() -> RecordTest {
        return [&separators](const std::uint8_t* bytes, std::int64_t available) {
            const std::int32_t length = image_length(bytes, available);
            const bool damaged = length == 0 || check_image(separators, bytes, length).result != CheckResult::Ok;
            return damaged ? TEST_MATCH | TEST_DAMAGED : 0;
        };
    };
}

void parse_image(MarcRecord& r, std::size_t& capacity, const MarcRecord& separators, const std::uint8_t* bytes,
                 std::int32_t length) {
    std::unique_ptr<std::uint8_t[]> buffer = std::move(r.raw);
    record_clear(r);
    r.order = separators.order;
    const std::size_t needed = static_cast<std::size_t>(length) + 1;
    if (!buffer || capacity < needed) {
        buffer = std::make_unique_for_overwrite<std::uint8_t[]>(needed);
        capacity = needed;
    }
    r.raw = std::move(buffer);
    std::memcpy(r.raw.get(), bytes, static_cast<std::size_t>(length));
    r.raw[length] = 0;
    r.raw_size = static_cast<std::uint32_t>(length);
    r.record_length = static_cast<std::uint32_t>(length);
    const std::string_view image(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
    r.format = record_flavour(separators, image).format;
    parse_record(r);
}

RecordTestMaker query_test(const MarcRecord& separators, ViewerCharset charset, const Query& query, ImageCheck check) {
    if (query.kind == Query::Kind::Plain) return search_test(separators, charset, fold_query(query.plain), check);
    auto held = std::make_shared<const Query>(query);
    return [&separators, charset, held, check]() -> RecordTest {
        auto search = std::make_shared<RecordQuery>(RecordQuery{
            separators, record_new(separators.format), charset, *held, make_query_scratch(),
            printable_ascii_shows_as_is(charset == ViewerCharset::Auto ? ViewerCharset::Unicode : charset), check, 0,
            nullptr, 0, false, charset, {}});
        return [search, held](const std::uint8_t* bytes, std::int64_t available) {
            return search->test(bytes, available);
        };
    };
}

RecordTestMaker search_test(const MarcRecord& separators, ViewerCharset charset, const std::u32string& folded_query,
                            ImageCheck check) {
    auto prefilter = std::make_shared<const Prefilter>(make_prefilter(folded_query, charset));
    std::shared_ptr<const Prefilter> ascii_prefilter;
    if (ascii_shows_as_is(charset)) ascii_prefilter = std::make_shared<const Prefilter>(make_ascii_prefilter(folded_query, separators));
    auto query = std::make_shared<const std::u32string>(folded_query);
    return [&separators, charset, prefilter, ascii_prefilter, query, check]() -> RecordTest {
        auto search = std::make_shared<RecordSearch>(RecordSearch{separators, record_new(separators.format), charset,
                                                                  *query, *prefilter, ascii_prefilter.get(), check,
                                                                  {}, {}, 0});
        return [search, prefilter, ascii_prefilter, query](const std::uint8_t* bytes, std::int64_t available) {
            return search->test(bytes, available);
        };
    };
}

}  // namespace vellumin
