/*
 * Turns the user's input paths into a list of jobs, each with its output name. plan_batch()
 * expands folders into files, orders them and drops repeats, creates the output folder, then
 * builds one job for a merge or one per file. An ordinary output name passes two stages:
 * output_path_for() looks at the disk and the job's own input, then OutputNamer settles clashes
 * with the other jobs and the batch's inputs. For frames jobs the output folders are already
 * created during planning.
 */
#include "engine/batch/planner.h"

#include "engine/batch/file_types.h"
#include "engine/batch/publish.h"
#include "engine/runtime/logger.h"
#include "engine/runtime/text.h"

#include <algorithm>
#include <cwctype>
#include <locale.h>
#include <set>
#include <sys/stat.h>
#include <unordered_set>
#include <utility>

namespace vemo {

namespace fs = std::filesystem;

namespace {

// Case folding must not depend on the process locale, so it uses a fixed UTF-8 one.
locale_t folding_locale() {
    // Made once on first use and kept for the life of the process. Without C.UTF-8 the plain C
    // locale is used, which folds ASCII letters only.
    static const locale_t locale = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        return l ? l : newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(nullptr));
    }();
    return locale;
}

bool exists_no_throw(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::status(path, ec));
}

// The identity of a file on disk, so that outputs can be kept off every input of the batch.
using FileId = std::pair<dev_t, ino_t>;

// Device and inode together name the file itself, and stat() follows links, so a hard link, a
// symbolic link or another spelling of the path gives the same id.
bool file_id(const fs::path& path, FileId& id) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return false;
    id = {st.st_dev, st.st_ino};
    return true;
}

// Keeps the outputs of one plan apart from each other and from the batch's inputs.
class OutputNamer {
public:
    OutputNamer(const std::vector<fs::path>& inputs, bool overwrite) : overwrite_(overwrite) {
        for (const fs::path& input : inputs) {
            FileId id;
            if (file_id(input, id))
                inputs_.insert(id);
        }
    }

    // Takes the candidate, or the first of candidate stem + "_n" + extension that is free.
    fs::path claim(const fs::path& candidate) {
        // Each try starts again from the candidate, so suffixes do not pile up: with out/a.mp4 and
        // out/a_1.mp4 taken, the result is out/a_2.mp4.
        fs::path result = candidate;
        for (unsigned long n = 1; taken(result); ++n) {
            result = candidate.parent_path() / (candidate.stem().string() + "_" +
                                                std::to_string(n) + candidate.extension().string());
        }
        // Claims are never given back: claiming the same candidate again yields the next number,
        // which plan_batch() relies on for frames folders. The folded key makes a.mp4 clash with
        // A.mp4, as both would be one file where the file system ignores case.
        planned_.insert(fold_case(result.string()));
        planned_.insert(fold_case(temporary_output_path(result).string()));
        return result;
    }

private:
    bool taken(const fs::path& path) const {
        // A job's temporary must not be another job's output either (in/a.vemo-tmp.mov and
        // in/a.mov would both write out/a.vemo-tmp.mp4).
        if (planned_.count(fold_case(path.string())) ||
            planned_.count(fold_case(temporary_output_path(path).string())))
            return true;
        if (!exists_no_throw(path))
            return false;
        if (!overwrite_)
            return true;
        // Overwriting replaces existing files, but never a file this batch still has to read.
        FileId id;
        return file_id(path, id) && inputs_.count(id);
    }

    bool overwrite_;
    std::unordered_set<std::string> planned_;
    std::set<FileId> inputs_;
};

// For a merge the given order is kept and only later repeats are dropped; other tasks are sorted,
// which std::unique needs to find all repeats. Repeats are equal paths, not equal files: a.mp4 and
// ./a.mp4 both stay.
void order_files(int task, std::vector<fs::path>& files) {
    if (is_merge_task(task)) {
        std::vector<fs::path> kept;
        kept.reserve(files.size());
        for (fs::path& file : files)
            if (std::find(kept.begin(), kept.end(), file) == kept.end())
                kept.push_back(std::move(file));
        files = std::move(kept);
        return;
    }
    std::sort(files.begin(), files.end());
    files.erase(std::unique(files.begin(), files.end()), files.end());
}

constexpr std::size_t kSkippedNamesShown = 10;

