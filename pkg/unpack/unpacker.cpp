/*
 * Builds an Unpacker together with its table reader.
 */
#include "pkg/unpack/unpacker.h"

#include <utility>

namespace brimlow::unpack {

Unpacker NewUnpacker(log::LogScope log, std::string name) {
  Unpacker u;
  // Comes before the moves below, which may empty both.
  u.reader_ = structures::PackReader(log, name);
  u.log_ = std::move(log);
  u.name_ = std::move(name);
  return u;
}

}  // namespace brimlow::unpack
