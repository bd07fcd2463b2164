// Built in place of whisper_backend.cpp when the build has no whisper.cpp sources.
#include "captions/speech_backend.h"

namespace vemo {

SpeechBackend* whisper_backend() {
    return nullptr;
}

} // namespace vemo
