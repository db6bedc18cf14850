/*
 * Synthesizes four notes one after another and puts a WAV header in front of them. The samples are
 * made first because two header fields depend on their total size.
 */
#include "wav.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "binary.h"

namespace vl::devsuite::seed {

std::string makeChimeWav(int sampleRate) {
  constexpr std::array<double, 4> notes = {523.25, 659.25, 783.99, 1046.5};  // C E G C
  const int perNote = sampleRate / 2;
  std::string samples;
  for (double freq : notes) {
    for (int i = 0; i < perNote; ++i) {
      const double t = static_cast<double>(i) / sampleRate;
      // The volume rises over the first 400 samples, about 18 ms at 22050 Hz, and then decays to
      // roughly 0.22 by the end of the half second, which avoids loud clicks between notes.
      const double envelope = std::min(1.0, i / 400.0) * std::exp(-3.0 * t);
      const double v = 0.45 * envelope * std::sin(2 * std::numbers::pi * freq * t);
      putLe16(samples, static_cast<std::uint16_t>(static_cast<std::int16_t>(v * 32767)));
    }
  }
  std::string out = "RIFF";
  // The 36 bytes are "WAVE" (4), the format chunk (24) and the data chunk's header (8).
  putLe32(out, static_cast<std::uint32_t>(36 + samples.size()));
  out += "WAVEfmt ";
  putLe32(out, 16);
  putLe16(out, 1);  // PCM
  putLe16(out, 1);  // mono
  putLe32(out, static_cast<std::uint32_t>(sampleRate));
  putLe32(out, static_cast<std::uint32_t>(sampleRate * 2));
  putLe16(out, 2);
  putLe16(out, 16);
  out += "data";
  putLe32(out, static_cast<std::uint32_t>(samples.size()));
  out += samples;
  return out;
}

}  // namespace vl::devsuite::seed
