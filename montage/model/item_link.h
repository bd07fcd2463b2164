// The attachment of a title, graphic or video overlay to a main-track clip. A plain value, never
// shared between threads without a copy.
#pragma once

#include <cstdint>

namespace vemo {

// Numbers of ItemLink::link_mode.
struct LinkMode {
    static constexpr std::int32_t automatic = 0; // follows a generated slide clip it starts on
    static constexpr std::int32_t linked = 1;    // follows link_clip
    static constexpr std::int32_t never = 2;     // never linked
};

struct ItemLink {
    std::int32_t link_mode = LinkMode::automatic;
    std::uint64_t link_clip = 0; // Clip::id of the followed clip, 0 = none

    // Rebuilt by sync_linked_items while the editor runs; never saved, never compared.
    double link_offset = 0; // item start minus the linked clip's origin
    bool link_offset_known = false;

    // Compares link_mode and link_clip only.
    bool operator==(const ItemLink& other) const {
        return link_mode == other.link_mode && link_clip == other.link_clip;
    }
};

} // namespace vemo
