/*
 * Builds small random translation models on disk and adds them to the test catalogue. For each
 * model a tokenizer is trained first, because its pieces become the vocabulary, whose size sets
 * the shapes of the embeddings and the output layer. Weights makes the values and hands them to
 * ModelBin, which keeps all variables in memory until they are written as one file. The files are
 * measured last, when their contents are final, and the catalogue is rewritten only after both
 * models have succeeded. Text and weights come from fixed seeds.
 */
#include "testing/caption_models.h"
#include "testing/fixtures.h"

#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

namespace vemo::testing {
namespace {

namespace fs = std::filesystem;

// Must be a multiple of the 2 heads set in write_layers, which leaves 8 states for each.
constexpr std::uint32_t d_model = 16;
constexpr std::uint32_t d_ffn = 32;
// A target, not a promise: training may return fewer pieces, so later sizes come from the list
// actually read back.
constexpr std::uint32_t vocab_pieces = 120;
constexpr std::uint32_t translation_seed = 20261226;

// One model.bin in CTranslate2's binary layout, version 6: header, variables, no aliases.
class ModelBin {
public:
    // An empty shape marks a scalar, whose data is the single value.
    void scalar_i8(const std::string& name, std::int8_t v) { add(name, {}, 1, {char(v)}); }
    void scalar_i16(const std::string& name, std::int16_t v) {
        std::string b(2, '\0');
        std::memcpy(b.data(), &v, 2);
        add(name, {}, 2, b);
    }
    // The product of the shape must equal v.size(); the callers keep to this, as nothing here
    // compares them.
    void floats(const std::string& name, std::vector<std::uint32_t> shape,
                const std::vector<float>& v) {
        std::string b(v.size() * 4, '\0');
        std::memcpy(b.data(), v.data(), b.size());
        add(name, std::move(shape), 0, b);
    }
    void int8s(const std::string& name, std::vector<std::uint32_t> shape,
               const std::vector<std::int8_t>& v) {
        add(name, std::move(shape), 1, std::string(v.begin(), v.end()));
    }
    // Variables go out in the order they were added. Each record is its name, number of
    // dimensions, dimensions, type, data length and data; a scalar has 0 dimensions and so no
    // sizes.
    bool write(const fs::path& file) const {
        std::ostringstream s;
        u32(s, 6);
        str(s, "TransformerSpec");
        u32(s, 7);
        u32(s, static_cast<std::uint32_t>(vars_.size()));
        for (const Var& v : vars_) {
            str(s, v.name);
            s.put(static_cast<char>(v.shape.size()));
            for (std::uint32_t d : v.shape)
                u32(s, d);
            s.put(static_cast<char>(v.type));
            // The length counts bytes, not elements: a vector of 16 floats gives 64.
            u32(s, static_cast<std::uint32_t>(v.bytes.size()));
            s << v.bytes;
        }
        u32(s, 0);
        std::ofstream out(file, std::ios::binary);
        out << s.str();
        out.close();
        return static_cast<bool>(out);
    }

private:
    struct Var {
        std::string name;
        std::vector<std::uint32_t> shape;
        int type; // 0 float32, 1 int8, 2 int16
        std::string bytes;
    };
    void add(const std::string& name, std::vector<std::uint32_t> shape, int type,
             std::string bytes) {
        vars_.push_back({name, std::move(shape), type, std::move(bytes)});
    }
    static void u32(std::ostringstream& s, std::uint32_t v) {
        s.write(reinterpret_cast<const char*>(&v), 4);
    }
    static void str(std::ostringstream& s, const std::string& t) {
        // The stored length includes the closing NUL, so "encoder/num_heads" with its 17
        // characters is written as 18. It has 16 bits, which limits the length of a name.
        const auto n = static_cast<std::uint16_t>(t.size() + 1);
        s.write(reinterpret_cast<const char*>(&n), 2);
        s << t;
        s.put('\0');
    }
    std::vector<Var> vars_;
};

// Makes the values for one model. It keeps a reference to the ModelBin, which must outlive it, and
// a single generator, so the order of the calls decides which values each variable gets.
class Weights {
public:
    Weights(ModelBin& bin, bool quantised) : bin_(bin), quantised_(quantised) {}

