/*
 * Checks the equalizer text appended for the low, mid and high bands, from a constant gain to
 * gains that change at keyframes. Most cases compare the whole chain as text, so the filter order,
 * the six decimals and the enable windows all count. The last test instead hands a long chain to a
 * graph run, which shows that FFmpeg accepts the text and delivers frames.
 */
#include "montage/render/eq_bands.h"
#include "montage/render/keyframe_expression.h"
#include "montage/render/tests/graph_runner.h"

#include <gtest/gtest.h>

namespace vemo::montage {
namespace {

std::vector<VolumeKeyframe> low_keys(std::initializer_list<std::pair<double, double>> list) {
    std::vector<VolumeKeyframe> keys;
    for (const auto& [time, gain] : list) {
        VolumeKeyframe k;
        k.time = time;
        k.eq_low_db = gain;
        keys.push_back(k);
    }
    return keys;
}

std::string low_band(const std::vector<VolumeKeyframe>& keys, double length, double own_gain) {
    std::string chain;
    const bool varies = keyframes_vary(keys, &VolumeKeyframe::eq_low_db);
    // The constant gain is chosen here, not in the tested function: own_gain counts only without
    // keyframes, so keys starting at 2 beside an own_gain of 5 pass 2.
    eq_band_filter_chain_low(chain, keys, length, varies,
                             keys.empty() ? own_gain : keys.front().eq_low_db);
    return chain;
}

// Near-zero gains write nothing: 0.00005 is dropped, 0.0002 is kept. A window as short as 5 to
// 5.00005 is dropped too, leaving its neighbours in place.
TEST(EqBands, WritesOneFilterPerBandOrPerKeyframeWindow) {
    const struct {
        std::vector<VolumeKeyframe> keys;
        double own_gain;
        const char* expected;
    } cases[] = {
        {{}, 0, ""},
        {{}, 0.00005, ""},
        {{}, 0.0002, ",equalizer=f=100:width_type=o:width=1:g=0.000200"},
        {{}, -3, ",equalizer=f=100:width_type=o:width=1:g=-3.000000"},
        {low_keys({{0, 0}, {2, 6}, {5, -3}}), 0,
         ",equalizer=f=100:width_type=o:width=1:g=6.000000:enable='gte(t,2.000000)*lt(t,5.000000)'"
         ",equalizer=f=100:width_type=o:width=1:g=-3.000000:enable='gte(t,5.000000)'"},
        // Gains within 1e-9 are one constant band: the first keyframe's, not the clip's own.
        {low_keys({{1, 2}, {3, 2 + 1e-10}}), 5, ",equalizer=f=100:width_type=o:width=1:g=2.000000"},
        // The first gain reaches back to 0; a keyframe at the clip's end gets no window.
        {low_keys({{3, 4}, {6, 0}}), 0,
         ",equalizer=f=100:width_type=o:width=1:g=4.000000:enable='lt(t,6.000000)'"},
        {low_keys({{0, 4}, {10, -2}}), 0,
         ",equalizer=f=100:width_type=o:width=1:g=4.000000:enable='lt(t,10.000000)'"},
        {low_keys({{0, 4}, {5, 3}, {5.00005, -2}}), 0,
         ",equalizer=f=100:width_type=o:width=1:g=4.000000:enable='lt(t,5.000000)'"
         ",equalizer=f=100:width_type=o:width=1:g=-2.000000:enable='gte(t,5.000050)'"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(low_band(c.keys, 10, c.own_gain), c.expected);
}

// Passes varies as true directly, with a lone keyframe at 4: its gain holds from 0, and the window
// closes at the clip length of 8.
TEST(EqBands, SingleKeyframedEntryCoversTheWholeClip) {
    std::string chain;
    eq_band_filter_chain_low(chain, low_keys({{4, 3}}), 8, true, 0);
    EXPECT_EQ(chain, ",equalizer=f=100:width_type=o:width=1:g=3.000000:enable='lt(t,8.000000)'");
}

TEST(EqBands, BandsUseTheirOwnFieldAndFrequency) {
    VolumeKeyframe a;
    a.eq_mid_db = 2;
    a.eq_high_db = -1;
    VolumeKeyframe b = a;
    b.time = 1;
    b.eq_high_db = 4;
    const std::vector<VolumeKeyframe> keys{a, b};
    std::string chain;
    // The mid gain is equal in both keyframes, so varies is false and the passed 2 is written
    // without a window; high then appends to the same string.
    eq_band_filter_chain_mid(chain, keys, 3, false, 2);
    eq_band_filter_chain_high(chain, keys, 3, true, -1);
    EXPECT_EQ(chain, ",equalizer=f=1000:width_type=o:width=1:g=2.000000"
                     ",equalizer=f=8000:width_type=o:width=1:g=-1.000000:enable='lt(t,1.000000)'"
                     ",equalizer=f=8000:width_type=o:width=1:g=4.000000:enable='gte(t,1.000000)'");
}

TEST(EqBands, RowsConfigureAndRunOnASound) {
    std::vector<VolumeKeyframe> keys;
    for (int i = 0; i < 12; ++i) {
        VolumeKeyframe k;
        k.time = i * 0.25;
        k.eq_low_db = i % 3 - 1.5;
        k.eq_mid_db = 6 - i;
        k.eq_high_db = i % 2 ? 3 : -3;
        keys.push_back(k);
    }
    std::string chain = "sine=f=440:d=3:sample_rate=48000,aformat=sample_fmts=fltp";
    eq_band_filter_chain_low(chain, keys, 3, true, 0);
    eq_band_filter_chain_mid(chain, keys, 3, true, 0);
    eq_band_filter_chain_high(chain, keys, 3, true, 0);
    const test::GraphRun run = test::run_graph(chain);
    EXPECT_TRUE(run.ok) << run.error;
    EXPECT_GT(run.frames, 0);
    // One filter per window with a gain other than zero: low cycles through -1.5, -0.5 and 0.5 and
    // gives 12, mid runs from 6 to -5 and loses i = 6, giving 11, and high gives 12.
    EXPECT_EQ(std::count(run.filters.begin(), run.filters.end(), "equalizer"), 35);
}

} // namespace
} // namespace vemo::montage
