/*
 * Builds FFmpeg filtergraph text for the montage's sound, streaming chains into the caller's graph
 * and linking them by bracketed labels. Each stage takes the label of the sound so far and hands
 * back a new one: clip sound is joined first, music is mixed or ducked under it, the audio list is
 * laid on top, and the project fades end in [aout]. The stages share one writer, which holds the
 * stream, the project, the timeline length and a common format tail. The windowed entry point
 * writes the clip stage alone and the mix-over one writes the remaining stages over a supplied
 * source, so both reuse the code of the full mix.
 */
#include "montage/render/montage_sound.h"

#include "engine/ff/probe.h"
#include "montage/model/timeline.h"
#include "montage/model/vocabulary.h"
#include "montage/render/eq_bands.h"
#include "montage/render/filter_quote.h"
#include "montage/render/graph_number.h"
#include "montage/render/keyframe_expression.h"
#include "montage/render/keyframe_members.h"

#include <algorithm>
#include <cmath>
#include <system_error>

extern "C" {
#include <libavutil/samplefmt.h>
}

namespace vemo::montage {

namespace fs = std::filesystem;

namespace {

std::string F(double value) {
    return format_graph_number(value);
}

// Builds a link label from a name and an index: label("overlay", 2, "body") gives [overlay2body].
// The index keeps the labels of different clips and entries apart within one graph.
std::string label(const char* name, std::size_t number, const char* suffix = "") {
    return "[" + std::string(name) + std::to_string(number) + suffix + "]";
}

// This source has no end of its own, so each use follows it with an atrim that sets the length.
constexpr const char* kSilence = "anullsrc=channel_layout=stereo:sample_rate=48000";
// The timestamps after apad: its silence has none when the stream before it delivered nothing
// (a clip's in point past the end of its own sound), and the joins refuse frames without them.
// Counting samples gives the same times wherever samples did come.
constexpr const char* kPaddedPts = ",asetpts=N/SR/TB";

// Writes the chains of one graph. It keeps references to the stream and the project, so both must
// outlive it. Labels come from fixed names and indices, and a filtergraph label can be consumed
// only once, so a stage must not be written twice into the same graph, and a caller must go on
// with the label a stage returns instead of the one it passed in.
class SoundWriter {
public:
    SoundWriter(std::ostream& graph, const MontageProject& project, double duration,
                int sample_format)
        : graph_(graph), project_(project), D_(duration) {
        // FFmpeg returns a null name for a format number it does not know; planar float then
        // stands in, so the tail stays valid filter text.
        const char* name = av_get_sample_fmt_name(static_cast<AVSampleFormat>(sample_format));
        sample_format_ = name ? name : "fltp";
        tail_ = ",aformat=sample_rates=48000:channel_layouts=stereo:sample_fmts=" + sample_format_;
    }

    // ",aformat=..." fixing the rate, layout and sample format of the output.
    const std::string& format_tail() const { return tail_; }

