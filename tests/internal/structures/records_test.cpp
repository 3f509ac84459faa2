/*
 * Pins the binary layout of the pack records and the text they log as. Encoders are compared with
 * byte strings written out by hand, and decoders are then run on those bytes, so a mistake shared
 * by both directions cannot hide behind a round trip. ReadRecord joins file reading and decoding
 * to show what a truncated file yields, while InsideInput is tested as a plain range check. The
 * tests share no state; AsString turns encoded arrays into strings that can be compared.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "internal/platform/file.h"
#include "internal/structures/file_table.h"
#include "internal/structures/structures.h"
#include "tests/support/support.h"

namespace brimlow::structures {
namespace {

using namespace std::string_literals;

template <std::size_t N>
std::string AsString(const std::array<std::uint8_t, N>& a) {
  // The range constructor copies all N bytes, so zero bytes inside a record do not end the string
  // early.
  return std::string(a.begin(), a.end());
}

TEST(HeaderTest, DefaultHeaderEncodesToTheExactBytes) {
  PackageHeadersBytes h = DefaultPackageHeaderBytes();
  EXPECT_EQ(h.FileCount, 0u);
  // Four different bytes make a wrong byte order visible: little-endian stores them as 01 02 03
  // 04.
  h.FileCount = 0x04030201;
  // The s suffix keeps the embedded zeros; a plain literal converted to std::string would stop at
  // the first one. The parts add up to 4 + 4 * 4 + 64 + 4 = 88 bytes.
  const std::string expected = "GDPC"s + "\x01\0\0\0"s + "\x03\0\0\0"s + "\x01\0\0\0"s +
                               "\0\0\0\0"s + std::string(64, '\0') + "\x01\x02\x03\x04"s;
  ASSERT_EQ(expected.size(), PackageHeadersBytes::SizeOf);
  EXPECT_EQ(AsString(Encode(h)), expected);
  // The magic a reader looks for is the one the header starts with.
  EXPECT_EQ(AsString(kMagicBytes), expected.substr(0, 4));
}

TEST(HeaderTest, EveryFieldRoundTrips) {
  PackageHeadersBytes h;
  h.Magic = 0xDEADBEEF;
  h.PackFormatVersion = 2;
  h.VersionMajor = 4;
  h.VersionMinor = 0x80000000;
  h.VersionPatch = 7;
  // Word i repeats the byte i + 1, so swapped or shifted words show up: word 0 is 0x01010101 and
  // word 15 is 0x10101010.
  for (std::uint32_t i = 0; i < 16; ++i) h.Reserved[i] = 0x01010101u * (i + 1);
  h.FileCount = 0xFFFFFFFF;
  const auto bytes = Encode(h);
  // Reserved word 0 sits at offset 20, little-endian.
  EXPECT_EQ(bytes[20], 0x01);
  // The last byte of Reserved word 15: 20 + 16 * 4 - 1 = 83. FileCount follows at 84.
  EXPECT_EQ(bytes[83], 0x10);
  // The decoder gets a bare pointer without a length, so the caller must supply a whole record.
  const PackageHeadersBytes back = DecodePackageHeadersBytes(bytes.data());
  EXPECT_EQ(back.Magic, h.Magic);
  EXPECT_EQ(back.PackFormatVersion, h.PackFormatVersion);
  EXPECT_EQ(back.VersionMajor, h.VersionMajor);
  EXPECT_EQ(back.VersionMinor, h.VersionMinor);
  EXPECT_EQ(back.VersionPatch, h.VersionPatch);
  EXPECT_EQ(back.Reserved, h.Reserved);
  EXPECT_EQ(back.FileCount, h.FileCount);
}

TEST(FileInfoBytesTest, LayoutAndRoundTrip) {
  FileInfoBytes b;
  b.Offset = 0x0807060504030201ull;
  b.Size = 0xF0000000000000AAull;  // above the int64 range
  for (std::uint8_t i = 0; i < 16; ++i) b.Md5[i] = static_cast<std::uint8_t>(0xA0 + i);
  const auto bytes = Encode(b);
  const std::string expected = "\x01\x02\x03\x04\x05\x06\x07\x08"s + "\xAA\0\0\0\0\0\0\xF0"s +
                               "\xA0\xA1\xA2\xA3\xA4\xA5\xA6\xA7\xA8\xA9\xAA\xAB\xAC\xAD\xAE\xAF"s;
  EXPECT_EQ(AsString(bytes), expected);
  const FileInfoBytes back = DecodeFileInfoBytes(bytes.data());
  EXPECT_EQ(back.Offset, b.Offset);
  EXPECT_EQ(back.Size, b.Size);
  EXPECT_EQ(back.Md5, b.Md5);
  // The digest prints in lower case, two digits per byte, in storage order.
  EXPECT_EQ(HexMd5(back.Md5), "a0a1a2a3a4a5a6a7a8a9aaabacadaeaf");
}

TEST(PathLengthTest, SignedLittleEndian) {
  const struct {
    std::int32_t v;
    std::string bytes;
  } cases[] = {
      {0, "\0\0\0\0"s},          {26, "\x1A\0\0\0"s},        {0x12345678, "\x78\x56\x34\x12"s},
      {-1, "\xFF\xFF\xFF\xFF"s}, {INT32_MIN, "\0\0\0\x80"s},
  };
  // Both directions run per row. The negative rows show that the sign bit travels in the last
  // byte: INT32_MIN ends in 0x80.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.v);
    const auto enc = EncodeInt32(c.v);
    EXPECT_EQ(AsString(enc), c.bytes);
    EXPECT_EQ(DecodeInt32(enc.data()), c.v);
  }
}

TEST(TrailerTest, PackSizeIsSignedLittleEndian) {
  const struct {
    std::string bytes;
    std::int64_t v;
  } cases[] = {
      {"\x10\x02\0\0\0\0\0\0"s, 0x210},
      {"\x08\x07\x06\x05\x04\x03\x02\x01"s, 0x0102030405060708},
      {std::string(8, '\xff'), -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.v);
    EXPECT_EQ(DecodeInt64(reinterpret_cast<const std::uint8_t*>(c.bytes.data())), c.v);
  }
}

// A record is read whole, then decoded: what a file that ends early yields.
template <typename Record, typename Decode>
Result<Record> ReadRecord(File& in, Decode decode) {
  // Sized by the record itself, so the read asks for exactly the bytes the decoder will look at.
  std::array<std::uint8_t, Record::SizeOf> buf{};
  Result<Record> r;
  r.err = in.ReadFull(buf.data(), buf.size());
  // A partly filled buffer is never decoded; on a read error the value stays default-constructed
  // and only err has meaning.
  if (!r.err) r.value = decode(buf.data());
  return r;
}

TEST(InsideInputTest, DataMustLieWhollyInsideTheInput) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  struct Case {
    std::int64_t offset, size, inputSize;
    bool inside;
  };
  // Both ends are inclusive for empty data, so offset 10 with size 0 fits in 10 bytes. The last
  // row has the largest sum that still fits in an int64, kMax - 1 + 1, and must be accepted
  // although its neighbours overflow.
  const Case cases[] = {
      {0, 0, 0, true},         // an empty entry of an empty input
      {0, 10, 10, true},       // the whole input
      {10, 0, 10, true},       // empty, at the very end
      {4, 6, 10, true},        // ends at the last byte
      {4, 7, 10, false},       // one byte past the end
      {11, 0, 10, false},      // starts past the end
      {-1, 1, 10, false},      // negative offset
      {0, -1, 10, false},      // negative size
      {kMax, 1, kMax, false},  // offset + size would overflow
      {1, kMax, kMax, false},  // likewise
      {kMax - 1, 1, kMax, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(InsideInput(c.offset, c.size, c.inputSize), c.inside)
        << c.offset << " + " << c.size << " in " << c.inputSize;
  }
}

TEST(ReadRecordTest, ShortInputYieldsEofErrors) {
  testing::TempDir dir;
  PackageHeadersBytes h = DefaultPackageHeaderBytes();
  h.FileCount = 3;
  FileInfoBytes b;
  b.Offset = 150;
  b.Size = 10;
  const std::string header = AsString(Encode(h));
  const std::string tail = AsString(Encode(b));

  // A read that gets no bytes reports "EOF", one that stops part way "unexpected EOF". The header
  // is cut at 40 of 88 bytes, the tail at 31 of 32, a single byte short.
  const struct {
    const char* name;
    std::string content;
    std::string headerError;
    std::string tailError;
  } cases[] = {
      {"complete", header + tail, "", ""},
      {"empty", "", "EOF", "EOF"},
      {"cut inside the header", header.substr(0, 40), "unexpected EOF", "unexpected EOF"},
      {"cut inside the tail", header + tail.substr(0, 31), "", "unexpected EOF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir / c.name;
    testing::WriteFileBytes(path, c.content);
    Result<File> in = File::Open(path, File::Mode::Read);
    ASSERT_FALSE(in.err) << in.err.message();

    const auto rh = ReadRecord<PackageHeadersBytes>(in.value, DecodePackageHeadersBytes);
    EXPECT_EQ(rh.err.message(), c.headerError);
    // The second record is read from where the first ended, so it is tried only after a complete
    // header.
    if (!c.headerError.empty()) continue;
    EXPECT_EQ(rh.value.Magic, kMagic);
    EXPECT_EQ(rh.value.FileCount, 3u);

    // Continues at byte 88 of the same open file; the order of the two reads matters.
    const auto rb = ReadRecord<FileInfoBytes>(in.value, DecodeFileInfoBytes);
    EXPECT_EQ(rb.err.message(), c.tailError);
    if (c.tailError.empty()) {
      EXPECT_EQ(rb.value.Offset, 150u);
      EXPECT_EQ(rb.value.Size, 10u);
    }
  }
}

TEST(LogTextTest, RecordsPrintTheirFieldsInOrder) {
  FileInfo f;
  f.Path = "/src/Stone/walls/a.png";
  f.Offset = 150;
  f.Size = -1;
  f.ResPath = "res://packs/abcdefgh/walls/a.png";
  f.ResPathSize = 32;
  // The empty Md5 leaves two blanks side by side.
  EXPECT_EQ(ToLogText(f), "{/src/Stone/walls/a.png 150 -1  res://packs/abcdefgh/walls/a.png 32}");

  // A table logs its entries as records without a resource path; every
  // entry of a table has its digest.
  FileTable table;
  EXPECT_EQ(ToLogText(table), "[]");
  // An empty digest given to a table prints as 32 zeros, unlike the blank that a lone FileInfo
  // prints.
  table.Add(f.Path, f.Offset, f.Size, {});
  table.Add("x", 0, 0,
            {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd,
             0xee, 0xff});
  EXPECT_EQ(ToLogText(table),
            "[{/src/Stone/walls/a.png 150 -1 00000000000000000000000000000000  0} {x 0 0 "
            "00112233445566778899aabbccddeeff  0}]");

  PackageHeadersBytes h = DefaultPackageHeaderBytes();
  h.FileCount = 3;
  // The magic prints as a decimal number: 1129333831 is 0x43504447, whose little-endian bytes
  // spell GDPC. The 16 reserved words form a bracketed list before the file count.
  EXPECT_EQ(ToLogText(h), "{1129333831 1 3 1 0 [0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0] 3}");
}

}  // namespace
}  // namespace brimlow::structures
