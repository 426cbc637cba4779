// Filling a message's "%s" with a name, for the message box and for standard output.
#include "dialogs/messages.h"

#include <cstring>
#include <string_view>

#include "dialogs/dialogs.h"
#include "platform/unicode_text.h"
#include "screen/text_fit.h"

namespace vellumin {

namespace {

constexpr std::string_view PLACE = "%s";

// The message with name in its place; a message without one stays as it is.
std::string filled(std::string_view pattern, const std::string& name, std::size_t room) {
    const std::size_t at = pattern.find(PLACE);
    if (at == std::string_view::npos) return std::string(pattern);
    std::string message(pattern.substr(0, at));
    message += room == std::string::npos ? name : shorten_middle(name, room);
    message += pattern.substr(at + PLACE.size());
    return message;
}

}  // namespace

void tell_user(Platform& platform, const char* format, const std::string& name) {
    // The format is ASCII; the name is text, measured in cells.
    const std::string_view pattern = format;
    const std::size_t room = MESSAGE_WIDTH - (pattern.size() - PLACE.size());
    message_box(platform, filled(pattern, name, room).c_str());
}

void tell_user_why(Platform& platform, const char* format, const std::string& name, int failure) {
    const char* reason = std::strerror(failure);
    for (const messages::RefusalReason& known : messages::REFUSAL_REASONS) {
        if (known.error == failure) reason = known.text;
    }
    const std::string pattern = std::string(format) + reason;
    tell_user(platform, pattern.c_str(), name);
}

std::string ends_inside_record(std::int64_t record_no, std::int64_t bytes) {
    const char* format = bytes == 1 ? messages::ENDS_INSIDE_RECORD_ONE_BYTE : messages::ENDS_INSIDE_RECORD;
    const std::string once = filled(format, std::to_string(record_no), std::string::npos);
    return filled(once, std::to_string(bytes), std::string::npos);
}

std::string console_line(const char* format, const std::string& name) {
    // Appended rather than "\n" + ...: g++ 12 at -O2 warns of an overlapping
    // copy (-Wrestrict) in the insert that the operator+ inlines.
    std::string line = "\n";
    // The line goes to a terminal outside the screen: a name with control
    // bytes in it must not steer it.
    line += filled(format, visible_text(name), std::string::npos);
    line += '\n';
    return line;
}

std::string fill_message(const char* format, std::initializer_list<std::string> words) {
    std::string message;
    auto word = words.begin();
    for (std::string_view rest = format; !rest.empty();) {
        const std::size_t at = rest.find(PLACE);
        if (at == std::string_view::npos || word == words.end()) {
            message += rest;
            break;
        }
        message += rest.substr(0, at);
        message += *word++;
        rest.remove_prefix(at + PLACE.size());
    }
    return message;
}

std::string no_such_record(const std::string& number, std::int64_t record_count) {
    return fill_message(messages::NO_SUCH_RECORD, {number, std::to_string(record_count), record_count == 1 ? "" : "s"});
}

std::string no_such_match(const std::string& number, std::int64_t match_count) {
    return fill_message(messages::NO_SUCH_MATCH, {number, std::to_string(match_count), match_count == 1 ? "" : "es"});
}

}  // namespace vellumin
