/*
 * Makes rotated clips by copying the packets of a source into a new MP4 without re-encoding,
 * adding a display matrix to the video streams on the way. Failures inside the remux travel as
 * exceptions up to the caching function, which turns them into a test failure and an empty path.
 */
#include "testing/rotated_fixture.h"

#include "engine/ff/compat.h"
#include "engine/ff/holders.h"
#include "engine/ff/io.h"
#include "engine/ff/media_error.h"
#include "testing/fixtures.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <mutex>

extern "C" {
#include <libavutil/display.h>
}

namespace vemo::testing {

namespace fs = std::filesystem;

namespace {

void check(int rc, const char* step) {
    if (rc < 0)
        throw ff::MediaError(rc, step);
}

void remux_with_rotation(const fs::path& source, const fs::path& target, double angle) {
    const ff::InputFormatPtr input = ff::open_input(source);
    AVFormatContext* raw = nullptr;
    check(avformat_alloc_output_context2(&raw, nullptr, "mp4", target.c_str()), "alloc output");
    // Owned from here on, so the checks below can throw without leaking the context.
    const ff::OutputFormatPtr output(raw);
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVStream* in = input->streams[i];
        AVStream* out = avformat_new_stream(output.get(), nullptr);
        if (!out)
            throw std::bad_alloc();
        check(avcodec_parameters_copy(out->codecpar, in->codecpar), "copy parameters");
        // The source container's tag may not be valid in MP4; zero lets the muxer choose one.
        out->codecpar->codec_tag = 0;
        // Just a hint: writing the header may change it, so the packet loop rescales to the
        // stream's value as it stands afterwards.
        out->time_base = in->time_base;
        if (in->codecpar->codec_type != AVMEDIA_TYPE_VIDEO)
            continue;
        std::int32_t matrix[9];
        // The setter takes a clockwise angle, the getter (and ffprobe) gives it counter-clockwise.
        av_display_rotation_set(matrix, -angle);
        if (!ff::compat::set_display_matrix(out, matrix))
            throw std::bad_alloc();
    }
    ff::open_output_io(output.get(), target.string());
    check(avformat_write_header(output.get(), nullptr), "write header");
    const ff::PacketPtr packet = ff::alloc_packet();
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        const AVStream* in = input->streams[packet->stream_index];
        const AVStream* out = output->streams[packet->stream_index];
        av_packet_rescale_ts(packet.get(), in->time_base, out->time_base);
        // The byte position belonged to the source file; -1 marks it as unknown.
        packet->pos = -1;
        check(av_interleaved_write_frame(output.get(), packet.get()), "write packet");
    }
    check(av_write_trailer(output.get()), "write trailer");
}

} // namespace

fs::path rotated_copy(const fs::path& source, double angle, const std::string& name) {
    static std::mutex mutex;
    static std::map<std::string, fs::path> made;
    if (source.empty())
        return {};
    // Held during the remux as well, so a second thread asking for the same name waits and gets
    // the finished file.
    std::lock_guard lock(mutex);
    // The name alone is the key: a later call with the same name but another source or angle gets
    // the first file.
    if (auto it = made.find(name); it != made.end())
        return it->second;
    const fs::path target = run_folder() / name;
    try {
        remux_with_rotation(source, target, angle);
    } catch (const std::exception& e) {
        ADD_FAILURE() << "cannot make the rotated clip: " << e.what();
        // Nothing is stored on failure, so the next call with this name tries again.
        return {};
    }
    made.emplace(name, target);
    return target;
}

fs::path clip_rotated_mp4(double angle) {
    // The angle is part of the name, which keeps the copies for different angles apart in the
    // cache.
    return rotated_copy(clip_mp4(), angle, fmt::format("rotated_{}.mp4", angle));
}

} // namespace vemo::testing
