/*
 * Writes a small speech model field by field with weights from a fixed seed, and reads and writes
 * the tab-separated catalogue that describes such models. The model is one stream of header, mel
 * filters, token texts and tensors, and all tensors draw from one generator, so adding or moving a
 * tensor changes the random weights after it. random_whisper_model keeps one model for the whole
 * process, while make_caption_models writes its own into a hub folder and then measures and lists
 * it. Failures come back as false or an empty result, mostly with a sentence for the caller.
 */
#include "testing/caption_models.h"

#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>

namespace vemo::testing {
namespace {

namespace fs = std::filesystem;

// The real tiny model's vocabulary and audio context, with one layer of 32 states.
constexpr std::int32_t n_vocab = 51865;
constexpr std::int32_t n_audio_ctx = 1500;
// Must be a multiple of n_head: here each of the 2 heads gets 16 states.
constexpr std::int32_t n_state = 32;
constexpr std::int32_t n_head = 2;
constexpr std::int32_t n_layer = 1;
constexpr std::int32_t n_text_ctx = 64;
constexpr std::int32_t n_mels = 80;
// The number of frequency bins in each mel filter, not a transform length.
constexpr std::int32_t n_fft = 201;
constexpr std::int32_t text_tokens = 50257; // the tokenizer's; whisper adds the special ones
constexpr std::uint32_t seed = 20260101;

// Numbers go out in the machine's own byte order. Single writes are not checked, because a stream
// that has failed stays failed and close() reports it.
class Writer {
public:
    explicit Writer(const fs::path& file) : out_(file, std::ios::binary) {}
    bool ok() const { return static_cast<bool>(out_); }
    void i32(std::int32_t v) { out_.write(reinterpret_cast<const char*>(&v), 4); }
    void f32(float v) { out_.write(reinterpret_cast<const char*>(&v), 4); }
    void bytes(const std::string& s) {
        out_.write(s.data(), static_cast<std::streamsize>(s.size()));
    }
    // Closing flushes the buffer, so an error in the last bytes shows only here.
    bool close() {
        out_.close();
        return static_cast<bool>(out_);
    }

private:
    std::ofstream out_;
};

// Token texts that read like words: every third token starts one with a space. Token 220 is the
// lone space, as in the real vocabulary (whisper suppresses it by that text).
std::string token_text(int i) {
    if (i == 220)
        return " ";
    static const char* consonants = "bdfgklmnprstvz";
    static const char* vowels = "aeiou";
    std::string s = i % 3 == 0 ? " " : "";
    // Writes the number in base 70, lowest digit first, each digit a consonant and a vowel (14 * 5
    // pairs). Token 75 starts with a space, then 75 % 70 = 5 gives "la" and 75 / 70 = 1 gives
    // "da": " lada". The loop runs at least once, so token 0 has text as well.
    int v = i;
    do {
        s += consonants[v % 14];
        s += vowels[(v / 14) % 5];
        v /= 70;
    } while (v > 0);
    return s;
}

enum class Fill { random, ones, zeros };

// Writes one tensor record: number of dimensions, name length, type, the dimensions, the name and
// then the values. The sizes in ne are in ggml order, the fastest-varying first, and their product
// is the number of values.
void tensor(Writer& w, std::mt19937& rng, const std::string& name, std::vector<std::int32_t> ne,
            Fill fill) {
    w.i32(static_cast<std::int32_t>(ne.size()));
    w.i32(static_cast<std::int32_t>(name.size()));
    w.i32(0); // F32
    std::int64_t count = 1;
    for (std::int32_t n : ne) {
        w.i32(n);
        count *= n;
    }
    w.bytes(name);
    for (std::int64_t i = 0; i < count; ++i) {
        // Uniform in [-0.1, 0.1) from the raw generator, so every standard library agrees.
        const float r = static_cast<float>(rng() % 20000) / 100000.0f - 0.1f;
        // The number is drawn even for ones and zeros, so changing a tensor's fill leaves the
        // random values of the others as they were. A draw of 15000 gives 0.15 - 0.1 = 0.05.
        w.f32(fill == Fill::random ? r : fill == Fill::ones ? 1.0f : 0.0f);
    }
}

// Writes one transformer block under the name prefix p; a decoder block also gets the attention
// over the encoder's output. The loader finds tensors by name, so the names must stay exact. The
// key projection has no bias, as in whisper.
void layer(Writer& w, std::mt19937& rng, const std::string& p, bool decoder) {
    auto attention = [&](const std::string& a) {
        tensor(w, rng, p + a + "_ln.weight", {n_state}, Fill::ones);
        tensor(w, rng, p + a + "_ln.bias", {n_state}, Fill::zeros);
        tensor(w, rng, p + a + ".query.weight", {n_state, n_state}, Fill::random);
        tensor(w, rng, p + a + ".query.bias", {n_state}, Fill::random);
        tensor(w, rng, p + a + ".key.weight", {n_state, n_state}, Fill::random);
        tensor(w, rng, p + a + ".value.weight", {n_state, n_state}, Fill::random);
        tensor(w, rng, p + a + ".value.bias", {n_state}, Fill::random);
        tensor(w, rng, p + a + ".out.weight", {n_state, n_state}, Fill::random);
        tensor(w, rng, p + a + ".out.bias", {n_state}, Fill::random);
    };
    tensor(w, rng, p + "mlp_ln.weight", {n_state}, Fill::ones);
    tensor(w, rng, p + "mlp_ln.bias", {n_state}, Fill::zeros);
    // The input size comes first, so this widens 32 states to 128, and mlp.2 brings them back to
    // 32.
    tensor(w, rng, p + "mlp.0.weight", {n_state, 4 * n_state}, Fill::random);
    tensor(w, rng, p + "mlp.0.bias", {4 * n_state}, Fill::random);
    tensor(w, rng, p + "mlp.2.weight", {4 * n_state, n_state}, Fill::random);
    tensor(w, rng, p + "mlp.2.bias", {n_state}, Fill::random);
    attention("attn");
    if (decoder)
        attention("cross_attn");
}

// Removes the carriage return of a CRLF line but leaves tabs, so an empty last field still counts
// as a field.
std::string trim(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' '))
        s.pop_back();
    return s;
}

