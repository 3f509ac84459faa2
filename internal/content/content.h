#pragma once

// Whether the host could load an entry of a kind it reads by extension:
// .png, .jpg, .webp images and the JSON documents (.json, .brimlow_wall,
// .brimlow_tileset, .brimlow_tags). The bytes stream through in pieces of
// any size, in order, so an entry is never held whole; each check keeps a
// few bytes of state (a JSON document: one byte per open bracket).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace brimlow::content {

class ContentCheck {
 public:
  virtual ~ContentCheck() = default;
  // Takes the next bytes of the entry. Answers false once the verdict is
  // known, after which the rest of the entry need not be fed.
  virtual bool Feed(std::span<const std::uint8_t> bytes) = 0;
  // After the entry's last byte: why the host would fail to load it, or
  // "" when it loads.
  virtual std::string Finish() = 0;
  // After Finish() gave "": how the host reads the entry other than it was
  // written (a backslash lost, text ignored), with the fix; "" when it
  // reads what was written.
  virtual std::string Note() const { return ""; }
  // How many of the bytes that come next no verdict needs (the data of a
  // chunk, given up with its CRC); 0 when the check reads the next byte.
  virtual std::uint64_t Skippable() const { return 0; }
  // Passes over `n` bytes, at most Skippable(), unread.
  virtual void Skip(std::uint64_t n) { (void)n; }
};

// The check for an entry of `size` bytes stored under `storedPath`
// (trailing NUL bytes ignored, extension in any letter case); nullptr for
// kinds not looked at.
std::unique_ptr<ContentCheck> NewContentCheck(std::string_view storedPath, std::uint64_t size);

// Whether NewContentCheck gives a check for this path.
bool IsContentChecked(std::string_view storedPath);
// Whether the entry is checked as an image (PNG, JPEG, WebP).
bool IsImage(std::string_view storedPath);

// The checks of each kind, for the tests and the dispatch above.
std::unique_ptr<ContentCheck> NewPngCheck();
std::unique_ptr<ContentCheck> NewJpegCheck();
// `size` is the entry's size, which the RIFF header must agree with.
std::unique_ptr<ContentCheck> NewWebpCheck(std::uint64_t size);
std::unique_ptr<ContentCheck> NewJsonCheck();

// Why an entry of `size` bytes stored under `storedPath` would not load,
// or "" when it loads: the whole check over `bytes`, all of the entry.
std::string CheckWhole(std::string_view storedPath, std::span<const std::uint8_t> bytes);

// Reads up to `out.size()` bytes of an entry from `offset` on: the count
// read, short only at the entry's end; 0 when it cannot.
using ReadAt = std::function<std::size_t(std::uint64_t offset, std::span<std::uint8_t> out)>;

// The quick look at a large entry, of which the first bytes (`head`) and
// the last (`tail`) were read: the check over the head, then, with a few
// small reads through `more` (which may be empty) where the check can pass
// over what lies between (PNG and WebP chunks, JPEG segments), on to the
// tail. The reasons are the whole check's; nullopt when the look cannot
// tell (the entropy-coded data of a JPEG, a JSON document, too many
// chunks), so that it never claims more than the whole check.
std::optional<std::string> CheckEnds(std::string_view storedPath, std::uint64_t size,
                                     std::span<const std::uint8_t> head,
                                     std::span<const std::uint8_t> tail, const ReadAt& more);

// "not a PNG: starts with 8BPS (a Photoshop file)": what an entry that
// should be `kind` starts with, named when it is a known file type.
std::string NotKindReason(std::string_view kind, std::span<const std::uint8_t> head);

// "a PNG image", "a Photoshop file", ...: the file type a file starting
// with `head` is, for the types a map maker's tools write; "" for others.
std::string_view KnownFileType(std::span<const std::uint8_t> head);

}  // namespace brimlow::content
