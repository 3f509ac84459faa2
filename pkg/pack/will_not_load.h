#pragma once

// The files a pack run packed that brimlow will not load (a PNG cut short,
// a Photoshop file named .png, a tileset that is no JSON), found by a look
// at what the writer holds anyway, and the closing line that names them.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "internal/structures/writer.h"

namespace brimlow::pack {

// Looks at every file of a kind brimlow loads by its extension: a small one
// whole, with the checks of `brimlow-inspect -check`, a large one at its two
// ends, and between them only by the chunk lengths; where that cannot tell,
// it says nothing, so that it never names a file -check passes.
class WillNotLoad final : public structures::FileLook {
 public:
  static constexpr std::size_t kNamed = 5;

  bool Wants(std::string_view resPath) const override;
  void Look(std::string_view resPath, std::int64_t size, std::span<const std::uint8_t> head,
            std::span<const std::uint8_t> tail, const ReadMore& more) override;

  std::uint64_t count() const { return count_; }
  // The first kNamed: the path below the pack folder and the reason.
  struct Named {
    std::string path;
    std::string reason;
  };
  const std::vector<Named>& first() const { return first_; }

 private:
  std::uint64_t count_ = 0;
  std::vector<Named> first_;
};

// The line after a pack's closing line, after a newline; none when every
// file looked at loads: "2 files will not load in brimlow: props/sign.png
// (not a PNG: ...), well.png (PNG ends before the end of its image data) —
// `brimlow-inspect -check` lists them all", the first five named, then
// "and 3 more".
std::string WillNotLoadLines(const WillNotLoad& found);

}  // namespace brimlow::pack