    std::vector<float> random(std::size_t n) {
        std::vector<float> v(n);
        // Scales a 32-bit draw to about -0.05 to 0.05: 3221225472 / 4294967296 = 0.75, less 0.5 is
        // 0.25, times 0.1 is 0.025.
        for (float& x : v)
            x = static_cast<float>(static_cast<double>(rng_()) / 4294967296.0 - 0.5) * 0.1f;
        return v;
    }
    void norm(const std::string& scope) {
        bin_.floats(scope + "/gamma", {d_model}, std::vector<float>(d_model, 1.0f));
        bin_.floats(scope + "/beta", {d_model}, std::vector<float>(d_model, 0.0f));
    }
    // Writes a layer that maps `in` values to `out` values, with one weight row and one bias per
    // output. An empty bias stands for zeros.
    void linear(const std::string& scope, std::uint32_t out, std::uint32_t in,
                std::vector<float> bias = {}) {
        if (quantised_) {
            // int8 rows with one scale each: value = q / scale.
            std::vector<std::int8_t> q(std::size_t(out) * in);
            // The range is -127 to 127, the same on both sides of zero; -128 does not occur.
            for (auto& x : q)
                x = static_cast<std::int8_t>(static_cast<int>(rng_() % 255) - 127);
            bin_.int8s(scope + "/weight", {out, in}, q);
            // The scale is 2540, so the largest weight is 127 / 2540 = 0.05, the same range as the
            // float weights.
            bin_.floats(scope + "/weight_scale", {out}, std::vector<float>(out, 127.0f / 0.05f));
        } else {
            bin_.floats(scope + "/weight", {out, in}, random(std::size_t(out) * in));
        }
        if (bias.empty())
            bias.assign(out, 0.0f);
        // The bias stays float even when the weights are int8, so the large values set for the
        // output layer are kept exactly.
        bin_.floats(scope + "/bias", {out}, bias);
    }

private:
    ModelBin& bin_;
    bool quantised_;
    std::mt19937 rng_{translation_seed};
};

// Escapes quotes, backslashes and control characters; UTF-8 bytes pass unchanged, which JSON
// allows. The cast matters because bytes from 0x80 up are negative where char is signed and would
// be taken for control characters.
std::string json_string(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\')
            out += '\\';
        if (static_cast<unsigned char>(c) < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
            continue;
        }
        out += c;
    }
    return out + "\"";
}

bool write_text(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary);
    out << text;
    out.close();
    return static_cast<bool>(out);
}

// A tokenizer trained on a fixed text; the pieces come back in id order.
bool train_tokenizer(const fs::path& folder, const fs::path& model_file,
                     std::vector<std::string>& pieces, std::string& error) {
    static const char* words[] = {"the",   "quick", "brown", "fox",   "jumps",   "over",
                                  "lazy",  "dog",   "hello", "world", "caption", "speech",
                                  "time",  "sound", "video", "music", "light",   "night",
                                  "river", "house", "green", "small", "people",  "water"};
    std::mt19937 rng(translation_seed);
    std::ostringstream text;
    // Gives 400 lines of 8 words, so 3200 words drawn from a list of 24, the same on every run.
    for (int line = 0; line < 400; ++line) {
        for (int w = 0; w < 8; ++w)
            text << (w ? " " : "") << words[rng() % std::size(words)];
        text << '\n';
    }
    const fs::path input = folder / "tokenizer-text.txt";
    const fs::path prefix = folder / "tokenizer";
    if (!write_text(input, text.str())) {
        error = "cannot write the tokenizer text";
        return false;
    }
    std::string err;
    // Full character coverage keeps every letter of the text, and the soft vocabulary limit lets
    // training succeed with fewer pieces than asked for, which so small a word list may need.
    if (run_program({"spm_train", "--input=" + input.string(), "--model_prefix=" + prefix.string(),
                     "--vocab_size=" + std::to_string(vocab_pieces), "--model_type=bpe",
                     "--character_coverage=1.0", "--hard_vocab_limit=false", "--num_threads=1",
                     "--minloglevel=2"},
                    nullptr, &err) != 0) {
        error = "spm_train failed: " + err;
        return false;
    }
    std::string vocab;
    if (run_program({"spm_export_vocab", "--model=" + prefix.string() + ".model"}, &vocab) != 0) {
        error = "spm_export_vocab failed";
        return false;
    }
    // Each line holds a piece, a tab and its score, in id order, so position i in the list is the
    // tokenizer's id i.
    pieces.clear();
    std::istringstream lines(vocab);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty())
            pieces.push_back(line.substr(0, line.find('\t')));
    std::error_code ec;
    fs::rename(prefix.string() + ".model", model_file, ec);
    fs::remove(prefix.string() + ".vocab", ec);
    fs::remove(input, ec);
    if (ec || pieces.size() < 8) {
        error = "the tokenizer could not be made";
        return false;
    }
    return true;
}

