#include "internal/base/path.h"

#include <cstddef>

#include "internal/base/ascii.h"

namespace brimlow::path {

namespace {

bool IsWin(Style style) { return style == Style::Windows; }

// Byte equality; on Windows ASCII letters compare without case and both
// separators count as the same character.
bool SameText(std::string_view a, std::string_view b, Style style) {
  if (!IsWin(style)) return a == b;
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const char x = a[i];
    const char y = b[i];
    if (IsSeparator(x, style) && IsSeparator(y, style)) continue;
    if (base::LowerASCII(x) != base::LowerASCII(y)) return false;
  }
  return true;
}

bool StartsWithFold(std::string_view p, std::string_view prefix, Style style) {
  return p.size() >= prefix.size() && SameText(p.substr(0, prefix.size()), prefix, style);
}

// A prefix that is a whole leading part of the path: if `p` is longer, the
// prefix must be followed by a separator.
bool HasPrefixPart(std::string_view p, std::string_view prefix, Style style) {
  return StartsWithFold(p, prefix, style) &&
         (p.size() == prefix.size() || IsSeparator(p[prefix.size()], style));
}

// Length of "\\host\share" from `prefixLen` on: up to (not including) the
// second separator after the prefix, or the whole text.
std::size_t UncLen(std::string_view p, std::size_t prefixLen, Style style) {
  int count = 0;
  for (std::size_t i = prefixLen; i < p.size(); ++i) {
    if (IsSeparator(p[i], style)) {
      if (++count == 2) return i;
    }
  }
  return p.size();
}

std::size_t VolumeLen(std::string_view p, Style style) {
  if (!IsWin(style)) return 0;
  if (p.size() >= 2 && p[1] == ':') return 2;  // drive letter
  if (p.empty() || !IsSeparator(p[0], style)) return 0;
  if (HasPrefixPart(p, "\\\\.\\UNC", style)) return UncLen(p, 8, style);
  if (HasPrefixPart(p, "\\\\.", style) || HasPrefixPart(p, "\\\\?", style) ||
      HasPrefixPart(p, "\\??", style)) {
    // Local device paths: the element after the prefix is part of the volume.
    if (p.size() == 3) return 3;
    for (std::size_t i = 4; i < p.size(); ++i) {
      if (IsSeparator(p[i], style)) return i;
    }
    return p.size();
  }
  if (p.size() >= 2 && IsSeparator(p[1], style)) return UncLen(p, 2, style);
  return 0;
}

std::string FromSlash(std::string s, Style style) {
  if (IsWin(style)) {
    for (char& c : s) {
      if (c == '/') c = '\\';
    }
  }
  return s;
}

// The output of Clean, tracking whether it still equals a prefix of the
// input (so the Windows fix-ups apply only to rewritten paths).
class CleanBuffer {
 public:
  explicit CleanBuffer(std::string_view input) : input_(input) {}
  void Append(char c) {
    if (!changed_ && (w_ >= input_.size() || input_[w_] != c)) changed_ = true;
    out_.resize(w_);
    out_.push_back(c);
    ++w_;
  }
  char At(std::size_t i) const { return out_[i]; }
  std::size_t Len() const { return w_; }
  void Truncate(std::size_t n) { w_ = n; }
  bool Changed() const { return changed_; }
  std::string Str() const { return out_.substr(0, w_); }

 private:
  std::string_view input_;
  std::string out_;
  std::size_t w_ = 0;
  bool changed_ = false;
};

}  // namespace

std::string_view VolumeName(std::string_view p, Style style) {
  return p.substr(0, VolumeLen(p, style));
}

bool IsAbs(std::string_view p, Style style) {
  if (!IsWin(style)) return !p.empty() && p[0] == '/';
  const std::size_t vol = VolumeLen(p, style);
  if (vol == 0) return false;
  if (p.size() >= 2 && IsSeparator(p[0], style) && IsSeparator(p[1], style)) return true;
  const std::string_view rest = p.substr(vol);
  return !rest.empty() && IsSeparator(rest[0], style);
}

