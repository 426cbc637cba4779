// decode_for_display: one record text to Unicode under each conversion.
//
// The old conversions reuse their code page 866 tables and the code page 866
// glyph table. UTF-8 is read with utf8proc, one U+FFFD per byte that is not
// part of a well-formed character. The single-byte sets come from iconv, one
// byte at a time, into tables built on first use. MARC-8 and ISO 5426 go
// through libyaz, which needs looking after:
// - after an error its state is not to be trusted, so each error restarts it
//   past the bad byte, with the MARC-8 character sets in force there
//   designated again;
// - it skips, without a word, a byte its set lacks and the first byte of an
//   EACC triple it lacks or that the text or an escape cuts short (and reads
//   on from the next byte), so those are found first (by asking libyaz
//   about them once) and shown as replacements; the one byte it skips on
//   purpose is the closing half of a double diacritic (MARC-8's ligature and
//   double tilde), whose opening half already gave the mark over both letters;
// - it keeps the combining marks waiting for their base in a table of eight,
//   and the eighth goes wrong, so it is never handed more than seven marks in a
//   row (a longer run is cut and its first part shown on a dotted circle);
// - its readers have no character for the C0 control bytes,
//   which every other conversion passes on as themselves for the view to
//   show as their pictures: the text is cut at each of them, and they are
//   passed on too.
#include <iconv.h>
#include <utf8proc.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/cp866.h"
#include "text/charset_tables.h"
#include "text/convert.h"
#include "text/yaz_library.h"

namespace vellumin {

namespace {

// Frees what utf8proc allocated.
struct FreeDeleter {
    void operator()(void* memory) const { std::free(memory); }
};

void push(DecodedText& out, char32_t code_point, bool ill_formed = false) { out.push_back({code_point, ill_formed}); }

void push_replacement(DecodedText& out) { push(out, REPLACEMENT_CHARACTER, true); }

// A well-formed UTF-8 piece, normalised to NFC when asked. Below U+0300 every
// character is its own NFC and none combines, so text whose lead bytes stay
// below 0xCC needs no normalising.
void append_utf8(std::string_view utf8, bool compose, DecodedText& out) {
    const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(utf8.data());
    const auto length = static_cast<utf8proc_ssize_t>(utf8.size());
    std::unique_ptr<utf8proc_uint8_t, FreeDeleter> composed;
    if (compose) {
        bool plain = true;
        for (unsigned char byte : utf8) plain = plain && byte < 0xCC;
        utf8proc_uint8_t* mapped = nullptr;
        if (!plain && utf8proc_map(bytes, length, &mapped, static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE)) >= 0) {
            composed.reset(mapped);
            bytes = mapped;
        }
    }
    const utf8proc_uint8_t* p = bytes;
    const utf8proc_uint8_t* end = composed ? bytes + std::strlen(reinterpret_cast<const char*>(bytes)) : bytes + length;
    while (p < end) {
        utf8proc_int32_t code_point = 0;
        utf8proc_ssize_t used = utf8proc_iterate(p, end - p, &code_point);
        if (used <= 0) {  // cannot happen for the pieces given here; never loop on it
            push_replacement(out);
            used = 1;
        } else {
            push(out, static_cast<char32_t>(code_point));
        }
        p += used;
    }
}

// --- UTF-8 ---------------------------------------------------------------------

void decode_unicode(std::string_view text, DecodedText& out) {
    const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    const auto length = static_cast<utf8proc_ssize_t>(text.size());
    utf8proc_ssize_t run_start = 0;
    utf8proc_ssize_t i = 0;
    while (i < length) {
        utf8proc_int32_t code_point = 0;
        utf8proc_ssize_t used = utf8proc_iterate(bytes + i, length - i, &code_point);
        if (used > 0) {
            i += used;
            continue;
        }
        // Each byte that starts no well-formed character is one replacement of its own.
        append_utf8(text.substr(run_start, i - run_start), true, out);
        push_replacement(out);
        ++i;
        run_start = i;
    }
    append_utf8(text.substr(run_start), true, out);
}

// --- single-byte sets through iconv --------------------------------------------

}  // namespace

