// Sharing an item-local keyframe list out when its item is cut: at one time into two parts, or
// to the part between two times. The edge states come from the caller's evaluation, so each
// part holds the item's state at its cut edges.
// Pure templates on values; safe from any thread.
#pragma once

#include <utility>
#include <vector>

namespace vemo {

// The first part gets the keyframes before u and then at_cut as given; the second gets at_cut at
// time 0 and the keyframes after u, moved back by u.
template <typename Keyframe>
void split_keyframes(const std::vector<Keyframe>& list, double u, Keyframe at_cut,
                     std::vector<Keyframe>& first, std::vector<Keyframe>& second) {
    first.clear();
    second.clear();
    for (const Keyframe& keyframe : list)
        if (keyframe.time < u)
            first.push_back(keyframe);
    first.push_back(at_cut);
    at_cut.time = 0;
    second.push_back(std::move(at_cut));
    for (const Keyframe& keyframe : list) {
        if (!(keyframe.time > u))
            continue;
        second.push_back(keyframe);
        second.back().time -= u;
    }
}

// The part [from, to] re-based to start at 0: state_at(from) at 0, the keyframes strictly inside
// (by more than `edge`), state_at(to) at to - from.
template <typename Keyframe, typename StateAt>
std::vector<Keyframe> cut_keyframes(const std::vector<Keyframe>& list, double from, double to,
                                    double edge, StateAt state_at) {
    std::vector<Keyframe> cut;
    Keyframe head = state_at(from);
    head.time = 0;
    cut.push_back(std::move(head));
    for (const Keyframe& keyframe : list) {
        if (keyframe.time > from + edge && keyframe.time < to - edge) {
            cut.push_back(keyframe);
            cut.back().time -= from;
        }
    }
    Keyframe tail = state_at(to);
    tail.time = to - from;
    cut.push_back(std::move(tail));
    return cut;
}

} // namespace vemo
