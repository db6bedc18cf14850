#include "embedded_page.h"

#include <brotli/decode.h>

#include <memory>

#include "embedded_page_table.h"

namespace vl {
namespace {

struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

// Decodes one whole stream into a fresh buffer; nullopt when the stream is damaged or incomplete.
std::optional<std::string> decode(const unsigned char* data, std::size_t size) {
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!state) return std::nullopt;
  std::string out;
  // Page files shrink to roughly a quarter; starting there keeps the number of regrowths small.
  out.resize(size * 4 + 256);
  std::size_t availableIn = size;
  std::size_t written = 0;
  const std::uint8_t* next = data;
  while (true) {
    std::size_t availableOut = out.size() - written;
    auto* nextOut = reinterpret_cast<std::uint8_t*>(out.data()) + written;
    auto result =
        BrotliDecoderDecompressStream(state.get(), &availableIn, &next, &availableOut, &nextOut, nullptr);
    written = out.size() - availableOut;
    if (result == BROTLI_DECODER_RESULT_SUCCESS) {
      if (availableIn != 0) return std::nullopt;  // bytes after the end of the stream
      out.resize(written);
      return out;
    }
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
      out.resize(out.size() * 2);
      continue;
    }
    return std::nullopt;  // an error, or the stream ended early
  }
}

}  // namespace

std::optional<std::string> lookupEmbeddedFile(std::string_view path) {
  const EmbeddedEntry* entry = findEmbeddedEntry(path);
  if (!entry) return std::nullopt;
  return decode(entry->data, entry->dataLength);
}

}  // namespace vl
