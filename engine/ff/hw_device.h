// Hardware device contexts for decoding: create_hw_device walks the devices that stand for the
// user's hardware choice and returns the first one FFmpeg can open, or null for software.
// Stateless; safe to call from any number of threads (every call makes its own device).
#pragma once

#include "engine/batch/options.h"
#include "engine/ff/holders.h"

#include <functional>
#include <memory>

extern "C" {
#include <libavutil/hwcontext.h>
#include <libavutil/pixfmt.h>
}

namespace vemo::ff {

// One opened hardware device.
struct HwDevice {
    BufferRefPtr device;                        // owned AVHWDeviceContext reference
    AVPixelFormat hw_pix_fmt = AV_PIX_FMT_NONE; // the format decoded frames arrive in
    const char* type_name = "";                 // static text, e.g. "cuda"
    HwAccel kind = HwAccel::none;               // nvidia, amf or qsv
};
using HwDevicePtr = std::unique_ptr<HwDevice>;

// How device types are looked up and devices made. Empty members mean FFmpeg's own functions
// (av_hwdevice_find_type_by_name, av_hwdevice_ctx_create without device name, options or
// flags); tests replace them to play machines with other hardware.
struct HwDeviceBackend {
    std::function<AVHWDeviceType(const char* type_name)> find_type;
    std::function<int(AVBufferRef** device, AVHWDeviceType type)> create;
};

// Null for HwAccel::none and when no candidate device opens (then with a warning, category
// "hw"). Never throws because of FFmpeg; std::bad_alloc only.
HwDevicePtr create_hw_device(HwAccel choice, const HwDeviceBackend& backend = {});

} // namespace vemo::ff