    // The clip sound of clips [first, end) laid out like the main track, with the leading gap
    // when first is 0 and the gap after end - 1 when a clip follows; returns its label.
    std::string main_track(const std::vector<TimelineClipSource>& sources,
                           const std::vector<double>& transition_lengths, std::size_t first,
                           std::size_t end) {
        // The range must not be empty, since the label of clip first is used below in any case,
        // and project_.clips must have an entry for each source index in it.
        for (std::size_t i = first; i < end; ++i)
            clip_sound(sources[i], project_.clips[i], i);
        std::string current = label("a", first);
        const double lead = project_.timeline_leading_gap;
        // Only the window that starts at clip 0 carries the leading gap, which is why the label
        // [a0] can be written out literally here. A gap of a millisecond or less counts as none.
        if (first == 0 && lead > 0.001) {
            graph_ << kSilence << ",atrim=duration=" << F(lead) << tail_
                   << ",asetpts=PTS-STARTPTS[aleading];\n"
                   << "[aleading][a0]concat=n=2:v=0:a=1[aleading_join];\n";
            current = "[aleading_join]";
        }
        // Folds the clips from left to right into one label. With three clips, no gaps and
        // transition lengths {0.5, 0}, [a0][a1] crossfade into [xa1], then [xa1][a2] concatenate
        // into [ca2], which is returned. Boundary b - 1 lies between clips b - 1 and b.
        for (std::size_t b = first + 1; b < end; ++b) {
            gap_before(b, current);
            const double overlap = clip_sound_overlap(transition_lengths, b - 1);
            // A crossfade plays both clips at once and shortens the result by the overlap, while
            // concat adds the full lengths. Two 4 s clips with a 0.5 s overlap give 7.5 s.
            if (overlap <= 0.001) {
                graph_ << current << label("a", b) << "concat=n=2:v=0:a=1" << label("ca", b)
                       << ";\n";
                current = label("ca", b);
            } else {
                graph_ << current << label("a", b) << clip_sound_crossfade(overlap)
                       << label("xa", b) << ";\n";
                current = label("xa", b);
            }
        }
        // The gap belongs to the window before it: for clips [0, 2) of five, the gap after clip 1
        // is written here, and a window starting at clip 2 does not write it again. A crossfade
        // over that boundary is not written.
        if (end < sources.size())
            gap_before(end, current);
        return current;
    }

    std::string music(double time_offset) {
        graph_ << movie_source("amovie", project_.audio.music)
               << sound_decoder_options(project_.audio.music);
        // The seek saves decoding from the start of the file but may land early, so atrim then
        // cuts at the exact offset. Timestamps are rebased only afterwards, because atrim compares
        // against the file's own times.
        if (time_offset > 0)
            graph_ << ":seek_point=" << F(time_offset) << ",atrim=start=" << F(time_offset);
        // Music is not looped: apad followed by atrim makes it exactly the timeline's length. A 30
        // s track on a 45 s timeline ends in 15 s of silence, and a longer one is cut.
        graph_ << ",asetpts=PTS-STARTPTS,volume=" << F(project_.audio.music_volume)
               << ",aresample=48000:async=1" << tail_ << ",apad,atrim=duration=" << F(D_)
               << kPaddedPts << "[music];\n";
        return "[music]";
    }

    std::string duck_or_mix(const std::string& main) {
        const ProjectAudio& a = project_.audio;
        // A compressor ratio of 1 changes nothing, so ratios up to 1.001 take the plain mix.
        if (a.duck && a.duck_ratio > 1.001) {
            double attack = 20;
            double release = 350;
            duck_speed_times(a.duck_speed, attack, release);
            // The main sound is needed twice, once to be heard and once as the side chain that
            // presses the music down, and a label can be read only once, hence the asplit. In both
            // branches the main sound is amix's first input, so duration=first gives the mix its
            // length, and normalize=0 keeps the levels from being scaled down by the number of
            // inputs.
            graph_ << main << "asplit=2[duckmain][duckside];\n"
                   << "[music][duckside]sidechaincompress=threshold=0.03:ratio=" << F(a.duck_ratio)
                   << ":attack=" << F(attack) << ":release=" << F(release) << "[ducked];\n"
                   << "[duckmain][ducked]amix=inputs=2:duration=first:dropout_transition=0:"
                      "normalize=0[amixed];\n";
        } else {
            graph_ << main
                   << "[music]amix=inputs=2:duration=first:dropout_transition=0:normalize=0"
                      "[amixed];\n";
        }
        return "[amixed]";
    }

