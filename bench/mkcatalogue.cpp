// mkcatalogue: writes a synthetic catalogue for the benchmarks.
//
//   mkcatalogue DOSSIER PAGES AUTEURS SONS [GRAINE]
//
// Pages.db, Auteurs.db and Sons.db in DOSSIER (created if needed): PAGES pages, AUTEURS
// authors (at most 121) spread over the pages, SONS clips spread over the authors, with
// sizes of a few seconds of sound (20 000 to 400 000 bytes, already stored in Taille, so
// that no WAV file is needed) and dates spread over six years. The files are written in
// large blocks, not record by record.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/catalogue/Records.h"
#include "core/text/Cp1252.h"
#include "core/time/DateTime.h"

namespace {

bool WriteAll(const std::string& path, const std::vector<std::uint8_t>& data) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    return std::fclose(f) == 0 && ok;
}

// Appends records to a file through a buffer of a few megabytes.
class BlockWriter {
public:
    explicit BlockWriter(const std::string& path) : f_(std::fopen(path.c_str(), "wb")) {}
    ~BlockWriter() {
        if (f_) std::fclose(f_);
    }
    bool ok() const { return f_ != nullptr && ok_; }
    std::uint8_t* Next(std::size_t size) {
        if (buffer_.size() + size > kBlock) Flush();
        buffer_.resize(buffer_.size() + size);
        return buffer_.data() + buffer_.size() - size;
    }
    bool Close() {
        Flush();
        const bool closed = f_ && std::fclose(f_) == 0;
        f_ = nullptr;
        return closed && ok_;
    }

private:
    static constexpr std::size_t kBlock = 4 << 20;
    void Flush() {
        if (f_ && !buffer_.empty() &&
            std::fwrite(buffer_.data(), 1, buffer_.size(), f_) != buffer_.size())
            ok_ = false;
        buffer_.clear();
    }
    std::FILE* f_;
    bool ok_ = true;
    std::vector<std::uint8_t> buffer_;
};

const char* const kWords[] = {"ah",       "bon",      "alors",   "mais",    "non",     "oui",
                              "quoi",     "vraiment", "zut",     "bravo",   "encore",  "jamais",
                              "toujours", "vite",     "attends", "regarde", "hein",    "super",
                              "bof",      "tiens",    "voilà",   "sacré",   "fichtre", "génial"};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "Usage : mkcatalogue DOSSIER PAGES AUTEURS SONS [GRAINE]\n");
        return 2;
    }
    const std::string dir = std::string(argv[1]) + "/";
    const long pages = std::strtol(argv[2], nullptr, 10);
    const long authors = std::strtol(argv[3], nullptr, 10);
    const long clips = std::strtol(argv[4], nullptr, 10);
    const unsigned seed = argc > 5 ? static_cast<unsigned>(std::strtoul(argv[5], nullptr, 10)) : 1;
    if (pages < 1 || authors < 1 || authors > 121 || clips < 0) {
        std::fprintf(stderr, "mkcatalogue : 1 page au moins, 1 à 121 auteurs, 0 son au moins.\n");
        return 2;
    }
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);

    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(pages) * zib::TPageRec::kSize);
    for (long j = 0; j < pages; ++j) {
        zib::TPageRec p{"page" + std::to_string(j), "Les zibulons de la page " + std::to_string(j)};
        p.Encode(bytes.data() + j * zib::TPageRec::kSize);
    }
    if (!WriteAll(dir + "Pages.db", bytes)) return std::perror("Pages.db"), 1;

    bytes.assign(static_cast<std::size_t>(authors) * zib::TAuteurRec::kSize, 0);
    for (long i = 0; i < authors; ++i) {
        zib::TAuteurRec a{static_cast<std::int32_t>(i % pages),
                          "Auteur <i>num\xE9ro</i> " + std::to_string(i)};
        a.Encode(bytes.data() + i * zib::TAuteurRec::kSize);
    }
    if (!WriteAll(dir + "Auteurs.db", bytes)) return std::perror("Auteurs.db"), 1;

    std::mt19937 rng(seed);
    const double start = zib::EncodeDate(1997, 1, 1);
    const double end = zib::EncodeDate(2003, 1, 1);
    std::uniform_real_distribution<double> date(start, end);
    std::uniform_int_distribution<std::int32_t> size(20000, 400000);
    std::uniform_int_distribution<int> author(0, static_cast<int>(authors) - 1);
    std::uniform_int_distribution<int> wordCount(3, 10);
    std::uniform_int_distribution<int> wordIndex(0, static_cast<int>(std::size(kWords)) - 1);

    std::vector<std::string> words;
    for (const char* w : kWords) words.push_back(zib::Cp1252(w));

    BlockWriter out(dir + "Sons.db");
    if (!out.ok()) return std::perror("Sons.db"), 1;
    zib::TSonRec s;
    for (long k = 0; k < clips; ++k) {
        s.Auteur = author(rng);
        s.Fichier = "zib" + std::to_string(s.Auteur) + "-" + std::to_string(k) + ".wav";
        s.Description.clear();
        for (int w = wordCount(rng); w > 0; --w) {
            if (!s.Description.empty()) s.Description += ' ';
            s.Description += words[static_cast<std::size_t>(wordIndex(rng))];
        }
        if (k % 7 == 0) s.Description = "<i>" + s.Description + "</i>";
        // Whole seconds: the clip's time of day.
        s.DateAjout = static_cast<double>(static_cast<long long>(date(rng) * 86400.0)) / 86400.0;
        s.Taille = size(rng);
        s.Encode(out.Next(zib::TSonRec::kSize));
    }
    if (!out.Close()) return std::perror("Sons.db"), 1;
    return 0;
}
