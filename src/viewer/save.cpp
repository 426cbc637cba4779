// Saving: F2 copies the record shown to out.mrc in the current directory: its
// bytes as they stand in the input, from its first byte to its terminator. The
// file is opened for each save and closed right after; a save counts only when
// every byte reached the file and the close succeeded. A failed save leaves
// out.mrc as it was: an append is cut back to the old length, a new file and
// an overwrite are written beside the file and given its name only once they
// are complete.
// Nothing blocks on the output: a FIFO (or a link to one) is refused, and so is
// anything else that is neither a file nor a device. The input file is never
// written: a name or a link that leads to it is refused.
// Each save says on the title row what it did and how many records the file
// holds; pressing F2 again on the record just saved says that nothing was done.
//
// With the filter on, F2 can save all its matches at once, each copied the
// same way, with the progress window and Esc. Such a save never writes into
// the file itself: it writes a new file beside it (for an append, the old
// records first) and puts that in place once it is complete, so a failure,
// Esc, a signal or kill -9 leaves the file as it was and nothing beside it.
// A record that converted input could not give (a stand-in) is no record to
// save: F2 refuses it (the filter never matches it, being damaged). An append goes only onto a file that ends with a whole record, and
// holds the file's lock (records/output_file.h) from the check to the last byte,
// so that two viewers saving into one out.mrc never lose each other's records.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "dialogs/dialogs.h"
#include "dialogs/modal.h"
#include "dialogs/progress.h"
#include "marc/input_format.h"
#include "records/output_file.h"
#include "records/record_finder.h"
#include "text/messages.h"
#include "viewer/scan_progress.h"
#include "viewer/session.h"

