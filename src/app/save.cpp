// Saving: F2 copies the record shown, byte for byte as read, to out.mrc in the
// current directory. The file is opened for each save and closed right after;
// a save counts only when every byte reached the file and the close succeeded.
// The input file is never written: a name or a link that leads to it is refused.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "app/session.h"
#include "dialogs/dialogs.h"
#include "screen/text_fit.h"

namespace vellumin {

namespace {

constexpr std::size_t MESSAGE_WIDTH = 66;  // what the message box holds

bool same_file(int fd_a, int fd_b) {
    struct stat a {};
    struct stat b {};
    return fstat(fd_a, &a) == 0 && fstat(fd_b, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

void tell_user(Session& session, const char* format, const std::string& name) {
    std::size_t room = MESSAGE_WIDTH - (std::strlen(format) - 2);  // the format holds one "%s"
    std::snprintf(session.line_buf, sizeof session.line_buf, format, shorten_middle(name, room).c_str());
    message_box(session.platform, session.line_buf);
}

void save_record(Session& session) {
    if (session.out_state == OUTPUT_IS_INPUT) {
        tell_user(session, "Can't write to %s", session.in_name);
        return;
    }
    if (session.record_no == session.last_saved) return;

    const MarcRecord& record = *session.record;
    if (!record.raw) {
        // Nothing of this record could be read, so there are no bytes to copy.
        std::snprintf(session.line_buf, sizeof session.line_buf, "Can't save record %" PRId64 ": it could not be read",
                      session.record_no);
        message_box(session.platform, session.line_buf);
        return;
    }

    bool overwrite = false;
    if (session.out_state == OUTPUT_EXISTS && session.last_saved == 0) {
        std::int16_t answer = ask_overwrite(session.platform, session.out_name);
        if (answer == ANSWER_OVERWRITE) {
            overwrite = true;
        } else if (answer != ANSWER_APPEND) {
            return;
        }
    }

    // Opened without truncation, so that a name which turned into the input file
    // during the run is caught before anything of it is lost.
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (overwrite ? 0 : O_APPEND);
    int fd = ::open(session.out_name.c_str(), flags, 0666);
    if (fd >= 0 && same_file(fd, session.input_file.fd())) {
        ::close(fd);
        tell_user(session, "Can't write to %s", session.in_name);
        return;
    }
    if (fd >= 0 && overwrite && ftruncate(fd, 0) != 0) {
        ::close(fd);
        fd = -1;
    }
    if (fd < 0) {
        tell_user(session, "Error writing to %s", session.out_name);
        return;
    }

    ByteStream out;
    out.adopt(fd, ByteStream::Mode::WriteAppend, record.raw_size);
    // The raw image as read; a parsed record's rebuilt length may differ from it
    // (missing indicators, gaps between fields), and the copy must be exact.
    bool written = out.write_item(record.raw.get(), record.raw_size);
    bool closed = out.close();
    if (written && closed) {
        session.last_saved = session.record_no;
        return;
    }
    tell_user(session, "Error writing to %s", session.out_name);
}

}  // namespace vellumin
