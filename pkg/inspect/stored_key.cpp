/*
 * Sorts stored pack paths into three places relative to one pack folder, so that entries can be
 * ordered and matched by place and remainder. KeyOf strips the padding before it classifies, and
 * the operators and Shown work on its result. The keys are views, so the stored text must outlive
 * them.
 */
#include "pkg/inspect/stored_key.h"

#include "pkg/inspect/output.h"

namespace brimlow::inspect {

bool operator<(const StoredKey& a, const StoredKey& b) {
  return a.place < b.place || (a.place == b.place && a.rest < b.rest);
}

bool operator==(const StoredKey& a, const StoredKey& b) {
  return a.place == b.place && a.rest == b.rest;
}

std::string_view WithoutPadding(std::string_view stored) {
  while (!stored.empty() && stored.back() == '\0') stored.remove_suffix(1);
  return stored;
}

StoredKey KeyOf(std::string_view stored, std::string_view folder) {
  stored = WithoutPadding(stored);
  if (stored.size() == folder.size() + 5 && stored.starts_with(folder) &&
      stored.ends_with(".json")) {
    return {StoredKey::Place::Metadata, {}, stored};
  }
  if (stored.size() > folder.size() && stored.starts_with(folder) && stored[folder.size()] == '/') {
    return {StoredKey::Place::InPack, stored.substr(folder.size() + 1), stored};
  }
  return {StoredKey::Place::Elsewhere, stored, stored};
}

std::string Shown(const StoredKey& k) {
  switch (k.place) {
    case StoredKey::Place::Metadata: return "pack.json (the metadata copy)";
    case StoredKey::Place::InPack: return Printable(k.rest);
    case StoredKey::Place::Elsewhere: break;
  }
  return k.path.empty() ? std::string("(an empty path)") : Printable(k.path);
}

std::string_view StoredID(const Listing& listing) {
  constexpr std::string_view kPacks = "res://packs/";
  constexpr std::string_view kJson = ".json";
  std::string_view first;
  for (std::size_t i = 0; i < listing.size(); ++i) {
    std::string_view p = WithoutPadding(listing.files[i].Path);
    if (!p.starts_with(kPacks)) continue;
    p.remove_prefix(kPacks.size());
    const std::size_t slash = p.find('/');
    if (slash == std::string_view::npos) {
      // A metadata name wins even after `first` was set. A bare ".json" is passed over, since its
      // id would be empty.
      if (p.size() > kJson.size() && p.ends_with(kJson)) {
        return p.substr(0, p.size() - kJson.size());
      }
    } else if (first.empty() && slash > 0) {
      first = p.substr(0, slash);
    }
  }
  return first;
}

}  // namespace brimlow::inspect