SingleByteTable single_byte_table(const char* iconv_name) {
    SingleByteTable table{};
    iconv_t cd = iconv_open("UTF-32LE", iconv_name);
    if (cd == reinterpret_cast<iconv_t>(-1)) return table;  // every byte then shows as a replacement
    for (int byte = 1; byte < 256; ++byte) {
        char in = static_cast<char>(byte);
        unsigned char out[8] = {};
        char* in_p = &in;
        char* out_p = reinterpret_cast<char*>(out);
        std::size_t in_left = 1;
        std::size_t out_left = sizeof out;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &in_p, &in_left, &out_p, &out_left) != static_cast<std::size_t>(-1) && out_left == sizeof out - 4) {
            table[byte] = static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24);
        }
    }
    iconv_close(cd);
    return table;
}

namespace {

const SingleByteTable& byte_table(ViewerCharset charset) {
    static const SingleByteTable win1251 = single_byte_table("CP1251");
    static const SingleByteTable latin1 = single_byte_table("ISO-8859-1");
    static const SingleByteTable koi8r = single_byte_table("KOI8-R");
    if (charset == ViewerCharset::Win1251) return win1251;
    if (charset == ViewerCharset::Latin1) return latin1;
    return koi8r;
}

void decode_single_byte(std::string_view text, const SingleByteTable& table, DecodedText& out) {
    for (unsigned char byte : text) {
        char32_t code_point = table[byte];
        if (code_point == 0) {
            push_replacement(out);
        } else {
            push(out, code_point);
        }
    }
}

// --- the old conversions -------------------------------------------------------

void decode_code_page_866(std::string_view text, ViewerCharset charset, DecodedText& out) {
    const std::string source(text);
    for (unsigned char byte : convert_for_display(source.c_str(), charset)) push(out, cp866_glyph(byte));
}

// --- MARC-8 and ISO 5426 through libyaz ----------------------------------------

constexpr unsigned char ESC = 0x1B;
constexpr std::size_t MAX_MARKS_IN_A_ROW = 7;  // libyaz holds eight waiting marks, and the eighth goes wrong
constexpr std::size_t EACC_WIDTH = 3;
constexpr unsigned char EACC_FINAL = '1';

// The MARC-8 character sets in force, as libyaz keeps them: the final byte of
// the escape sequence that designated G0 (bytes below 0x80) and G1.
struct Marc8Sets {
    unsigned char g0 = 'B';  // ASCII
    unsigned char g1 = 'E';  // ANSEL
    bool operator==(const Marc8Sets&) const = default;
};

struct YazCodec {
    const char* yaz_name;
    bool escapes;  // MARC-8 switches sets by escape sequences; ISO 5426 has one set
    // The final bytes of the sets in force when a text begins (0 for ISO 5426).
    unsigned char default_final(unsigned char byte) const {
        if (!escapes) return 0;
        return byte < 0x80 ? Marc8Sets{}.g0 : Marc8Sets{}.g1;
    }
};
constexpr unsigned char FIRST_GRAPHIC = 0x20;  // below it the C0 control bytes

// A byte passed on as itself, never to libyaz: a C0 control other than the
// escape (which MARC-8 switches sets with, and libyaz's ISO 5426 reader takes
// with the byte after it).
bool is_control_byte(unsigned char byte) { return byte < FIRST_GRAPHIC && byte != ESC; }

constexpr YazCodec MARC8_CODEC = {"MARC8", true};
constexpr YazCodec ISO5426_CODEC = {"ISO5426", false};

// A libyaz converter (to UTF-8 unless told otherwise); none when the library
// could not be loaded.
class YazHandle {
public:
    explicit YazHandle(const char* from, const char* to = "UTF-8") : library_(yaz_library()) {
        if (library_ != nullptr) cd_ = library_->iconv_open(to, from);
    }
    ~YazHandle() {
        if (cd_ != nullptr) library_->iconv_close(cd_);
    }
    YazHandle(const YazHandle&) = delete;
    YazHandle& operator=(const YazHandle&) = delete;
    bool usable() const { return cd_ != nullptr; }
    std::size_t convert(char** in, std::size_t* in_left, char** out, std::size_t* out_left) const {
        return library_->iconv(cd_, in, in_left, out, out_left);
    }
    int error() const { return library_->iconv_error(cd_); }

private:
    const YazLibrary* library_;
    yaz_iconv_t cd_ = nullptr;
};

struct YazRun {
    std::size_t consumed = 0;  // bytes of the input read before an error
    int error = 0;             // 0, YAZ_ICONV_EILSEQ or YAZ_ICONV_EINVAL
};

// One conversion from a fresh state; the UTF-8 produced up to an error is appended to utf8.
YazRun run_yaz(const YazHandle& cd, std::string_view input, std::string& utf8) {
    cd.convert(nullptr, nullptr, nullptr, nullptr);
    YazRun run;
    char* in = const_cast<char*>(input.data());  // libyaz only reads it
    std::size_t in_left = input.size();
    char buffer[512];
    while (in_left > 0) {
        char* out = buffer;
        std::size_t out_left = sizeof buffer;
        std::size_t result = cd.convert(&in, &in_left, &out, &out_left);
        utf8.append(buffer, static_cast<std::size_t>(out - buffer));
        if (result != static_cast<std::size_t>(-1)) break;
        int error = cd.error();
        if (error == YAZ_ICONV_E2BIG) continue;
        run.error = error == YAZ_ICONV_EINVAL ? YAZ_ICONV_EINVAL : YAZ_ICONV_EILSEQ;
        break;
    }
    if (in_left > input.size()) {
        // libyaz counted past the end of the input: trust none of this run.
        utf8.clear();
        return {0, YAZ_ICONV_EILSEQ};
    }
    run.consumed = input.size() - in_left;
    return run;
}

// The escape sequence at text[i], read the way libyaz reads it: ESC, an
// optional '$' (multibyte set), an optional G0 ('(' or ',') or G1 (')' or '-')
// mark, an optional '!', then the final byte. Length 0 when the text ends first.
struct Escape {
    std::size_t length = 0;
    bool g1 = false;
    unsigned char final = 0;
};

Escape read_escape(std::string_view text, std::size_t i) {
    Escape escape;
    std::size_t j = i + 1;
    auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    if (j < text.size() && at(j) == '$') ++j;
    if (j < text.size() && (at(j) == '(' || at(j) == ',')) {
        ++j;
    } else if (j < text.size() && (at(j) == ')' || at(j) == '-')) {
        escape.g1 = true;
        ++j;
    }
    if (j < text.size() && at(j) == '!') ++j;
    if (j >= text.size()) return escape;
    escape.final = at(j);
    escape.length = j + 1 - i;
    return escape;
}

// Designates the sets again for a restart: what libyaz reads back as sets.
std::string designations(const YazCodec& codec, const Marc8Sets& sets) {
    if (!codec.escapes || sets == Marc8Sets{}) return {};
    std::string prefix;
    for (bool g1 : {false, true}) {
        unsigned char final = g1 ? sets.g1 : sets.g0;
        prefix += static_cast<char>(ESC);
        prefix += g1 ? ')' : '(';
        if (final == '!') prefix += '!';  // a '!' right after the mark is skipped once
        prefix += static_cast<char>(final);
    }
    return prefix;
}

// What libyaz makes of one byte in one set.
enum class ByteKind : std::uint8_t {
    Base,       // a character that ends a run of marks
    Combining,  // a mark that waits for its base
    Closing,    // the closing half of a double diacritic: no character, and rightly so
    Dropped,    // no character: libyaz skips it without a word
    Unknown,    // libyaz reports an error for it alone; taken as a mark when counting marks
};

// Per thread: the libyaz handle of a codec and what it says about single bytes.
struct YazState {
    explicit YazState(const YazCodec& c) : codec(c), handle(c.yaz_name) {}
    const YazCodec& codec;
    YazHandle handle;
    // kinds[final][byte]: the byte in the set with that final byte; filled on
    // first use of the set. ISO 5426 has only kinds[0].
    std::array<std::unique_ptr<std::array<ByteKind, 256>>, 256> kinds;
    // closing[byte]: the byte closes a double diacritic in the set in force
    // for it when a text begins; filled with the first kinds.
    std::unique_ptr<std::array<bool, 256>> closing;
    // Whether libyaz has a character for an EACC triple, by its three bytes;
    // filled as triples are met.
    std::unordered_map<std::uint32_t, bool> eacc_known;
};

YazState& yaz_state(const YazCodec& codec) {
    if (codec.escapes) {
        thread_local YazState marc8(MARC8_CODEC);
        return marc8;
    }
    thread_local YazState iso5426(ISO5426_CODEC);
    return iso5426;
}

// Double diacritics (the ligature tie, the double tilde) span two letters, and
// utf8proc knows them by their combining classes.
constexpr int DOUBLE_BELOW_CLASS = 233;
constexpr int DOUBLE_ABOVE_CLASS = 234;
constexpr char32_t FIRST_MARK = 0x0300;
constexpr char32_t LAST_DOUBLE_MARK = 0x1DFF;  // the end of the supplement to the combining marks

// The bytes that close a double diacritic, as libyaz's own writer puts them:
// the opening half before the two letters the mark spans, the closing byte
// after them. Its reader gives the mark for the opening half and skips the
// closing byte, which is thus no unreadable byte but the end of the mark.
std::array<bool, 256> closing_bytes(const YazCodec& codec) {
    std::array<bool, 256> closing{};
    const YazHandle writer("UTF-8", codec.yaz_name);
    if (!writer.usable()) return closing;
    for (char32_t mark = FIRST_MARK; mark <= LAST_DOUBLE_MARK; ++mark) {
        const int combining = utf8proc_get_property(static_cast<utf8proc_int32_t>(mark))->combining_class;
        if (combining != DOUBLE_BELOW_CLASS && combining != DOUBLE_ABOVE_CLASS) continue;
        utf8proc_uint8_t encoded[4];
        const utf8proc_ssize_t length = utf8proc_encode_char(static_cast<utf8proc_int32_t>(mark), encoded);
        std::string sample = "a";
        sample.append(reinterpret_cast<const char*>(encoded), static_cast<std::size_t>(length));
        sample += 'b';  // the letter after the mark's second one; the writer holds it back
        std::string written;
        if (run_yaz(writer, sample, written).error != 0 || written.find(static_cast<char>(ESC)) != std::string::npos) {
            continue;
        }
        const std::size_t letter = written.find('a');
        if (letter == std::string::npos) continue;
        const std::size_t next = std::min(written.find('b', letter), written.size());
        for (std::size_t i = letter + 1; i < next; ++i) closing[static_cast<unsigned char>(written[i])] = true;
    }
    return closing;
}

// Asks libyaz about each byte followed by a blank: a character comes out
// before the blank, a combining mark after it; a byte the set lacks comes out
// as the blank alone, or as nothing when libyaz takes the blank with it.
const std::array<ByteKind, 256>& byte_kinds(YazState& state, unsigned char final) {
    std::unique_ptr<std::array<ByteKind, 256>>& slot = state.kinds[final];
    if (slot) return *slot;
    slot = std::make_unique<std::array<ByteKind, 256>>();
    slot->fill(ByteKind::Base);
    if (!state.closing) state.closing = std::make_unique<std::array<bool, 256>>(closing_bytes(state.codec));
    for (int byte = 0; byte < 256; ++byte) {
        if (byte == ' ' || (state.codec.escapes && byte == ESC)) continue;
        Marc8Sets sets;
        (byte < 0x80 ? sets.g0 : sets.g1) = final;
        std::string probe = designations(state.codec, sets);
        probe += static_cast<char>(byte);
        probe += ' ';
        std::string utf8;
        ByteKind& kind = (*slot)[byte];
        if (run_yaz(state.handle, probe, utf8).error != 0) {
            kind = ByteKind::Unknown;
        } else if (utf8.empty() || utf8 == " ") {
            // Alone, or with the blank after it.
            const bool closes = final == state.codec.default_final(static_cast<unsigned char>(byte)) &&
                                (*state.closing)[static_cast<std::size_t>(byte)];
            kind = closes ? ByteKind::Closing : ByteKind::Dropped;
        } else if (utf8[0] == ' ') {
            kind = ByteKind::Combining;
        } else if (utf8.back() != ' ') {
            kind = ByteKind::Unknown;
        }
    }
    return *slot;
}

// Asks libyaz whether an EACC triple is a character: one it lacks comes out
// as nothing, like a triple cut short by the end of the text.
bool eacc_known(YazState& state, std::string_view triple) {
    const auto byte = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(triple[k])); };
    const std::uint32_t key = byte(0) << 16 | byte(1) << 8 | byte(2);
    auto found = state.eacc_known.find(key);
    if (found != state.eacc_known.end()) return found->second;
    Marc8Sets sets;
    (byte(0) < 0x80 ? sets.g0 : sets.g1) = EACC_FINAL;
    std::string probe = designations(state.codec, sets);
    probe.append(triple);
    probe += ' ';
    std::string utf8;
    const bool known = run_yaz(state.handle, probe, utf8).error == 0 && utf8.size() > 1 && utf8.back() == ' ';
    state.eacc_known.emplace(key, known);
    return known;
}

