// Changing a parsed record and turning it back into bytes: removing the node at
// the cursor, copying and replacing its text, rebuilding the ISO 2709 image from
// the leader and the list, and the text dump. The length bookkeeping kept by
// add_node is what build_record sizes the image by; build_record measures the
// list again before it writes, so no list can make it write outside the image.
#include <cstdio>
#include <cstring>
#include <new>

#include "marc/field_walk.h"
#include "marc/iso2709.h"
#include "marc/marc.h"
#include "marc/record_internal.h"

namespace vellumin {
namespace {

using namespace iso2709;

// Writes value with exactly digits decimal digits (leading zeros) at dest.
void put_number(std::uint8_t* dest, std::size_t value, int digits) {
    char text[8];
    std::snprintf(text, sizeof text, digits == NUMBER_DIGITS ? "%05i" : "%04i", static_cast<int>(value));
    std::memcpy(dest, text, static_cast<std::size_t>(digits));
}

// What the image of the list will be, measured from the nodes themselves.
struct ImagePlan {
    bool buildable = true;
    std::size_t length = EMPTY_RECORD_LENGTH;
    std::size_t fields = 0;
};

ImagePlan plan_image(const MarcRecord& record) {
    ImagePlan plan;
    const FieldNode* node = record.first.get();
    if (node != nullptr && !node->field_head) {
        plan.buildable = false;  // subfields with no field head to belong to
        return plan;
    }
    std::size_t field_length = 0;
    for (; node != nullptr; node = node->next.get()) {
        if (node->field_head) {
            ++plan.fields;
            field_length = node->text.size() + 1;
            plan.length += node->text.size() + HEAD_OVERHEAD;
        } else {
            field_length += node->text.size() + SUBFIELD_OVERHEAD;
            plan.length += node->text.size() + SUBFIELD_OVERHEAD;
        }
        if (field_length > MAX_FIELD_LENGTH || plan.length > MAX_IMAGE_LENGTH) {
            plan.buildable = false;
            return plan;
        }
    }
    return plan;
}

}  // namespace

FieldNode* delete_node(MarcRecord& record) {
    FieldNode* node = record.cursor;
    if (node == nullptr) return nullptr;
    const std::size_t n = node->text.size();
    const std::size_t shrinks = n + (node->field_head ? HEAD_OVERHEAD : SUBFIELD_OVERHEAD);
    // Never below the empty image: only a list whose texts were changed behind
    // the library's back could ask for that.
    record.record_length = record.record_length >= EMPTY_RECORD_LENGTH + shrinks
                               ? static_cast<std::uint32_t>(record.record_length - shrinks)
                               : static_cast<std::uint32_t>(EMPTY_RECORD_LENGTH);
    if (node->field_head && record.field_count > 0) --record.field_count;

    FieldNode* prev = node->prev;
    std::unique_ptr<FieldNode>& slot = prev != nullptr ? prev->next : record.first;
    std::unique_ptr<FieldNode> gone = std::move(slot);
    slot = std::move(gone->next);
    if (slot) slot->prev = prev;
    record.cursor = slot.get();
    return record.cursor;
}

std::unique_ptr<char[]> copy_node_text(const MarcRecord& record) {
    if (record.cursor == nullptr) return nullptr;
    const std::string& text = record.cursor->text;
    std::unique_ptr<char[]> copy(new (std::nothrow) char[text.size() + 1]);
    if (!copy) return nullptr;
    std::memcpy(copy.get(), text.data(), text.size());
    copy[text.size()] = '\0';
    return copy;
}

std::uint32_t replace_node_text(MarcRecord& record, const char* text) {
    FieldNode* node = record.cursor;
    if (node == nullptr) return 0;
    if (text == nullptr) text = "";
    const std::size_t length = std::strlen(text);
    const std::size_t old_length = node->text.size();
    const std::size_t without = record.record_length >= old_length ? record.record_length - old_length : 0;
    // A text that would take the image past MAX_IMAGE_LENGTH is refused, and so is
    // one there is no room for: the node keeps its old text and 0 comes back.
    if (length > MAX_IMAGE_LENGTH || without + length > MAX_IMAGE_LENGTH) return 0;
    std::string copy;
    try {
        copy.assign(text, length);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    node->text.swap(copy);
    record.record_length = static_cast<std::uint32_t>(without + length);
    return static_cast<std::uint32_t>(length);
}

void build_record(MarcRecord& record) {
    record.cursor = nullptr;
    record.raw.reset();
    record.raw_size = 0;
    const ImagePlan plan = plan_image(record);
    if (!plan.buildable) return;  // no image: write_record writes nothing, check_record gives 1
    // For a list made by add_node these are the numbers the record already holds.
    record.record_length = static_cast<std::uint32_t>(plan.length);
    record.field_count = static_cast<std::int32_t>(plan.fields);

    const std::size_t length = plan.length;
    // The image and, outside it, the zero byte that every raw buffer ends with.
    std::unique_ptr<std::uint8_t[]> raw(new (std::nothrow) std::uint8_t[length + 1]);
    if (!raw) return;
    std::uint8_t* image = raw.get();
    std::memcpy(image, record.leader, LEADER_LENGTH);
    const std::size_t base = plan.fields * DIRECTORY_ENTRY_LENGTH + LEADER_LENGTH + 1;
    put_number(image, length, NUMBER_DIGITS);
    put_number(image + BASE_OFFSET, base, NUMBER_DIGITS);
    image[base - 1] = record.field_terminator;

    std::uint8_t* entry = image + LEADER_LENGTH - DIRECTORY_ENTRY_LENGTH;  // before the first
    std::size_t data = base;
    std::size_t start = 0;
    std::size_t field_length = 0;
    auto end_field = [&] {
        image[data++] = record.field_terminator;
        ++field_length;
        put_number(entry + ENTRY_LENGTH_OFFSET, field_length, ENTRY_LENGTH_DIGITS);
    };
    for (const FieldNode* node = record.first.get(); node != nullptr; node = node->next.get()) {
        if (node->field_head) {
            if (entry >= image + LEADER_LENGTH) {
                end_field();
                start += field_length;
            }
            entry += DIRECTORY_ENTRY_LENGTH;
            std::memcpy(entry, node->tag, 3);
            put_number(entry + ENTRY_START_OFFSET, start, NUMBER_DIGITS);
            field_length = 0;
        } else {
            image[data++] = record.subfield_delimiter;
            image[data++] = node->code;
            field_length += SUBFIELD_OVERHEAD;
        }
        std::memcpy(image + data, node->text.data(), node->text.size());
        data += node->text.size();
        field_length += node->text.size();
    }
    if (plan.fields > 0) end_field();
    image[length - 1] = record.record_terminator;
    image[length] = 0;
    record.raw = std::move(raw);
    record.raw_size = static_cast<std::uint32_t>(length);
}

void dump_record(const MarcRecord& record, std::FILE* file) {
    if (file == nullptr) return;
    std::fprintf(file, "******\n");
    std::fprintf(file, "ldr      %s\n", record.leader);
    walk_field_texts(record, [file](const FieldText& piece) {
        const char* text = piece.node.text.c_str();
        if (piece.whole_field()) {
            std::fprintf(file, "%3s      %s\n", piece.head.tag, text);
        } else if (piece.opens_field()) {
            std::fprintf(file, "%3s %2s %c %s\n", piece.head.tag, piece.head.text.c_str(), piece.node.code, text);
        } else {
            std::fprintf(file, "       %c %s\n", piece.node.code, text);
        }
        return true;
    });
}

}  // namespace vellumin
