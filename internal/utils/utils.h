#pragma once

// Small helpers the three programs share.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/error.h"
#include "internal/utils/log.h"

namespace brimlow::utils {

// True when the path exists (following links) and is not a folder.
bool FileExists(std::string_view filename);
// True when the path exists (following links) and is a folder.
bool DirExists(std::string_view filename);
// Exact, case-sensitive membership.
bool StringInSlice(std::string_view a, const std::vector<std::string>& list);

// The three checks below log their own Error line and return whether to go
// on, rather than only returning the error: those lines are part of the
// log the programs print, byte for byte, and users and scripts read them.
// They stand where the failure is met, below the Fatal line the run ends
// on: a source file that could not be read while packing shows as "error
// reading file" with its name, then "read error" where writing the pack
// gives up, then the Fatal line; a pack that can not be read shows
// "seek failure" or "read error" before "failed to extract package". The
// caller still returns the Error it checked; false is never taken for
// success.

// No error -> true; otherwise Error "write error" with "error", false.
bool CheckErrorWrite(const log::LogScope& log, const Error& err);
// Error -> Error "read error"; n < expected -> Error "wrong number of bytes
// read" with "readBytes" and "expectedBytes"; both false. Otherwise true.
bool CheckErrorRead(const log::LogScope& log, const Error& err, std::int64_t n,
                    std::int64_t expected);
// No error -> true; otherwise Error "seek failure" with "error", false.
bool CheckErrorSeek(const log::LogScope& log, const Error& err);

}  // namespace brimlow::utils
