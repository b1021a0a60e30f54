#include "core/audio/WavInfo.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/util/Posix.h"

namespace zib {

namespace {

constexpr const char* kIntrouvable = "fichier introuvable";

std::int32_t BitsOf(int subtype, bool& floating) {
    floating = false;
    switch (subtype) {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8:
        case SF_FORMAT_ULAW:
        case SF_FORMAT_ALAW:
            return 8;
        case SF_FORMAT_PCM_16:
            return 16;
        case SF_FORMAT_PCM_24:
            return 24;
        case SF_FORMAT_PCM_32:
            return 32;
        case SF_FORMAT_FLOAT:
            floating = true;
            return 32;
        case SF_FORMAT_DOUBLE:
            floating = true;
            return 64;
        default:
            return 0;  // compressed codings (ADPCM, GSM...): no fixed width
    }
}

std::string SndfileReason(int error) {
    switch (error) {
        case SF_ERR_UNRECOGNISED_FORMAT:
            return "format de fichier non reconnu";
        case SF_ERR_MALFORMED_FILE:
            return "en-tête WAV tronqué ou mal formé";
        case SF_ERR_UNSUPPORTED_ENCODING:
            return "codage du son non pris en charge";
        default:
            return "en-tête WAV illisible ou tronqué";
    }
}

}  // namespace

Status ReadWavFacts(const std::string& fsPath, WavFacts& out, std::int64_t* fileSize) {
    // One system call decides for a missing file, the common case of a catalogue whose
    // clips are not all on this machine; O_NONBLOCK keeps a FIFO from stopping the program.
    const int fd = ::open(fsPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        if (err == ENOENT || err == ENOTDIR) return Status::Fail(kIntrouvable);
        return Status::Fail("impossible d'ouvrir le fichier : " + ErrnoText(err));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return Status::Fail("ce n'est pas un fichier");
    }
    if (fileSize) *fileSize = static_cast<std::int64_t>(st.st_size);
    SF_INFO info{};
    SNDFILE* sf = sf_open_fd(fd, SFM_READ, &info, SF_TRUE);  // closes fd in every case
    if (!sf) return Status::Fail(SndfileReason(sf_error(nullptr)));
    const int major = info.format & SF_FORMAT_TYPEMASK;
    const int subtype = info.format & SF_FORMAT_SUBMASK;
    sf_close(sf);
    if (major != SF_FORMAT_WAV && major != SF_FORMAT_WAVEX && major != SF_FORMAT_RF64)
        return Status::Fail("ce n'est pas un fichier WAV");
    if (info.samplerate <= 0 || info.channels <= 0 || info.frames < 0)
        return Status::Fail("en-tête WAV incohérent");
    WavFacts facts;
    facts.sampleRate = info.samplerate;
    facts.channels = info.channels;
    facts.bits = BitsOf(subtype, facts.floating);
    facts.frames = info.frames;
    out = facts;
    return Status::Ok();
}

bool IsMissingFileError(const Status& status) {
    return !status && status.message() == kIntrouvable;
}

std::string GroupThousands(std::int64_t value) {
    const bool negative = value < 0;
    std::string digits = std::to_string(value);
    if (negative) digits.erase(0, 1);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ' ';
        out += digits[i];
    }
    return negative ? "-" + out : out;
}

std::string DescribeWav(const WavFacts& facts, const RegionalSettings& regional) {
    std::string out = FormatFixed2(facts.Duration(), regional) + " s, " +
                      GroupThousands(facts.sampleRate) + " Hz, ";
    if (facts.bits > 0)
        out += std::to_string(facts.bits) + (facts.floating ? " bits flottants, " : " bits, ");
    else
        out += "son compressé, ";
    if (facts.channels == 1)
        out += "mono";
    else if (facts.channels == 2)
        out += "stéréo";
    else
        out += std::to_string(facts.channels) + " canaux";
    return out;
}

}  // namespace zib
