// File, terminal and memory services a host needs around its output files: a
// temporary file beside the target that is renamed into place when done and
// removed on failure or interruption, what file a path names, and whether
// standard error is a terminal.
#pragma once

#include <cstdint>
#include <string>

#include "dravik/platform/runtime.h"

namespace dravik::platform {

// Creates a new, empty temporary file in the directory of `target`, named
// after it so that a crash leaves a recognisable leftover (the name cut
// short where a long one would make a name too long for the file system).
// It takes the permissions of the file at `target` when there is one, else
// those of any new file of the user. Returns its path, or "" with `error`
// set when the directory cannot be written. The file is held open under a
// lock until ReleaseTempFile, so that another run can tell it from the
// leftover of a run that was killed.
DRAVIK_PLATFORM_API std::string CreateTempFileBeside(const std::string& target, std::string* error);
// Gives up the hold on a temporary file, after it was renamed or removed.
DRAVIK_PLATFORM_API void ReleaseTempFile(const std::string& path);
// Removes the temporary files beside `target` that no running process holds:
// leftovers of killed runs. Returns how many it removed.
DRAVIK_PLATFORM_API int RemoveStaleTempFiles(const std::string& target);

// The file a path names, links followed: two paths name the same file
// exactly when volume and index agree.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  bool folder = false;
  bool SameFile(const FileIdentity& other) const {
    return volume == other.volume && index == other.index;
  }
};
// False when nothing is at `path` (or it cannot be examined).
DRAVIK_PLATFORM_API bool IdentifyFile(const std::string& path, FileIdentity* identity);

// The file that writing to `path` should replace: where its chain of
// symbolic links ends (also at a link's missing target), or `path` itself
// when it is no link. Writing there, by a rename beside it, keeps the links.
DRAVIK_PLATFORM_API std::string FollowLinks(const std::string& path);

// Moves `from` to `to` in one step, replacing a file there only when
// `replace`; otherwise an existing `to` fails with error "<to> exists".
// False with `error` set on failure.
DRAVIK_PLATFORM_API bool RenameFile(const std::string& from, const std::string& to,
                                    std::string* error, bool replace = true);
// Removes a file; false when it could not be removed (a missing file is no error).
DRAVIK_PLATFORM_API bool RemoveFile(const std::string& path);
DRAVIK_PLATFORM_API bool FileExists(const std::string& path);
// Creates a directory and its parents; false with `error` set on failure.
DRAVIK_PLATFORM_API bool MakeDirectories(const std::string& path, std::string* error);

// While a file is registered, an interrupt or termination signal removes it
// before the process ends with the signal's usual status. Up to eight files
// at a time.
DRAVIK_PLATFORM_API void RemoveOnInterrupt(const std::string& path);
DRAVIK_PLATFORM_API void ClearRemoveOnInterrupt(const std::string& path);
// From now on the first interrupt (SIGINT, Ctrl+C) removes nothing and ends
// nothing: it is only noted, for InterruptRequested, so that a run can
// finish what it has done. A second one acts as above.
DRAVIK_PLATFORM_API void FinishOnFirstInterrupt();
DRAVIK_PLATFORM_API bool InterruptRequested();

// True when standard error is a terminal; its width in columns (80 when unknown).
DRAVIK_PLATFORM_API bool StderrIsTerminal();
DRAVIK_PLATFORM_API int StderrColumns();

// The machine's physical memory in bytes (0 when it cannot be told), which
// a host's memory budget is measured against.
DRAVIK_PLATFORM_API std::uint64_t PhysicalMemoryBytes();

}  // namespace dravik::platform
