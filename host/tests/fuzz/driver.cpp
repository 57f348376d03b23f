// Runs a fuzz target where clang's libFuzzer is not available. It takes the same command line
// as a libFuzzer run (`-runs=N`, `-seed=S`, `-max_len=L`; other flags are ignored) and the
// corpus folders or files: every corpus input runs once, then `runs` inputs made by changing
// corpus inputs at random (or random bytes when there is no corpus), from a fixed seed.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using Input = std::vector<std::uint8_t>;

Input read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Input(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void run(const Input& input) { LLVMFuzzerTestOneInput(input.data(), input.size()); }

}  // namespace

int main(int argc, char** argv) {
  long runs = 100000;
  unsigned seed = 1;
  std::size_t max_len = 4096;
  std::vector<Input> corpus;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("-runs=", 0) == 0) {
      runs = std::atol(arg.c_str() + 6);
    } else if (arg.rfind("-seed=", 0) == 0) {
      seed = static_cast<unsigned>(std::atol(arg.c_str() + 6));
    } else if (arg.rfind("-max_len=", 0) == 0) {
      max_len = static_cast<std::size_t>(std::atol(arg.c_str() + 9));
    } else if (arg.rfind("-", 0) != 0) {
      const std::filesystem::path path(arg);
      if (std::filesystem::is_directory(path)) {
        for (const auto& entry : std::filesystem::directory_iterator(path)) {
          if (entry.is_regular_file()) corpus.push_back(read_file(entry.path()));
        }
      } else {
        corpus.push_back(read_file(path));
      }
    }
  }
  for (const auto& input : corpus) run(input);

  std::mt19937 rng(seed);
  auto byte = [&] { return static_cast<std::uint8_t>(rng() & 0xFF); };
  for (long i = 0; i < runs; ++i) {
    Input input;
    if (corpus.empty()) {
      input.resize(rng() % 64);
      for (auto& b : input) b = byte();
    } else {
      input = corpus[rng() % corpus.size()];
      for (unsigned edits = 1 + rng() % 4; edits > 0; --edits) {
        const std::size_t at = input.empty() ? 0 : rng() % (input.size() + 1);
        switch (rng() % 4) {
          case 0:  // replace a byte
            if (at < input.size()) input[at] = byte();
            break;
          case 1:  // insert a byte
            input.insert(input.begin() + static_cast<long>(at), byte());
            break;
          case 2:  // remove a run
            if (at < input.size()) input.erase(input.begin() + static_cast<long>(at),
                                               input.begin() + static_cast<long>(std::min(input.size(), at + 1 + rng() % 8)));
            break;
          default: {  // splice in a piece of another input
            const Input& other = corpus[rng() % corpus.size()];
            if (other.empty()) break;
            const std::size_t from = rng() % other.size();
            const std::size_t length = std::min<std::size_t>(other.size() - from, 1 + rng() % 16);
            input.insert(input.begin() + static_cast<long>(at), other.begin() + static_cast<long>(from),
                         other.begin() + static_cast<long>(from + length));
          }
        }
      }
    }
    if (input.size() > max_len) input.resize(max_len);
    run(input);
  }
  std::cout << "Done " << corpus.size() + static_cast<std::size_t>(runs) << " runs (" << corpus.size()
            << " corpus inputs, seed " << seed << ")\n";
  return 0;
}
