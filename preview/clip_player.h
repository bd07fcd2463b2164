// Plays one media file with sound for the preview panes: decodes on a thread of its own, scales
// pictures to the caller's area, plays 48 kHz stereo 16-bit PCM through a platform AudioOut and
// paces the pictures by the sound actually played (by the steady clock when there is none).
// Every member is called from one caller thread (the user-interface thread); the player thread is
// internal and joined by close() and the destructor.
#pragma once

#include "platform/audio_out.h"
#include "preview/preview_frame.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace vemo::gui {

// Seconds on the steady clock since the first call in the process.
double monotonic_seconds();

class ClipPlayer {
public:
    // `audio` opens the sound output for each file with sound; empty means the system's default
    // output (platform::open_audio_out).
    explicit ClipPlayer(platform::AudioOutFactory audio = {});
    ClipPlayer(ClipPlayer&&) noexcept;
    ClipPlayer& operator=(ClipPlayer&&) noexcept;
    ~ClipPlayer();

    // Closes what was open and opens the file, paused at 0. False (closed) with a sentence in
    // `error`: "no playable stream", "cannot open the video decoder" or the open error. A file
    // whose sound cannot be decoded or played opens and plays silently. Throws std::bad_alloc.
    bool open(const std::filesystem::path& path, std::string& error);
    // Stops and joins the player thread and frees the file; harmless when closed.
    void close();
    bool is_open() const;

    void play();  // at the end (within 0.05 s) starts again from 0
    void pause(); // holds the position
    bool is_playing() const;
    // Seconds from the file's start; jumps at once on seek().
    double position() const;
    // Clamped to [0, duration] (0 when the duration is unknown); keeps the playing state.
    void seek(double seconds);
    // The largest picture wanted (0 = no limit); pictures are never enlarged.
    void set_output_size(std::int32_t width, std::int32_t height);
    // The newest presented picture not handed out yet: true and `out` filled, else false with
    // `out` untouched.
    bool take_frame(PreviewFrame& out);

    double duration() const; // 0 when unknown or closed
    bool has_video() const;
    bool has_sound() const; // an output is open and the sound decodes

    struct State;

private:
    std::unique_ptr<State> state_;
};

} // namespace vemo::gui
