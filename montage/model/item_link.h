// The attachment of a title, graphic or video overlay to a main-track clip. A plain value, never
// shared between threads without a copy.
#pragma once

#include <cstdint>

namespace vemo {

// How an item follows the clips; the numbers are the ones project files store.
enum class LinkMode : std::int32_t {
    automatic = 0, // follows a generated slide clip it starts on
    linked = 1,    // follows link_clip
    never = 2,     // never linked
};

struct ItemLink {
    LinkMode link_mode = LinkMode::automatic;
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
