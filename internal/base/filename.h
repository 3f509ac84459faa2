#pragma once

// Whether a text can be created as one plain element of a path (a file or
// folder name) on a file system of the given style.

#include <string_view>

#include "internal/base/error.h"
#include "internal/base/path.h"

namespace brimlow::base {

// No error when `name` is an ordinary file name; otherwise the reason, which
// quotes the name and says which character or rule it breaks.
// Both styles refuse "", ".", "..", separators and NUL bytes. The Windows
// style also refuses what Windows does not treat as an ordinary name:
// - the characters < > " | ? * and the control characters (1-31);
// - a ':' anywhere (a drive prefix such as "C:x", or an alternate data
//   stream such as "a.png:s");
// - the device names CON, PRN, AUX, NUL, COM0-COM9, LPT0-LPT9 (also with a
//   superscript 1, 2 or 3), CONIN$ and CONOUT$, in any letter case, alone
//   or followed by blanks and an extension ("con .txt", "Lpt1.tar.gz");
// - a name ending in a dot or a blank, which Windows silently cuts off.
Error CheckFileName(std::string_view name, path::Style style = path::kNative);

// No error when every element of the absolute, clean path `p` after its
// volume is an ordinary file name (CheckFileName); otherwise the reason for
// the first that is not. In a Windows path in a device form (\\.\CON,
// \\?\C:\x, \\?\UNC\server\share\x) only "\\" separates, the device
// must not be one such as CON, NUL or COM1, and every element after the
// volume must be an ordinary file name too: the system would create it
// literally, as no program could open it again.
Error CheckFolderPath(std::string_view p, path::Style style = path::kNative);

}  // namespace brimlow::base
