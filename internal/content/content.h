#pragma once

// Whether the host could load an entry of a kind it reads by extension:
// .png, .jpg, .webp images and the JSON documents (.json, .brimlow_wall,
// .brimlow_tileset, .brimlow_tags). The bytes stream through in pieces of
// any size, in order, so an entry is never held whole; each check keeps a
// few bytes of state (a JSON document: one byte per open bracket).

#include <cstddef>
#include <cstdint>
#include <memory>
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

// The quick look at a large entry, of which only the first bytes (`head`)
// and the last (`tail`) were read: the check over the head, then an image
// must show its end in the tail (PNG: an IEND chunk, JPEG: an EOI marker).
// The reasons are those of the whole check; what lies between is not
// looked at, so "" does not promise that the entry loads.
std::string CheckEnds(std::string_view storedPath, std::uint64_t size,
                      std::span<const std::uint8_t> head, std::span<const std::uint8_t> tail);

// "not a PNG: starts with 8BPS (a Photoshop file)": what an entry that
// should be `kind` starts with, named when it is a known file type.
std::string NotKindReason(std::string_view kind, std::span<const std::uint8_t> head);

// "a PNG image", "a Photoshop file", ...: the file type a file starting
// with `head` is, for the types a map maker's tools write; "" for others.
std::string_view KnownFileType(std::span<const std::uint8_t> head);

}  // namespace brimlow::content