// The whole string must be digits: "", "-1", "12x" and values above 64 bits all give false.
bool parse_u64(const std::string& s, std::uint64_t& v) {
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc() && end == s.data() + s.size();
}

// Empty fields are kept, so "a\t\tb" gives three, and even an empty line gives one, which makes
// f[0] valid for the caller.
std::vector<std::string> split_tabs(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t i = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', i);
        fields.push_back(line.substr(i, tab == std::string::npos ? std::string::npos : tab - i));
        if (tab == std::string::npos)
            return fields;
        i = tab + 1;
    }
}

} // namespace

bool write_random_whisper_model(const fs::path& file, std::string& error) {
    error.clear();
    Writer w(file);
    if (!w.ok()) {
        error = "cannot create the model file";
        return false;
    }
    std::mt19937 rng(seed);
    w.i32(0x67676d6c); // "ggml"
    // The order is fixed: the vocabulary, the encoder's sizes, the decoder's sizes, the mel count
    // and 0 for 32-bit float weights. Encoder and decoder share state, head and layer counts,
    // which therefore appear twice.
    for (std::int32_t v : {n_vocab, n_audio_ctx, n_state, n_head, n_layer, n_text_ctx, n_state,
                           n_head, n_layer, n_mels, 0})
        w.i32(v);
    // Triangular mel filters over the 201 frequency bins.
    w.i32(n_mels);
    w.i32(n_fft);
    for (int m = 0; m < n_mels; ++m) {
        // Centres rise quadratically from about 1.03 to about 195, so low filters are narrow and
        // dense. The width is above 1 and a bin lies within 0.5 of every centre, so no filter is
        // all zeros.
        const double centre = 1.0 + (n_fft - 2) * std::pow((m + 1.0) / (n_mels + 1.0), 2.0);
        const double width = 1.0 + centre / 8.0;
        for (int k = 0; k < n_fft; ++k)
            w.f32(static_cast<float>(std::max(0.0, 1.0 - std::fabs(k - centre) / width)));
    }
    w.i32(text_tokens);
    for (int i = 0; i < text_tokens; ++i) {
        const std::string t = token_text(i);
        w.i32(static_cast<std::int32_t>(t.size()));
        w.bytes(t);
    }

    tensor(w, rng, "encoder.positional_embedding", {n_state, n_audio_ctx}, Fill::random);
    tensor(w, rng, "encoder.conv1.weight", {3, n_mels, n_state}, Fill::random);
    // The leading 1 lets the bias spread over the time axis of the convolution's output.
    tensor(w, rng, "encoder.conv1.bias", {1, n_state}, Fill::random);
    tensor(w, rng, "encoder.conv2.weight", {3, n_state, n_state}, Fill::random);
    tensor(w, rng, "encoder.conv2.bias", {1, n_state}, Fill::random);
    tensor(w, rng, "encoder.ln_post.weight", {n_state}, Fill::ones);
    tensor(w, rng, "encoder.ln_post.bias", {n_state}, Fill::zeros);
    for (int i = 0; i < n_layer; ++i)
        layer(w, rng, "encoder.blocks." + std::to_string(i) + ".", false);
    tensor(w, rng, "decoder.positional_embedding", {n_state, n_text_ctx}, Fill::random);
    // Covers all 51865 ids, so 1608 more than the token texts written above.
    tensor(w, rng, "decoder.token_embedding.weight", {n_state, n_vocab}, Fill::random);
    tensor(w, rng, "decoder.ln.weight", {n_state}, Fill::ones);
    tensor(w, rng, "decoder.ln.bias", {n_state}, Fill::zeros);
    for (int i = 0; i < n_layer; ++i)
        layer(w, rng, "decoder.blocks." + std::to_string(i) + ".", true);
    if (!w.close()) {
        error = "cannot write the model file";
        return false;
    }
    return true;
}

