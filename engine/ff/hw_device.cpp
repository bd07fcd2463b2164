/*
 * Tries the candidate devices for a hardware choice in table order and hands back the first that
 * opens, together with the pixel format and kind from its table row. A candidate that fails is
 * skipped, and running out of candidates ends in a warning and null, so callers must be ready to
 * continue in software. The backend's functions, where set, replace FFmpeg's look-up and creation
 * independently of each other.
 */
#include "engine/ff/hw_device.h"

#include "engine/ff/media_error.h"
#include "engine/ff/names.h"
#include "engine/runtime/logger.h"

#include <array>
#include <dlfcn.h>
#include <span>

namespace vemo::ff {

namespace {

struct DeviceCandidate {
    const char* type_name;
    AVPixelFormat hw_pix_fmt;
    HwAccel kind;
};

// The order matters twice: it is the order in which the automatic choice tries devices, and
// candidates_for picks single rows by their index, so moving a row means changing the offsets
// there.
constexpr std::array<DeviceCandidate, 3> candidates = {{
    {"cuda", AV_PIX_FMT_CUDA, HwAccel::nvidia},
    {"d3d11va", AV_PIX_FMT_D3D11, HwAccel::amf},
    {"qsv", AV_PIX_FMT_QSV, HwAccel::qsv},
}};

std::span<const DeviceCandidate> candidates_for(HwAccel choice) {
    switch (choice) {
    case HwAccel::automatic:
        return candidates;
    case HwAccel::nvidia:
        return std::span(candidates).subspan(0, 1);
    case HwAccel::amf:
        return std::span(candidates).subspan(1, 1);
    case HwAccel::qsv:
        return std::span(candidates).subspan(2, 1);
    default:
        // An empty span skips the loop in create_hw_device, so an unknown choice ends in its
        // warning and null.
        return {};
    }
}

// FFmpeg reports a missing CUDA driver at error level on every attempt, so a machine without
// one would print two error lines for every job of the default "auto" choice. Looking for the
// driver first keeps that a debug line like any other unavailable device.
bool cuda_driver_missing(const char*& reason) {
    void* driver = dlopen("libcuda.so.1", RTLD_LAZY | RTLD_LOCAL);
    if (!driver) {
        reason = "cannot load libcuda.so.1";
        return true;
    }
    dlclose(driver);
    return false;
}

} // namespace

HwDevicePtr create_hw_device(HwAccel choice, const HwDeviceBackend& backend) {
    if (choice == HwAccel::none)
        return nullptr;
    for (const DeviceCandidate& candidate : candidates_for(choice)) {
        const AVHWDeviceType type = backend.find_type
                                        ? backend.find_type(candidate.type_name)
                                        : av_hwdevice_find_type_by_name(candidate.type_name);
        if (type == AV_HWDEVICE_TYPE_NONE)
            continue;
        const char* reason = nullptr;
        // The driver is looked for only when FFmpeg itself will create the device; a replaced
        // create function decides alone, whatever driver this machine has.
        if (!backend.create && type == AV_HWDEVICE_TYPE_CUDA && cuda_driver_missing(reason)) {
            log_debug("hw", "{} unavailable: {}", candidate.type_name, reason);
            continue;
        }
        AVBufferRef* raw = nullptr;
        const int rc = backend.create ? backend.create(&raw, type)
                                      : av_hwdevice_ctx_create(&raw, type, nullptr, nullptr, 0);
        // Ownership is taken before the result is checked, so a reference left behind by a failed
        // call is released too.
        BufferRefPtr device(raw);
        if (rc < 0 || !device) {
            log_debug("hw", "{} unavailable: {}", candidate.type_name, ff_error_text(rc));
            continue;
        }
        log_debug("hw", "created {} device context", candidate.type_name);
        auto result = std::make_unique<HwDevice>();
        result->device = std::move(device);
        result->hw_pix_fmt = candidate.hw_pix_fmt;
        result->type_name = candidate.type_name;
        result->kind = candidate.kind;
        return result;
    }
    log_warning("hw", "no hardware device available for '{}'; using software",
                hw_accel_name(choice));
    return nullptr;
}

} // namespace vemo::ff
