/*
 * Keeps titles, graphics and overlays attached to main-track clips while the timeline changes. The
 * work is a comparison between two calls: a clip's origin is stored at the end of one call, and
 * the next call measures it again and shifts the items linked to clips whose origin differs.
 * LinkUpdater measures once in its constructor and then serves one follow call per item. Links
 * name their clip by id, so sync_linked_items settles the ids before anything else.
 */
#include "montage/model/links.h"

#include "montage/model/timeline.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vemo {

namespace {

// Origin differences up to this count as rounding, not as a move; clip edges are taken this much
// earlier.
constexpr double kTolerance = 1e-6;

double at_least_zero(double value) {
    return value > 0 ? value : 0;
}

struct ClipPlace {
    double start = 0;
    double end = 0;
    // Timeline time at which source position 0 would play: a clip at 10 with in 4 and speed 2 has
    // origin 10 - 4 / 2 = 8. Trimming its head to in 6 with the start at 11 keeps 8, so linked
    // items stay put.
    double origin = 0;
    bool moved = false;
    bool generated_slide = false;
};

// Refers to the project's clips without copying them, so the list must outlive the updater and
// keep its order: places_ and reach_ use the same indices.
class LinkUpdater {
public:
    explicit LinkUpdater(const MontageProject& project) : clips_(project.clips) {
        const std::vector<double> starts = clip_timeline_starts(project);
        places_.resize(clips_.size());
        for (std::size_t j = 0; j < clips_.size(); ++j) {
            const Clip& clip = clips_[j];
            ClipPlace& place = places_[j];
            place.start = starts[j];
            place.end = starts[j] + clip_length(clip);
            // Keeps the division finite for a zero, negative or NaN speed.
            const double speed = clip.speed > 0.01 ? clip.speed : 0.01;
            place.origin = starts[j] - clip.in / speed;
            // Without a recorded origin there is nothing to compare with, so the clip does not
            // count as moved.
            place.moved = clip.origin_known && std::fabs(clip.origin - place.origin) > kTolerance;
            place.generated_slide = is_generated_slide_clip(project, j);
            index_of_.emplace(clip.id, j);
        }
        reach_.resize(places_.size());
        double reach = -std::numeric_limits<double>::infinity();
        for (std::size_t j = 0; j < places_.size(); ++j) {
            reach = std::max(reach, places_[j].end);
            reach_[j] = reach;
            if (j > 0 && !(places_[j - 1].start <= places_[j].start))
                starts_sorted_ = false;
        }
    }

    const std::vector<ClipPlace>& places() const { return places_; }

    // `end` is null for items without an end (video overlays).
    void follow(ItemLink& link, double& start, double* end) const {
        if (link.link_mode == LinkMode::never) {
            unlink(link);
            return;
        }
        std::optional<std::size_t> clip;
        if (link.link_clip != 0)
            clip = find(link.link_clip);
        if (clip && places_[*clip].moved && link.link_offset_known) {
            // With the origin gone from 8 to 11, offset 3 and start 11, the shift is 11 + 3 - 11 =
            // 3 and the item starts at 14.
            const double shift = places_[*clip].origin + link.link_offset - start;
            const double new_start = at_least_zero(start + shift);
            // The end takes the full shift even when the start stops at 0: an item at 1..3 shifted
            // by -2 becomes 0..1.
            if (end)
                *end = std::max(*end + shift, new_start);
            start = new_start;
            return;
        }
        if (link.link_mode == LinkMode::linked) {
            if (!clip)
                clip = clip_under(start);
        } else {
            // The default mode attaches to generated slides only and looks afresh at what lies
            // under the start, so an item placed off its slide loses the link.
            clip = clip_under(start);
            if (clip && !places_[*clip].generated_slide)
                clip.reset();
        }
        if (!clip) {
            unlink(link);
            return;
        }
        // Recorded again whenever no move was applied, so an item whose start was edited is
        // followed from its new place.
        link.link_clip = clips_[*clip].id;
        link.link_offset = start - places_[*clip].origin;
        link.link_offset_known = true;
    }

private:
    static void unlink(ItemLink& link) {
        link.link_clip = 0;
        link.link_offset = 0;
        link.link_offset_known = false;
    }