fs::path random_whisper_model() {
    static std::mutex m;
    static fs::path made;
    // The lock is held while the file is written, so a second thread waits and gets the finished
    // model. After a failure the path stays empty, and the next call tries again.
    std::lock_guard lock(m);
    if (made.empty()) {
        const fs::path file = run_folder() / "random-ggml-tiny.bin";
        std::string error;
        if (!write_random_whisper_model(file, error)) {
            ADD_FAILURE() << error;
            return {};
        }
        made = file;
    }
    return made;
}

std::string sha256_of_file(const fs::path& file) {
    std::string out;
    if (run_program({"sha256sum", "-b", file.string()}, &out) != 0)
        return {};
    // The tool prints 64 digits, a space and the name. Any other shape, such as the leading
    // backslash of an escaped name, puts the space elsewhere and gives an empty result.
    const std::size_t space = out.find(' ');
    return space == 64 ? out.substr(0, 64) : std::string();
}

bool read_test_catalogue(const fs::path& file, TestCatalogue& out, std::string& error) {
    error.clear();
    out = {};
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = "cannot open the catalogue";
        return false;
    }
    std::string line;
    // Blank and comment lines are counted too, so the number in the error is the line an editor
    // shows.
    for (int number = 1; std::getline(in, line); ++number) {
        line = trim(line);
        if (line.empty() || line[0] == '#')
            continue;
        const std::vector<std::string> f = split_tabs(line);
        // Stays false for an unknown kind or a wrong number of fields. A row may be added before
        // its number is known to be good, because a failure clears the whole result.
        bool ok = false;
        if (f[0] == "speech" && f.size() == 6) {
            TestSpeechRow row{f[1], f[2], 0, f[4], f[5]};
            ok = parse_u64(f[3], row.size);
            out.speech.push_back(row);
        } else if (f[0] == "translation" && f.size() == 6) {
            std::uint64_t compute = 0;
            ok = (f[3] == "shared" || f[3] == "dedicated") && parse_u64(f[5], compute);
            out.translation.push_back({f[1], f[2], f[3] == "shared", f[4], int(compute)});
        } else if (f[0] == "file" && f.size() == 5) {
            TestFileRow row{f[1], f[2], 0, f[4]};
            ok = parse_u64(f[3], row.size);
            out.files.push_back(row);
        }
        if (!ok) {
            error = "the catalogue line " + std::to_string(number) + " is not valid";
            out = {};
            return false;
        }
    }
    return true;
}

// Replaces the file and groups the rows by kind, so comments and the order between kinds do not
// survive a read and rewrite. Fields are written as they are and must hold no tab or line break.
bool write_test_catalogue(const fs::path& file, const TestCatalogue& c, std::string& error) {
    error.clear();
    std::ostringstream s;
    for (const TestSpeechRow& r : c.speech)
        s << "speech\t" << r.name << '\t' << r.file << '\t' << r.size << '\t' << r.sha256 << '\t'
          << r.repository << '\n';
    for (const TestTranslationRow& r : c.translation)
        s << "translation\t" << r.id << '\t' << r.language << '\t'
          << (r.shared ? "shared" : "dedicated") << '\t' << r.repository << '\t' << r.compute_type
          << '\n';
    for (const TestFileRow& r : c.files)
        s << "file\t" << r.id << '\t' << r.name << '\t' << r.size << '\t' << r.sha256 << '\n';
    std::ofstream out(file, std::ios::binary);
    out << s.str();
    out.close();
    // Tested after close(), which covers a failed open, write and flush in one place.
    if (!out) {
        error = "cannot write the catalogue";
        return false;
    }
    return true;
}

// Starts a new catalogue and replaces an existing one, so it must run before
// make_translation_models, which extends what it finds. The model is closed before its size and
// digest are taken, so both describe the finished file.
bool make_caption_models(const fs::path& dir, std::string& error) {
    error.clear();
    const fs::path folder = dir / "hub" / "test" / "whisper.cpp" / "resolve" / "main";
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        error = "cannot create the folder " + folder.string();
        return false;
    }
    const fs::path model = folder / "ggml-tiny.bin";
    if (!write_random_whisper_model(model, error))
        return false;
    const std::string digest = sha256_of_file(model);
    if (digest.empty()) {
        error = "cannot compute the SHA-256 of the model";
        return false;
    }
    TestCatalogue catalogue;
    catalogue.speech.push_back(
        {"tiny", "ggml-tiny.bin", fs::file_size(model), digest, "test/whisper.cpp"});
    return write_test_catalogue(dir / "catalogue.tsv", catalogue, error);
}

} // namespace vemo::testing
