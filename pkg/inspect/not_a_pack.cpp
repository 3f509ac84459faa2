/*
 * Names what an input looks like once the pack reader has found no pack in it. The reader is asked
 * first, then the first bytes are matched against known kinds; an empty string means there is no
 * line to show.
 */
#include "pkg/inspect/not_a_pack.h"

#include <array>
#include <cstdint>

#include "internal/content/starts_like.h"
#include "internal/structures/reader.h"

namespace brimlow::inspect {

std::string NotAPack(structures::ByteSource& r) {
  const structures::PackReader quiet(log::LogScope(), "");
  const Result<bool> isPack = quiet.isValidPackage(r);
  if (isPack.value) return "";
  if (isPack.err) {
    // Too short to hold the four bytes a pack starts with.
    const Result<std::int64_t> size = r.Size();
    // Of the inputs the reader fails on, only one known to be empty gets a line.
    return !size.err && size.value == 0 ? "not a pack (" + content::StartsLike({}) + ")" : "";
  }
  if (r.Seek(0, structures::Whence::Start).err) return "";
  std::array<std::uint8_t, content::kStartsLikeHead> head{};
  const Result<std::size_t> got = structures::ReadUpTo(r, head.data(), head.size());
  // An input shorter than the head is no failure: the bytes that were read are still judged.
  if (got.err && !got.err.IsEndOfInput()) return "";
  const std::string like = content::StartsLike(std::span(head.data(), got.value));
  return like.empty() ? "not a pack" : "not a pack (" + like + ")";
}

}  // namespace brimlow::inspect