    // One audio-list entry placed on the timeline; empty when it is skipped.
    std::string entry(const AudioClip& x, std::size_t a) {
        if (audio_clip_length(x) <= 0.001)
            return {};
        // An entry at volume 0 is still written when it has keyframes, because these may raise the
        // volume later.
        if (x.volume <= 0 && x.volume_keyframes.empty())
            return {};
        // An out point not after the in point means the end of the source. With in 3, out 0 and a
        // source of 10 s, e is 10 and len is 7.
        const double e = x.out > x.in ? x.out : x.source_duration;
        const double len = std::max(e - x.in, 0.0);
        const auto& k = x.volume_keyframes;
        const bool eq_low_varies = keyframes_vary(k, &VolumeKeyframe::eq_low_db);
        const bool eq_mid_varies = keyframes_vary(k, &VolumeKeyframe::eq_mid_db);
        const bool eq_high_varies = keyframes_vary(k, &VolumeKeyframe::eq_high_db);
        const bool pan_varies = keyframes_vary(k, &VolumeKeyframe::pan);
        const bool nr_varies = keyframes_vary(k, &VolumeKeyframe::noise_reduction);
        const bool fades_vary = keyframes_vary(k, &VolumeKeyframe::fade_in) ||
                                keyframes_vary(k, &VolumeKeyframe::fade_out);
        // Once there are keyframes, the first one supplies the constant settings and the entry's
        // own fields are not used for them. For a property that does not vary, the first keyframe
        // therefore stands for the whole entry.
        const bool first = !k.empty();
        const double low = first ? k.front().eq_low_db : x.eq_low_db;
        const double mid = first ? k.front().eq_mid_db : x.eq_mid_db;
        const double high = first ? k.front().eq_high_db : x.eq_high_db;
        const double pan = first ? k.front().pan : x.pan;
        const double fade_in = first ? k.front().fade_in : x.fade_in;
        const double fade_out = first ? k.front().fade_out : x.fade_out;
        const bool noise = first ? k.front().noise_reduction : x.noise_reduction;

        std::string volume = audio_clip_volume_expression(k, x.volume, "t");
        // afade takes fixed times, so fades that change over the keyframes become factors of the
        // volume expression. With len 10 and both fades at 2, t = 0.5 gives 0.5 / 2 = 0.25 and t =
        // 9 gives (10 - 9) / 2 = 0.5. A fade under 0.001 yields 1, which also avoids dividing by
        // zero.
        if (fades_vary) {
            const std::string fi = audio_clip_fade_in_expression(k, x.fade_in, "t");
            const std::string fo = audio_clip_fade_out_expression(k, x.fade_out, "t");
            volume = "(" + volume + ")*if(lt(" + fi + ",0.001),1,if(lt(t," + fi + "),t/(" + fi +
                     "),1))*if(lt(" + fo + ",0.001),1,if(gt(t," + F(len) + "-(" + fo + ")),(" +
                     F(len) + "-t)/(" + fo + "),1))";
        }
        std::string body = sound_source_chain(x.source, x.in, e);
        // Timestamps restart at 0 before the volume filter, so t in the expressions counts from
        // the entry's in point. The quotes keep the commas of the expression from ending the
        // filter, and eval=frame is needed because volume otherwise evaluates its expression just
        // once. async=1 fills holes in the timestamps with silence.
        body += ",asetpts=PTS-STARTPTS,volume='" + volume + "':eval=frame,aresample=" + F(48000) +
                ":async=1,aformat=sample_rates=" + F(48000) +
                ":channel_layouts=stereo:sample_fmts=" + sample_format_;
        eq_band_filter_chain_low(body, k, len, eq_low_varies, low);
        eq_band_filter_chain_mid(body, k, len, eq_mid_varies, mid);
        eq_band_filter_chain_high(body, k, len, eq_high_varies, high);
        if (nr_varies)
            body += ",afftdn=nf=-25:enable='" +
                    audio_clip_noise_reduction_expression(k, x.noise_reduction ? 1 : 0, "t") + "'";
        else if (noise)
            body += ",afftdn=nf=-25";
        // Varying fades are already part of the volume expression; adding afade as well would
        // apply them twice.
        if (!fades_vary) {
            if (fade_in > 0.001)
                body += ",afade=t=in:st=0:d=" + F(std::min(fade_in, len));
            if (fade_out > 0.001) {
                // A fade longer than the entry is cut to its length, so the start cannot fall
                // below 0. With len 5, a fade of 2 starts at 3 and a fade of 8 becomes 5 and
                // starts at 0.
                const double fo = std::min(len, fade_out);
                body += ",afade=t=out:st=" + F(std::max(len - fo, 0.0)) + ":d=" + F(fo);
            }
        }
        // The balance option takes a constant, so a moving pan splits the channels and gives each
        // its own gain. At 0.4 the left gain is 0.6 and the right stays 1; at -0.4 it is the other
        // way round. The tail written afterwards brings the merged channels back to the common
        // format.
        if (pan_varies) {
            const std::string p = audio_clip_pan_expression(k, x.pan, "t");
            graph_ << body << ",channelsplit=channel_layout=stereo" << label("pl", a)
                   << label("pr", a) << ";\n"
                   << label("pl", a) << "volume='if(lte(" << p << ",0),1,1-(" << p
                   << "))':eval=frame" << label("plv", a) << ";\n"
                   << label("pr", a) << "volume='if(gte(" << p << ",0),1,1+(" << p
                   << "))':eval=frame" << label("prv", a) << ";\n"
                   << label("plv", a) << label("prv", a) << "amerge=inputs=2";
        } else {
            graph_ << body;
            if (std::fabs(pan) > 0.0001)
                graph_ << ",stereotools=balance_out=" << F(pan);
        }
        graph_ << tail_ << label("overlay", a, "body") << ";\n";

        // A negative start places the entry at 0 without trimming its beginning.
        const double s = std::max(x.start, 0.0);
        if (s > 0.0005) {
            // The lead is counted in samples at 48 kHz so that the placement does not depend on
            // frame sizes: a start of 1.25 s gives 60000 samples.
            graph_ << kSilence << ",atrim=end_sample=" << std::llround(s * 48000) << tail_
                   << label("overlay", a, "lead") << ";\n"
                   << label("overlay", a, "lead") << label("overlay", a, "body")
                   << "concat=n=2:v=0:a=1";
        } else {
            // The text that follows begins with a comma, so a filter has to stand here even when
            // nothing is put in front.
            graph_ << label("overlay", a, "body") << "anull";
        }
        // Padding to the timeline length matters when no clip sound or music leads the mix: the
        // first entry is then amix's first input and sets its length. Without it, an entry ending
        // at 4 s on a 20 s timeline would stop the later ones too. A longer entry is not cut here
        // but by output().
        graph_ << ",apad=whole_dur=" << F(D_) << kPaddedPts << label("overlay", a) << ";\n";
        return label("overlay", a);
    }

