// The private events of the montage editor frame (QEvent::User + n) and what they carry. Workers
// post them through the frame's mailbox from any thread; the frame handles them on the
// user-interface thread. Every payload travels by value inside its event.
#pragma once

#include <QString>

#include <cstdint>

namespace vemo::gui {

namespace montage_message {
inline constexpr int kClosed = 6; // to the owner, when the editor frame is gone
inline constexpr int kPreviewReady = 10;
inline constexpr int kExportProgress = 11; // per mille, remaining milliseconds
inline constexpr int kExportLog = 12;      // a QString line
inline constexpr int kExportDone = 13;
inline constexpr int kWaveformsReady = 14;
inline constexpr int kThumbnailsReady = 15;
inline constexpr int kPlaybackFrame = 16;
inline constexpr int kFiltersFocusLost = 17;
inline constexpr int kCaptionDone = 18;
inline constexpr int kModelDownloadProgress = 19; // percent
inline constexpr int kModelDownloadDone = 20;
inline constexpr int kCaptionProgress = 21; // per mille, position in tenths of a second or -1
inline constexpr int kTranslationDownloadProgress = 22; // percent
inline constexpr int kTranslationDownloadDone = 23;
inline constexpr int kCaptionStage = 24; // stage 1..6
inline constexpr int kExportStage = 25;  // stage, done, total
} // namespace montage_message

// The two numbers most private events carry; events without numbers carry zeros.
struct MessageArgs {
    std::int64_t first = 0;
    std::int64_t second = 0;
    std::int64_t third = 0;
};

} // namespace vemo::gui
