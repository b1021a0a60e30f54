/*
 * Reads the sampling rate, channels, width and length of a WAV file, and words them in French for
 * display. A file is opened once and its first 512 bytes are tried against a small parser for
 * plain PCM; what that parser declines goes, on the same descriptor, to libsndfile, which is
 * loaded only at that moment and then kept. Facts reach the caller only when the whole reading
 * succeeds. A missing file is told from other failures by the text of its message, which the
 * reader and the test for it share.
 */
#include "core/audio/WavInfo.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/util/LittleEndian.h"
#include "core/util/Posix.h"

namespace zib {

namespace {

// Serves as a marker as well as a message: IsMissingFileError compares against it, so no other
// failure may use the same text.
constexpr const char* kIntrouvable = "fichier introuvable";

// libsndfile, loaded the first time a file needs it: most runs read plain PCM headers
// only, and loading the library with its codecs costs every start of the program
// several milliseconds.
struct Sndfile {
    // The three pointers are either all set or all null, so testing `open` is enough.
    decltype(&sf_open_fd) open = nullptr;
    decltype(&sf_error) error = nullptr;
    decltype(&sf_close) close = nullptr;
};

const Sndfile* LoadSndfile() {
    // The static makes the attempt happen once, even with several threads, and a failure is
    // remembered too: the library is not searched for again at each file.
    static const Sndfile loaded = [] {
        Sndfile lib;
        // The handle is never closed, because the pointers taken from it must stay valid until the
        // program ends.
        void* handle = ::dlopen("libsndfile.so.1", RTLD_NOW | RTLD_LOCAL);
        if (!handle) return lib;
        lib.open = reinterpret_cast<decltype(&sf_open_fd)>(::dlsym(handle, "sf_open_fd"));
        lib.error = reinterpret_cast<decltype(&sf_error)>(::dlsym(handle, "sf_error"));
        lib.close = reinterpret_cast<decltype(&sf_close)>(::dlsym(handle, "sf_close"));
        // A library that lacks one of the functions is treated as absent, rather than failing
        // later in the middle of a file.
        if (!lib.open || !lib.error || !lib.close) lib = Sndfile{};
        return lib;
    }();
    return loaded.open ? &loaded : nullptr;
}

// Gives the width of a sample as stored, so µ-law and A-law count as 8. The result 0 makes
// DescribeWav say that the sound is compressed.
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

// The common case read directly: a RIFF/WAVE file of plain PCM (format 1) whose "fmt " and
// "data" chunks lie in the first bytes read. The frames are those the data chunk holds, up
// to the end of the file, as libsndfile counts them. False for anything else, which then
// goes to libsndfile.
bool ReadPlainPcm(const unsigned char* b, std::size_t n, std::int64_t fileSize, WavFacts& out) {
    if (n < 12 || std::memcmp(b, "RIFF", 4) != 0 || std::memcmp(b + 8, "WAVE", 4) != 0)
        return false;
    bool haveFmt = false;
    std::uint16_t align = 0;
    // The condition guarantees that the chunk's name and size can be read. A chunk that starts
    // beyond the bytes at hand ends the loop, and the file goes to libsndfile.
    for (std::size_t at = 12; at + 8 <= n;) {
        const std::uint32_t size = GetUint32LE(b + at + 4);
        const unsigned char* body = b + at + 8;
        if (std::memcmp(b + at, "fmt ", 4) == 0) {
            // The 16 bytes read below must be both declared by the chunk and present in the
            // buffer. Any format tag other than 1 is left to libsndfile.
            if (size < 16 || at + 8 + 16 > n || GetUint16LE(body) != 1) return false;
            out.channels = GetUint16LE(body + 2);
            out.sampleRate = static_cast<std::int32_t>(GetUint32LE(body + 4));
            align = GetUint16LE(body + 12);
            out.bits = GetUint16LE(body + 14);
            out.floating = false;
            // The frame size must agree with the other fields: 2 channels of 16 bits need 2 * 2 =
            // 4 bytes. It is also the divisor for the frame count, so it cannot be 0.
            if (out.channels == 0 || out.sampleRate <= 0 || align == 0 ||
                (out.bits != 8 && out.bits != 16 && out.bits != 24 && out.bits != 32) ||
                align != out.channels * (out.bits / 8))
                return false;
            haveFmt = true;
        } else if (std::memcmp(b + at, "data", 4) == 0) {
            // Without the format there is no frame size to divide by.
            if (!haveFmt) return false;
            const std::int64_t start = static_cast<std::int64_t>(at) + 8;
            // The declared size is capped by what the file holds. With data starting at byte 44 of
            // a 1044-byte file, a declared 5000 becomes 1000, or 250 frames of 4 bytes; an
            // incomplete last frame is dropped by the division.
            const std::int64_t data = std::min<std::int64_t>(size, fileSize - start);
            out.frames = data > 0 ? data / align : 0;
            return true;
        }
        // RIFF chunks are padded to an even length, and the padding is not in their size: a chunk
        // of 5 bytes at 12 puts the next one at 12 + 8 + 5 + 1 = 26.
        at += 8 + static_cast<std::size_t>(size) + (size & 1);
    }
    return false;
}

}  // namespace

Status ReadWavFacts(const std::string& fsPath, WavFacts& out, std::int64_t* fileSize) {
    // One system call decides for a missing file, the common case of a catalogue whose
    // clips are not all on this machine; O_NONBLOCK keeps a FIFO from stopping the program.
    const int fd = ::open(fsPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        // ENOTDIR means that a part of the path is not a folder, so the file cannot exist there
        // either.
        if (err == ENOENT || err == ENOTDIR) return Status::Fail(kIntrouvable);
        return Status::Fail("impossible d'ouvrir le fichier : " + FrenchReason(err));
    }
    struct stat st {};
    // Opening a folder for reading succeeds, as does a FIFO with O_NONBLOCK, so the type has to be
    // checked here.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return Status::Fail("ce n'est pas un fichier");
    }
    // Set as soon as the file is known to be a regular one, so the caller has the size even when
    // the format then proves unreadable.
    if (fileSize) *fileSize = static_cast<std::int64_t>(st.st_size);
    unsigned char head[512];
    // pread leaves the file position at 0, where libsndfile has to start if it takes over this
    // descriptor.
    const ssize_t got = ::pread(fd, head, sizeof head, 0);
    WavFacts simple;
    // ReadPlainPcm may fill in some fields before it gives up, hence the separate `simple`, which
    // is copied to the caller only on success.
    if (got > 0 && ReadPlainPcm(head, static_cast<std::size_t>(got),
                                static_cast<std::int64_t>(st.st_size), simple)) {
        ::close(fd);
        out = simple;
        return Status::Ok();
    }
    const Sndfile* sndfile = LoadSndfile();
    if (!sndfile) {
        ::close(fd);
        return Status::Fail("bibliothèque libsndfile introuvable : format non lu");
    }
    SF_INFO info{};
    SNDFILE* sf = sndfile->open(fd, SFM_READ, &info, SF_TRUE);  // closes fd in every case
    // With no file open, sf_error takes a null pointer and gives the error of the failed opening.
    if (!sf) return Status::Fail(SndfileReason(sndfile->error(nullptr)));
    // libsndfile packs the container and the sample coding into one number; the masks separate
    // them.
    const int major = info.format & SF_FORMAT_TYPEMASK;
    const int subtype = info.format & SF_FORMAT_SUBMASK;
    sndfile->close(sf);
    // libsndfile also opens other containers, such as AIFF or FLAC, which are refused even though
    // they were read without error.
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
    // The sign is set aside so that it is not counted as a digit: -123456 would otherwise come out
    // as "- 123 456". Working on the text also avoids negating the smallest 64-bit value, which
    // would overflow.
    if (negative) digits.erase(0, 1);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A space goes in wherever a multiple of three digits remains: in 1234567 that is before
        // the 2 (6 left) and before the 5 (3 left), giving "1 234 567".
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ' ';
        out += digits[i];
    }
    return negative ? "-" + out : out;
}

// A stereo file of 16 bits at 44100 Hz ends in "44 100 Hz, 16 bits, stéréo", after its duration
// with two decimals in the regional format.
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
