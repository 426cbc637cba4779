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
//
// With the filter on, F2 can save all its matches at once, each copied the
// same way, with the progress window and Esc. Such a save never writes into
// the file itself: it writes a new file beside it (for an append, the old
// records first) and renames that into place once it is complete, so a
// failure, Esc or a signal leaves the file as it was; a new out.mrc is
// written under its own name and removed unless it is complete.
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

#include "app/output_file.h"
#include "app/record_finder.h"
#include "app/session.h"
#include "dialogs/dialogs.h"
#include "dialogs/messages.h"
#include "dialogs/modal.h"
#include "dialogs/progress.h"
#include "platform/unfinished_file.h"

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
    session.output_written = true;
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


// What came of writing the filter's matches into the output.
enum class CopyOutcome { Copied, Escaped, ReadFailed, WriteFailed };

// The filter's matches in file order, each from its first byte through its
// terminator. The input goes on from one match to the next, and seeks only
// where the next one is at least an index step away. Between steps of about
// ESC_NOTICE_MS the keys are looked at: Esc gives up.
CopyOutcome copy_matches(Session& session, ByteStream& out) {
    const RecordSet& matches = session.filter.matches;
    const std::uint8_t terminator = session.record->record_terminator;
    Platform& platform = session.platform;
    LateProgress progress(platform, PROGRESS_AFTER_MS, matches.count);
    std::int64_t next = next_member(matches, 0);
    std::int64_t at = 0;  // the record whose start the input stands at (0: none known)
    const auto copy_next = [&] {
        if (at == 0 || next < at || next - at >= session.index.index_step) {
            seek_record(session, next);
        } else {
            for (; at < next; ++at) {
                if (!session.input_file.find_byte(terminator)) return false;
            }
        }
        if (!session.input_file.copy_through(terminator, out)) return false;
        at = next + 1;
        return true;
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

// The bytes of the output as it is, for an append that writes a new file:
// held is set to its records (its terminators). The name must still lead to
// the file that was checked.
bool copy_old_records(const std::string& name, const struct stat& checked, std::uint8_t terminator, ByteStream& out,
                      std::int64_t& held) {
    Descriptor input(::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (input.fd < 0 || !same_file(checked, input.fd)) return false;
    std::vector<std::uint8_t> buffer(OUTPUT_BUFFER_SIZE);
    held = 0;
    for (;;) {
        const ssize_t got = ::read(input.fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        const auto end = buffer.begin() + static_cast<std::ptrdiff_t>(got);
        held += std::count(buffer.begin(), end, terminator);
        if (!out.write_item(buffer.data(), static_cast<std::size_t>(got))) return false;
    }
}

// A new output file, made under its own name only if none is there, and
// removed again unless every match reached it (a signal removes it too).
CopyOutcome write_new_output(Session& session) {
    const std::string& path = session.out_name;
    const std::string::size_type slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    Descriptor directory(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (directory.fd < 0) return CopyOutcome::WriteFailed;
    const int fd = create_unfinished_file(directory.fd, name, 0666);
    if (fd < 0) return CopyOutcome::WriteFailed;
    ByteStream out;
    out.adopt(fd, ByteStream::Mode::WriteAppend, OUTPUT_BUFFER_SIZE);
    CopyOutcome copied = copy_matches(session, out);
    if (copied == CopyOutcome::Copied && fsync(out.fd()) != 0) copied = CopyOutcome::WriteFailed;
    if (!out.close() && copied == CopyOutcome::Copied) copied = CopyOutcome::WriteFailed;
    if (copied != CopyOutcome::Copied) ::unlinkat(directory.fd, name.c_str(), 0);
    release_unfinished_file();
    return copied;
}

// What the user is told of a save of the matches that did not succeed (Esc:
// nothing).
void tell_not_copied(Session& session, CopyOutcome copied) {
    if (copied == CopyOutcome::ReadFailed) tell_user(session.platform, messages::FIND_READ_FAILED, session.in_name);
    if (copied == CopyOutcome::WriteFailed) tell_user(session.platform, messages::WRITE_FAILED, session.out_name);
}

// The title row's word on a save of the matches, until the next key.
void tell_matches_saved(Session& session, const char* format, std::int64_t records) {
    const std::int64_t saved = session.filter.matches.count;
    session.last_saved = 0;  // the record shown may still be saved on its own
    session.out_records = records;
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

    const std::optional<bool> overwrite_answer = overwrite_chosen(session);
    if (!overwrite_answer) return;
    const bool overwrite = *overwrite_answer;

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

void save_matches(Session& session) {
    if (session.out_state == OutputState::IsInput) {
        tell_user(session.platform, messages::IS_THE_INPUT, session.in_name);
        return;
    }
    const std::optional<bool> overwrite_answer = overwrite_chosen(session);
    if (!overwrite_answer) return;
    const bool overwrite = *overwrite_answer;
    const std::int64_t matches = session.filter.matches.count;
    Descriptor output(::open(session.out_name.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (output.fd < 0 && errno == ENOENT) {
        const CopyOutcome copied = write_new_output(session);
        if (copied == CopyOutcome::Copied) {
            tell_matches_saved(session, messages::MATCHES_SAVED_NEW_NOTICE, matches);
        } else {
            tell_not_copied(session, copied);
        }
        return;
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
    if (same_file(before, session.input_file.fd())) {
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
        CopyOutcome copied = copy_matches(session, out);
        if (!out.close() && copied == CopyOutcome::Copied) copied = CopyOutcome::WriteFailed;
        if (copied == CopyOutcome::Copied) {
            tell_matches_saved(session, messages::MATCHES_APPENDED_NOTICE,
                               std::max<std::int64_t>(session.out_records, 0) + matches);
        } else {
            tell_not_copied(session, copied);
        }
        return;
    }
    // A plain file: a new one beside it, holding the old records first for an append.
    std::int64_t held = 0;
    CopyOutcome copied = CopyOutcome::Copied;
    const std::uint8_t terminator = session.record->record_terminator;
    const OutputWork write = [&](ByteStream& out) {
        if (!overwrite && !copy_old_records(session.out_name, before, terminator, out, held)) {
            copied = CopyOutcome::WriteFailed;
            return false;
        }
        copied = copy_matches(session, out);
        return copied == CopyOutcome::Copied;
    };
    int failure = 0;
    switch (replace_file(session.out_name, before, write, failure)) {
    case ReplaceResult::Replaced:
        tell_matches_saved(session, overwrite ? messages::MATCHES_OVERWROTE_NOTICE : messages::MATCHES_APPENDED_NOTICE,
                           held + matches);
        return;
    case ReplaceResult::Changed:
        tell_user(session.platform, messages::CHANGED_MEANWHILE, session.out_name);
        return;
    case ReplaceResult::DirectoryRefused:
        tell_user_why(session, messages::OVERWRITE_REFUSED, session.out_name, failure);
        return;
    case ReplaceResult::Failed:
        tell_not_copied(session, copied == CopyOutcome::Copied ? CopyOutcome::WriteFailed : copied);
        return;
    }
}

}  // namespace vellumin