    std::optional<std::size_t> find(std::uint64_t id) const {
        const auto it = index_of_.find(id);
        if (it == index_of_.end())
            return std::nullopt;
        return it->second;
    }

    // The last clip whose span holds t; later clips win where transitions overlap. Called once
    // per item, so it must not walk every clip: a file with many clips and items would take
    // minutes to load.
    std::optional<std::size_t> clip_under(double t) const {
        auto starts_after = [](double time, const ClipPlace& place) {
            return time < place.start - kTolerance;
        };
        // Clips after the last one starting by t cannot hold it.
        auto end = places_.end();
        // The binary search needs ascending starts; without them the walk begins at the last clip.
        if (starts_sorted_)
            end = std::upper_bound(places_.begin(), places_.end(), t, starts_after);
        for (std::size_t j = static_cast<std::size_t>(end - places_.begin()); j-- > 0;) {
            if (reach_[j] - kTolerance <= t) // no clip up to j ends after t
                break;
            // The span is half-open: between clips at 0..5 and 5..8, t = 5 belongs to the second.
            if (places_[j].start - kTolerance <= t && t < places_[j].end - kTolerance)
                return j;
        }
        return std::nullopt;
    }

    const std::vector<Clip>& clips_;
    std::vector<ClipPlace> places_;
    std::vector<double> reach_; // the latest end among clips 0..j
    bool starts_sorted_ = true;
    std::unordered_map<std::uint64_t, std::size_t> index_of_;
};

} // namespace

// Collects the ids of all clips before handing out new ones, so a fresh id cannot collide with one
// further down the list. Ids 3, 0, 3, 5 become 3, 6, 7, 5.
void ensure_clip_ids(MontageProject& project) {
    constexpr std::uint64_t kLargestId = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t largest = 0;
    std::unordered_set<std::uint64_t> used;
    used.reserve(project.clips.size() * 2);
    for (const Clip& clip : project.clips) {
        largest = std::max(largest, clip.id);
        if (clip.id != 0)
            used.insert(clip.id);
    }

    // 0 marks the ids above the largest as used up.
    std::uint64_t next = largest < kLargestId ? largest + 1 : 0;
    std::uint64_t probe = 1;
    auto fresh_id = [&] {
        if (next != 0) {
            const std::uint64_t id = next;
            next = next < kLargestId ? next + 1 : 0;
            used.insert(id);
            return id;
        }
        // Used ids are never released, so probe need not go back to lower numbers.
        while (used.contains(probe))
            ++probe;
        used.insert(probe);
        return probe;
    };

    std::unordered_set<std::uint64_t> seen;
    seen.reserve(project.clips.size());
    for (Clip& clip : project.clips) {
        if (clip.id == 0 || seen.contains(clip.id))
            clip.id = fresh_id();
        seen.insert(clip.id);
    }
}

void sync_linked_items(MontageProject& project) {
    ensure_clip_ids(project);
    // Must be built before the loop below overwrites the origins, because its constructor compares
    // the old ones with the new places.
    const LinkUpdater updater(project);
    for (Title& title : project.titles)
        updater.follow(title.link, title.start, &title.end);
    for (Graphic& graphic : project.graphics)
        updater.follow(graphic.link, graphic.start, &graphic.end);
    for (VideoOverlay& overlay : project.video_overlays)
        updater.follow(overlay.link, overlay.start, nullptr);
    for (std::size_t j = 0; j < project.clips.size(); ++j) {
        project.clips[j].origin = updater.places()[j].origin;
        project.clips[j].origin_known = true;
    }
}

} // namespace vemo
