// Measures the embedded page table for bench/embedded_decode.sh:
//   vl_embedded_bench dump DIR     writes every stream as DIR/NN.br (for `brotli -d` on the same streams)
//   vl_embedded_bench decode ROUNDS decodes every entry ROUNDS times; prints nanoseconds per round
//   vl_embedded_bench sizes        prints the compressed and decoded totals in bytes

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "embedded_page.h"
#include "embedded_page_table.h"

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  const auto table = vl::embeddedPageTable();
  if (mode == "dump" && argc == 3) {
    int i = 0;
    for (const auto& entry : table) {
      char name[16];
      std::snprintf(name, sizeof name, "%02d.br", i++);
      std::ofstream(std::filesystem::path(argv[2]) / name, std::ios::binary)
          .write(reinterpret_cast<const char*>(entry.data), static_cast<std::streamsize>(entry.dataLength));
    }
    return 0;
  }
  if (mode == "decode" && argc == 3) {
    const long rounds = std::atol(argv[2]);
    std::size_t sink = 0;
    const auto start = std::chrono::steady_clock::now();
    for (long r = 0; r < rounds; ++r)
      for (const auto& entry : table)
        sink += vl::lookupEmbeddedFile(std::string_view(entry.key, entry.keyLength))->size();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    std::cout << std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count() / rounds << "\n";
    return sink == 0 ? 1 : 0;
  }
  if (mode == "sizes") {
    std::size_t compressed = 0;
    std::size_t decoded = 0;
    for (const auto& entry : table) {
      compressed += entry.dataLength;
      decoded += vl::lookupEmbeddedFile(std::string_view(entry.key, entry.keyLength))->size();
    }
    std::cout << table.size() << " " << compressed << " " << decoded << "\n";
    return 0;
  }
  std::cerr << "usage: vl_embedded_bench dump DIR | decode ROUNDS | sizes\n";
  return 2;
}