// Where a piece handed to libyaz must end: before bytes it would drop without
// a word (dropped of them), or before what would be the eighth combining mark
// in a row (dropped 0).
struct Cut {
    std::size_t at;
    std::size_t dropped;
    bool control = false;  // the byte at is a control byte, passed on as itself
};

// Walks text[from, to) from the sets in force at from, the way libyaz steps
// through it, and returns the sets in force where it stops. With cut given,
// it stops at the first place a piece must end and reports it there.
Marc8Sets walk(YazState& state, std::string_view text, std::size_t from, std::size_t to, Marc8Sets sets,
               Cut* cut = nullptr) {
    std::size_t marks = 0;
    std::size_t i = from;
    while (i < to) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (state.codec.escapes && byte == ESC) {
            Escape escape = read_escape(text, i);
            if (escape.length == 0) break;
            (escape.g1 ? sets.g1 : sets.g0) = escape.final;
            i += escape.length;
            continue;
        }
        if (is_control_byte(byte)) {
            if (cut != nullptr) {
                *cut = {i, 1, true};
                return sets;
            }
            marks = 0;
            ++i;
            continue;
        }
        const unsigned char final = state.codec.escapes ? (byte < 0x80 ? sets.g0 : sets.g1) : 0;
        if (state.codec.escapes && final == EACC_FINAL && byte != ' ') {
            // Three bytes a character, but an escape or a control byte is
            // never part of one: it ends the unit, and is read as itself.
            std::size_t width = 0;
            while (width < EACC_WIDTH && i + width < to && static_cast<unsigned char>(text[i + width]) != ESC &&
                   !is_control_byte(static_cast<unsigned char>(text[i + width]))) {
                ++width;
            }
            if (cut != nullptr && (width < EACC_WIDTH || !eacc_known(state, text.substr(i, EACC_WIDTH)))) {
                // A unit cut short or unknown would vanish. libyaz steps one
                // byte on and reads a unit from there, and so does the decoder,
                // with a replacement for the byte.
                *cut = {i, 1};
                return sets;
            }
            marks = 0;
            i += width;
            continue;
        }
        const ByteKind kind = byte == ' ' ? ByteKind::Base : byte_kinds(state, final)[byte];
        // A byte libyaz might hold as a mark counts as one, so that no run it
        // holds can reach eight; the first byte of a piece can always go in.
        const bool mark_like = kind == ByteKind::Combining || kind == ByteKind::Unknown;
        if (cut != nullptr && (kind == ByteKind::Dropped || (mark_like && marks == MAX_MARKS_IN_A_ROW))) {
            *cut = {i, kind == ByteKind::Dropped ? std::size_t{1} : std::size_t{0}};
            return sets;
        }
        // libyaz ends a run of marks at a base, and at a closing half too.
        const bool ends_marks = kind == ByteKind::Base || kind == ByteKind::Closing;
        marks = mark_like ? marks + 1 : ends_marks ? 0 : marks;
        ++i;
    }
    if (cut != nullptr) *cut = {to, 0};
    return sets;
}