// Writes the variables of both sides, with names the loader looks up. The sides have the same
// parts except that the decoder also attends to the encoder's output. word, eos and unk are
// vocabulary positions and must be below vocab, since they index the bias.
void write_layers(Weights& w, ModelBin& bin, std::uint32_t vocab, std::size_t word, std::size_t eos,
                  std::size_t unk, bool empty_output) {
    for (const std::string side : {"encoder", "decoder"}) {
        bin.scalar_i16(side + "/num_heads", 2);
        bin.scalar_i8(side + "/pre_norm", 1);
        bin.scalar_i8(side + "/activation", 0);
        bin.floats(side + "/embeddings/weight", {vocab, d_model}, w.random(vocab * d_model));
        bin.scalar_i8(side + "/scale_embeddings", 1);
        w.norm(side + "/layer_norm");
        const std::string layer = side + "/layer_0";
        w.norm(layer + "/self_attention/layer_norm");
        // Query, key and value come from one joined projection, so 16 states become 48.
        w.linear(layer + "/self_attention/linear_0", 3 * d_model, d_model);
        w.linear(layer + "/self_attention/linear_1", d_model, d_model);
        if (side == "decoder") {
            w.norm(layer + "/attention/layer_norm");
            // Here the query comes from the decoder alone, while linear_1 makes key and value
            // together from the encoder's output, hence 2 * d_model.
            w.linear(layer + "/attention/linear_0", d_model, d_model);
            w.linear(layer + "/attention/linear_1", 2 * d_model, d_model);
            w.linear(layer + "/attention/linear_2", d_model, d_model);
        }
        w.norm(layer + "/ffn/layer_norm");
        w.linear(layer + "/ffn/linear_0", d_ffn, d_model);
        w.linear(layer + "/ffn/linear_1", d_model, d_ffn);
    }
    bin.scalar_i8("encoder/embeddings_merge", 0);
    bin.scalar_i16("decoder/alignment_layer", -1);
    bin.scalar_i16("decoder/alignment_heads", 1);
    // The bias outweighs the random part: one word piece again and again, or an end at once.
    std::vector<float> bias(vocab, 0.0f);
    // After the layer norm the 16 states have a length of at most 4 and a weight row at most 0.2,
    // so the random part moves a score by no more than 0.8. Two scores can thus close a gap of 1.6
    // at most, less than the 3 between word and end or the 10 between end and unknown.
    if (empty_output) {
        bias[eos] = 40.0f;
        bias[unk] = 30.0f;
    } else {
        bias[word] = 12.0f;
        bias[eos] = 9.0f;
    }
    w.linear("decoder/projection", vocab, d_model, bias);
}

} // namespace

