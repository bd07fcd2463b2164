// The built-in catalogues. Facts that could not be taken from the model hub when this table was
// written (the SHA-256 digests of the 69 files and the hub account names) are kept empty, all in
// this one file: an empty digest makes verification fail, an empty account leaves the repository
// to the downloads' account setting. Nothing here is guessed.
#include "captions/model_store.h"

namespace vemo {
namespace {

// The published digests, once known, go here ("" = not known).
constexpr const char* unknown_digest = "";

// Sizes are exact byte counts, not estimates. The downloader stops a body that grows past its
// size, rejects a shorter one, and skips a file already on disk with that length, so one wrong
// digit makes the model impossible to install. The four sizes here add up to 495887804, the total
// in this model's row below.
constexpr ModelFile m2m100_418m_files[] = {
    {"model.bin", 490667713, unknown_digest},
    {"config.json", 189, unknown_digest},
    {"sentencepiece.bpe.model", 2423393, unknown_digest},
    {"shared_vocabulary.json", 2796509, unknown_digest},
};
// The dedicated models have five files each, with separate source.spm and target.spm where the
// shared model has a single sentencepiece file. Names are used both as the last part of the
// download URL and as the file name on disk, so they must match the hub exactly and contain no
// slash.
constexpr ModelFile opus_en_ar_files[] = {
    {"model.bin", 78424155, unknown_digest},
    {"config.json", 233, unknown_digest},
    {"shared_vocabulary.json", 1877868, unknown_digest},
    {"source.spm", 801074, unknown_digest},
    {"target.spm", 916890, unknown_digest},
};
// Files are fetched in table order, so the large model.bin comes first and the small ones follow
// once it is in place.
constexpr ModelFile opus_en_es_files[] = {
    {"model.bin", 79567635, unknown_digest},
    {"config.json", 233, unknown_digest},
    {"shared_vocabulary.json", 1341137, unknown_digest},
    {"source.spm", 801636, unknown_digest},
    {"target.spm", 825924, unknown_digest},
};
// The sizes add up to 83628504, as in the opus-en-nl row; change a size here and that total has to
// change with it.
constexpr ModelFile opus_en_nl_files[] = {
    {"model.bin", 80621675, unknown_digest},
    {"config.json", 233, unknown_digest},
    {"shared_vocabulary.json", 1403205, unknown_digest},
    {"source.spm", 789525, unknown_digest},
    {"target.spm", 813866, unknown_digest},
};
// config.json has the same length, 233 bytes, in six of these tables, so its size alone cannot
// tell one model's copy from another's.
constexpr ModelFile opus_en_de_files[] = {
    {"model.bin", 75979635, unknown_digest},
    {"config.json", 233, unknown_digest},
    {"shared_vocabulary.json", 1051929, unknown_digest},
    {"source.spm", 768489, unknown_digest},
    {"target.spm", 796845, unknown_digest},
};
// This model.bin is about three times the size of the four dedicated ones above, so most of the
// progress shown for this model belongs to one file.
constexpr ModelFile opus_en_pt_files[] = {
    {"model.bin", 235625373, unknown_digest},
    {"config.json", 233, unknown_digest},
    {"shared_vocabulary.json", 1063207, unknown_digest},
    {"source.spm", 802741, unknown_digest},
    {"target.spm", 824855, unknown_digest},
};
// The sizes add up to 240778496, the largest total among the dedicated models.
constexpr ModelFile opus_en_tr_files[] = {
    {"model.bin", 237977893, unknown_digest},
    {"config.json", 233, unknown_digest},
    {"shared_vocabulary.json", 1170026, unknown_digest},
    {"source.spm", 796953, unknown_digest},
    {"target.spm", 833391, unknown_digest},
};
// From this table on config.json is 223 bytes, not 233; the difference is real data and must not
// be evened out.
constexpr ModelFile opus_en_fr_files[] = {
    {"model.bin", 149872953, unknown_digest},
    {"config.json", 223, unknown_digest},
    {"shared_vocabulary.json", 1052697, unknown_digest},
    {"source.spm", 778395, unknown_digest},
    {"target.spm", 802397, unknown_digest},
};
// The sizes add up to 174493416, matching the opus-en-it row.
constexpr ModelFile opus_en_it_files[] = {
    {"model.bin", 170927499, unknown_digest},
    {"config.json", 223, unknown_digest},
    {"shared_vocabulary.json", 1962501, unknown_digest},
    {"source.spm", 789468, unknown_digest},
    {"target.spm", 813725, unknown_digest},
};
// target.spm is clearly larger than source.spm here, so the two sizes must not be swapped when the
// table is edited.
constexpr ModelFile opus_en_ru_files[] = {
    {"model.bin", 152955057, unknown_digest},
    {"config.json", 223, unknown_digest},
    {"shared_vocabulary.json", 2300269, unknown_digest},
    {"source.spm", 802781, unknown_digest},
    {"target.spm", 1080169, unknown_digest},
};
// Here target.spm is the smaller of the pair, 804600 bytes against 806435.
constexpr ModelFile opus_en_zh_files[] = {
    {"model.bin", 155502615, unknown_digest},
    {"config.json", 223, unknown_digest},
    {"shared_vocabulary.json", 1303887, unknown_digest},
    {"source.spm", 806435, unknown_digest},
    {"target.spm", 804600, unknown_digest},
};
// The sizes add up to 147623631, matching the opus-en-id row.
constexpr ModelFile opus_en_id_files[] = {
    {"model.bin", 145032285, unknown_digest},
    {"config.json", 223, unknown_digest},
    {"shared_vocabulary.json", 994511, unknown_digest},
    {"source.spm", 795925, unknown_digest},
    {"target.spm", 800687, unknown_digest},
};
// The sizes add up to 146392500, matching the opus-en-vi row.
constexpr ModelFile opus_en_vi_files[] = {
    {"model.bin", 143892399, unknown_digest},
    {"config.json", 223, unknown_digest},
    {"shared_vocabulary.json", 935068, unknown_digest},
    {"source.spm", 808612, unknown_digest},
    {"target.spm", 756198, unknown_digest},
};

// Each row points at its file table and takes the count from the same array with std::size, so
// adding a file needs no count edited, but the pointer and the count must name the same array. The
// large number is the sum of the file sizes: for opus-en-ar, 78424155 + 233 + 1877868 + 801074 +
// 916890 = 82020220. The downloader finds a row by its id, so ids must stay unique.
constexpr TranslationModelInfo translation_rows[] = {
    {"m2m100-418m", "", TranslationModelKind::shared, 495887804, "", m2m100_418m_files,
     std::size(m2m100_418m_files), 3, "m2m100_418M-ct2-int8"},
    {"opus-en-ar", "ar", TranslationModelKind::dedicated, 82020220, "", opus_en_ar_files,
     std::size(opus_en_ar_files), 3, "gct-opus-mt-en-ar-ct2"},
    {"opus-en-es", "es", TranslationModelKind::dedicated, 82536565, "", opus_en_es_files,
     std::size(opus_en_es_files), 3, "gct-opus-mt-en-es-ct2"},
    {"opus-en-nl", "nl", TranslationModelKind::dedicated, 83628504, "", opus_en_nl_files,
     std::size(opus_en_nl_files), 3, "gct-opus-mt-en-nl-ct2"},
    {"opus-en-de", "de", TranslationModelKind::dedicated, 78597131, "", opus_en_de_files,
     std::size(opus_en_de_files), 3, "gct-opus-mt-en-de-ct2"},
    {"opus-en-pt", "pt", TranslationModelKind::dedicated, 238316409, "", opus_en_pt_files,
     std::size(opus_en_pt_files), 3, "gct-opus-mt-tc-big-en-pt-ct2"},
    {"opus-en-tr", "tr", TranslationModelKind::dedicated, 240778496, "", opus_en_tr_files,
     std::size(opus_en_tr_files), 3, "gct-opus-mt-tc-big-en-tr-ct2"},
    {"opus-en-fr", "fr", TranslationModelKind::dedicated, 152506665, "", opus_en_fr_files,
     std::size(opus_en_fr_files), 2, "opus-mt-en-fr-ct2-float16"},
    {"opus-en-it", "it", TranslationModelKind::dedicated, 174493416, "", opus_en_it_files,
     std::size(opus_en_it_files), 2, "opus-mt-en-it-ct2-float16"},
    {"opus-en-ru", "ru", TranslationModelKind::dedicated, 157138499, "", opus_en_ru_files,
     std::size(opus_en_ru_files), 2, "opus-mt-en-ru-ct2-float16"},
    {"opus-en-zh", "zh", TranslationModelKind::dedicated, 158417760, "", opus_en_zh_files,
     std::size(opus_en_zh_files), 2, "opus-mt-en-zh-ct2-float16"},
    {"opus-en-id", "id", TranslationModelKind::dedicated, 147623631, "", opus_en_id_files,
     std::size(opus_en_id_files), 2, "opus-mt-en-id-ct2-float16"},
    {"opus-en-vi", "vi", TranslationModelKind::dedicated, 146392500, "", opus_en_vi_files,
     std::size(opus_en_vi_files), 2, "opus-mt-en-vi-ct2-float16"},
};

// Language codes with each language's name in its own script, stored as UTF-8. Rows are sorted by
// code, not by name, so a new one belongs at its alphabetical place, as "ast" sits between "ar"
// and "az". The codes used by the dedicated rows above all appear here.
constexpr TranslationLanguage language_rows[] = {
    {"af", "Afrikaans"},
    {"am", "አማርኛ"},
    {"ar", "العربية"},
    {"ast", "Asturianu"},
    {"az", "Azərbaycanca"},
    {"ba", "Башҡортса"},
    {"be", "Беларуская"},
    {"bg", "Български"},
    {"bn", "বাংলা"},
    {"br", "Brezhoneg"},
    {"bs", "Bosanski"},
    {"ca", "Català"},
    {"ceb", "Cebuano"},
    {"cs", "Čeština"},
    {"cy", "Cymraeg"},
    {"da", "Dansk"},
    {"de", "Deutsch"},
    {"el", "Ελληνικά"},
    {"en", "English"},
    {"es", "Español"},
    {"et", "Eesti"},
    {"fa", "فارسی"},
    {"ff", "Fulfulde"},
    {"fi", "Suomi"},
    {"fr", "Français"},
    {"fy", "Frysk"},
    {"ga", "Gaeilge"},
    {"gd", "Gàidhlig"},
    {"gl", "Galego"},
    {"gu", "ગુજરાતી"},
    {"ha", "Hausa"},
    {"he", "עברית"},
    {"hi", "हिन्दी"},
    {"hr", "Hrvatski"},
    {"ht", "Kreyòl ayisyen"},
    {"hu", "Magyar"},
    {"hy", "Հայերեն"},
    {"id", "Bahasa Indonesia"},
    {"ig", "Igbo"},
    {"ilo", "Ilokano"},
    {"is", "Íslenska"},
    {"it", "Italiano"},
    {"ja", "日本語"},
    {"jv", "Basa Jawa"},
    {"ka", "ქართული"},
    {"kk", "Қазақша"},
    {"km", "ខ្មែរ"},
    {"kn", "ಕನ್ನಡ"},
    {"ko", "한국어"},
    {"lb", "Lëtzebuergesch"},
    {"lg", "Luganda"},
    {"ln", "Lingála"},
    {"lo", "ລາວ"},
    {"lt", "Lietuvių"},
    {"lv", "Latviešu"},
    {"mg", "Malagasy"},
    {"mk", "Македонски"},
    {"ml", "മലയാളം"},
    {"mn", "Монгол"},
    {"mr", "मराठी"},
    {"ms", "Bahasa Melayu"},
    {"my", "မြန်မာ"},
    {"ne", "नेपाली"},
    {"nl", "Nederlands"},
    {"no", "Norsk"},
    {"ns", "Sesotho"},
    {"oc", "Occitan"},
    {"or", "ଓଡ଼ିଆ"},
    {"pa", "ਪੰਜਾਬੀ"},
    {"pl", "Polski"},
    {"ps", "پښتو"},
    {"pt", "Português"},
    {"ro", "Română"},
    {"ru", "Русский"},
    {"sd", "سنڌي"},
    {"si", "සිංහල"},
    {"sk", "Slovenčina"},
    {"sl", "Slovenščina"},
    {"so", "Soomaali"},
    {"sq", "Shqip"},
    {"sr", "Српски"},
    {"ss", "SiSwati"},
    {"su", "Basa Sunda"},
    {"sv", "Svenska"},
    {"sw", "Kiswahili"},
    {"ta", "தமிழ்"},
    {"th", "ไทย"},
    {"tl", "Tagalog"},
    {"tn", "Setswana"},
    {"tr", "Türkçe"},
    {"uk", "Українська"},
    {"ur", "اردو"},
    {"uz", "Oʻzbekcha"},
    {"vi", "Tiếng Việt"},
    {"wo", "Wolof"},
    {"xh", "isiXhosa"},
    {"yi", "ייִדיש"},
    {"yo", "Yorùbá"},
    {"zh", "中文"},
    {"zu", "isiZulu"},
};

} // namespace

// Builds a new catalogue on each call. The translation rows hold pointers into the constant tables
// above, which live as long as the program, so copies of the rows stay valid after the catalogue
// they came from is gone.
ModelCatalogue make_builtin_model_catalogue() {
    ModelCatalogue catalogue;
    // Speech models are single files, so the size and digest sit in the row itself. The rows run
    // from smallest to largest; the file name becomes the last part of the download URL.
    catalogue.speech = {
        {"tiny", "ggml-tiny.bin", 77691713, unknown_digest, ""},
        {"base", "ggml-base.bin", 147951465, unknown_digest, ""},
        {"small", "ggml-small.bin", 487601967, unknown_digest, ""},
        {"medium", "ggml-medium.bin", 1533763059, unknown_digest, ""},
        {"large-v3-turbo", "ggml-large-v3-turbo.bin", 1624555275, unknown_digest, ""},
    };
    // Copies the rows, not the file tables they point to.
    catalogue.translation.assign(std::begin(translation_rows), std::end(translation_rows));
    return catalogue;
}

// Returns a pointer and a count over constant static data: the caller frees nothing and may keep
// the pointer, but must stay within the count, as no end marker follows the last row.
std::pair<const TranslationLanguage*, std::size_t> translation_languages() {
    return {language_rows, std::size(language_rows)};
}

} // namespace vemo
