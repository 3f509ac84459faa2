// Hashes a buffer in memory with the programs' MD5 and prints the digest and
// the speed. Compare with `md5sum` of a file of the same size in the page
// cache; see bench/README.md.
//
//   c++ -O3 -DNDEBUG -std=c++20 -I. bench/md5_speed.cpp internal/base/md5.cpp -o md5_speed
//   ./md5_speed [MiB] [piece bytes]      (default: 1024 MiB in 128 KiB pieces)

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "internal/base/md5.h"

int main(int argc, char** argv) {
  const std::size_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
  const std::size_t piece = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : std::size_t{128} << 10;
  if (mib == 0 || piece == 0) {
    std::fprintf(stderr, "usage: md5_speed [MiB] [piece bytes]\n");
    return 2;
  }
  // The same bytes as `head -c` of a file filled by this pattern would hold.
  std::vector<unsigned char> data(piece);
  std::uint32_t x = 1;
  for (auto& byte : data) {
    x = x * 1664525u + 1013904223u;
    byte = static_cast<unsigned char>(x >> 24);
  }
  const std::size_t total = mib << 20;
  const auto t0 = std::chrono::steady_clock::now();
  brimlow::base::Md5 md5;
  for (std::size_t done = 0; done < total; done += piece) {
    md5.Update(data.data(), std::min(piece, total - done));
  }
  const auto digest = md5.Final();
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  for (auto b : digest) std::printf("%02x", b);
  std::printf("  %zu MiB in %.3f s, %.0f MiB/s\n", mib, s, static_cast<double>(mib) / s);
  return 0;
}
