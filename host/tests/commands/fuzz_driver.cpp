// Runs the fuzz target over seeded random inputs where libFuzzer is not available:
//   commands_fuzz [runs] [seed]
// Half of the Base64 inputs are an encoder's output with one byte changed, so that the
// acceptance paths are reached too.

#include <glib.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
  const long runs = argc > 1 ? std::atol(argv[1]) : 100000;
  const unsigned seed = argc > 2 ? static_cast<unsigned>(std::atol(argv[2])) : 1u;
  std::mt19937 rng(seed);
  auto byte = [&] { return static_cast<std::uint8_t>(rng() & 0xFF); };
  for (long i = 0; i < runs; ++i) {
    std::vector<std::uint8_t> input(1 + rng() % 64);
    for (auto& b : input) b = byte();
    if (input[0] % 5 == 0 && rng() % 2 == 0) {
      gchar* text = g_base64_encode(input.data() + 1, input.size() - 1);
      std::string s(text);
      g_free(text);
      if (!s.empty() && rng() % 2 == 0) s[rng() % s.size()] = static_cast<char>(byte());
      input.resize(1);
      input.insert(input.end(), s.begin(), s.end());
    }
    LLVMFuzzerTestOneInput(input.data(), input.size());
  }
  return 0;
}
