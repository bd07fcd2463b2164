/*
 * Puts each fresh allocation into its owning pointer before the null check, so callers never
 * receive an empty holder.
 */
#include "engine/ff/holders.h"

#include <new>

namespace vemo::ff {

FramePtr alloc_frame() {
    FramePtr frame(av_frame_alloc());
    if (!frame)
        throw std::bad_alloc();
    return frame;
}

PacketPtr alloc_packet() {
    PacketPtr packet(av_packet_alloc());
    if (!packet)
        throw std::bad_alloc();
    return packet;
}

} // namespace vemo::ff