namespace {

// Resolves the elements of `p`, a path without its volume, into `out`:
// separators collapse, "." elements go, ".." removes the element before it
// (at the root it goes; at the front of a relative path it stays).
void cleanElements(std::string_view p, Style style, CleanBuffer& out) {
  const char sep = Separator(style);
  const bool rooted = IsSeparator(p[0], style);
  const std::size_t n = p.size();
  std::size_t r = 0;
  std::size_t dotdot = 0;
  if (rooted) {
    out.Append(sep);
    r = dotdot = 1;
  }
  while (r < n) {
    if (IsSeparator(p[r], style)) {
      ++r;
    } else if (p[r] == '.' && (r + 1 == n || IsSeparator(p[r + 1], style))) {
      ++r;
    } else if (p[r] == '.' && r + 1 < n && p[r + 1] == '.' &&
               (r + 2 == n || IsSeparator(p[r + 2], style))) {
      r += 2;
      if (out.Len() > dotdot) {
        out.Truncate(out.Len() - 1);
        while (out.Len() > dotdot && !IsSeparator(out.At(out.Len()), style)) {
          out.Truncate(out.Len() - 1);
        }
      } else if (!rooted) {
        if (out.Len() > 0) out.Append(sep);
        out.Append('.');
        out.Append('.');
        dotdot = out.Len();
      }
    } else {
      if ((rooted && out.Len() != 1) || (!rooted && out.Len() != 0)) out.Append(sep);
      for (; r < n && !IsSeparator(p[r], style); ++r) out.Append(p[r]);
    }
  }
  if (out.Len() == 0) out.Append('.');
}

// Never lets cleaning turn a relative Windows path into one with a volume
// ("a/../c:" must not become "c:") or into a device path ("\??\").
void keepRelative(std::string& result, Style style) {
  bool colonFirst = false;
  for (char c : result) {
    if (IsSeparator(c, style)) break;
    if (c == ':') {
      colonFirst = true;
      break;
    }
  }
  if (colonFirst) {
    result.insert(0, ".\\");
  } else if (result.size() >= 3 && IsSeparator(result[0], style) && result[1] == '?' &&
             result[2] == '?') {
    result.insert(0, "\\.");
  }
}

}  // namespace

std::string Clean(std::string_view original, Style style) {
  const std::size_t volLen = VolumeLen(original, style);
  const std::string_view vol = original.substr(0, volLen);
  const std::string_view p = original.substr(volLen);
  if (p.empty()) {
    if (volLen > 1 && IsSeparator(original[0], style) && IsSeparator(original[1], style)) {
      return FromSlash(std::string(original), style);  // UNC volume alone
    }
    return std::string(original) + ".";
  }
  CleanBuffer out(p);
  cleanElements(p, style, out);
  std::string result = out.Str();
  if (IsWin(style) && volLen == 0 && out.Changed()) keepRelative(result, style);
  return FromSlash(std::string(vol) + result, style);
}

std::string JoinList(const std::vector<std::string_view>& parts, Style style) {
  std::string joined;
  if (!IsWin(style)) {
    std::size_t i = 0;
    while (i < parts.size() && parts[i].empty()) ++i;
    if (i == parts.size()) return "";
    for (std::size_t k = i; k < parts.size(); ++k) {
      if (k > i) joined.push_back('/');
      joined.append(parts[k]);
    }
    return Clean(joined, style);
  }
  char last = 0;
  for (std::string_view e : parts) {
    if (joined.empty()) {
      // The first non-empty element goes in unchanged.
    } else if (IsSeparator(last, style)) {
      // Leading separators of the next element would make a UNC path out of
      // elements that are not one.
      while (!e.empty() && IsSeparator(e[0], style)) e.remove_prefix(1);
      if (e.empty()) continue;
    } else if (last == ':') {
      // "C:" + "f" stays relative to the drive's current folder: "C:f".
    } else {
      joined.push_back('\\');
      last = '\\';
    }
    if (!e.empty()) {
      joined.append(e);
      last = e.back();
    }
  }
  if (joined.empty()) return "";
  return Clean(joined, style);
}

