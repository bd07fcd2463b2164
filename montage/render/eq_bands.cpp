/*
 * Writes one equaliser band as filter text, and the three named bands differ only in the gain
 * field they read and their frequency. A steady band becomes a single filter, while a varying one
 * gets a filter per keyframe, switched on from that keyframe to the next. Keyframes have to come
 * in time order.
 */
#include "montage/render/eq_bands.h"

#include "montage/render/graph_number.h"

#include <cmath>

namespace vemo::montage {

namespace {

constexpr double kFlatGainDb = 0.0001;
constexpr double kShortestWindow = 0.0001;

void append_equalizer(std::string& chain, std::string_view frequency, double gain_db) {
    chain += ",equalizer=f=";
    chain += frequency;
    chain += ":width_type=o:width=1:g=";
    append_graph_number(chain, gain_db);
}

} // namespace

void eq_band_filter_chain(std::string& chain, const std::vector<VolumeKeyframe>& keyframes,
                          double VolumeKeyframe::*gain_field, double clip_length, bool keyframed,
                          double static_gain_db, std::string_view frequency) {
    if (!keyframed) {
        if (std::fabs(static_gain_db) > kFlatGainDb)
            append_equalizer(chain, frequency, static_gain_db);
        return;
    }
    const std::size_t count = keyframes.size();
    for (std::size_t i = 0; i < count; ++i) {
        const double gain = keyframes[i].*gain_field;
        if (std::fabs(gain) <= kFlatGainDb)
            continue;
        const bool first = i == 0;
        const bool last = i + 1 == count;
        // With keyframes at 1, 3 and 6 in a clip of 10 seconds, the windows are 0 to 3, 3 to 6 and
        // 6 to 10.
        const double from = first ? 0.0 : keyframes[i].time;
        const double to = last ? clip_length : keyframes[i + 1].time;
        // Drops the empty window between two keyframes at the same time, so the later one takes
        // effect. The negated test also drops NaN times.
        if (!(to - from > kShortestWindow))
            continue;
        append_equalizer(chain, frequency, gain);
        // The quotes keep the commas of the expression from ending the filter. Windows include
        // their start and not their end, so neighbours never both apply. A lone keyframe counts as
        // the first and is switched off at clip_length.
        chain += ":enable='";
        // The first window reaches back to 0 and the last runs on to the end of the stream.
        if (first) {
            chain += "lt(t,";
            append_graph_number(chain, to);
        } else if (last) {
            chain += "gte(t,";
            append_graph_number(chain, from);
        } else {
            chain += "gte(t,";
            append_graph_number(chain, from);
            chain += ")*lt(t,";
            append_graph_number(chain, to);
        }
        chain += ")'";
    }
}

void eq_band_filter_chain_low(std::string& chain, const std::vector<VolumeKeyframe>& keyframes,
                              double clip_length, bool keyframed, double static_gain_db) {
    eq_band_filter_chain(chain, keyframes, &VolumeKeyframe::eq_low_db, clip_length, keyframed,
                         static_gain_db, "100");
}

void eq_band_filter_chain_mid(std::string& chain, const std::vector<VolumeKeyframe>& keyframes,
                              double clip_length, bool keyframed, double static_gain_db) {
    eq_band_filter_chain(chain, keyframes, &VolumeKeyframe::eq_mid_db, clip_length, keyframed,
                         static_gain_db, "1000");
}

void eq_band_filter_chain_high(std::string& chain, const std::vector<VolumeKeyframe>& keyframes,
                               double clip_length, bool keyframed, double static_gain_db) {
    eq_band_filter_chain(chain, keyframes, &VolumeKeyframe::eq_high_db, clip_length, keyframed,
                         static_gain_db, "8000");
}

} // namespace vemo::montage
