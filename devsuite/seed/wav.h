#pragma once

#include <string>

namespace vl::devsuite::seed {

// A mono 16-bit PCM WAV file: a short tune of sine tones with soft edges.
std::string makeChimeWav(int sampleRate = 22050);

}  // namespace vl::devsuite::seed
