#include "pkg/pack/will_not_load.h"

#include <algorithm>
#include <optional>

#include "internal/content/content.h"
#include "internal/structures/layout.h"
#include "internal/utils/log.h"
#include "internal/utils/progress.h"

namespace brimlow::pack {

bool WillNotLoad::Wants(std::string_view resPath) const {
  return content::IsContentChecked(resPath);
}

void WillNotLoad::Look(std::string_view resPath, std::int64_t size,
                       std::span<const std::uint8_t> head, std::span<const std::uint8_t> tail,
                       const ReadMore& more) {
  constexpr std::size_t ends = structures::FileLook::kEnds;
  const auto whole = static_cast<std::uint64_t>(size);
  std::string reason;
  if (!tail.empty()) {
    // Where the ends cannot tell, nothing is said: -check reads it all.
    reason = content::CheckEnds(resPath, whole, head, tail, more).value_or("");
  } else if (content::IsImage(resPath) && head.size() > 2 * ends) {
    // A small image is held whole, and looked at as a large one is: the
    // walk through all of its chunks and their CRCs (a quarter more time
    // for a pack of small images) stays in -check, unless the ends cannot
    // tell. JSON is looked at whole.
    const content::ReadAt inHead = [head](std::uint64_t offset, std::span<std::uint8_t> out) {
      if (offset >= head.size()) return std::size_t{0};
      const auto n = std::min<std::size_t>(out.size(), head.size() - offset);
      std::copy_n(head.begin() + static_cast<std::ptrdiff_t>(offset), n, out.begin());
      return n;
    };
    const std::optional<std::string> seen =
        content::CheckEnds(resPath, whole, head.first(ends), head.last(ends), inHead);
    reason = seen ? *seen : content::CheckWhole(resPath, head);
  } else {
    reason = content::CheckWhole(resPath, head);
  }
  if (reason.empty()) return;
  ++count_;
  if (first_.size() < kNamed) {
    first_.push_back({std::string(structures::ShownName(resPath)), reason});
  }
}

std::string WillNotLoadLines(const WillNotLoad& found) {
  if (found.count() == 0) return "";
  std::string text = "\n";
  text += progress::Files(found.count());
  text += " will not load in brimlow: ";
  const auto& named = found.first();
  for (std::size_t i = 0; i < named.size(); ++i) {
    if (i > 0) text += ", ";
    text += log::ShowControls(named[i].path);
    text += " (";
    text += log::ShowControls(named[i].reason);
    text += ")";
  }
  if (found.count() > named.size()) {
    text += " and ";
    text += progress::Count(found.count() - named.size());
    text += " more";
  }
  text += " \u2014 `brimlow-inspect -check` lists them all";
  return text;
}

}  // namespace brimlow::pack
