// Replays fuzz inputs without libFuzzer: each file named on the command line,
// or each file of each folder named, is fed once to LLVMFuzzerTestOneInput.
// A finding aborts inside the entry point, as it does under the fuzzer.
// --indexes=on or --indexes=off, first, has every table keep its indexes
// beside the chains as a table does by itself, or answer from its chains
// alone (FuzzIndexes.h); by default the tables alternate.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FuzzIndexes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* iData, std::size_t iSize);

namespace {

void ReplayFile(const std::filesystem::path& iPath) {
  std::ifstream in(iPath, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
  long replayed = 0;
  int first = 1;
  if (argc > 1 && std::string(argv[1]).rfind("--indexes=", 0) == 0) {
    const std::string way = argv[1] + 10;
    if (way != "on" && way != "off") {
      std::fprintf(stderr, "--indexes=on or --indexes=off\n");
      return 2;
    }
    gIndexes = way == "on" ? Indexes::kOn : Indexes::kOff;
    first = 2;
  }
  for (int i = first; i < argc; ++i) {
    const std::filesystem::path path(argv[i]);
    if (std::filesystem::is_directory(path)) {
      std::vector<std::filesystem::path> files;
      for (const auto& entry : std::filesystem::directory_iterator(path))
        if (entry.is_regular_file()) files.push_back(entry.path());
      std::sort(files.begin(), files.end());
      for (const auto& f : files) {
        ReplayFile(f);
        ++replayed;
      }
    } else if (std::filesystem::is_regular_file(path)) {
      ReplayFile(path);
      ++replayed;
    } else {
      std::fprintf(stderr, "no such input: %s\n", argv[i]);
      return 2;
    }
  }
  std::printf("replayed %ld inputs\n", replayed);
  return replayed > 0 ? 0 : 2;
}
