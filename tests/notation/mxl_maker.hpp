// Makes compressed MusicXML archives for the tests, with libzip.
#pragma once

#include <zip.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace notation::testing {

struct ArchiveMember {
    std::string name;
    std::string bytes;
};

inline std::string container_naming(const std::string& rootfile) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<container><rootfiles><rootfile full-path=\"" + rootfile +
           "\" media-type=\"application/vnd.recordare.musicxml+xml\"/></rootfiles></container>\n";
}

// Writes the members, deflated, into a new archive at `path`.
inline void write_archive(const std::filesystem::path& path, const std::vector<ArchiveMember>& members) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (archive == nullptr) throw std::runtime_error("cannot create " + path.string());
    for (const ArchiveMember& member : members) {
        zip_source_t* source = zip_source_buffer(archive, member.bytes.data(), member.bytes.size(), 0);
        const zip_int64_t index =
            source == nullptr ? -1 : zip_file_add(archive, member.name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            if (source != nullptr) zip_source_free(source);
            zip_discard(archive);
            throw std::runtime_error("cannot add " + member.name);
        }
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 9);
    }
    if (zip_close(archive) != 0) {
        zip_discard(archive);
        throw std::runtime_error("cannot write " + path.string());
    }
}

// A .mxl twin of a MusicXML file: the score and the container that names it.
inline void write_mxl(const std::filesystem::path& path, const std::string& score_name, const std::string& score) {
    write_archive(path, {{"META-INF/container.xml", container_naming(score_name)}, {score_name, score}});
}

}  // namespace notation::testing
