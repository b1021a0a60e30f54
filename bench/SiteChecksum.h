#pragma once
// A checksum of a generated site, the same on every machine and every day (of one time
// zone: the news feed's times carry its offset from UTC): FNV-1a (64
// bits) over each file's path (relative to the site) and bytes, in path order, each
// preceded by its length. Two things that vary from run to run are replaced first: the
// day of the run in the pages' footers ("modification le 15/12/2026") and the scratch
// folder the run was made in (the absolute folders of the record of the publication), and
// the catalogue files' times and inodes in that record.
//
// SiteDigests gives the same kind of digest file by file, so that a test can name the files
// that changed; DigestList and ParseDigestList write and read such a list (one "DIGEST
// PATH" a line, in path order), as committed under tests/data/sites/.

#include <time.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

namespace zibbench {

inline std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    if (from.empty()) return text;
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The record of the publication names the catalogue files by their times and inodes, which
// vary from run to run: those two fields of its "catalogue" lines are left out.
inline std::string WithoutFileTimes(const std::string& record) {
    std::string out;
    std::istringstream lines(record);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("catalogue\t", 0) == 0) {
            const auto size = line.find('\t', 10);
            const auto time = size == std::string::npos ? size : line.find('\t', size + 1);
            const auto inode = time == std::string::npos ? time : line.find('\t', time + 1);
            if (inode != std::string::npos) line = line.substr(0, size) + line.substr(inode);
        }
        out += line + "\n";
    }
    return out;
}

// Every regular file under `site`, by its path relative to it, with its bytes.
inline std::map<std::string, std::string> SiteFiles(const std::filesystem::path& site) {
    std::map<std::string, std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(site)) {
        if (!e.is_regular_file() || e.is_symlink()) continue;
        std::ifstream in(e.path(), std::ios::binary);
        std::string bytes(std::istreambuf_iterator<char>(in), {});
        if (e.path().filename() == ".zibulons-publication") bytes = WithoutFileTimes(bytes);
        out[std::filesystem::relative(e.path(), site).string()] = std::move(bytes);
    }
    return out;
}

// Today as the footers show it (dd/mm/yyyy, local time).
inline std::string TodayText() {
    const time_t t = ::time(nullptr);
    tm local{};
    ::localtime_r(&t, &local);
    char text[16];
    std::strftime(text, sizeof text, "%d/%m/%Y", &local);
    return text;
}

// FNV-1a (64 bits) over `s`, preceded by its length, continuing from `h`.
inline std::uint64_t AddToDigest(std::uint64_t h, const std::string& s) {
    for (unsigned char c : std::to_string(s.size()) + ":" + s) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}
inline constexpr std::uint64_t kDigestStart = 14695981039346656037ull;

inline std::string Hex(std::uint64_t h) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

// A file's bytes without what varies from run to run.
inline std::string Stable(const std::string& bytes, const std::string& scratch) {
    static const std::string today = "modification le " + TodayText();
    return ReplaceAll(ReplaceAll(bytes, today, "modification le JJ/MM/AAAA"), scratch, "DOSSIER/");
}

// `scratch`: the folder (ending with "/") that held the run's folders.
inline std::string SiteChecksum(const std::map<std::string, std::string>& files,
                                const std::string& scratch) {
    std::uint64_t h = kDigestStart;
    for (const auto& [path, bytes] : files) {
        h = AddToDigest(h, path);
        h = AddToDigest(h, Stable(bytes, scratch));
    }
    return Hex(h);
}

// Each file's digest, by path.
inline std::map<std::string, std::string> SiteDigests(
    const std::map<std::string, std::string>& files, const std::string& scratch) {
    std::map<std::string, std::string> out;
    for (const auto& [path, bytes] : files)
        out[path] = Hex(AddToDigest(kDigestStart, Stable(bytes, scratch)));
    return out;
}

inline std::string DigestList(const std::map<std::string, std::string>& digests) {
    std::string out;
    for (const auto& [path, digest] : digests) out += digest + " " + path + "\n";
    return out;
}

inline std::map<std::string, std::string> ParseDigestList(const std::string& text) {
    std::map<std::string, std::string> out;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const auto space = line.find(' ');
        if (line.empty() || line[0] == '#' || space == std::string::npos) continue;
        out[line.substr(space + 1)] = line.substr(0, space);
    }
    return out;
}

}  // namespace zibbench
