// Texts of the speech-to-text model picker that tests and tools read as the picker shows them.
#pragma once

#include "captions/model_store.h"
#include "captions/speech_recognition.h"

#include <QString>

namespace vemo::gui {

// "Tiny", "Base", "Small", "Medium", "Large v3 Turbo"; any other name unchanged.
QString model_display_name(const SpeechModelInfo& model);
// "GPU: <name>", with " (<n> GB)" from 1 GiB of memory on, rounded to whole GiB.
QString gpu_item_text(const GpuDevice& gpu);
// "74 MB" below 10^9 bytes (rounded to whole MB), else "1.6 GB".
QString model_size_text(std::uint64_t bytes);

} // namespace vemo::gui
