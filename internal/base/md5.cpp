/*
 * Computes the MD5 digest of data that arrives in pieces of any size. Update counts the bytes and
 * feeds 64-byte blocks to Compress, which mixes each into the four state words through four rounds
 * of sixteen steps; a partial block waits in the buffer for the next call. Final pushes the
 * padding through Update as ordinary data and then reads the digest from the state, so it comes
 * last and the object is not reusable afterwards.
 */
#include "internal/base/md5.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "internal/base/coding.h"

namespace brimlow::base {

namespace {

// One step of each round: a = b + rotl(a + f(b, c, d) + x + t, s). The word
// and the constant are added first and the parts of f that do not need b
// next, so that they overlap with the step before, which computes b.
template <int S>
inline void StepF(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                  std::uint32_t x, std::uint32_t t) {
  a += x + t;
  // Picks the bit of c where b is 1 and the bit of d where b is 0, without needing ~b.
  a += d ^ (b & (c ^ d));
  a = std::rotl(a, S) + b;
}

template <int S>
inline void StepG(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                  std::uint32_t x, std::uint32_t t) {
  // (b & d) | (c & ~d): the two halves have no bit in common, so they add.
  a += x + t;
  a += c & ~d;
  a += b & d;
  a = std::rotl(a, S) + b;
}

template <int S>
inline void StepH(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                  std::uint32_t x, std::uint32_t t) {
  a += x + t;
  // The parity of the three words; c ^ d is grouped first because b is the value that arrives
  // last.
  a += b ^ (c ^ d);
  a = std::rotl(a, S) + b;
}

template <int S>
inline void StepI(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                  std::uint32_t x, std::uint32_t t) {
  a += x + t;
  // Only the OR and the XOR wait for b here; ~d is ready beforehand.
  a += c ^ (b | ~d);
  a = std::rotl(a, S) + b;
}

// The 64-byte block as sixteen little-endian words.
using Block = std::array<std::uint32_t, 16>;

// The four rounds of a block, with the shifts and the sine-derived
// constants of RFC 1321.
inline void RoundF(std::uint32_t& a, std::uint32_t& b, std::uint32_t& c, std::uint32_t& d,
                   const Block& x) {
  // Each step overwrites its first argument, which the next step takes as b, so the registers
  // rotate by renaming instead of moving. After four steps every name is back in its place. The
  // order of the lines is therefore part of the algorithm.
  StepF<7>(a, b, c, d, x[0], 0xd76aa478);
  StepF<12>(d, a, b, c, x[1], 0xe8c7b756);
  StepF<17>(c, d, a, b, x[2], 0x242070db);
  StepF<22>(b, c, d, a, x[3], 0xc1bdceee);
  StepF<7>(a, b, c, d, x[4], 0xf57c0faf);
  StepF<12>(d, a, b, c, x[5], 0x4787c62a);
  StepF<17>(c, d, a, b, x[6], 0xa8304613);
  StepF<22>(b, c, d, a, x[7], 0xfd469501);
  StepF<7>(a, b, c, d, x[8], 0x698098d8);
  StepF<12>(d, a, b, c, x[9], 0x8b44f7af);
  StepF<17>(c, d, a, b, x[10], 0xffff5bb1);
  StepF<22>(b, c, d, a, x[11], 0x895cd7be);
  StepF<7>(a, b, c, d, x[12], 0x6b901122);
  StepF<12>(d, a, b, c, x[13], 0xfd987193);
  StepF<17>(c, d, a, b, x[14], 0xa679438e);
  StepF<22>(b, c, d, a, x[15], 0x49b40821);
}

inline void RoundG(std::uint32_t& a, std::uint32_t& b, std::uint32_t& c, std::uint32_t& d,
                   const Block& x) {
  // This round takes the words five apart, modulo 16, starting at 1: 1, 6, 11, 0, 5 and so on.
  StepG<5>(a, b, c, d, x[1], 0xf61e2562);
  StepG<9>(d, a, b, c, x[6], 0xc040b340);
  StepG<14>(c, d, a, b, x[11], 0x265e5a51);
  StepG<20>(b, c, d, a, x[0], 0xe9b6c7aa);
  StepG<5>(a, b, c, d, x[5], 0xd62f105d);
  StepG<9>(d, a, b, c, x[10], 0x02441453);
  StepG<14>(c, d, a, b, x[15], 0xd8a1e681);
  StepG<20>(b, c, d, a, x[4], 0xe7d3fbc8);
  StepG<5>(a, b, c, d, x[9], 0x21e1cde6);
  StepG<9>(d, a, b, c, x[14], 0xc33707d6);
  StepG<14>(c, d, a, b, x[3], 0xf4d50d87);
  StepG<20>(b, c, d, a, x[8], 0x455a14ed);
  StepG<5>(a, b, c, d, x[13], 0xa9e3e905);
  StepG<9>(d, a, b, c, x[2], 0xfcefa3f8);
  StepG<14>(c, d, a, b, x[7], 0x676f02d9);
  StepG<20>(b, c, d, a, x[12], 0x8d2a4c8a);
}

inline void RoundH(std::uint32_t& a, std::uint32_t& b, std::uint32_t& c, std::uint32_t& d,
                   const Block& x) {
  // Here the words go three apart from 5: 5, 8, 11, 14, 1.
  StepH<4>(a, b, c, d, x[5], 0xfffa3942);
  StepH<11>(d, a, b, c, x[8], 0x8771f681);
  StepH<16>(c, d, a, b, x[11], 0x6d9d6122);
  StepH<23>(b, c, d, a, x[14], 0xfde5380c);
  StepH<4>(a, b, c, d, x[1], 0xa4beea44);
  StepH<11>(d, a, b, c, x[4], 0x4bdecfa9);
  StepH<16>(c, d, a, b, x[7], 0xf6bb4b60);
  StepH<23>(b, c, d, a, x[10], 0xbebfbc70);
  StepH<4>(a, b, c, d, x[13], 0x289b7ec6);
  StepH<11>(d, a, b, c, x[0], 0xeaa127fa);
  StepH<16>(c, d, a, b, x[3], 0xd4ef3085);
  StepH<23>(b, c, d, a, x[6], 0x04881d05);
  StepH<4>(a, b, c, d, x[9], 0xd9d4d039);
  StepH<11>(d, a, b, c, x[12], 0xe6db99e5);
  StepH<16>(c, d, a, b, x[15], 0x1fa27cf8);
  StepH<23>(b, c, d, a, x[2], 0xc4ac5665);
}

inline void RoundI(std::uint32_t& a, std::uint32_t& b, std::uint32_t& c, std::uint32_t& d,
                   const Block& x) {
  // And here seven apart from 0: 0, 7, 14, 5, 12.
  StepI<6>(a, b, c, d, x[0], 0xf4292244);
  StepI<10>(d, a, b, c, x[7], 0x432aff97);
  StepI<15>(c, d, a, b, x[14], 0xab9423a7);
  StepI<21>(b, c, d, a, x[5], 0xfc93a039);
  StepI<6>(a, b, c, d, x[12], 0x655b59c3);
  StepI<10>(d, a, b, c, x[3], 0x8f0ccc92);
  StepI<15>(c, d, a, b, x[10], 0xffeff47d);
  StepI<21>(b, c, d, a, x[1], 0x85845dd1);
  StepI<6>(a, b, c, d, x[8], 0x6fa87e4f);
  StepI<10>(d, a, b, c, x[15], 0xfe2ce6e0);
  StepI<15>(c, d, a, b, x[6], 0xa3014314);
  StepI<21>(b, c, d, a, x[13], 0x4e0811a1);
  StepI<6>(a, b, c, d, x[4], 0xf7537e82);
  StepI<10>(d, a, b, c, x[11], 0xbd3af235);
  StepI<15>(c, d, a, b, x[2], 0x2ad7d2bb);
  StepI<21>(b, c, d, a, x[9], 0xeb86d391);
}

// Runs `count` 64-byte blocks starting at `p` through the state.
void Compress(std::array<std::uint32_t, 4>& state, const std::uint8_t* p, std::size_t count) {
  // Working copies carry the state from block to block and are stored back once, after the last
  // one.
  std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (; count > 0; --count, p += 64) {
    Block x;
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = DecodeFixed32(p + 4 * i);
    const std::uint32_t a0 = a, b0 = b, c0 = c, d0 = d;
    RoundF(a, b, c, d, x);
    RoundG(a, b, c, d, x);
    RoundH(a, b, c, d, x);
    RoundI(a, b, c, d, x);
    // Adding the values from before the block chains it to all earlier blocks; the sums wrap
    // modulo 2^32 as MD5 requires.
    a += a0;
    b += b0;
    c += c0;
    d += d0;
  }
  state = {a, b, c, d};
}

}  // namespace

Md5::Md5() : state_{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476} {}

void Md5::Update(const void* data, std::size_t n) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  length_ += n;
  if (buffered_ > 0) {
    // Takes no more than the buffer has room for: with 60 bytes held and 10 arriving, 4 complete
    // the block and 6 go on below.
    const std::size_t take = std::min(n, buffer_.size() - buffered_);
    std::memcpy(buffer_.data() + buffered_, p, take);
    buffered_ += take;
    p += take;
    n -= take;
    // Still short of a block means the whole piece was taken, so nothing is left to process.
    if (buffered_ < buffer_.size()) return;
    Compress(state_, buffer_.data(), 1);
    buffered_ = 0;
  }
  // Whole blocks straight from the caller's bytes, all in one call.
  const std::size_t blocks = n / 64;
  if (blocks > 0) {
    Compress(state_, p, blocks);
    p += blocks * 64;
    n -= blocks * 64;
  }
  // The buffer is empty at this point and fewer than 64 bytes remain, so they go to its start and
  // buffered_ stays below a full block between calls.
  if (n > 0) {
    std::memcpy(buffer_.data(), p, n);
    buffered_ = n;
  }
}

Md5::Digest Md5::Final() {
  // Taken before padding, because Update adds the padding to length_ as well.
  const std::uint64_t bits = length_ * 8;
  // A one bit, zeros up to 56 bytes into a block, then the length in bits.
  std::array<std::uint8_t, 72> pad{};
  pad[0] = 0x80;
  // The length needs the last 8 bytes of a block. With 55 bytes held, 1 byte of padding and the
  // length fill the block; with 56 there is no room, so 64 bytes of padding run into a second
  // block. That case needs all 72 bytes of pad.
  const std::size_t padLength = buffered_ < 56 ? 56 - buffered_ : 120 - buffered_;
  EncodeFixed64(pad.data() + padLength, bits);
  Update(pad.data(), padLength + 8);
  Digest out{};
  // The padding ended exactly on a block boundary, so the state is complete; its words go out in
  // order, low byte first.
  for (std::size_t i = 0; i < 4; ++i) EncodeFixed32(out.data() + 4 * i, state_[i]);
  return out;
}

// Each call starts from a fresh Md5, so no state carries over between calls.
Md5::Digest Md5Sum(std::string_view data) {
  Md5 m;
  m.Update(data);
  return m.Final();
}

}  // namespace brimlow::base
