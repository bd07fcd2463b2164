/*
 * Checks the steps around decoding on hand-written data, with no audio or model weights. Tables
 * drive the splitting of a timeline into chunks, the spotting of text that is not speech and the
 * folding of repeated phrases. The last test joins these: ScriptedModel serves fixed segments and
 * tokens through the SpeechModel interface, and collect_region_cues filters, folds and shifts them
 * into cues on the file's own timeline.
 */
#include "captions/speech_chunks.h"

#include <gtest/gtest.h>

#include <map>

namespace vemo {
namespace {

using Chunks = std::vector<std::pair<double, double>>;

Chunks plan(const std::vector<SpeechRegion>& regions, double total) {
    Chunks out;
    for (const SpeechRegion& c : plan_speech_chunks(regions, total))
        out.emplace_back(c.start, c.end);
    return out;
}

TEST(SpeechChunks, PlanCases) {
    struct Case {
        const char* name;
        std::vector<SpeechRegion> regions;
        double total;
        Chunks expected;
    };
    // In the 60 s case the silence 14-16 is cut at its middle, 15. No silence follows, so the next
    // cut falls 28 s later at 43, and the remaining 17 s stay whole. A remainder of 29 s is not
    // cut, as that would leave 1 s, while 30 s becomes 28 + 2. A silence 7-12 has its middle at
    // 9.5, under the 10 s minimum, so the cut moves up to 10.
    const std::vector<Case> cases = {
        {"no length", {{0, 1}}, 0, {}},
        {"20 s is one chunk", {{1, 3}, {5, 19}}, 20, {{0, 20}}},
        {"29 s of speech: a hard cut would leave 1 s", {{0, 29}}, 29, {{0, 29}}},
        {"silence 14-16 then hard cut at 43",
         {{0, 14}, {16, 60}},
         60,
         {{0, 15}, {15, 43}, {43, 60}}},
        {"equal silences: the later one",
         {{0, 12}, {13, 20}, {21, 40}},
         40,
         {{0, 20.5}, {20.5, 40}}},
        {"longest silence wins", {{0, 12}, {14, 20}, {21, 40}}, 40, {{0, 13}, {13, 40}}},
        {"silence starting before s+10: middle after s+10",
         {{0, 9}, {13, 40}},
         40,
         {{0, 11}, {11, 40}}},
        {"silence starting before s+10: middle before s+10",
         {{0, 7}, {12, 40}},
         40,
         {{0, 10}, {10, 38}, {38, 40}}},
        {"first silence after the window",
         {{0, 30}, {31, 33}, {34, 50}},
         50,
         {{0, 30.5}, {30.5, 50}}},
        {"no speech at all: cut in the middle of the silence", {}, 40, {{0, 20}, {20, 40}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Exact comparison of doubles works because the expected bounds are whole or half seconds,
        // which binary floating point holds exactly.
        EXPECT_EQ(plan(c.regions, c.total), c.expected);
    }
}

TEST(SpeechChunks, NonSpeechText) {
    // Keys must differ, since a map silently drops a repeated one. Round brackets pass only with
    // known sound words inside, whereas stars and braces pass with free text. An unclosed bracket
    // or a word outside makes the text speech.
    const std::map<std::string, bool> cases = {
        {"", true},
        {"[Music]", true},
        {"\xE2\x99\xAA \xE2\x99\xAA", true},
        {"\xE2\x99\xAB", true},
        {"\xE2\x99", false}, // a cut-off note is not a note
        {"(soft music)", true},
        {"(soft music playing)", false},
        {"*sighs*", true},
        {"*anything at all*", true},
        {"<laughs>", true},
        {"{whatever}", true},
        {"Hello (laughs)", false},
        {"- [APPLAUSE] ...", true},
        {"(Laughter) [music] (speaking in foreign language)", true},
        {"(unclosed", false},
        {"[unclosed", false},
        {"( )", true},
        {"42", false},
        {"\xC3\xA9", false},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(is_non_speech_text(text), expected) << text;
    // Case and punctuation do not matter here. Digits alone pass this word check, although the
    // bare text "42" counts as speech above.
    EXPECT_TRUE(words_are_non_speech("Soft, MUSIC!"));
    EXPECT_TRUE(words_are_non_speech("123"));
    EXPECT_FALSE(words_are_non_speech("music2playing"));
}

TEST(SpeechChunks, CollapseRepeatedPhrases) {
    // A single word folds from six repeats on, and the two- and three-word phrases here at three.
    // Matching ignores case and punctuation, and the first occurrence survives as written, so "go,
    // go, Go! go go GO" leaves "go,". A cut-off repeat at the end, the last "Thank", goes too.
    const std::map<std::string, std::string> cases = {
        {"thank you thank you thank you", "thank you"},
        {"no no no no no", "no no no no no"},
        {"no no no no no no", "no"},
        {"Thank you. Thank you. Thank you. Thank", "Thank you."},
        {"I said go, go, Go! go go GO now", "I said go, now"},
        {"a  b\tc", "a  b\tc"}, // unchanged text keeps its spacing
        {"one two three one two three one two three", "one two three"},
        {"", ""},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(collapse_repeated_phrases(text), expected) << text;
}

// A model that plays back fixed segments and tokens.
class ScriptedModel final : public SpeechModel {
public:
    struct Segment {
        std::string text;
        // Hundredths of a second from the start of the chunk: 150 in a chunk starting at 10.0
        // means 11.5.
        std::int64_t t0, t1;
        std::vector<TokenInfo> tokens;
    };
    std::vector<Segment> segments;
    int decode(const DecodeParams&, const float*, int) override { return 0; }
    int segment_count() override { return static_cast<int>(segments.size()); }
    std::string segment_text(int i) override { return segments[i].text; }
    std::int64_t segment_t0(int i) override { return segments[i].t0; }
    std::int64_t segment_t1(int i) override { return segments[i].t1; }
    int token_count(int s) override { return static_cast<int>(segments[s].tokens.size()); }
    TokenInfo token(int s, int j) override { return segments[s].tokens[j]; }
    int token_eot() override { return 50257; }
    int full_lang_id() override { return 0; }
    int pcm_to_mel(const float*, int, int) override { return 0; }
    int lang_auto_detect(int, float*) override { return 0; }
    int audio_width() override { return 32; }
};

// A null text becomes an empty string with the last flag false, because a std::string must not be
// built from a null pointer.
TokenInfo tok(int id, std::int64_t t0, std::int64_t t1, const char* text) {
    return {id, t0, t1, text ? text : "", text != nullptr};
}

TEST(SpeechChunks, CollectRegionCues) {
    ScriptedModel model;
    // Three of the six segments survive: "[Music]" is not speech, the blank one has no text, and
    // "past the end" starts at 9 s in a chunk of 5 s. " Hel" and "lo" form one word because the
    // second token has no leading space.
    model.segments = {
        {" Hello world ",
         0,
         150,
         {tok(50258, 0, 0, "[_SOT_]"), tok(10, 0, 40, " Hel"), tok(11, 40, 60, "lo"),
          tok(12, 60, 150, " world"), tok(13, 150, 150, nullptr), tok(14, 150, 150, "   "),
          tok(50257, 150, 150, "[_EOT_]")}},
        {"[Music]", 150, 300, {}},
        {"  ", 300, 310, {}},
        {"go go go go go go", 300, 400, {tok(20, 300, 320, " go")}},
        {"past the end", 900, 1000, {}},
        {"beyond", 200, 2000, {tok(30, 200, 2000, "beyond")}},
    };
    SpeechResult out;
    out.cues.push_back({}); // appended to, never replaced
    const std::size_t added = collect_region_cues(model, {10.0, 15.0}, out);
    // Stops the test here on a mismatch, since the indexing below would run past the vector.
    ASSERT_EQ(added, 3u);
    ASSERT_EQ(out.cues.size(), 4u);
    const SpeechCue& hello = out.cues[1];
    EXPECT_EQ(hello.text, "Hello world");
    EXPECT_DOUBLE_EQ(hello.start, 10.0);
    EXPECT_DOUBLE_EQ(hello.end, 11.5);
    // Seven tokens give two words: the special, null and blank ones add none.
    ASSERT_EQ(hello.words.size(), 2u);
    EXPECT_EQ(hello.words[0].text, "Hello");
    EXPECT_DOUBLE_EQ(hello.words[0].end, 10.6);
    EXPECT_EQ(hello.words[1].text, "world");
    const SpeechCue& go = out.cues[2];
    EXPECT_EQ(go.text, "go");
    EXPECT_TRUE(go.words.empty()); // collapsed text has no word timings
    const SpeechCue& beyond = out.cues[3];
    EXPECT_DOUBLE_EQ(beyond.end, 15.0); // clamped to the chunk
    ASSERT_EQ(beyond.words.size(), 1u);
    EXPECT_DOUBLE_EQ(beyond.words[0].end, 15.0);
}

} // namespace
} // namespace vemo
