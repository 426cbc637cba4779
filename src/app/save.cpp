// Saving: F2 copies the record shown to out.mrc in the current directory: its
// bytes as they stand in the input, from its first byte to its terminator. The
// file is opened for each save and closed right after; a save counts only when
// every byte reached the file and the close succeeded. A failed save leaves
// out.mrc as it was: an append is cut back to the old length, an overwrite is
// written beside the file and renamed over it only once it is complete.
// Nothing blocks on the output: a FIFO (or a link to one) is refused, and so is
// anything else that is neither a file nor a device. The input file is never
// written: a name or a link that leads to it is refused.
// Each save says on the title row what it did and how many records the file
// holds; pressing F2 again on the record just saved says that nothing was done.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <string>
#include <vector>

#include "app/output_file.h"
#include "app/session.h"
#include "dialogs/dialogs.h"
#include "dialogs/messages.h"

namespace vellumin {

namespace {

// The record's bytes from the input, from its start through its terminator.
bool copy_record(Session& session, ByteStream& out) {
    seek_record(session, session.record_no);
    return session.input_file.copy_through(session.record->record_terminator, out) && out.flush();
}

// Whether the record ends with its terminator before the file ends (a file
// whose format was guessed may end in a record without one).
bool has_terminator(Session& session) {
    seek_record(session, session.record_no);
    return session.input_file.find_byte(session.record->record_terminator);
}

// How many records the output file held before this save: its record
// terminators. -1 when it cannot be read (or is no longer the file checked).
std::int64_t count_records(const std::string& name, const struct stat& checked, char terminator) {
    Descriptor input(::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (input.fd < 0 || !same_file(checked, input.fd)) return -1;
    std::vector<char> buffer(OUTPUT_BUFFER_SIZE);
    std::int64_t count = 0;
    for (;;) {
        const ssize_t got = ::read(input.fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        if (got == 0) return count;
        for (ssize_t i = 0; i < got; ++i) count += buffer[static_cast<std::size_t>(i)] == terminator;
    }
}

// The title row's word on a save that succeeded, until the next key.
void tell_saved(Session& session, const char* format, std::int64_t records) {
    session.last_saved = session.record_no;
    session.out_records = records;
    session.notice = fill_message(format, {std::to_string(session.record_no), session.out_name, std::to_string(records),
                                           records == 1 ? "" : "s"});
    session.notice_over_title = true;
}

// A message that names the file and says why the system refused; the format
// ends where the reason goes.
void tell_user_why(Session& session, const char* format, const std::string& name, int failure) {
    const char* reason = std::strerror(failure);
    for (const messages::RefusalReason& known : messages::REFUSAL_REASONS) {
        if (known.error == failure) reason = known.text;
    }
    const std::string pattern = std::string(format) + reason;
    tell_user(session.platform, pattern.c_str(), name);
}

}  // namespace

void save_record(Session& session) {
    if (session.out_state == OutputState::IsInput) {
        tell_user(session.platform, messages::IS_THE_INPUT, session.in_name);
        return;
    }
    if (session.record_no == session.last_saved) {
        session.notice = fill_message(messages::ALREADY_SAVED_NOTICE, {std::to_string(session.record_no), session.out_name});
        session.notice_over_title = true;
        return;
    }

    const MarcRecord& record = *session.record;
    if (!record.raw) {
        // Nothing of this record could be read: there is no record to copy.
        tell_user(session.platform, messages::RECORD_UNREADABLE, std::to_string(session.record_no));
        return;
    }

    if (!has_terminator(session)) {
        // The file ends inside the record: there is no whole record to copy.
        tell_user(session.platform, messages::RECORD_UNTERMINATED, std::to_string(session.record_no));
        return;
    }

    bool overwrite = false;
    if (session.out_state == OutputState::Exists && session.last_saved == 0) {
        const OverwriteAnswer answer = ask_overwrite(session.platform, session.out_name);
        if (answer == OverwriteAnswer::Overwrite) {
            overwrite = true;
        } else if (answer != OverwriteAnswer::Append) {
            return;
        }
    }

    bool created = false;
    Descriptor output(open_output(session.out_name, created));
    if (output.fd < 0) {
        tell_user(session.platform, errno == ENXIO ? messages::NOT_A_FILE : messages::WRITE_FAILED, session.out_name);
        return;
    }
    struct stat before {};
    if (fstat(output.fd, &before) != 0) {
        tell_user(session.platform, messages::WRITE_FAILED, session.out_name);
        return;
    }
    // A file takes the bytes, and so does a device such as /dev/null; a FIFO or
    // a socket could keep the viewer waiting, and a disk is no place for them.
    if (!S_ISREG(before.st_mode) && !S_ISCHR(before.st_mode)) {
        tell_user(session.platform, messages::NOT_A_FILE, session.out_name);
        return;
    }
    // Caught before anything is written: a name that has turned into the input
    // file during the run, by a link made after the start.
    if (same_file(before, session.input_file.fd())) {
        tell_user(session.platform, messages::IS_THE_INPUT, session.in_name);
        return;
    }
    // Blocking writes from here on, each at the end of the file.
    if (fcntl(output.fd, F_SETFL, O_APPEND) != 0) {
        tell_user(session.platform, messages::WRITE_FAILED, session.out_name);
        return;
    }

    if (overwrite && S_ISREG(before.st_mode)) {
        int failure = 0;
        const OutputWork copy = [&session](ByteStream& out) { return copy_record(session, out); };
        switch (replace_file(session.out_name, before, copy, failure)) {
        case ReplaceResult::Replaced:
            tell_saved(session, messages::OVERWROTE_NOTICE, 1);
            return;
        case ReplaceResult::Changed:
            tell_user(session.platform, messages::CHANGED_MEANWHILE, session.out_name);
            return;
        case ReplaceResult::DirectoryRefused:
            tell_user_why(session, messages::OVERWRITE_REFUSED, session.out_name, failure);
            return;
        case ReplaceResult::Failed:
            break;
        }
    } else {
        // Known from the last save, or counted in the file before this one adds to it.
        std::int64_t held = session.out_records;
        if (held < 0 || !S_ISREG(before.st_mode)) {
            held = S_ISREG(before.st_mode)
                       ? count_records(session.out_name, before, static_cast<char>(record.record_terminator))
                       : std::max<std::int64_t>(session.out_records, 0);
        }
        if (append_output(output, before, [&session](ByteStream& out) { return copy_record(session, out); })) {
            const char* format = created ? messages::SAVED_NEW_NOTICE : messages::APPENDED_NOTICE;
            if (held < 0) held = 0;  // unreadable: the count is of this run's saves
            tell_saved(session, format, held + 1);
            return;
        }
    }
    if (created) remove_created(session.out_name, before);
    tell_user(session.platform, messages::WRITE_FAILED, session.out_name);
}

}  // namespace vellumin