// Fills the folder and then model.files. A shared model has one tokenizer, language tokens and
// float weights; a dedicated one has a tokenizer file for each side and int8 weights.
bool write_random_translation_model(const fs::path& folder, TestTranslationModel& model,
                                    bool empty_output, std::string& error) {
    error.clear();
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        error = "cannot create the folder " + folder.string();
        return false;
    }
    std::vector<std::string> pieces;
    const fs::path tokenizer = folder / (model.shared ? "sentencepiece.bpe.model" : "source.spm");
    if (!train_tokenizer(folder, tokenizer, pieces, error))
        return false;
    if (!model.shared) {
        // Both sides use the same pieces, so one vocabulary file fits both. Overwriting lets the
        // function run again in the same folder.
        fs::copy_file(tokenizer, folder / "target.spm", fs::copy_options::overwrite_existing, ec);
        if (ec) {
            error = "cannot copy the target tokenizer";
            return false;
        }
    }
    // The language tokens go after the pieces so that the pieces keep their tokenizer ids: with
    // 120 pieces, the codes "en" and "de" would get 120 and 121.
    std::vector<std::string> vocabulary = pieces;
    if (model.shared) {
        for (const std::string& code : model.language_codes)
            vocabulary.push_back("__" + code + "__");
    }
    // A piece that is not found gives 0, which is still a valid index for the bias.
    const auto index_of = [&](const std::string& piece) {
        for (std::size_t i = 0; i < vocabulary.size(); ++i)
            if (vocabulary[i] == piece)
                return i;
        return std::size_t(0);
    };
    // Starts after the three control pieces that the trainer puts first by default. The size test
    // asks for at least two bytes after the three-byte mark that begins a word, so a lone letter
    // is passed over. If nothing fits, 3 stays, which is valid because training demands at least 8
    // pieces.
    std::size_t word = 3;
    for (std::size_t i = 3; i < pieces.size(); ++i)
        if (pieces[i].size() > 4 && pieces[i].rfind("\xE2\x96\x81", 0) == 0) {
            word = i;
            break;
        }

    ModelBin bin;
    Weights weights(bin, !model.shared);
    write_layers(weights, bin, static_cast<std::uint32_t>(vocabulary.size()), word,
                 index_of("</s>"), index_of("<unk>"), empty_output);
    // The position in this array is the token id, so it must follow the same order as the rows of
    // the embeddings. The last entry gets no comma, as JSON requires.
    std::string json = "[\n";
    for (std::size_t i = 0; i < vocabulary.size(); ++i)
        json += "  " + json_string(vocabulary[i]) + (i + 1 < vocabulary.size() ? ",\n" : "\n");
    json += "]\n";
    // Decoding starts from the same token that ends a sentence. With both source flags false, the
    // library adds no start or end token to the source, so the caller supplies what it needs.
    const std::string config = "{\n  \"add_source_bos\": false,\n  \"add_source_eos\": false,\n"
                               "  \"bos_token\": \"<s>\",\n  \"decoder_start_token\": \"</s>\",\n"
                               "  \"eos_token\": \"</s>\",\n  \"layer_norm_epsilon\": null,\n"
                               "  \"multi_query_attention\": false,\n"
                               "  \"unk_token\": \"<unk>\"\n}\n";
    if (!bin.write(folder / "model.bin") || !write_text(folder / "shared_vocabulary.json", json) ||
        !write_text(folder / "config.json", config)) {
        error = "cannot write the translation model in " + folder.string();
        return false;
    }
    const std::vector<std::string> names =
        model.shared
            ? std::vector<std::string>{"model.bin", "config.json", "sentencepiece.bpe.model",
                                       "shared_vocabulary.json"}
            : std::vector<std::string>{"model.bin", "config.json", "shared_vocabulary.json",
                                       "source.spm", "target.spm"};
    // Cleared first so that a second call with the same model does not list its files twice.
    model.files.clear();
    for (const std::string& name : names) {
        const fs::path file = folder / name;
        // The model's id comes first in each row and ties the file to its translation row in the
        // catalogue.
        model.files.push_back({model.id, name, fs::file_size(file, ec), sha256_of_file(file)});
        if (ec || model.files.back().sha256.empty()) {
            error = "cannot measure " + file.string();
            return false;
        }
    }
    return true;
}

// Reads an existing catalogue, adds to it and writes it back whole; a missing one counts as empty.
// Rows are added without looking for the same id, so a folder should get one call.
bool make_translation_models(const fs::path& dir, const std::vector<std::string>& language_codes,
                             std::string& error) {
    error.clear();
    TestCatalogue catalogue;
    const fs::path list = dir / "catalogue.tsv";
    std::error_code ec;
    if (fs::exists(list, ec) && !read_test_catalogue(list, catalogue, error))
        return false;
    TestTranslationModel models[] = {
        {"m2m100-418m", "", "test/m2m100", true, 3, language_codes, {}},
        {"opus-en-de", "de", "test/opus-en-de", false, 3, {}, {}}};
    // Taken by reference because the writer fills m.files, which is copied into the catalogue
    // below. A failure returns before the catalogue is touched, so it does not list a model that
    // was only half made.
    for (TestTranslationModel& m : models) {
        if (!write_random_translation_model(dir / "hub" / m.repository / "resolve" / "main", m,
                                            false, error))
            return false;
        catalogue.translation.push_back({m.id, m.language, m.shared, m.repository, m.compute_type});
        catalogue.files.insert(catalogue.files.end(), m.files.begin(), m.files.end());
    }
    return write_test_catalogue(list, catalogue, error);
}

} // namespace vemo::testing