Result<std::string> Rel(std::string_view basePath, std::string_view targPath, Style style) {
  const std::string_view baseVol = VolumeName(basePath, style);
  const std::string_view targVol = VolumeName(targPath, style);
  std::string base = Clean(basePath, style);
  std::string targ = Clean(targPath, style);
  if (SameText(targ, base, style)) return {".", Error()};
  base.erase(0, baseVol.size());
  targ.erase(0, targVol.size());
  const char sep = Separator(style);
  if (base == ".") {
    base.clear();
  } else if (base.empty() && baseVol.size() > 2) {
    base = std::string(1, sep);  // "\\host\share" is rooted
  }
  const auto fail = [&] {
    return Result<std::string>{"", Error("Rel: can't make " + std::string(targPath) +
                                         " relative to " + std::string(basePath))};
  };
  const bool baseSlashed = !base.empty() && base[0] == sep;
  const bool targSlashed = !targ.empty() && targ[0] == sep;
  if (baseSlashed != targSlashed || !SameText(baseVol, targVol, style)) return fail();

  // Advance to the first element that differs.
  const std::size_t bl = base.size();
  const std::size_t tl = targ.size();
  std::size_t b0 = 0, bi = 0, t0 = 0, ti = 0;
  for (;;) {
    while (bi < bl && base[bi] != sep) ++bi;
    while (ti < tl && targ[ti] != sep) ++ti;
    if (!SameText(std::string_view(targ).substr(t0, ti - t0),
                  std::string_view(base).substr(b0, bi - b0), style)) {
      break;
    }
    if (bi < bl) ++bi;
    if (ti < tl) ++ti;
    b0 = bi;
    t0 = ti;
  }
  if (std::string_view(base).substr(b0, bi - b0) == "..") return fail();
  if (b0 != bl) {
    // Elements of base are left: climb out of them, then descend.
    std::string out = "..";
    for (std::size_t i = b0; i < bl; ++i) {
      if (base[i] == sep) {
        out.push_back(sep);
        out.append("..");
      }
    }
    if (t0 != tl) {
      out.push_back(sep);
      out.append(targ, t0, std::string::npos);
    }
    return {out, Error()};
  }
  return {targ.substr(t0), Error()};
}

std::string Base(std::string_view p, Style style) { return std::string(BaseView(p, style)); }

std::string_view BaseView(std::string_view p, Style style) {
  if (p.empty()) return ".";
  while (!p.empty() && IsSeparator(p.back(), style)) p.remove_suffix(1);
  p.remove_prefix(VolumeLen(p, style));
  std::size_t i = p.size();
  while (i > 0 && !IsSeparator(p[i - 1], style)) --i;
  p.remove_prefix(i);
  if (p.empty()) return IsWin(style) ? "\\" : "/";
  return p;
}

std::string Dir(std::string_view p, Style style) {
  const std::size_t volLen = VolumeLen(p, style);
  std::size_t i = p.size();
  while (i > volLen && !IsSeparator(p[i - 1], style)) --i;
  const std::string dir = Clean(p.substr(volLen, i - volLen), style);
  const std::string vol = FromSlash(std::string(p.substr(0, volLen)), style);
  if (dir == "." && volLen > 2) return vol;  // UNC volume
  return vol + dir;
}

std::string Ext(std::string_view p, Style style) {
  for (std::size_t i = p.size(); i > 0 && !IsSeparator(p[i - 1], style); --i) {
    if (p[i - 1] == '.') return std::string(p.substr(i - 1));
  }
  return "";
}

bool IsStrictlyWithin(std::string_view root, std::string_view p, Style style) {
  const std::string r = Clean(root, style);
  const std::string q = Clean(p, style);
  if (r == ".") {
    // Below the current folder: any relative path that does not climb out.
    if (q == "." || IsAbs(q, style) || !VolumeName(q, style).empty()) return false;
    if (IsSeparator(q[0], style)) return false;
    return !(q == ".." || (q.size() > 2 && q[0] == '.' && q[1] == '.' && IsSeparator(q[2], style)));
  }
  if (q.size() <= r.size() || !StartsWithFold(q, r, style)) return false;
  // A root that ends in a separator ("/", "C:\") is followed by an element
  // directly; any other root must be followed by a separator.
  return IsSeparator(r.back(), style) || IsSeparator(q[r.size()], style);
}

}  // namespace brimlow::path
