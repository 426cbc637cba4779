// Every exit status of the program, in one place. The viewer ends with 0, or
// 1 when a file or the terminal failed; an option or setting that is not
// understood ends any run with 2. --find and --to follow grep: 0 when a
// record counted, 1 when none did, 2 on an error; --check is 0 when the files
// are clean, 1 when it found something, 2 on an error.
#pragma once

namespace vellumin {

inline constexpr int EXIT_BAD_SETTING = 2;  // an option or a setting that is not understood

inline constexpr int BATCH_COUNTED = 0;       // some record counted (matched)
inline constexpr int BATCH_NONE_COUNTED = 1;  // no record did, or the input holds none
inline constexpr int BATCH_FAILED = 2;        // the query, the input or the output failed

// --check: the same three, named for what it finds.
inline constexpr int CHECK_CLEAN = 0;  // no warning and no damaged record
inline constexpr int CHECK_FOUND = 1;  // a warning or a damaged record
inline constexpr int CHECK_FAILED = 2;

}  // namespace vellumin
