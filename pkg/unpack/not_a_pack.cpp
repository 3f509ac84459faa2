/*
 * Asks the pack reader first, and matches the opening bytes against known kinds only when it finds
 * no pack.
 */
#include "pkg/unpack/not_a_pack.h"

#include <array>
#include <cstdint>

#include "internal/content/starts_like.h"
#include "internal/platform/file.h"
#include "internal/structures/reader.h"
#include "internal/structures/source.h"

namespace brimlow::unpack {

std::string NotAPackDropped(std::string_view path) {
  Result<File> file = File::OpenRegular(path, File::Links::Follow);
  if (file.err) return "";
  structures::FileSource source(file.value);
  const structures::PackReader quiet(log::LogScope(), "");
  const Result<bool> isPack = quiet.isValidPackage(source);
  std::array<std::uint8_t, content::kStartsLikeHead> head{};
  std::size_t got = 0;
  if (isPack.err) {
    // Too short for the bytes a pack starts with: empty, or nearly.
    const Result<std::int64_t> size = source.Size();
    // An empty file goes on with got at 0, so StartsLike is given an empty span; a file of 3 bytes
    // whose check failed ends here.
    if (size.err || size.value != 0) return "";
  } else {
    // The check may have moved the read position, and the head must come from offset 0.
    if (isPack.value || source.Seek(0, structures::Whence::Start).err) return "";
    const Result<std::size_t> read = structures::ReadUpTo(source, head.data(), head.size());
    // End of input is fine here: a file shorter than the head is judged by the bytes it has.
    if (read.err && !read.err.IsEndOfInput()) return "";
    got = read.value;
  }
  const std::string like = content::StartsLike(std::span(head.data(), got));
  return like.empty() ? "" : "this is not a pack (" + like + ")";
}

}  // namespace brimlow::unpack
