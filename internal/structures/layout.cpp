#include "internal/structures/layout.h"

#include <algorithm>

namespace brimlow::structures {

bool IsLayoutNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-' || c == '.' || c == ' ';
}

IDLayout LayoutOfID(std::string_view id) {
  if (id.empty() || !std::all_of(id.begin(), id.end(), IsLayoutNameChar)) {
    return IDLayout::Unrecognised;
  }
  if (id.front() == ' ' || id.back() == ' ') return IDLayout::FolderKept;
  return IDLayout::Recognised;
}

}  // namespace brimlow::structures
