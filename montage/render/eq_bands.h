// The three-band equaliser of an audio clip as equalizer filters appended to its chain: one
// fixed-gain filter for a constant band, or one filter per keyframe switched on in that
// keyframe's time window (the gain steps at keyframe times; it does not ramp).
// Pure text functions; safe from any thread; never throw except std::bad_alloc.
#pragma once

#include "montage/model/track_records.h"

#include <string>
#include <string_view>
#include <vector>

namespace vemo::montage {

// Appends ",equalizer=f=<frequency>:width_type=o:width=1:g=<gain>[:enable='<window>']" filters
// to chain; nothing for a flat band (every gain within 0.0001 dB of 0). `keyframed` is whether
// the band varies over the keyframes (keyframes_vary of the field); `static_gain_db` serves when
// it does not. Times are the clip's own seconds; clip_length closes the last window.
void eq_band_filter_chain(std::string& chain, const std::vector<VolumeKeyframe>& keyframes,
                          double VolumeKeyframe::*gain_field, double clip_length, bool keyframed,
                          double static_gain_db, std::string_view frequency);

// The three bands: 100 Hz (eq_low_db), 1000 Hz (eq_mid_db) and 8000 Hz (eq_high_db).
void eq_band_filter_chain_low(std::string& chain, const std::vector<VolumeKeyframe>& keyframes,
                              double clip_length, bool keyframed, double static_gain_db);
void eq_band_filter_chain_mid(std::string& chain, const std::vector<VolumeKeyframe>& keyframes,
                              double clip_length, bool keyframed, double static_gain_db);
void eq_band_filter_chain_high(std::string& chain, const std::vector<VolumeKeyframe>& keyframes,
                               double clip_length, bool keyframed, double static_gain_db);

} // namespace vemo::montage
