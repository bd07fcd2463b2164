#!/usr/bin/env bash
# Times the captions' audio path and speech recognition as a user meets them:
#   (a) a 20 min 48 kHz stereo WAV turned into 16 kHz mono as the caption job does it (read the
#       16-bit WAV, resample, write the 16-bit WAV) against `ffmpeg -i mix.wav -ac 1 -ar 16000
#       out.wav`. Goal: wall time at most 1.0x.
#   (b) `vemo_transcribe` on 3 min of espeak-ng speech against one whole-file `whisper_full` run
#       as whisper.cpp's command-line example runs it (beam search of 5, min(4, cores) threads).
#       Both are divided by the number of 30 s windows of the audio. Goal: at most 0.8x per
#       window. The work outside whisper (WAV reading, resampling, speech regions, chunk plan,
#       caption shaping) is timed on its own and set against vemo_transcribe's wall time. Goal:
#       at most 5 %.
#   (c) the same recognition as (b) by `vemo_transcribe` on the processor (--device cpu) and on
#       the first Vulkan device (--device 0), side by side. Where there is no graphics card,
#       Mesa's software device (GGML_VK_VISIBLE_DEVICES=0) stands in: it is no GPU, so its
#       figure is for the record, not a goal. Skipped when vulkaninfo finds no device.
# No real speech model is available here: both sides use the random-weight test model of
# vemo_make_caption_models, so (b) compares the decoding loops, not recognition quality.
# ggml is built for this machine (GGML_NATIVE ON) in a build folder of its own
# ($VEMO_BENCH_BUILD_DIR, default build-bench-captions); the test build stays portable.
# Uses only the ffmpeg tool, espeak-ng, /usr/bin/time, awk, a C++ compiler and the vemo build.
# Runs each command once untimed, then once timed: the machine may be shared, compare the load
# averages printed before and after.
# Usage: bench/captions.sh   (MINUTES=20 and SPEECH_SECONDS=180 change the lengths)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VEMO_BENCH_BUILD_DIR:-$root/build-bench-captions}"
third_party="$(cd "$root/../shared/third_party" 2>/dev/null && pwd || true)"
minutes="${MINUTES:-20}"
speech_seconds="${SPEECH_SECONDS:-180}"
for needed in ffmpeg espeak-ng /usr/bin/time awk c++; do
  command -v "$needed" >/dev/null || { echo "bench: $needed is needed" >&2; exit 1; }
done
if [ -z "$third_party" ] || [ ! -d "$third_party/whisper.cpp" ]; then
  echo "bench: the whisper.cpp sources (../shared/third_party) are needed" >&2
  exit 1
fi

generator=()
if command -v ninja >/dev/null 2>&1; then generator=(-G Ninja); fi
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release \
    -DVEMO_THIRD_PARTY_DIR="$third_party" -DGGML_NATIVE=ON >&2
fi
cmake --build "$build" --parallel "$(nproc)" \
  --target vemo_transcribe vemo_make_caption_models vemo_engine whisper >&2

work="$(mktemp -d "${TMPDIR:-/tmp}/vemo-captions-bench-XXXXXX")"
trap 'rm -rf "$work"' EXIT
calc() { awk "BEGIN { print $* }"; }
ff=(ffmpeg -hide_banner -loglevel error -nostdin -y)

