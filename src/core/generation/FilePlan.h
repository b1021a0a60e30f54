#pragma once
// How the files of a generation are written: the plan lists them, each with its writer, and
// writes them at once with the run's helper threads.
//
// Files are added in the order one thread would write them: the failures, the links found in
// the pages and the counts are gathered in that order, so every report is the same whatever
// thread wrote what. A file may wait for others (the archive page for the old pages); it
// then starts after them. The plan is cut in stages: a stage starts once every file of the
// stages before is written, after its progress texts are shown on the calling thread.
// Within a stage, the files start by increasing `start` (the longest first), then in the
// order they were added.
//
// Each file is written in full under a temporary name and renamed into place (OutputFile); a
// file that cannot be written does not stop the others and is reported with its reason. A
// page is made pure ASCII (character references) and its links are scanned; another file
// keeps its bytes.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/generation/GenerationResult.h"
#include "core/generation/LinkCheck.h"
#include "core/generation/OutputFile.h"
#include "core/generation/PageWriters.h"

namespace zib {

class HelperThread;

class FilePlan {
public:
    enum class Kind {
        Page,   // character references, links scanned
        Plain,  // the bytes as they are
    };
    using Writer = std::function<void(TextWriter& out, ClipTally& tally)>;
    struct File {
        std::string folder{};  // Windows-1252, ending with "/"
        std::string name{};    // Windows-1252
        Kind kind = Kind::Page;
        Writer write{};
        int start = 0;
        // Files of the same stage, added and started before this one, that are written and
        // renamed before this one begins.
        std::vector<std::size_t> after{};
        // Written only where no file has its name (the starter files and pictures); else an
        // existing file is replaced.
        bool onlyIfAbsent = false;
        // Takes its name only at RenameLast, after every other file (the record of the
        // publication); its failure is reported last.
        bool renamedLast = false;
        // Given a descriptor that reads the file back once it is written and renamed (-1
        // when it was not written); the receiver closes it.
        std::function<void(int fd)> readBack{};
        // When the file could not be written: what is done about it, added to the reason
        // (" ; ...").
        std::function<std::string()> notWritten{};
        // Not empty: the file cannot be written at all (its folder cannot be made, its
        // content would be refused); it is reported with this reason at its place.
        std::string refusal{};
    };

    // `remover` takes the old copies of the replaced files away (may be null).
    explicit FilePlan(OldCopyRemover* remover);
    ~FilePlan();
    FilePlan(const FilePlan&) = delete;
    FilePlan& operator=(const FilePlan&) = delete;

    // Adds a file; returns its number.
    std::size_t Add(File file);
    // The files added from now on make a new stage, shown by `progress` texts.
    void Stage(std::vector<std::string> progress);

    // Writes every file but those renamed last, stage after stage, with `workers`;
    // `progress(text)` shows the stages' texts. A writer may read the tally of a file of an
    // earlier stage (Tally).
    void Run(HelperThread& workers, const std::function<void(const std::string&)>& progress);
    // Gives the files renamed last their names.
    void RenameLast();

    // The files added so far, by number.
    std::size_t Size() const { return entries_.size(); }
    const File& Planned(std::size_t number) const;
    // Whether file `number` could not be written, once its stage has run.
    bool Failed(std::size_t number) const;
    // The counts of file `number`'s clip rows, once it is written.
    const ClipTally& Tally(std::size_t number) const;
    // The files not written so far, in plan order (the files renamed last at the end).
    std::vector<GenerationFailure> Failures() const;
    // The links of the pages written, gathered in plan order.
    LinkScanner& Links() { return links_; }

private:
    struct Entry;
    void Write(Entry& e);
    void Finish(Entry& e, std::unique_ptr<OutputFile> out, int readBack);

    OldCopyRemover* remover_;
    std::vector<std::unique_ptr<Entry>> entries_;
    std::vector<std::size_t> stageStarts_{0};
    std::vector<std::vector<std::string>> stageTexts_{{}};
    LinkScanner links_;
    class Buffers;
    std::unique_ptr<Buffers> buffers_;
};

}  // namespace zib