    void output(const std::string& main) {
        // The cut and the new timestamps come before the fades because the fade-out start is
        // measured from the start of the timeline: with D_ 10 and a fade of 3 it starts at 7.
        graph_ << main << "atrim=duration=" << F(D_) << ",asetpts=PTS-STARTPTS";
        const ProjectAudio& a = project_.audio;
        if (a.fade_in > 0.001)
            graph_ << ",afade=t=in:st=0:d=" << F(a.fade_in);
        if (a.fade_out > 0.001) {
            const double fo = std::min(D_, a.fade_out);
            graph_ << ",afade=t=out:st=" << F(std::max(D_ - fo, 0.0)) << ":d=" << F(fo);
        }
        graph_ << tail_ << "[aout];\n";
    }

private:
    // The silence of the gap before clip b joined to current.
    void gap_before(std::size_t b, std::string& current) {
        // b must be at least 1, as b - 1 is unsigned. When there is no gap worth writing, current
        // stays untouched and the caller joins on the same label.
        const double gap = timeline_gap_after(project_, b - 1);
        if (gap <= 0.001)
            return;
        graph_ << kSilence << ",atrim=duration=" << F(gap) << tail_ << ",asetpts=PTS-STARTPTS"
               << label("agap", b) << ";\n"
               << current << label("agap", b) << "concat=n=2:v=0:a=1" << label("ajoin_gap", b)
               << ";\n";
        current = label("ajoin_gap", b);
    }