void decode_with_yaz(const YazCodec& codec, std::string_view text, DecodedText& out) {
    YazState& state = yaz_state(codec);
    const YazHandle& cd = state.handle;
    if (!cd.usable()) {
        for (std::size_t i = 0; i < text.size(); ++i) push_replacement(out);
        return;
    }
    Marc8Sets sets;
    std::size_t pos = 0;
    std::string utf8;
    while (pos < text.size()) {
        Cut cut{};
        walk(state, text, pos, text.size(), sets, &cut);
        const std::size_t end = cut.at;
        const std::string prefix = designations(codec, sets);
        std::string input = prefix;
        input.append(text.substr(pos, end - pos));
        utf8.clear();
        YazRun run = end > pos ? run_yaz(cd, input, utf8) : YazRun{};
        append_utf8(utf8, true, out);
        std::size_t bad = end;
        if (run.error != 0) {
            // Where libyaz stopped, kept inside the piece whatever it reports.
            bad = pos + std::min(run.consumed > prefix.size() ? run.consumed - prefix.size() : 0, end - pos);
        }
        sets = walk(state, text, pos, bad, sets);
        if (run.error == YAZ_ICONV_EINVAL) {
            // The piece ends before the base of its last marks: show them on a dotted circle.
            std::string tail = designations(codec, sets);
            tail.append(text.substr(bad, end - bad));
            tail += ' ';
            utf8.clear();
            if (run_yaz(cd, tail, utf8).error == 0 && utf8.size() > 1 && utf8[0] == ' ') {
                push(out, DOTTED_CIRCLE);
                append_utf8(std::string_view(utf8).substr(1), true, out);
                sets = walk(state, text, bad, end, sets);
                bad = end;
                run.error = 0;
            }
        }
        if (run.error == 0) {
            if (cut.control) {
                push(out, static_cast<unsigned char>(text[end]));
            } else {
                // Bytes libyaz would drop: one replacement each.
                for (std::size_t i = 0; i < cut.dropped; ++i) push_replacement(out);
            }
            pos = end + cut.dropped;
            continue;
        }
        // A byte libyaz cannot read: one replacement, and on from the next byte.
        push_replacement(out);
        pos = bad + 1;
    }
}

}  // namespace

