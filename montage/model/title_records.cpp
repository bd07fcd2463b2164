/*
 * Works out which animations and effects a title really has, and compares titles by that result. A
 * list with entries wins over the single number, and a single 0 with an empty list means none. The
 * two public getters return the outcome as a new vector, while equality reads it through spans;
 * the rule is thus written twice, and both copies have to change together.
 */
#include "montage/model/title_records.h"

#include <algorithm>
#include <span>

namespace vemo {

namespace {

std::vector<std::int32_t> effective_list(const std::vector<std::int32_t>& list,
                                         std::int32_t single) {
    if (!list.empty())
        return list;
    if (single != 0)
        return {single};
    return {};
}

// The effective list without building it: equality runs on every modified-document check.
std::span<const std::int32_t> effective_view(const std::vector<std::int32_t>& list,
                                             const std::int32_t& single) {
    if (!list.empty())
        return list;
    // The span points at the caller's integer, hence the reference parameter: a by-value copy
    // would be gone before the span is read.
    if (single != 0)
        return {&single, 1};
    return {};
}

// An empty list with single 3 equals the list {3} with single 7, as both read as {3}. Order
// counts.
bool same_effective(const std::vector<std::int32_t>& a, const std::int32_t& a_single,
                    const std::vector<std::int32_t>& b, const std::int32_t& b_single) {
    return std::ranges::equal(effective_view(a, a_single), effective_view(b, b_single));
}

} // namespace

std::vector<std::int32_t> title_animation_list(const Title& title) {
    return effective_list(title.animations, title.animation);
}

std::vector<std::int32_t> title_effect_list(const Title& title) {
    return effective_list(title.effects, title.effect);
}

bool Title::operator==(const Title& other) const {
    // Written by hand, so a field added to Title has to be added here too.
    return kind == other.kind && text == other.text && font_face == other.font_face &&
           font_file == other.font_file && size == other.size && color == other.color &&
           pos_x == other.pos_x && pos_y == other.pos_y && start == other.start &&
           end == other.end &&
           same_effective(animations, animation, other.animations, other.animation) &&
           same_effective(effects, effect, other.effects, other.effect) && path == other.path &&
           path_stroke == other.path_stroke && path_speed == other.path_speed &&
           path_trace == other.path_trace && path_centered == other.path_centered &&
           entrance == other.entrance && exit == other.exit &&
           entrance_duration == other.entrance_duration && exit_duration == other.exit_duration &&
           animation_speed == other.animation_speed && ease == other.ease &&
           emphasis == other.emphasis && emphasis_duration == other.emphasis_duration &&
           rotation == other.rotation && keyframes == other.keyframes && link == other.link;
}

} // namespace vemo