    void clip_sound(const TimelineClipSource& s, const Clip& c, std::size_t i) {
        const double d = s.duration;
        // A clip without sound still takes its full duration as silence; otherwise the sound of
        // later clips would move ahead of their picture.
        if (!s.has_audio) {
            graph_ << kSilence << ",atrim=duration=" << F(d) << ",asetpts=PTS-STARTPTS" << tail_
                   << label("a", i) << ";\n";
            return;
        }
        graph_ << sound_source_chain(s.path, s.in, s.out) << ",asetpts=PTS-STARTPTS,";
        // The tempo change comes before the volume and the fades, so their times count in played
        // time, after the speed is applied. The chain brings its own trailing comma.
        if (s.speed != 1)
            graph_ << atempo_chain(s.speed);
        // The mute value works as a factor: 1 turns the gain into 0 and 0 leaves the volume as it
        // is.
        graph_ << "aresample=48000:async=1" << tail_ << ",volume='"
               << clip_audio_volume_expression(c.keyframes, c.audio_volume, "t") << "*(1-"
               << clip_mute_expression(c.keyframes, c.mute ? 1 : 0, "t") << ")':eval=frame";
        static constexpr const char* kBands[] = {
            ",equalizer=f=100:width_type=o:width=1:g=", ",equalizer=f=1000:width_type=o:width=1:g=",
            ",equalizer=f=8000:width_type=o:width=1:g="};
        const double gains[] = {c.audio_eq_low_db, c.audio_eq_mid_db, c.audio_eq_high_db};
        for (int band = 0; band < 3; ++band)
            if (gains[band] != 0)
                graph_ << kBands[band] << F(gains[band]);
        if (c.audio_noise_reduction)
            graph_ << ",afftdn=nf=-25";
        if (c.audio_fade_in > 0.001)
            graph_ << ",afade=t=in:st=0:d=" << F(std::min(c.audio_fade_in, d));
        if (c.audio_fade_out > 0.001) {
            const double fo = std::min(c.audio_fade_out, d);
            graph_ << ",afade=t=out:st=" << F(std::max(d - fo, 0.0)) << ":d=" << F(fo);
        }
        // Each clip is forced to exactly d seconds before it is joined. A source that delivers 3.9
        // s for a 4 s clip gets 0.1 s of silence, so small shortfalls do not add up along the
        // track.
        graph_ << ",apad,atrim=duration=" << F(d) << kPaddedPts << label("a", i) << ";\n";
    }

