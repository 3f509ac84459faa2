#include "internal/structures/pack_json.h"

#include <nlohmann/json.hpp>

namespace brimlow::structures {

bool IsPackJSONCopy(std::string_view storedPath) {
  const PackLevel level = SplitPackLevel(storedPath);
  if (level.kind != PackLevel::Kind::InPack) return false;
  while (!storedPath.empty() && storedPath.back() == '\0') storedPath.remove_suffix(1);
  return storedPath == PackFolder(level.id) + "/pack.json";
}

std::string PackJSONMembersMissing(std::string_view text) {
  // The document is at most a few hundred bytes (and never more than the
  // metadata size limit), so it is parsed whole.
  const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded()) return "";
  if (!doc.is_object()) return "pack.json does not hold a JSON object";
  for (const char* member : {"name", "id", "version", "author"}) {
    const auto it = doc.find(member);
    if (it == doc.end() || !it->is_string()) {
      return std::string("pack.json has no \"") + member + "\" string";
    }
  }
  return "";
}

}  // namespace brimlow::structures
