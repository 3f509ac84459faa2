#pragma once

// Where a pack's stored paths lie against the paths brimlow-pack writes
// for the pack's id, as -compare matches them: the metadata copy
// res://packs/<id>.json, a file below res://packs/<id>/, or elsewhere.
// Trailing NUL bytes are not part of a path.

#include <cstdint>
#include <string>
#include <string_view>

#include "pkg/inspect/listing.h"

namespace brimlow::inspect {

struct StoredKey {
  enum class Place : std::uint8_t { Metadata, InPack, Elsewhere };
  Place place = Place::Elsewhere;
  std::string_view rest;  // below res://packs/<id>/, or the whole path when elsewhere
  std::string_view path;  // the whole path
};

// Orders by place, then by `rest` in byte order.
bool operator<(const StoredKey& a, const StoredKey& b);
bool operator==(const StoredKey& a, const StoredKey& b);

std::string_view WithoutPadding(std::string_view stored);

// REQUIRES: `folder` is "res://packs/<id>" (structures::PackFolder). The
// key holds views into `stored`.
StoredKey KeyOf(std::string_view stored, std::string_view folder);

// The key as a line shows it: "pack.json (the metadata copy)", the path
// below the id, or the whole path ("(an empty path)"), printable.
std::string Shown(const StoredKey& k);

// The id the pack's paths are stored below, as brimlow-pack writes it:
// the name of the first metadata copy (res://packs/<id>.json), else the
// first element below res://packs/ of the first entry with one; "" when
// no entry lies there. Ids brimlow-unpack does not recognise are found
// too: the packer takes them. A view into the listing's table.
std::string_view StoredID(const Listing& listing);

}  // namespace brimlow::inspect
