// Runs the project reader's fuzz target without libFuzzer, for the test suite: every seed file
// whole, every cut of it (a file that stops at any byte, as a full disk or a killed writer leaves
// it) and a fixed number of mutations of it from a fixed random sequence, so that a run checks
// the same inputs every time and any compiler builds it. A fault aborts, as under libFuzzer.
//   vemo_fuzz_seeds [--mutations N] <seed folder or file>...
// Exit status 0 when every input passed, 2 for a usage error or a seed that cannot be read.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

constexpr int kDefaultMutations = 2000;
constexpr std::uint64_t kMutationSeed = 0x5EED'F00D;
constexpr unsigned kMostEditsPerMutation = 4;
constexpr unsigned kLongestErase = 8;
// Bytes a mutation inserts or writes: the file's own separators and the characters numbers,
// escapes and block lines are made of.
constexpr std::string_view kInterestingBytes = "\n\r\t=.#\\-+0123456789e,:x\xEF\xBB\xBF";

void run_one(const std::string& input) {
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
}

std::string mutate(const std::string& seed, std::mt19937_64& random) {
    std::string out = seed;
    const unsigned edits = 1 + static_cast<unsigned>(random() % kMostEditsPerMutation);
    for (unsigned e = 0; e < edits; ++e) {
        const std::size_t at = out.empty() ? 0 : random() % (out.size() + 1);
        const char byte = random() % 2 == 0 ? kInterestingBytes[random() % kInterestingBytes.size()]
                                            : static_cast<char>(random() & 0xFF);
        switch (random() % 4) {
        case 0:
            out.insert(at, 1, byte);
            break;
        case 1:
            if (at < out.size())
                out[at] = byte;
            break;
        case 2:
            if (at < out.size())
                out.erase(at, 1 + random() % kLongestErase);
            break;
        default: // a line repeated, as a badly merged file holds it
            if (at < out.size()) {
                const std::size_t start = out.rfind('\n', at);
                const std::size_t from = start == std::string::npos ? 0 : start + 1;
                const std::size_t end = out.find('\n', at);
                const std::string line =
                    out.substr(from, end == std::string::npos ? std::string::npos : end - from + 1);
                out.insert(from, line);
            }
            break;
        }
    }
    return out;
}

bool read_seed(const fs::path& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream text;
    text << in.rdbuf();
    bytes = text.str();
    return true;
}

} // namespace

int main(int argc, char** argv) {
    int mutations = kDefaultMutations;
    std::vector<fs::path> seeds;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--mutations" && i + 1 < argc) {
            mutations = std::atoi(argv[++i]);
            continue;
        }
        std::error_code error;
        if (fs::is_directory(arg, error)) {
            for (const fs::directory_entry& entry : fs::directory_iterator(arg))
                if (entry.is_regular_file())
                    seeds.push_back(entry.path());
        } else {
            seeds.emplace_back(arg);
        }
    }
    if (seeds.empty() || mutations < 0) {
        std::fprintf(stderr, "usage: vemo_fuzz_seeds [--mutations N] <seed folder or file>...\n");
        return 2;
    }
    std::sort(seeds.begin(), seeds.end());

    std::mt19937_64 random(kMutationSeed);
    std::size_t inputs = 0;
    for (const fs::path& seed : seeds) {
        std::string bytes;
        if (!read_seed(seed, bytes)) {
            std::fprintf(stderr, "vemo_fuzz_seeds: cannot read %s\n", seed.c_str());
            return 2;
        }
        std::fprintf(stderr, "%s: %zu bytes\n", seed.filename().c_str(), bytes.size());
        for (std::size_t length = 0; length <= bytes.size(); ++length, ++inputs)
            run_one(bytes.substr(0, length));
        for (int m = 0; m < mutations; ++m, ++inputs)
            run_one(mutate(bytes, random));
    }
    std::fprintf(stderr, "vemo_fuzz_seeds: %zu inputs from %zu seeds passed\n", inputs,
                 seeds.size());
    return 0;
}
