#pragma once

// Pieces the image checks share: the first bytes of an entry collected
// across pieces, and fields of a fixed size gathered the same way.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "internal/content/content.h"

namespace brimlow::content {

// Gathers up to N bytes from a stream of pieces.
template <std::size_t N>
class Gather {
 public:
  // Takes from the front of `in` until `need` (at most N) bytes are held;
  // true once they are.
  bool Fill(std::span<const std::uint8_t>& in, std::size_t need) {
    const std::size_t n = need > have_ ? std::min(need - have_, in.size()) : 0;
    for (std::size_t i = 0; i < n; ++i) bytes_[have_ + i] = in[i];
    have_ += n;
    in = in.subspan(n);
    return have_ >= need;
  }
  void Clear() { have_ = 0; }
  std::size_t size() const { return have_; }
  const std::uint8_t* data() const { return bytes_.data(); }
  std::uint8_t operator[](std::size_t i) const { return bytes_[i]; }
  std::span<const std::uint8_t> view() const { return {bytes_.data(), have_}; }

 private:
  std::array<std::uint8_t, N> bytes_{};
  std::size_t have_ = 0;
};

// The kinds of entry looked at, by the extension of the stored path.
enum class Kind { None, Png, Jpeg, Webp, Json };
Kind KindOf(std::string_view storedPath);

// An image check: the entry's first bytes kept to name what it is when it
// is not the kind its name says, and the verdict once known.
class ImageCheck : public ContentCheck {
 public:
  bool Feed(std::span<const std::uint8_t> in) final {
    std::span<const std::uint8_t> copy = in;
    head_.Fill(copy, kHead);
    while (!in.empty() && !settled()) step(in);
    return !(ended_ || !reason_.empty() || (notKind_ && head_.size() >= kHead));
  }

  std::string Finish() final {
    if (notKind_ || head_.size() == 0) return NotKindReason(kind_, head_.view());
    if (!reason_.empty()) return reason_;
    if (ended_) return "";
    // Cut short inside the signature: named by what it starts with.
    const std::size_t n = std::min(head_.size(), signature_.size());
    if (std::string_view(reinterpret_cast<const char*>(head_.data()), n) !=
        signature_.substr(0, n)) {
      return NotKindReason(kind_, head_.view());
    }
    return cutShort();
  }

  std::uint64_t Skippable() const final { return settled() ? 0 : skippable(); }
  void Skip(std::uint64_t n) final {
    if (n > 0) skip(n);
  }

 protected:
  ImageCheck(std::string_view kind, std::string_view signature)
      : kind_(kind), signature_(signature) {}

  // Takes bytes from the front of `in`.
  virtual void step(std::span<const std::uint8_t>& in) = 0;
  // Why the entry does not load when it ends before the image does.
  virtual std::string cutShort() const = 0;
  // The bytes ahead that no verdict needs, and the pass over them.
  virtual std::uint64_t skippable() const { return 0; }
  virtual void skip(std::uint64_t n) { (void)n; }

  void notKind() { notKind_ = true; }
  void fail(std::string reason) { reason_ = std::move(reason); }
  void end() { ended_ = true; }

 private:
  static constexpr std::size_t kHead = 12;
  bool settled() const { return notKind_ || !reason_.empty() || ended_; }

  std::string_view kind_;
  std::string_view signature_;  // the bytes every such image starts with
  Gather<kHead> head_;
  bool notKind_ = false;
  bool ended_ = false;
  std::string reason_;
};

}  // namespace brimlow::content
