#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelmo::platform {

// A file the program keeps from one run to the next (the watch's state), held under an
// exclusive lock for the whole run and only ever replaced whole. Opening follows the link
// rule of the other files; a file that is not there is created empty (mode 0600), and is
// taken away again by Abandon when the run ends without replacing it.
struct KeptFile {
  int fd = -1;
  std::string path;      // as given
  std::string target;    // where it lives: the path, or the one target of its link
  bool created = false;  // this run made it
  std::string bytes;     // what it held once the lock was held

  KeptFile() = default;
  KeptFile(KeptFile&& other) noexcept;
  KeptFile& operator=(KeptFile&& other) noexcept;
  KeptFile(const KeptFile&) = delete;
  KeptFile& operator=(const KeptFile&) = delete;
  ~KeptFile();
};

// Opens and locks `path`, waiting while another process holds it (`whileLocked` as for the
// report: called about every 50 ms, may throw). Throws FileFault (number 0).
KeptFile OpenKeptFile(const std::string& path, void (*whileLocked)(std::int64_t waitedMs) = nullptr);
// Puts `bytes` in its place: a new file beside it (mkstemp, mode 0600), written, synced,
// then renamed over it, so that a run killed at any moment leaves the old or the new one.
// The lock stays held until the KeptFile goes. Throws FileFault (number 0).
void ReplaceKeptFile(KeptFile& file, std::string_view bytes);
// Lets go; a file this run made and never replaced is taken away.
void AbandonKeptFile(KeptFile& file);

// Tests only: called between writing the new file and renaming it over the old one.
extern void (*BeforeKeptFileRename)();

// A small text file read whole by the link rule, with its owner: none when it is not there.
struct ReadFileResult {
  std::string bytes;
  std::uint32_t owner = 0;
};
std::optional<ReadFileResult> ReadWholeFile(const std::string& path);
// The owner of a file (behind a link that may be followed), when there is one.
std::optional<std::uint32_t> OwnerOf(const std::string& path);
// Whether files of this owner may steer a run: this account's or root's.
bool OwnedByUsOrRoot(std::uint32_t owner);

// Random bytes from the system for a key.
void FillRandom(void* bytes, std::size_t count);

}  // namespace kelmo::platform
