#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "internal/structures/source.h"
#include "pkg/inspect/check.h"
#include "pkg/inspect/listing.h"
#include "pkg/inspect/output.h"
#include "tests/support/captured_log.h"
#include "tests/support/memory_source.h"
#include "tests/support/pack_builder.h"

namespace brimlow::inspect {
namespace {

using brimlow::testing::BuildPack;
using brimlow::testing::LayOutPack;
using brimlow::testing::PackEntry;

// Records where every read of the input starts and how long it is.
class Recording final : public structures::ByteSource {
 public:
  explicit Recording(std::string data) : inner_(std::move(data)) {}
  Result<std::size_t> Read(void* buf, std::size_t n) override {
    const auto at = inner_.Seek(0, structures::Whence::Current);
    auto r = inner_.Read(buf, n);
    if (r.value > 0) reads.emplace_back(at.value, static_cast<std::int64_t>(r.value));
    return r;
  }
  Result<std::int64_t> Seek(std::int64_t offset, structures::Whence whence) override {
    return inner_.Seek(offset, whence);
  }
  Result<std::int64_t> Size() override { return inner_.Size(); }

  std::vector<std::pair<std::int64_t, std::int64_t>> reads;  // (offset, length)

 private:
  brimlow::testing::MemorySource inner_;
};

TEST(InspectTest, PrintableAndJSONStrings) {
  const std::string odd("a\\b\n\t\x01\x7f\xc2\x85\xff\"\xc3\xa9\0", 14);
  EXPECT_EQ(Printable(odd), "a\\\\b\\n\\t\\x01\\x7f\\xc2\\x85\\xff\"\xc3\xa9\\0");
  EXPECT_EQ(JSONString(odd), "\"a\\\\b\\n\\t\\u0001\\u007f\xc2\x85\\udcff\\\"\xc3\xa9\\u0000\"");
}

TEST(InspectTest, DataIsReadOnceInOffsetOrder) {
  // Stored out of order: the data of c, then b, then a (with digests), and
  // d without a digest, which needs no reading (nor do its contents: .dat
  // is no kind the host loads).
  std::vector<PackEntry> entries = {
      {"res://packs/abcdefgh.json",
       R"({"name":"Stone","id":"abcdefgh","version":"1","author":""})"},
      {"res://packs/abcdefgh/a.dat", std::string(300000, 'a'), true},
      {"res://packs/abcdefgh/b.dat", "bbbb", true},
      {"res://packs/abcdefgh/c.dat", "cc", true},
      {"res://packs/abcdefgh/d.dat", "dddd"},
  };
  const std::uint64_t table = LayOutPack(entries).offsets[0];
  const std::uint64_t meta = entries[0].data.size();
  entries[3].offset = table + meta;
  entries[2].offset = table + meta + 2;
  entries[1].offset = table + meta + 6;
  entries[4].offset = table + meta + 6 + 300000;
  const std::string data = entries[0].data + "cc" + "bbbb" + std::string(300000, 'a') + "dddd";
  std::string pack = BuildPack(entries);
  pack.resize(table);
  pack += data;

  Recording r(pack);
  testing::CapturedLog log(log::Level::Warn);
  const Result<Listing> listing = ReadListing(log.scope(), r, "Stone");
  ASSERT_FALSE(listing.err) << listing.err.message();
  r.reads.clear();
  const CheckResult result = Check(log.scope(), r, listing.value);
  EXPECT_EQ(result.errors, 0u) << log.text();
  EXPECT_EQ(result.warnings, 0u) << log.text();

  std::int64_t next = static_cast<std::int64_t>(table);
  std::int64_t total = 0;
  for (const auto& [at, n] : r.reads) {
    EXPECT_EQ(at, next) << "reads must follow each other";
    next = at + n;
    total += n;
  }
  EXPECT_EQ(total, static_cast<std::int64_t>(meta + 2 + 4 + 300000));
}

TEST(InspectTest, DeepPathsAndNearMisses) {
  // A path of as many folders as any destination can hold is checked in
  // time and memory linear in its length; places whose text shares a
  // prefix are not confused.
  std::string deep = "res://packs/abcdefgh/";
  for (int i = 0; i < 1500; ++i) deep += "d/";
  const std::vector<PackEntry> entries = {
      {"res://packs/abcdefgh.json",
       R"({"name":"Stone","id":"abcdefgh","version":"1","author":""})"},
      {deep + "x.dat", "x"},
      {deep + "y.dat", "y"},
      {"res://packs/abcdefgh/ab", "f"},
      {"res://packs/abcdefgh/a/b.dat", "g"},
      {"res://packs/abcdefgh/abc/d.dat", "h"},
      {deep + "x.dat", "dup"},
  };
  brimlow::testing::MemorySource r(BuildPack(entries));
  testing::CapturedLog log(log::Level::Warn);
  const Result<Listing> listing = ReadListing(log.scope(), r, "Stone");
  ASSERT_FALSE(listing.err) << listing.err.message();
  const CheckResult result = Check(log.scope(), r, listing.value);
  EXPECT_EQ(result.errors, 1u) << log.text();
  EXPECT_EQ(result.warnings, 0u) << log.text();
  EXPECT_NE(log.text().find("two entries unpack to the same file"), std::string::npos);
  EXPECT_NE(log.text().find("FileNum\x1b[0m=7 "), std::string::npos) << log.text().substr(0, 300);
}

}  // namespace
}  // namespace brimlow::inspect
