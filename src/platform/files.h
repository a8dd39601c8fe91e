#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kelmo::platform {

constexpr int MaxFileNumber = 3;

// A file service failed; carries the file number and the system's reason.
struct FileFault : std::runtime_error {
  FileFault(int number, const std::string& reason) : std::runtime_error(reason), fileNumber(number) {}
  int fileNumber;
  // Set when the file was not used at all for what it is (a symbolic link that is not
  // followed): its name, for a message that says it cannot be used rather than read.
  std::string unusable;
};

// Symbolic links: a link among the files opened here is followed only when it belongs to
// the account running the program or to root, and only to its one target (a link to a
// link is refused), so that an account that can write the board's directory cannot point
// a run at a file of its choosing. What was opened is checked, never the name alone.

// A bare DOS name in the current directory: the exact name first, then any case.
// Regular files count, and a symbolic link to one; so does a link of another account,
// whatever it points to, so that using it is refused rather than taken for absence.
std::optional<std::string> ResolveDosName(const std::string& name);
// Every file a bare DOS name stands for in the current directory, in sort order: the first
// is the one ResolveDosName finds. More than one where names differ only in case.
std::vector<std::string> DosNameCandidates(const std::string& name);
bool FindFirst(const std::string& name);
// A regular file (or a link to one) at this path.
bool IsRegularFile(const std::string& path);

// Looking at a file found by its DOS name without making it one of the numbered files:
// its length (none when there is no such regular file), and `count` bytes at each of
// `offsets` (fewer at the end of the file), read through one descriptor. Both throw
// FileFault for a link they must not follow.
std::optional<std::int64_t> DosFileLength(const std::string& name);
std::vector<std::string> ReadDosFilePieces(const std::string& name, const std::vector<std::int64_t>& offsets,
                                           std::size_t count);

// Read-only, raw bytes. Throws FileFault when the file cannot be opened or read, also when
// a read comes back short where the file was long enough when it was opened.
void OpenForReading(int number, const std::string& name);
bool IsOpen(int number);
std::int64_t FileLengthOf(int number);
void SeekFile(int number, std::int64_t position);
// Reads at the current position; short at the end of the file, without error.
std::size_t ReadFile(int number, char* buffer, std::size_t count);
// The bytes at `position` (at most 4096; fewer at the end of the file) seen in place, without
// a copy; valid until the next call on this file. Sets the position after them, like ReadFile.
std::string_view PeekFile(int number, std::int64_t position, std::size_t count);
// The pages of a file read in place wholly within [from, to), which the run is done with
// for now: given back to the page cache, out of the run's memory, so that neither its peak
// nor its exit counts them. A later read maps them again. Nothing for a file not read in place.
void ForgetPages(int number, std::int64_t from, std::int64_t to);
// Copies `count` bytes at `position` (fewer at the end of the file) into `buffer`, as PeekFile
// sees them and with the same checks: for many records at once, in order, where a file seen
// in place would cost a fault on the first touch of each of its pages and misses from memory.
std::size_t CopyFile(int number, std::int64_t position, char* buffer, std::size_t count);
// A file opened for reading as PeekFile sees it in place, the same bytes for as long as it
// stays open: `length` bytes, readable up to `readable` (the rest of the last page reads as
// zeros). No bytes when the file is not seen so.
struct FileInPlace {
  const char* bytes = nullptr;
  std::size_t length = 0, readable = 0;
};
FileInPlace InPlace(int number);
// A closed file's pages seen in place are let go later, here: called where the program
// waits for a key (its screen shown), and before a file is seen in place again, so that
// unmapping a large board delays neither a run's result nor the menu after a Ctrl-C.
void LetGoOfClosedFiles();

// A path opened as the files above are, by the link rule: O_RDONLY or O_RDWR (with these
// flags added), or O_PATH to look at it; `create` makes a new file where there is none
// (never through a link that is not followed). -1 with errno for what the system refused;
// FileFault (number 0) for a link that is not followed or what is not a regular file.
int OpenByTheLinkRule(const std::string& path, int access, int flags, bool create);

// Two files are one (a hard link, a symbolic link, the same name): by device and inode.
// A file behind a link that is not followed is none.
bool IsSameFile(const std::string& a, const std::string& b);

// A file the appended one must never be: its DOS name in the current directory, and why.
struct ForbiddenFile {
  const char* name;
  const char* reason;
};
struct AppendOptions {
  // Opening one of these is refused before a byte is written or cut off.
  std::initializer_list<ForbiddenFile> mustNotBe;
  // Called about every 50 ms while another process holds the file's lock, with the
  // milliseconds waited so far; it may throw to give up waiting.
  void (*whileLocked)(std::int64_t waitedMs) = nullptr;
};
// What a file opened for appending held when it was opened.
struct AppendStart {
  std::string name;             // as found on disk
  bool empty = true;            // nothing in it (after the cut below)
  bool endsWithLineEnd = true;  // its last bytes are CR LF, or it is empty
  bool endsWithNewline = true;  // its last byte is LF, or it is empty
  bool endsWithReturn = false;  // its last byte is CR: a line torn between its CR and its LF
};
// Text for appending, created when absent (never through a link that is not followed), held under an exclusive lock
// (flock) until it is closed, so that concurrent runs never interleave; writing starts at the first end-of-file byte
// (1Ah) among the last 256, which is cut off first. A name with a '/' is a path, taken as it is. Throws FileFault, also
// when the name is not a regular file.
AppendStart OpenForAppending(int number, const std::string& name, const AppendOptions& options = {});
// Throws the FileFault that OpenForAppending would for what the name is (not a regular
// file, a directory), by looking only: nothing is made or opened for writing. What is
// judged only when opening (links, permissions, a full disk) passes.
void LookBeforeAppending(int number, const std::string& name);
// Standard output as a file to write, in whole pieces like any other.
void OpenStandardOutput(int number);
void WriteFile(int number, std::string_view bytes);
// As WriteFile, but the bytes are not copied: they must stay as they are until the file is
// next flushed (FlushFile) or closed, and are written from where they lie.
void WriteLastingBytes(int number, std::string_view bytes);
// Room for `count` bytes where the file's next text goes, to be made in place of a copy;
// Wrote then takes the first bytes made there as written. None (nullptr) where the text is
// turned on its way (WriteAsUtf8Lines) or the file is not open for writing: WriteFile then.
char* WriteRoom(int number, std::size_t count);
void Wrote(int number, std::size_t count);
// From now on the text written to this file is code page 437 with CR LF, and reaches it
// as UTF-8 with LF line ends.
void WriteAsUtf8Lines(int number);
// The text written so far is whole; it reaches the disk now or within 100 ms.
void CommitPiece(int number);
// Everything whole goes to the disk now. Throws FileFault on failure.
void FlushFile(int number);
// Every file written to whose whole pieces have waited 100 ms goes to the disk.
void FlushFilesIfDue();

// Closes a file; a number that is not open is passed over. Never throws.
void CloseFile(int number);
void CloseAllFiles();
int OpenFileCount();

}  // namespace kelmo::platform
