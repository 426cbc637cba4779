// The one opening of the input that the viewer and the batch runs share: a
// file that opens, and the refusals it tells by a message of the table.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "records/input_open.h"
#include "support/record_builder.h"
#include "text/messages.h"

namespace vellumin {
namespace {

TEST(InputOpen, OpensAFileBlockingAndRefusesWhatIsNoFileOfRecords) {
    const test::TempFile file("records");
    const InputOpening opened = open_input(file.path());
    ASSERT_GE(opened.fd, 0);
    EXPECT_EQ(opened.problem, nullptr);
    EXPECT_EQ(fcntl(opened.fd, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_NE(fcntl(opened.fd, F_GETFD) & FD_CLOEXEC, 0);
    ::close(opened.fd);

    struct Case {
        const char* name;
        std::string argument;
        const char* problem;
    };
    const std::string dir = std::filesystem::path(file.path()).parent_path().string();
    const Case cases[] = {
        {"a name that is not there", file.path() + ".none", messages::FILE_NOT_FOUND},
        {"a path through a file", file.path() + "/x", messages::FILE_NOT_FOUND},
        {"a directory", dir, messages::FILE_NOT_OPENED},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const InputOpening refused = open_input(row.argument);
        EXPECT_EQ(refused.fd, -1);
        ASSERT_NE(refused.problem, nullptr);
        EXPECT_STREQ(refused.problem, row.problem);
    }
}

}  // namespace
}  // namespace vellumin
