// The edit pane's caches: the frame worker's open files (at most four, oldest opened leaves
// first, failures never retried) and the pane's thumbnail pictures (at most 400, least recently
// drawn leaves first), plus the picture and peak conversions of worker results. Each cache
// object belongs to one thread; the free functions are stateless.
#pragma once

#include "preview/preview_frame.h"
#include "preview/preview_source.h"

#include <QImage>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace vemo::gui {

class EditMediaCache {
public:
    static constexpr std::size_t kCapacity = 4;
    // The open source for the path, opening it when needed; null when it cannot be opened (then
    // and for the life of the cache). A hit does not reorder the list.
    PreviewSource* get(const std::filesystem::path& path);
    std::vector<std::filesystem::path> open_paths() const;
    int opens() const { return opens_; } // successful opens so far

private:
    struct Entry {
        std::filesystem::path path;
        std::unique_ptr<PreviewSource> source;
    };
    std::vector<Entry> entries_;
    std::set<std::filesystem::path> failed_;
    int opens_ = 0;
};

struct EditThumbnail {
    QImage image; // null: the time cannot be decoded, do not ask again
    std::uint64_t last_used = 0;
};

class EditThumbCache {
public:
    static constexpr std::size_t kCapacity = 400;
    using Key = std::pair<int, int>; // source index, time in ms

    // Inserts unless the key is present (the first picture stays), then evicts the least
    // recently used entries down to the capacity.
    void insert(Key key, QImage image);
    // The entry, stamped as used now; null when absent.
    const EditThumbnail* use(Key key);
    // A cached picture of the same source to stand in for a missing key: the first entry at or
    // after it, else the one just before it, when that has a picture; null otherwise.
    const EditThumbnail* stand_in(Key key);
    bool contains(Key key) const { return entries_.count(key) != 0; }
    std::size_t size() const { return entries_.size(); }
    void clear() { entries_.clear(); } // the use counter continues

private:
    std::map<Key, EditThumbnail> entries_;
    std::uint64_t counter_ = 0;
};

// An RGBX copy of the frame, or a null image when its size or pixel count does not add up.
QImage image_from_frame(const PreviewFrame& frame);

// Raises a quiet source (loudest peak below 0.5) so that its loudest peak reaches 0.9.
void normalise_peaks(std::vector<float>& peaks);

} // namespace vemo::gui
