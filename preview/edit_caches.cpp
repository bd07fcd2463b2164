/*
 * Keeps opened media sources and thumbnails for reuse, each within a fixed capacity, and prepares
 * pixels and audio peaks for display. Sources leave in the order they were opened, while
 * thumbnails leave by least recent use, tracked with a rising counter.
 */
#include "preview/edit_caches.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace vemo::gui {

PreviewSource* EditMediaCache::get(const std::filesystem::path& path) {
    for (const Entry& entry : entries_)
        if (entry.path == path)
            return entry.source.get();
    // A path that failed once is not tried again while it stays in this set.
    if (failed_.count(path))
        return nullptr;
    auto source = std::make_unique<PreviewSource>();
    std::string error;
    if (!source->open(path, error)) {
        failed_.insert(path);
        return nullptr;
    }
    ++opens_;
    // Evicts the source opened first, however recently it was used, which invalidates pointers
    // get() returned for it.
    if (entries_.size() >= kCapacity)
        entries_.erase(entries_.begin());
    entries_.push_back({path, std::move(source)});
    return entries_.back().source.get();
}

std::vector<std::filesystem::path> EditMediaCache::open_paths() const {
    std::vector<std::filesystem::path> out;
    for (const Entry& entry : entries_)
        out.push_back(entry.path);
    return out;
}

void EditThumbCache::insert(Key key, QImage image) {
    // An existing key keeps its old image and its old use mark.
    entries_.try_emplace(key, EditThumbnail{std::move(image), ++counter_});
    while (entries_.size() > kCapacity) {
        auto oldest = entries_.begin();
        for (auto it = entries_.begin(); it != entries_.end(); ++it)
            if (it->second.last_used < oldest->second.last_used)
                oldest = it;
        entries_.erase(oldest);
    }
}

const EditThumbnail* EditThumbCache::use(Key key) {
    const auto it = entries_.find(key);
    if (it == entries_.end())
        return nullptr;
    it->second.last_used = ++counter_;
    return &it->second;
}

const EditThumbnail* EditThumbCache::stand_in(Key key) {
    auto pick = [&](std::map<Key, EditThumbnail>::iterator it) -> const EditThumbnail* {
        if (it == entries_.end() || it->first.first != key.first || it->second.image.isNull())
            return nullptr;
        it->second.last_used = ++counter_;
        return &it->second;
    };
    // Tries the exact or next higher key, then the one before, accepting only the same first part:
    // with (1,10) and (1,30) stored, (1,20) gets (1,30).
    auto after = entries_.lower_bound(key);
    if (const EditThumbnail* found = pick(after))
        return found;
    return after == entries_.begin() ? nullptr : pick(std::prev(after));
}

QImage image_from_frame(const PreviewFrame& frame) {
    if (frame.width < 1 || frame.height < 1 ||
        frame.pixels.size() <
            static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height) * 4)
        return {};
    QImage image(frame.width, frame.height, QImage::Format_RGBX8888);
    if (image.isNull())
        return {};
    const std::size_t row = static_cast<std::size_t>(frame.width) * 4;
    for (int y = 0; y < frame.height; ++y) {
        std::uint8_t* out = image.scanLine(y);
        std::memcpy(out, frame.pixels.data() + row * static_cast<std::size_t>(y), row);
        // The fourth byte is unused in this format but must be 255.
        for (std::size_t x = 3; x < row; x += 4)
            out[x] = 255;
    }
    return image;
}

void normalise_peaks(std::vector<float>& peaks) {
    if (peaks.empty())
        return;
    const float m = *std::max_element(peaks.begin(), peaks.end());
    // Lifts quiet peaks so the loudest reaches 0.9: 0.1 and 0.2 become 0.45 and 0.9. Silence and
    // peaks from 0.5 up stay unchanged.
    if (m > 0.0f && m < 0.5f)
        for (float& p : peaks)
            p = std::min(p / m * 0.9f, 1.0f);
}

} // namespace vemo::gui