    std::ostream& graph_;
    const MontageProject& project_;
    double D_;
    std::string sample_format_;
    std::string tail_;
};

} // namespace

std::string atempo_chain(double speed) {
    // NaN is replaced first because clamp would pass it through. The loops then peel off factors
    // of two until the rest fits atempo's range: 3 becomes 2.0 and 1.5, 0.25 becomes 0.5 and 0.5.
    double s = std::clamp(std::isnan(speed) ? 1.0 : speed, 0.25, 4.0);
    std::string chain;
    while (s < 0.5) {
        chain += "atempo=0.5,";
        s *= 2;
    }
    while (s > 2) {
        chain += "atempo=2.0,";
        s /= 2;
    }
    return chain + "atempo=" + F(s) + ",";
}

bool append_overlay_audio(const MontageProject& project, std::vector<AudioClip>& audio) {
    bool appended = false;
    for (const VideoOverlay& overlay : project.video_overlays) {
        // Written as a negated comparison so that a NaN volume is skipped as well.
        if (!(overlay.volume > 0) || overlay.source.empty())
            continue;
        // Only a regular file is probed: a pipe would hold the probe.
        std::error_code error;
        if (!fs::is_regular_file(overlay.source, error) || error)
            continue;
        ff::MediaInfo info;
        try {
            info = ff::probe_media(overlay.source);
        } catch (const std::exception&) {
            continue;
        }
        if (!info.has_audio)
            continue;
        AudioClip clip;
        clip.source = overlay.source;
        clip.start = overlay.start;
        clip.in = overlay.in;
        clip.out = overlay.out;
        clip.volume = std::clamp(overlay.volume, 0.0, 2.0);
        clip.fade_in = clip.fade_out = 0;
        // An unknown duration becomes 0, so an overlay without an explicit out point then has no
        // usable span and is dropped below: in 2, out 0 gives end 0.
        clip.source_duration =
            info.duration_us > 0 ? static_cast<double>(info.duration_us) / 1e6 : 0.0;
        const double end = clip.out > clip.in ? clip.out : clip.source_duration;
        if (!(clip.in + 0.001 < end))
            continue;
        audio.push_back(std::move(clip));
        appended = true;
    }
    return appended;
}

std::string sound_decoder_options(const fs::path& path) {
    ff::MediaInfo info;
    try {
        info = ff::probe_media(path);
    } catch (const std::exception&) {
        return {}; // the source itself reports the fault
    }
    if (info.audio_codec != "mp2" && info.audio_codec != "mp1")
        return {};
    // The stream probe reads MPEG-TS and MPEG-PS sound with the float MP3 decoder first and
    // sets the stream's sample format from it, while amovie then decodes with the fixed-point
    // MP2 decoder: FFmpeg 5.1 stops at the first frame ("Format change is not supported").
    // Allowing only the decoders amovie uses makes the probe agree with it.
    std::string allowed = "codec_whitelist=" + info.audio_codec;
    // The whitelist applies to all streams of the file, so the picture's codec has to be allowed
    // too. For MP2 sound beside mpeg2video the value is codec_whitelist=mp2,mpeg2video, which is
    // quoted because of its comma.
    if (!info.video_codec.empty())
        allowed += "," + info.video_codec;
    return ":format_opts=" + quote_filter_value(allowed);
}

std::string sound_source_chain(const fs::path& path, double in, double out) {
    const double video = first_frame_time(path, 0);
    const double sound = video >= 0 ? first_frame_time(path, 1) : -1;
    // When either first frame time is negative, or both lie within half a millisecond, no shift
    // between sound and picture is applied and the ordinary chain is enough.
    if (video < 0 || sound < 0 || std::fabs(sound - video) <= 0.0005)
        return movie_source_chain("amovie", path, 1, sound_decoder_options(path).c_str(), in, out,
                                  "atrim", "asetpts");
    // The picture counts from its first frame; the sound follows the same clock.
    std::string chain = movie_source("amovie", path) + sound_decoder_options(path);
    // Seeks to ten seconds before the in point so that a long file is not decoded from its start,
    // and leaves the exact cut to atrim.
    if (in > 15)
        chain += ":sp=" + F(in - 10);
    // Moves in and out onto the file's own clock. With the first picture at 1.4, the first sound
    // at 1.6, in 0 and out 5, the cut runs from 1.4 to 6.4 and lead is 0.2, a delay of 200 ms.
    // With in 3, start is 4.4 and lead is negative, so no delay is added.
    const double start = in + video;
    chain += ",atrim=start=" + F(start) + ":end=" + F(out + video) + ",asetpts=PTS-STARTPTS";
    // Rebasing the timestamps has just removed the distance between the cut's start and the first
    // sample, so it is put back as silence on all channels.
    const double lead = sound - start;
    if (lead > 0.0005)
        chain += ",adelay=delays=" + F(lead * 1000) + ":all=1";
    return chain;
}

double clip_sound_overlap(const std::vector<double>& transition_lengths, std::size_t boundary) {
    return boundary < transition_lengths.size() ? transition_lengths[boundary] : 0.0;
}

std::string clip_sound_crossfade(double overlap) {
    // The two triangular curves are linear, so their gains add up to 1 throughout the overlap.
    return "acrossfade=d=" + F(overlap) + ":c1=tri:c2=tri";
}

bool has_clip_sound(const MontageProject& project, const std::vector<TimelineClipSource>& sources) {
    bool clip_sound = false;
    for (const TimelineClipSource& s : sources)
        clip_sound = clip_sound || s.has_audio;
    return clip_sound && !project.audio.mute;
}

namespace {

// Music, ducking, the audio list and the project fades over the clip sound labelled main
// (empty for none); returns whether [aout] was written.
bool write_sound_mix(std::ostream& graph, SoundWriter& writer, const MontageProject& project,
                     const std::vector<AudioClip>& audio, double time_offset, std::string main) {
    // music() has to run before duck_or_mix(), which reads the [music] label it writes. Without
    // clip sound the music itself becomes the main sound and there is nothing to duck under.
    if (!project.audio.music.empty()) {
        writer.music(time_offset);
        main = main.empty() ? "[music]" : writer.duck_or_mix(main);
    }
    std::vector<std::string> mix;
    // Labels use the position in the list, so a skipped entry leaves a hole in the numbers but no
    // two entries share a label.
    for (std::size_t a = 0; a < audio.size(); ++a) {
        std::string placed = writer.entry(audio[a], a);
        if (!placed.empty())
            mix.push_back(std::move(placed));
    }
    if (mix.size() == 1 && main.empty()) {
        main = mix.front();
    } else if (!mix.empty()) {
        // amix needs the exact number of labels in front of it: two placed entries over a main
        // sound make 3. The main sound goes first because duration=first takes the mix's length
        // from it.
        const std::size_t inputs = mix.size() + (main.empty() ? 0 : 1);
        graph << main;
        for (const std::string& l : mix)
            graph << l;
        graph << "amix=inputs=" << inputs
              << ":duration=first:dropout_transition=0:normalize=0[aoverlaymix];\n";
        main = "[aoverlaymix]";
    }
    // Reached when there is neither main sound nor music and the entries were all skipped; [aout]
    // then does not exist and must not be mapped.
    if (main.empty())
        return false;
    writer.output(main);
    return true;
}

} // namespace

bool write_montage_sound(std::ostream& graph, const MontageProject& project,
                         const std::vector<TimelineClipSource>& sources,
                         const std::vector<AudioClip>& audio,
                         const std::vector<double>& transition_lengths, double duration,
                         int sample_format, double time_offset) {
    const bool clip_sound = has_clip_sound(project, sources);
    bool entries = false;
    for (const AudioClip& x : audio)
        entries = entries || x.volume > 0;
    if (project.audio.music.empty() && !clip_sound && !entries)
        return false;

    SoundWriter writer(graph, project, duration, sample_format);
    std::string main;
    // main_track needs at least one clip, which clip_sound guarantees, since it is true only when
    // some source has audio.
    if (clip_sound)
        main = writer.main_track(sources, transition_lengths, 0, sources.size());
    return write_sound_mix(graph, writer, project, audio, time_offset, main);
}

void write_clip_sound_window(std::ostream& graph, const MontageProject& project,
                             const std::vector<TimelineClipSource>& sources,
                             const std::vector<double>& transition_lengths, std::size_t first,
                             std::size_t end, int sample_format) {
    // The duration can be 0 because main_track() and format_tail() do not read it; music(),
    // entry() and output() do, so they must not be called on this writer.
    SoundWriter writer(graph, project, 0, sample_format);
    // Its filters may hand on any sample format; the joins between windows take one.
    graph << writer.main_track(sources, transition_lengths, first, end) << "anull"
          << writer.format_tail() << "[aout];\n";
}

void write_sound_mix_over(std::ostream& graph, const MontageProject& project,
                          const std::vector<AudioClip>& audio, double duration, int sample_format,
                          const std::string& clip_sound_source) {
    SoundWriter writer(graph, project, duration, sample_format);
    graph << clip_sound_source << "[aclips];\n";
    // The result can be ignored: the main label is not empty, so [aout] is written in any case.
    write_sound_mix(graph, writer, project, audio, 0.0, "[aclips]");
}

} // namespace vemo::montage
