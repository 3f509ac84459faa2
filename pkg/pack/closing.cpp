#include "pkg/pack/closing.h"

#include "internal/utils/log.h"

namespace brimlow::pack {

std::string InterruptedPack(std::string_view pack, bool packExisted) {
  std::string line = "interrupted: no pack written";
  if (packExisted) line += "; " + log::ShowControls(pack) + " is unchanged";
  return line;
}

}  // namespace brimlow::pack