namespace vellumin {

namespace {

// Whether this save writes over out.mrc: asked once, while out.mrc holds
// records no save of this run wrote; none when the user cancels.
std::optional<bool> overwrite_chosen(Session& session) {
    if (session.out_state != OutputState::Exists || session.output_written) return false;
    const OverwriteAnswer answer = ask_overwrite(session.platform, session.out_name);
    if (answer == OverwriteAnswer::Overwrite) return true;
    if (answer == OverwriteAnswer::Append) return false;
    return std::nullopt;
}

// The record's bytes from the input, from its start through its terminator.
bool copy_record(Session& session, ByteStream& out) {
    seek_record(session.file, session.record_no);
    return session.file.stream.copy_through(session.file.record->record_terminator, out) && out.flush();
}

// Whether the record ends with its terminator before the file ends (a file
// whose format was guessed may end in a record without one).
bool has_terminator(Session& session) {
    seek_record(session.file, session.record_no);
    return session.file.stream.find_byte(session.file.record->record_terminator);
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

// The size of the open output, once the work wrote into it: -1 when unknown.
OutputWork sized(const OutputWork& work, std::int64_t& size) {
    return [&work, &size](ByteStream& out) {
        if (!work(out) || !out.flush()) return false;
        struct stat now {};
        size = fstat(out.fd(), &now) == 0 && S_ISREG(now.st_mode) ? now.st_size : -1;
        return true;
    };
}

// The title row's word on a save that succeeded, until the next key; size is
// the file's size after it.
void tell_saved(Session& session, const char* format, std::int64_t records, std::int64_t size) {
    session.last_saved = session.record_no;
    session.out_records = records;
    session.out_size = size;
    session.output_written = true;
    session.notice = fill_message(format, {std::to_string(session.record_no), session.out_name, std::to_string(records),
                                           records == 1 ? "" : "s"});
    session.notice_over_title = true;
}

// What came of writing the filter's matches into the output.
enum class CopyOutcome { Copied, Escaped, ReadFailed, WriteFailed };

// The filter's matches in file order, each from its first byte through its
// terminator. The input goes on from one match to the next, and seeks only
// where the next one is at least an index step away. Between steps of about
// ESC_NOTICE_MS the keys are looked at: Esc gives up.
CopyOutcome copy_matches(Session& session, ByteStream& out) {
    const RecordSet& matches = session.filter.matches;
    const std::uint8_t terminator = session.file.record->record_terminator;
    Platform& platform = session.platform;
    LateProgress progress(platform, PROGRESS_AFTER_MS, matches.count);
    std::int64_t next = next_member(matches, 0);
    std::int64_t at = 0;  // the record whose start the input stands at (0: none known)
    const auto copy_next = [&] {
        if (at == 0 || next < at || next - at >= session.file.index.index_step) {
            seek_record(session.file, next);
        } else {
            for (; at < next; ++at) {
                if (!session.file.stream.find_byte(terminator)) return false;
            }
        }
        at = next + 1;
        return session.file.stream.copy_through(terminator, out);
    };
    CopyOutcome outcome = CopyOutcome::Copied;
    const WorkOutcome worked = run_work(platform, [&] { progress.redraw(); }, [&](std::int32_t) {
        constexpr int RECORDS_BETWEEN_CLOCKS = 64;
        const std::int32_t until = platform.clock_ms() + ESC_NOTICE_MS;
        for (int copied = 1; next != 0; ++copied) {
            if (!copy_next()) {
                outcome = out.error() ? CopyOutcome::WriteFailed : CopyOutcome::ReadFailed;
                return false;
            }
            ++progress.done;
            next = next_member(matches, next);
            if (copied % RECORDS_BETWEEN_CLOCKS == 0 && platform.clock_ms() - until >= 0) break;
        }
        progress.tick();
        return next != 0;
    });
    if (worked == WorkOutcome::Escaped) return CopyOutcome::Escaped;
    if (outcome == CopyOutcome::Copied && !out.flush()) return CopyOutcome::WriteFailed;
    return outcome;
}

// What the user is told of a save of the matches that did not succeed (Esc:
// nothing).
void tell_not_copied(Session& session, CopyOutcome copied) {
    if (copied == CopyOutcome::ReadFailed) tell_user(session.platform, messages::FIND_READ_FAILED, session.in_name);
    if (copied == CopyOutcome::WriteFailed) tell_user(session.platform, messages::WRITE_FAILED, session.out_name);
}

// The title row's word on a save of the matches, until the next key: saved
// of them in the file, which holds held records besides.
void tell_matches_saved(Session& session, const char* format, std::int64_t held, std::int64_t size) {
    const std::int64_t saved = session.filter.matches.count;
    const std::int64_t records = held + saved;
    session.last_saved = 0;  // the record shown may still be saved on its own
    session.out_records = records;
    session.out_size = size;
    session.output_written = true;
    session.notice = fill_message(format, {std::to_string(saved), saved == 1 ? "" : "es", session.out_name,
                                           std::to_string(records), records == 1 ? "" : "s"});
    session.notice_over_title = true;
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

    const MarcRecord& record = *session.file.record;
    if (!record.raw) {
        // Nothing of this record could be read: there is no record to copy.
        tell_user(session.platform, messages::RECORD_UNREADABLE, std::to_string(session.record_no));
        return;
    }

    if (session.source_format != InputFormat::Iso2709 && starts_as_stand_in(record.raw.get(), record.raw_size)) {
        // Converted input that could not be converted: nothing of it is MARC.
        tell_user(session.platform, messages::RECORD_NOT_CONVERTED, std::to_string(session.record_no));
        return;
    }

    if (!has_terminator(session)) {
        // The file ends inside the record: there is no whole record to copy.
        tell_user(session.platform, messages::RECORD_UNTERMINATED, std::to_string(session.record_no));
        return;
    }

    const std::optional<bool> overwrite_answer = overwrite_chosen(session);
    if (!overwrite_answer) return;
    const bool overwrite = *overwrite_answer;

    const OutputWork copy = [&session](ByteStream& out) { return copy_record(session, out); };
    std::int64_t size = -1;
    if (!entry_exists(session.out_name)) {
        // A new out.mrc is written beside its name and given it once whole.
        int failure = 0;
        switch (write_new_file(session.out_name, sized(copy, size), failure)) {
        case ReplaceResult::Replaced:
            tell_saved(session, messages::SAVED_NEW_NOTICE, 1, size);
            return;
        case ReplaceResult::Changed:
            tell_user(session.platform, messages::CHANGED_MEANWHILE, session.out_name);
            return;
        default:
            tell_user(session.platform, messages::WRITE_FAILED, session.out_name);
            return;
        }
    }
    // A link whose target is missing makes its target here, written in place.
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
    if (same_file(before, session.file.stream.fd())) {
        tell_user(session.platform, messages::IS_THE_INPUT, session.in_name);
        return;
    }
    // Blocking writes from here on, each at the end of the file.
    if (fcntl(output.fd, F_SETFL, O_APPEND) != 0) {
        tell_user(session.platform, messages::WRITE_FAILED, session.out_name);
        return;
    }

    if (overwrite && S_ISREG(before.st_mode)) {
        ReplaceRequest request;
        request.name = session.out_name;
        request.input_fd = session.file.stream.fd();
        const ReplaceOutcome replaced = replace_file(request, sized(copy, size));
        switch (replaced.result) {
        case ReplaceResult::Replaced:
            tell_saved(session, messages::OVERWROTE_NOTICE, 1, size);
            return;
        case ReplaceResult::Changed:
        case ReplaceResult::NotWhole:
            tell_user(session.platform, messages::CHANGED_MEANWHILE, session.out_name);
            return;
        case ReplaceResult::DirectoryRefused:
            tell_user_why(session.platform, messages::OVERWRITE_REFUSED, session.out_name, replaced.failure);
            return;
        case ReplaceResult::Failed:
            break;
        }
    } else {
        if (S_ISREG(before.st_mode)) {
            // The lock is held until the record is in: another viewer that
            // replaces the file meanwhile waits, or has already put its own in
            // place, which is then the file written.
            if (!lock_output(session.out_name, output, before) || same_file(before, session.file.stream.fd())) {
                tell_user(session.platform, messages::CHANGED_MEANWHILE, session.out_name);
                return;
            }
            if (before.st_size != session.out_size) session.out_records = -1;  // another program wrote to it
            if (!ends_with_whole_record(session.out_name, before, record.record_terminator)) {
                tell_user(session.platform, messages::APPEND_NOT_WHOLE, session.out_name);
                return;
            }
        }
        // Known from the last save, or counted in the file before this one adds to it.
        std::int64_t held = session.out_records;
        if (held < 0 || !S_ISREG(before.st_mode)) {
            held = S_ISREG(before.st_mode)
                       ? count_records(session.out_name, before, static_cast<char>(record.record_terminator))
                       : std::max<std::int64_t>(session.out_records, 0);
        }
        if (append_output(output, before, sized(copy, size))) {
            const char* format = created ? messages::SAVED_NEW_NOTICE : messages::APPENDED_NOTICE;
            if (held < 0) held = 0;  // unreadable: the count is of this run's saves
            tell_saved(session, format, held + 1, size);
            return;
        }
    }
    if (created) remove_created(session.out_name, before);
    tell_user(session.platform, messages::WRITE_FAILED, session.out_name);
}

void save_matches(Session& session) {
    if (session.out_state == OutputState::IsInput) {
        tell_user(session.platform, messages::IS_THE_INPUT, session.in_name);
        return;
    }
    const std::optional<bool> overwrite_answer = overwrite_chosen(session);
    if (!overwrite_answer) return;
    const bool overwrite = *overwrite_answer;
    std::int64_t size = -1;
    CopyOutcome copied = CopyOutcome::Copied;
    const OutputWork write = [&](ByteStream& out) {
        copied = copy_matches(session, out);
        return copied == CopyOutcome::Copied;
    };
    Descriptor output(::open(session.out_name.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (output.fd < 0 && errno == ENOENT) {
        int failure = 0;
        switch (write_new_file(session.out_name, sized(write, size), failure)) {
        case ReplaceResult::Replaced:
            tell_matches_saved(session, messages::MATCHES_SAVED_NEW_NOTICE, 0, size);
            return;
        case ReplaceResult::Changed:
            tell_user(session.platform, messages::CHANGED_MEANWHILE, session.out_name);
            return;
        default:
            tell_not_copied(session, copied == CopyOutcome::Copied ? CopyOutcome::WriteFailed : copied);
            return;
        }
    }
    struct stat before {};
    if (output.fd < 0 || fstat(output.fd, &before) != 0) {
        tell_user(session.platform, errno == ENXIO ? messages::NOT_A_FILE : messages::WRITE_FAILED, session.out_name);
        return;
    }
    if (!S_ISREG(before.st_mode) && !S_ISCHR(before.st_mode)) {
        tell_user(session.platform, messages::NOT_A_FILE, session.out_name);
        return;
    }
    if (same_file(before, session.file.stream.fd())) {
        tell_user(session.platform, messages::IS_THE_INPUT, session.in_name);
        return;
    }
    if (S_ISCHR(before.st_mode)) {
        // A device such as /dev/null takes the records as they come.
        if (fcntl(output.fd, F_SETFL, O_APPEND) != 0) {
            tell_user(session.platform, messages::WRITE_FAILED, session.out_name);
            return;
        }
        ByteStream out;
        out.adopt(output.release(), ByteStream::Mode::WriteAppend, OUTPUT_BUFFER_SIZE);
        copied = copy_matches(session, out);
        if (!out.close() && copied == CopyOutcome::Copied) copied = CopyOutcome::WriteFailed;
        if (copied == CopyOutcome::Copied) {
            tell_matches_saved(session, messages::MATCHES_APPENDED_NOTICE, std::max<std::int64_t>(session.out_records, 0), -1);
        } else {
            tell_not_copied(session, copied);
        }
        return;
    }
    // A plain file: a new one beside it, holding the old records first for an
    // append, written under the file's lock.
    ReplaceRequest request;
    request.name = session.out_name;
    request.input_fd = session.file.stream.fd();
    request.append = !overwrite;
    request.terminator = session.file.record->record_terminator;
    const ReplaceOutcome replaced = replace_file(request, sized(write, size));
    switch (replaced.result) {
    case ReplaceResult::Replaced:
        tell_matches_saved(session, overwrite ? messages::MATCHES_OVERWROTE_NOTICE : messages::MATCHES_APPENDED_NOTICE,
                           replaced.held, size);
        return;
    case ReplaceResult::Changed:
        tell_user(session.platform, messages::CHANGED_MEANWHILE, session.out_name);
        return;
    case ReplaceResult::NotWhole:
        tell_user(session.platform, messages::APPEND_NOT_WHOLE, session.out_name);
        return;
    case ReplaceResult::DirectoryRefused:
        tell_user_why(session.platform, messages::OVERWRITE_REFUSED, session.out_name, replaced.failure);
        return;
    case ReplaceResult::Failed:
        tell_not_copied(session, copied == CopyOutcome::Copied ? CopyOutcome::WriteFailed : copied);
        return;
    }
}

}  // namespace vellumin
