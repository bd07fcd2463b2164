// Keyframe lists as expressions of FFmpeg's expression language, for the filters that evaluate
// them per frame or per audio block: a piecewise-linear form for continuous values, a step form
// for switches, and the test that tells a varying field from a constant one.
// Pure functions over lists ordered by time (as normalisation leaves them); safe from any thread.
#pragma once

#include "montage/render/graph_number.h"

#include <cmath>
#include <cstddef>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

namespace vemo::montage {

namespace detail {

// Both forms choose among pieces 0..n+1 (before the first keyframe, the n segments, after the
// last) by comparing the time with the keyframe times. The choice is written as a balanced tree
// of ifs, so that the nesting grows with the logarithm of the list: FFmpeg's parser gives up at
// about a hundred levels. The split points keep the short lists in their plain chained form.

template <typename K, typename Value>
void append_linear_piece(std::string& out, const std::vector<K>& list, Value& value,
                         const std::string& time_text, std::size_t piece) {
    const std::size_t n = list.size() - 1;
    if (piece == 0) {
        append_graph_number(out, value(list[0]));
        return;
    }
    if (piece == n + 1) {
        append_graph_number(out, value(list[n]));
        return;
    }
    const K& a = list[piece - 1];
    const K& b = list[piece];
    const double span = b.time - a.time;
    append_graph_number(out, value(a));
    out += "+(";
    append_graph_number(out, value(b));
    out += '-';
    append_graph_number(out, value(a));
    out += ")*(";
    out += time_text;
    out += '-';
    append_graph_number(out, a.time);
    out += ")/";
    append_graph_number(out, span > 0.000001 ? span : 0.000001);
}

// Pieces lo..hi; the boundary between piece k and k + 1 is the time of keyframe k.
template <typename K, typename Value>
void append_linear_tree(std::string& out, const std::vector<K>& list, Value& value,
                        const std::string& time_text, std::size_t lo, std::size_t hi) {
    if (lo == hi) {
        append_linear_piece(out, list, value, time_text, lo);
        return;
    }
    const std::size_t m = lo + (hi - lo + 1) / 2; // the first piece of the upper half
    out += "if(lt(";
    out += time_text;
    out += ',';
    append_graph_number(out, list[m - 1].time);
    out += "),";
    append_linear_tree(out, list, value, time_text, lo, m - 1);
    out += ',';
    append_linear_tree(out, list, value, time_text, m, hi);
    out += ')';
}

// Piece 0 is the fallback, piece k + 1 the flag of keyframe k; the later half is tested first.
template <typename K, typename Flag>
void append_step_tree(std::string& out, const std::vector<K>& list, Flag& flag, double fallback,
                      const std::string& time_text, std::size_t lo, std::size_t hi) {
    if (lo == hi) {
        append_graph_number(out, lo == 0 ? fallback : (flag(list[lo - 1]) ? 1.0 : 0.0));
        return;
    }
    const std::size_t m = hi - (hi - lo + 1) / 2 + 1; // the first piece of the upper half
    out += "if(gte(";
    out += time_text;
    out += ',';
    append_graph_number(out, list[m - 1].time);
    out += "),";
    append_step_tree(out, list, flag, fallback, time_text, m, hi);
    out += ',';
    append_step_tree(out, list, flag, fallback, time_text, lo, m - 1);
    out += ')';
}

} // namespace detail

// The field's value(0) before the first keyframe, the straight line between neighbours (a
// segment shorter than 0.000001 s counts as that long) and the last value after the last
// keyframe; at a keyframe time its own value. F(fallback) alone for an empty list.
// `value` is a member pointer or a callable reading a double from a keyframe; time_text is
// copied verbatim wherever the time is needed. Never throws except std::bad_alloc.
template <typename K, typename Value>
std::string keyframe_expression(const std::vector<K>& keyframes, Value&& value, double fallback,
                                const std::string& time_text) {
    if (keyframes.empty())
        return format_graph_number(fallback);
    auto read = [&value](const K& k) { return static_cast<double>(std::invoke(value, k)); };
    std::string out;
    out.reserve(keyframes.size() * (6 * 12 + 2 * time_text.size() + 16));
    detail::append_linear_tree(out, keyframes, read, time_text, 0, keyframes.size());
    return out;
}

// 1.000000 or 0.000000 from the latest keyframe at or before the time, F(fallback) before the
// first keyframe and for an empty list. `flag` reads a bool from a keyframe.
// Never throws except std::bad_alloc.
template <typename K, typename Flag>
std::string keyframe_step_expression(const std::vector<K>& keyframes, Flag&& flag, double fallback,
                                     const std::string& time_text) {
    if (keyframes.empty())
        return format_graph_number(fallback);
    auto read = [&flag](const K& k) { return static_cast<bool>(std::invoke(flag, k)); };
    std::string out;
    out.reserve(keyframes.size() * (2 * 12 + time_text.size() + 12));
    detail::append_step_tree(out, keyframes, read, fallback, time_text, 0, keyframes.size());
    return out;
}

// Whether the field changes over the list: false below two entries; true once an entry differs
// from the first by more than 1e-9 (for a bool, once a flag differs).
template <typename K, typename Field>
bool keyframes_vary(const std::vector<K>& keyframes, Field&& field) {
    if (keyframes.size() < 2)
        return false;
    const auto first = std::invoke(field, keyframes.front());
    for (std::size_t i = 1; i < keyframes.size(); ++i) {
        const auto value = std::invoke(field, keyframes[i]);
        if constexpr (std::is_same_v<std::decay_t<decltype(value)>, bool>) {
            if (value != first)
                return true;
        } else if (std::fabs(static_cast<double>(value) - static_cast<double>(first)) > 1e-9) {
            return true;
        }
    }
    return false;
}

} // namespace vemo::montage
