// A library is loaded with every function its loader names, or not at all: a
// loader never hands out a library with a function missing.
#include "text/shared_library.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace vellumin::test {
namespace {

TEST(SharedLibrary, IsLoadedWithEveryFunctionOrNotAtAll) {
    using Pid = decltype(&getpid);
    struct Row {
        const char* name;
        const char* soname;
        const char* second_function;
        bool loads;
    };
    const Row rows[] = {
        {"every function found", "libc.so.6", "getppid", true},
        {"one function missing", "libc.so.6", "vellumin_no_such_function", false},
        {"no such library", "libvellumin-none.so.0", "getppid", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Pid own = nullptr;
        Pid parent = nullptr;
        EXPECT_EQ(load_shared_library(row.soname, {{"getpid", own}, {row.second_function, parent}}), row.loads);
        if (row.loads) {
            ASSERT_NE(own, nullptr);
            ASSERT_NE(parent, nullptr);
            EXPECT_EQ(own(), getpid());
            EXPECT_EQ(parent(), getppid());
        }
    }
}

}  // namespace
}  // namespace vellumin::test