// A folder of files the task does not take would otherwise end in "no matching input files"
// without a word on why.
void report_skipped(const fs::path& folder, std::vector<fs::path>& skipped, int task) {
    if (skipped.empty())
        return;
    std::sort(skipped.begin(), skipped.end());
    std::string names;
    for (std::size_t i = 0; i < skipped.size() && i < kSkippedNamesShown; ++i) {
        if (i > 0)
            names += ", ";
        names += display_path(skipped[i].lexically_relative(folder));
    }
    if (skipped.size() > kSkippedNamesShown)
        names += ", and " + std::to_string(skipped.size() - kSkippedNamesShown) + " more";
    log_warning("batch",
                "skipping {} file(s) in '{}' that {} does not take by their extension ({}); it "
                "takes {}; a file named on its own is tried whatever its extension",
                skipped.size(), display_path(folder), task_word(task), names,
                task_input_extensions(static_cast<TaskKind>(task)));
}

} // namespace

std::string fold_case(const std::string& text) {
    std::string folded;
    folded.reserve(text.size());
    const locale_t locale = folding_locale();
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Char c = decode_utf8(text, i);
        if (!c.valid) {
            // Bytes that are not valid UTF-8, which Linux file names may contain, are copied as
            // they are, so that such names still differ from each other.
            folded.append(text, i, c.length);
        } else if (locale) {
            append_utf8(folded,
                        static_cast<char32_t>(towlower_l(static_cast<wint_t>(c.code), locale)));
        } else {
            append_utf8(folded, c.code);
        }
        i += c.length;
    }
    return folded;
}

// Only appends to files, so one file may be listed twice, through its folder and by name;
// order_files() removes the repeat afterwards.
void expand_inputs(const std::vector<fs::path>& inputs, int task, std::vector<fs::path>& files) {
    for (const fs::path& input : inputs) {
        std::error_code ec;
        const fs::file_status status = fs::status(input, ec);
        if (fs::is_directory(status)) {
            std::vector<fs::path> skipped;
            fs::recursive_directory_iterator walk(input,
                                                  fs::directory_options::skip_permission_denied);
            for (; walk != fs::recursive_directory_iterator(); ++walk) {
                std::error_code entry_ec;
                // Another run's unfinished output (or one a killed run left) is no input.
                if (is_temporary_name(walk->path())) {
                    // A plain continue would skip only the entry itself; a folder with a temporary
                    // name must not be entered either.
                    walk.disable_recursion_pending();
                    continue;
                }
                // Folders are passed over here too, but the walk still descends into them. A link
                // to a regular file counts as one.
                if (!walk->is_regular_file(entry_ec))
                    continue;
                if (is_input_for_task(walk->path(), static_cast<TaskKind>(task)))
                    files.push_back(walk->path());
                else
                    skipped.push_back(walk->path());
            }
            report_skipped(input, skipped, task);
            continue;
        }
        if (fs::is_regular_file(status)) {
            files.push_back(input);
            continue;
        }
        log_warning("batch", "skipping '{}': not a file or directory", display_path(input));
    }
}

std::string output_extension(int task, const ConvertOptions& options) {
    if (!options.output_format.empty())
        return "." + options.output_format;
    // Tested before the family checks, since task_family() counts unknown numbers as video.
    if (task < 0 || task >= task_count)
        return ".bin";
    if (is_audio_task(task)) {
        switch (options.audio_codec) {
        case AudioCodec::aac:
            return ".m4a";
        case AudioCodec::mp3:
            return ".mp3";
        case AudioCodec::opus:
            return ".opus";
        case AudioCodec::flac:
            return ".flac";
        case AudioCodec::pcm_s16le:
            return ".wav";
        case AudioCodec::copy:
        case AudioCodec::none:
            return ".mka";
        }
        return ".bin";
    }
    if (is_image_task(task))
        return ".jpg";
    const auto kind = static_cast<TaskKind>(task);
    if (kind == TaskKind::subtitle_extract) {
        switch (options.subtitle.format) {
        case SubtitleFormat::ass:
            return ".ass";
        case SubtitleFormat::vtt:
            return ".vtt";
        default:
            return ".srt";
        }
    }
    if (kind == TaskKind::subtitle_sync || kind == TaskKind::metadata_strip)
        return ".mkv";
    const AudioCodec audio = options.audio_codec;
    // VP9 goes into WebM with Opus or no audio; any other audio, the default AAC included, leads
    // to Matroska.
    if (options.video_codec == VideoCodec::vp9)
        return audio == AudioCodec::opus || audio == AudioCodec::none ? ".webm" : ".mkv";
    // A copied stream can be of nearly any codec, so Matroska, which holds most of them, is used
    // in place of MP4.
    if (options.video_codec == VideoCodec::copy || audio == AudioCodec::flac ||
        audio == AudioCodec::pcm_s16le || audio == AudioCodec::copy)
        return ".mkv";
    return ".mp4";
}