void decode_for_display(std::string_view text, ViewerCharset charset, DecodedText& out) {
    out.clear();
    switch (charset) {
    case ViewerCharset::Unicode:
        decode_unicode(text, out);
        break;
    case ViewerCharset::Marc8:
        decode_with_yaz(MARC8_CODEC, text, out);
        break;
    case ViewerCharset::Iso5426:
        decode_with_yaz(ISO5426_CODEC, text, out);
        break;
    case ViewerCharset::Win1251:
    case ViewerCharset::Latin1:
    case ViewerCharset::Koi8r:
        decode_single_byte(text, byte_table(charset), out);
        break;
    default:
        decode_code_page_866(text, charset, out);
        break;
    }
}

DecodedText decode_for_display(std::string_view text, ViewerCharset charset) {
    DecodedText out;
    decode_for_display(text, charset, out);
    return out;
}

CodeGlyph code_glyph(std::uint8_t code, ViewerCharset charset) {
    constexpr std::uint8_t FIRST_HIGH_BYTE = 0x80;
    const bool full_conversion = charset >= ViewerCharset::Unicode && is_viewer_choice(charset);
    if (code < FIRST_HIGH_BYTE || !full_conversion) return {cp866_glyph(code), {}};
    const char byte = static_cast<char>(code);
    CodeGlyph glyph{REPLACEMENT_CHARACTER, {}};
    bool base = false;
    for (const DecodedChar& c : decode_for_display(std::string_view(&byte, 1), charset)) {
        const DisplayChar shown = display_char(c.code_point);
        if (shown.width == 0 && base) {
            glyph.marks += shown.ch;
        } else if (shown.width == 1 && !base) {
            glyph.ch = shown.ch;
            base = true;
        } else {
            return {REPLACEMENT_CHARACTER, {}};
        }
    }
    return glyph;
}

}  // namespace vellumin
