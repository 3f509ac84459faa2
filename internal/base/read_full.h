#pragma once

// Reading exactly n bytes from an input whose single reads may return
// fewer: the one loop behind the ReadFull of every kind of input.

#include <cstddef>

#include "internal/base/error.h"

namespace brimlow {

// Calls `read(p, n)`, one read of at most `n` bytes giving a
// Result<std::size_t>, until `n` bytes came. Fails with "EOF" when the
// input ends before any byte and "unexpected EOF" after some; any other
// error of a read is passed on as it is. A read that gives no byte and no
// error counts as the end of the input, not as a reason to try again.
// `got` (if given) receives the number of bytes read either way.
template <typename Read>
Error ReadFullWith(Read&& read, void* buf, std::size_t n, std::size_t* got = nullptr) {
  auto* p = static_cast<unsigned char*>(buf);
  std::size_t done = 0;
  Error err;
  while (done < n) {
    const Result<std::size_t> res = read(p + done, n - done);
    done += res.value;
    if (res.err) {
      err = res.err;
      break;
    }
    if (res.value == 0) {
      err = Error::EndOfInput();
      break;
    }
  }
  if (err && err.IsEndOfInput() && done > 0) err = Error::UnexpectedEndOfInput();
  if (got) *got = done;
  return err;
}

}  // namespace brimlow
