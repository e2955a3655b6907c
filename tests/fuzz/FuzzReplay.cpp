// Replays saved fuzz inputs through a fuzz target's entry point, so that
// every input in fuzz/corpus/ runs in every test run, with or without the
// sanitizers, and without clang's libFuzzer.
//
//     collection_fuzz_replay fuzz/corpus/collection
//
// Reads every file of each folder (in name order) and calls
// LLVMFuzzerTestOneInput on its bytes; a finding aborts the run as it would
// the fuzzer. A folder that is missing or empty is an error, so that a
// moved corpus does not pass unnoticed.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv)
{
    namespace fs = std::filesystem;
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s CORPUS_FOLDER...\n", argv[0]);
        return 2;
    }
    for (int a = 1; a < argc; ++a) {
        std::error_code error;
        std::vector<fs::path> inputs;
        for (const fs::directory_entry& entry : fs::directory_iterator(argv[a], error))
            if (entry.is_regular_file())
                inputs.push_back(entry.path());
        if (error || inputs.empty()) {
            std::fprintf(stderr, "%s: no inputs in %s%s%s\n", argv[0], argv[a], error ? ": " : "",
                         error ? error.message().c_str() : "");
            return 1;
        }
        std::sort(inputs.begin(), inputs.end());
        for (const fs::path& input : inputs) {
            std::ifstream in(input, std::ios::binary);
            const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
            if (!in.good() && !in.eof()) {
                std::fprintf(stderr, "%s: cannot read %s\n", argv[0], input.c_str());
                return 1;
            }
            // A copy of exactly the input's size, so that the sanitizers see
            // a read past its end.
            std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
            LLVMFuzzerTestOneInput(data.data(), data.size());
        }
        std::printf("%zu inputs from %s\n", inputs.size(), argv[a]);
    }
    return 0;
}