# Helpers over the same libraries: the caption job's WAV step, the work outside whisper, and a
# whole-file whisper run in the manner of whisper.cpp's example.
cat > "$work/speech_wav.cpp" <<'CPP'
#include "engine/ops/wav_pcm16.h"
#include "engine/ops/wav_resample.h"
#include <cstdio>
int main(int argc, char** argv) {
    if (argc != 3) return 2;
    std::vector<std::int16_t> in, out;
    int rate = 0, channels = 0;
    std::string error;
    if (!vemo::read_wav_pcm16(argv[1], in, rate, channels, error) ||
        !vemo::resample_pcm16(in.data(), in.size() / channels, rate, channels, 16000, out, error) ||
        !vemo::write_wav_pcm16(argv[2], 16000, 1, out.data(), out.size(), error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    return 0;
}
CPP
cat > "$work/outside.cpp" <<'CPP'
#include "captions/caption_shaping.h"
#include "captions/speech_chunks.h"
#include "captions/speech_regions.h"
#include "engine/ops/wav_pcm16.h"
#include "engine/ops/wav_resample.h"
#include <cstdio>
int main(int argc, char** argv) {
    std::vector<std::int16_t> in;
    int rate = 0, channels = 0;
    std::string error;
    if (argc != 2 || !vemo::read_wav_pcm16(argv[1], in, rate, channels, error)) return 1;
    std::vector<float> f(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) f[i] = in[i] / 32768.0f;
    const vemo::CaptionStyle style;
    // Twice, as recognize_speech and the caption shaping both find the regions.
    for (int pass = 0; pass < 2; ++pass) {
        const auto regions = vemo::detect_speech_regions(in.data(), in.size(), 16000, 1, style);
        const auto chunks = vemo::plan_speech_chunks(regions, in.size() / 16000.0);
        std::vector<vemo::SpeechCue> cues;
        for (const auto& c : chunks) cues.push_back({c.start, c.end, "a few words of text here", {}});
        const auto captions = vemo::build_caption_cues(cues, regions, style);
        for (const auto& c : captions) (void)vemo::wrap_caption_text(c.text, 42);
    }
    return 0;
}
CPP
cat > "$work/whole_file.cpp" <<'CPP'
#include "engine/ops/wav_pcm16.h"
#include "whisper.h"
#include <algorithm>
#include <thread>
static void quiet(ggml_log_level, const char*, void*) {}
int main(int argc, char** argv) {
    if (argc != 3) return 2;
    whisper_log_set(quiet, nullptr);
    std::vector<std::int16_t> pcm;
    int rate = 0, channels = 0;
    std::string error;
    if (!vemo::read_wav_pcm16(argv[2], pcm, rate, channels, error)) return 1;
    std::vector<float> f(pcm.size());
    for (std::size_t i = 0; i < pcm.size(); ++i) f[i] = pcm[i] / 32768.0f;
    whisper_context* ctx = whisper_init_from_file_with_params(argv[1], whisper_context_default_params());
    if (!ctx) return 1;
    whisper_full_params p = whisper_full_default_params(WHISPER_SAMPLING_BEAM_SEARCH);
    p.beam_search.beam_size = 5;
    p.n_threads = std::min(4, (int) std::thread::hardware_concurrency());
    p.language = "en";
    p.print_progress = false;
    const int code = whisper_full(ctx, p, f.data(), (int) f.size());
    whisper_free(ctx);
    return code == 0 ? 0 : 1;
}
CPP
includes=(-I"$root" -I"$third_party/whisper.cpp/include" -I"$third_party/whisper.cpp/ggml/include")
libs() { find "$build" -name "$1" -print -quit; }
ffmpeg_libs=$(pkg-config --libs libavformat libavcodec libavutil libswscale libswresample libavfilter)
engine_libs=("$(libs libvemo_engine.a)" "$(libs libvemo_runtime.a)")
whisper_libs=("$(libs libwhisper.a)" "$(libs libggml.a)" "$(libs libggml-cpu.a)")
vulkan_lib="$(libs libggml-vulkan.a)"
if [ -n "$vulkan_lib" ]; then whisper_libs+=("$vulkan_lib" -lvulkan); fi
whisper_libs+=("$(libs libggml-base.a)")
cmake --build "$build" --target vemo_captions >&2
captions_libs=("$(libs libvemo_captions.a)")
cxx=(c++ -std=c++20 -O2 "${includes[@]}")
"${cxx[@]}" "$work/speech_wav.cpp" -o "$work/speech_wav" "${engine_libs[@]}" $ffmpeg_libs -lfmt -pthread
"${cxx[@]}" "$work/outside.cpp" -o "$work/outside" "${captions_libs[@]}" "${engine_libs[@]}" \
  $ffmpeg_libs -lfmt -pthread
"${cxx[@]}" "$work/whole_file.cpp" -o "$work/whole_file" "${engine_libs[@]}" "${whisper_libs[@]}" \
  $ffmpeg_libs -lfmt -pthread -ldl

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
# timed <name> <command...>: once untimed, then the wall time into $work/<name>.wall
timed() {
  local name="$1"
  shift
  "$@" >/dev/null 2>&1
  /usr/bin/time -f "%e" -o "$work/$name.wall" "$@" >/dev/null 2>"$work/$name.err"
  cat "$work/$name.wall"
}

# (a)
"${ff[@]}" -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=$((minutes * 60))" \
  -f lavfi -i "anoisesrc=color=pink:sample_rate=48000:amplitude=0.1:duration=$((minutes * 60))" \
  -filter_complex "[0][1]amerge=inputs=2" -c:a pcm_s16le "$work/mix.wav"
vemo_a=$(timed vemo_a "$work/speech_wav" "$work/mix.wav" "$work/vemo16k.wav")
ffmpeg_a=$(timed ffmpeg_a "${ff[@]}" -i "$work/mix.wav" -ac 1 -ar 16000 "$work/ff16k.wav")
echo "(a) ${minutes} min 48 kHz stereo to 16 kHz mono: vemo ${vemo_a} s, ffmpeg ${ffmpeg_a} s," \
  "ratio $(calc "$vemo_a / $ffmpeg_a") (goal <= 1.0)"

# (b)
"$build/tests/tools/vemo_make_caption_models" "$work/models"
model="$work/models/hub/test/whisper.cpp/resolve/main/ggml-tiny.bin"
sentence="The quick brown fox jumps over the lazy dog, and then it rests for a while in the sun. "
text=""
for _ in $(seq 1 $((speech_seconds / 5 + 2))); do text+="$sentence"; done
espeak-ng -w "$work/espeak.wav" "$text"
"${ff[@]}" -i "$work/espeak.wav" -t "$speech_seconds" -ar 16000 -ac 1 -c:a pcm_s16le "$work/speech.wav"
windows=$(( (speech_seconds + 29) / 30 ))
ours=$(timed ours "$build/tests/tools/vemo_transcribe" "$model" "$work/speech.wav" --language en)
theirs=$(timed theirs "$work/whole_file" "$model" "$work/speech.wav")
outside=$(timed outside "$work/outside" "$work/speech.wav")
echo "(b) ${speech_seconds} s of speech, $windows windows: vemo_transcribe ${ours} s" \
  "($(calc "$ours / $windows") s per window; $(cat "$work/ours.err")), whole-file whisper_full" \
  "${theirs} s ($(calc "$theirs / $windows") s per window), ratio $(calc "$ours / $theirs") (goal <= 0.8)"
echo "    work outside whisper: ${outside} s, $(calc "100 * $outside / $ours") % of vemo_transcribe (goal <= 5 %)"

# (c)
if [ -z "$vulkan_lib" ]; then
  echo "(c) skipped: this build has no Vulkan back end (glslc, libvulkan-dev, spirv-headers)"
elif ! vulkaninfo --summary 2>/dev/null | grep -q deviceType; then
  echo "(c) skipped: vulkaninfo finds no Vulkan device"
else
  visible=()
  if ! "$build/tests/tools/vemo_transcribe" --gpus | grep -q "^0"$'\t'; then
    # Only the software device: name it; Debian 12's llvmpipe crashes in ggml's fused shaders.
    visible=(env GGML_VK_VISIBLE_DEVICES=0 GGML_VK_DISABLE_FUSION=1)
  fi
  gpu_name=$("${visible[@]}" "$build/tests/tools/vemo_transcribe" --gpus | awk -F'\t' 'NR == 1 { print $2 }')
  on_cpu=$(timed on_cpu "$build/tests/tools/vemo_transcribe" --device cpu "$model" "$work/speech.wav" --language en)
  on_gpu=$(timed on_gpu "${visible[@]}" "$build/tests/tools/vemo_transcribe" --device 0 "$model" "$work/speech.wav" --language en)
  echo "(c) ${speech_seconds} s of speech: processor ${on_cpu} s ($(cat "$work/on_cpu.err")), ${gpu_name}" \
    "${on_gpu} s ($(cat "$work/on_gpu.err")), ratio $(calc "$on_gpu / $on_cpu") (for the record)"
fi
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