fs::path output_path_for(const fs::path& input, const fs::path& out_dir,
                         const std::string& extension, bool overwrite) {
    // With in/a.mp4 written to in/ as .mp4, the first candidate is the input itself, so
    // a_converted.mp4 is tried, then a_1.mp4, a_2.mp4 and so on. With overwriting, the first
    // existing candidate that is not the input is accepted.
    const std::string stem = input.stem().string();
    fs::path candidate = out_dir / (stem + extension);
    bool converted_tried = false;
    for (unsigned long n = 1;;) {
        std::error_code ec;
        if (!fs::exists(fs::status(candidate, ec)))
            return candidate;
        std::error_code same_ec;
        if (fs::equivalent(candidate, input, same_ec)) {
            // A hard link can make the "_converted" name the input too; numbering then goes on.
            if (!converted_tried) {
                converted_tried = true;
                candidate = out_dir / (stem + "_converted" + extension);
                continue;
            }
        } else if (overwrite) {
            return candidate;
        }
        candidate = out_dir / (stem + "_" + std::to_string(n++) + extension);
    }
}

// False means the output folder could not be created. Too few files for a merge, or no matching
// inputs, still return true with jobs empty.
bool plan_batch(int task, const std::vector<fs::path>& inputs, const fs::path& out_dir,
                const ConvertOptions& options, std::vector<Job>& jobs,
                std::vector<fs::path>* created_folders) {
    jobs.clear();
    std::vector<fs::path> files;
    expand_inputs(inputs, task, files);
    order_files(task, files);

    std::error_code ec;
    fs::create_directories(out_dir, ec);
    if (ec) {
        log_error("batch", "cannot create output directory '{}': {}", display_path(out_dir),
                  ec.message());
        return false;
    }

    // Gets all files before any name is claimed, so that the first job's output cannot land on the
    // last job's input.
    OutputNamer namer(files, options.overwrite);
    const auto kind = static_cast<TaskKind>(task);

    if (is_merge_task(task)) {
        if (files.size() < 2) {
            log_error("batch", "merging needs at least two input files");
            return true;
        }
        Job job;
        job.input = files.front();
        job.inputs = files;
        job.output = namer.claim(out_dir / ("merged" + output_extension(task, options)));
        job.task = kind;
        jobs.push_back(std::move(job));
        return true;
    }

    for (const fs::path& file : files) {
        Job job;
        job.input = file;
        job.task = kind;
        if (kind == TaskKind::frames) {
            const fs::path wanted = out_dir / (file.stem().string() + "_frames");
            job.output = namer.claim(wanted);
            // Must be read before the folder is made; it decides whether the folder is reported in
            // created_folders.
            const bool existed = exists_no_throw(job.output);
            std::error_code folder_ec;
            // Without overwriting the folder is this run's own: one that another run made since
            // the check gives way to the next name.
            while (!options.overwrite && !existed &&
                   !fs::create_directory(job.output, folder_ec) && !folder_ec)
                job.output = namer.claim(wanted);
            // In the loop above, create_directory() returning false without an error means the
            // folder was already there. A real error ends that loop and shows up again here, where
            // it is reported; a folder the loop has made is left as it is.
            fs::create_directories(job.output, folder_ec);
            if (folder_ec) {
                log_error("batch", "cannot create '{}': {}", display_path(job.output),
                          folder_ec.message());
                continue;
            }
            // A failed frames job may remove a folder reported here, so one that existed before
            // must stay out.
            if (!existed && created_folders)
                created_folders->push_back(job.output);
        } else {
            std::string extension = output_extension(task, options);
            // A copied rotation stays in the input's container, which carries its matrix.
            const bool copied_rotation =
                kind == TaskKind::rotate && options.video_codec == VideoCodec::copy;
            // The input's suffix is taken over with its case, so clip.SRT gives clip.SRT; an
            // explicit format still wins.
            if (options.output_format.empty() &&
                (kind == TaskKind::subtitle_sync || kind == TaskKind::metadata_strip ||
                 copied_rotation))
                extension = file.extension().string();
            // With an empty output folder, x/a.mov and y/a.mov become a.mp4 and a_1.mp4: the
            // second clash is seen only by the namer, as neither file is on disk yet.
            job.output = namer.claim(output_path_for(file, out_dir, extension, options.overwrite));
        }
        jobs.push_back(std::move(job));
    }
    return true;
}

} // namespace vemo
