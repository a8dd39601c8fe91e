#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "platform/backend.h"
#include "platform/cp437.h"

namespace kelmo::platform {
namespace {

using Clock = CoarseClock;
constexpr std::size_t ReadBufferSize = 256 * 1024;
constexpr std::size_t PeekLimit = 4096;
// Whole pieces are written a quarter of a megabyte at a time: the block they wait in stays
// in the processor's cache while the system copies out of it, and is made once, at its size.
constexpr std::size_t WriteFlushSize = 256 * 1024;
// Bytes written from where they lie take no room in the block: a write takes more of them
// at once, each call then costing the system less per byte.
constexpr std::size_t LastingFlushSize = 1024 * 1024;
constexpr auto FlushInterval = std::chrono::milliseconds(100);
constexpr char EndOfFileByte = 0x1A;

// Blocks that the system copies file pages into or out of: page-aligned, because a block
// that starts mid-page (as a large allocation does, just past its header) is copied
// several times more slowly.
struct PageAlignedDelete {
  void operator()(char* bytes) const { ::operator delete[](bytes, std::align_val_t{4096}); }
};
using PageBlock = std::unique_ptr<char[], PageAlignedDelete>;
PageBlock NewPageBlock(std::size_t bytes) { return PageBlock(new (std::align_val_t{4096}) char[bytes]); }

// Text waiting to be written: its own bytes in one page-aligned block, and between them
// pieces of the caller's that last until they are written, handed to the system where they
// lie in place of a copy.
class PendingText {
 public:
  void Append(std::string_view bytes) {
    char* at = Room(bytes.size());
    if (!bytes.empty()) std::memcpy(at, bytes.data(), bytes.size());
    size += bytes.size();
  }
  void AppendLasting(std::string_view bytes) {
    if (bytes.empty()) return;
    lasting.push_back({size, bytes});
    lastingBytes += bytes.size();
  }
  // Room for `count` bytes after the text, to be made there and then taken by Grow.
  char* Room(std::size_t count) {
    if (size + count > capacity) {
      const std::size_t grown = std::max({size + count, 2 * capacity, 2 * WriteFlushSize});
      PageBlock larger = NewPageBlock(grown);
      if (size > 0) std::memcpy(larger.get(), block.get(), size);
      block = std::move(larger);
      capacity = grown;
    }
    return block.get() + size;
  }
  void Grow(std::size_t count) { size += count; }
  struct Mark {
    std::size_t own = 0, lastingPieces = 0;
  };
  Mark End() const { return {size, lasting.size()}; }
  // Writes the text up to a mark to fd, as one write where it is all the block's own.
  // Gives the bytes written and, on failure, the error (0 when none).
  std::pair<std::size_t, int> WriteTo(int fd, Mark upTo) const {
    if (upTo.lastingPieces == 0) return WriteWhole(fd, {{block.get(), upTo.own}});
    std::vector<std::string_view> pieces;
    std::size_t own = 0;
    for (std::size_t k = 0; k < upTo.lastingPieces; ++k) {
      if (lasting[k].at > own) pieces.emplace_back(block.get() + own, lasting[k].at - own);
      pieces.push_back(lasting[k].bytes);
      own = lasting[k].at;
    }
    if (upTo.own > own) pieces.emplace_back(block.get() + own, upTo.own - own);
    return WriteWhole(fd, pieces);
  }
  void DropFront(Mark upTo) {
    if (upTo.own > 0) std::memmove(block.get(), block.get() + upTo.own, size - upTo.own);
    size -= upTo.own;
    for (std::size_t k = 0; k < upTo.lastingPieces; ++k) lastingBytes -= lasting[k].bytes.size();
    lasting.erase(lasting.begin(), lasting.begin() + static_cast<std::ptrdiff_t>(upTo.lastingPieces));
    for (Lasting& piece : lasting) piece.at -= upTo.own;
  }
  std::size_t Size() const { return size + lastingBytes; }
  std::size_t OwnSize() const { return size; }

 private:
  static std::pair<std::size_t, int> WriteWhole(int fd, const std::vector<std::string_view>& pieces) {
    constexpr std::size_t MostPieces = 1024;  // what one writev takes everywhere
    std::array<iovec, MostPieces> vectors{};
    std::size_t done = 0, next = 0, skip = 0;  // skip: bytes of pieces[next] written already
    while (next < pieces.size()) {
      std::size_t count = 0;
      for (std::size_t k = next; k < pieces.size() && count < MostPieces; ++k, ++count) {
        const std::size_t from = k == next ? skip : 0;
        vectors[count] = {const_cast<char*>(pieces[k].data() + from), pieces[k].size() - from};
      }
      const ssize_t wrote = ::writev(fd, vectors.data(), static_cast<int>(count));
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) return {done, wrote < 0 ? errno : ENOSPC};
      done += static_cast<std::size_t>(wrote);
      for (auto left = static_cast<std::size_t>(wrote); left > 0;) {
        const std::size_t rest = pieces[next].size() - skip;
        if (left < rest) {
          skip += left;
          left = 0;
        } else {
          left -= rest;
          skip = 0;
          ++next;
        }
      }
      while (next < pieces.size() && pieces[next].size() == skip) ++next, skip = 0;
    }
    return {done, 0};
  }
  struct Lasting {
    std::size_t at;  // before the block's own byte at this place
    std::string_view bytes;
  };
  PageBlock block;
  std::size_t size = 0, capacity = 0;
  std::vector<Lasting> lasting;
  std::size_t lastingBytes = 0;
};

// Where an open made a new file: its directory, held, and its name there.
struct MadeFile {
  int dir = -1;
  std::string name;
};

struct OpenFile {
  int fd = -1;
  bool writing = false;
  bool cutBack = false;    // a failed write is cut back to diskSize (never done to standard output)
  bool utf8Lines = false;  // written text turned from code page 437 and CR LF to UTF-8 and LF
  // Reading: logical position and a window of the file.
  std::int64_t position = 0;
  PageBlock readBuffer;  // ReadBufferSize bytes
  std::int64_t bufferStart = 0;
  std::size_t bufferLength = 0;
  std::int64_t lastReadEnd = 0;   // where the previous read stopped: tells sequential from random reads
  std::int64_t lengthAtOpen = 0;  // a read short of this length means the file shrank under the run
  // The file as it was at open, mapped read-only: its page-cache pages are seen in place,
  // with no copy. Peeks within it look at the file's length once per window.
  const char* mapped = nullptr;
  std::size_t mappedLength = 0, readableLength = 0;  // the rest of the last page reads as zeros
  std::int64_t checkedFrom = 0, checkedTo = 0;       // the window whose length was last looked at
  std::int64_t touchedTo = 0;                        // a sweep's last touch ahead, and a little on
  // Writing: buffered text, of which the first `committed` bytes (up to `whole`) are whole pieces.
  PendingText pending;
  std::size_t committed = 0;
  PendingText::Mark whole;
  std::int64_t diskSize = 0;
  Clock::time_point lastFlush{};
  // Made by this open: its directory (held) and name there, so that a file that never got
  // a byte (the first write failed) is taken away again rather than left empty.
  MadeFile made;
};

std::array<OpenFile, MaxFileNumber + 1> files;

std::string Reason(int error) { return std::strerror(error); }

// A read came back with fewer bytes than the file held when it was opened.
void CheckNotShrunk(int number, const OpenFile& file, std::int64_t position, std::size_t asked, std::size_t got) {
  if (got < asked && position + static_cast<std::int64_t>(got) < file.lengthAtOpen)
    throw FileFault(number, "the file changed while it was read");
}

// Closes a descriptor on the way out unless it was handed on.
struct FdGuard {
  int fd;
  ~FdGuard() {
    if (fd >= 0) ::close(fd);
  }
  int Release() { return std::exchange(fd, -1); }
};

OpenFile* Slot(int number) {
  if (number < 1 || number > MaxFileNumber || files[static_cast<std::size_t>(number)].fd < 0) return nullptr;
  return &files[static_cast<std::size_t>(number)];
}

struct sigaction beforeOurs {};

// A mapped file cut by another program faults where its pages were: such a page reads as
// zeros (empty values, as the end of a file does), and the next window's look at the
// length tells the cut as a fault. Any other fault goes to whoever handled it before.
// Signal-safe: mmap is a system call.
void OnMappedPageGone(int signal, siginfo_t* info, void* context) {
  const auto* address = static_cast<const char*>(info->si_addr);
  for (int n = 1; n <= MaxFileNumber; ++n) {
    const OpenFile& file = files[static_cast<std::size_t>(n)];
    if (file.mapped == nullptr || address < file.mapped || address >= file.mapped + file.mappedLength) continue;
    const long page = ::sysconf(_SC_PAGESIZE);
    void* start =
        reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(address) & ~static_cast<std::uintptr_t>(page - 1));
    if (::mmap(start, static_cast<std::size_t>(page), PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) ==
        MAP_FAILED)
      break;
    return;
  }
  ::sigaction(signal, &beforeOurs, nullptr);  // the fault comes again, to the handler before
  (void)context;
}

void HandleCutMappings() {
  struct sigaction current {};
  if (::sigaction(SIGBUS, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) != 0 &&
      current.sa_sigaction == OnMappedPageGone)
    return;
  struct sigaction ours {};
  ours.sa_sigaction = OnMappedPageGone;
  ours.sa_flags = SA_SIGINFO | SA_NODEFER;
  sigemptyset(&ours.sa_mask);
  ::sigaction(SIGBUS, &ours, &beforeOurs);
}

// Maps a file opened for reading; a file that cannot be mapped is read with copies.
void MapForReading(OpenFile& file) {
  LetGoOfClosedFiles();
  if (file.lengthAtOpen <= 0) return;
  const auto length = static_cast<std::size_t>(file.lengthAtOpen);
  void* at = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, file.fd, 0);
  if (at == MAP_FAILED) return;
  HandleCutMappings();
  file.mapped = static_cast<const char*>(at);
  file.mappedLength = length;
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  file.readableLength = (length + page - 1) / page * page;
}

// Mappings of closed files, until LetGoOfClosedFiles.
std::vector<std::pair<const char*, std::size_t>> closedMappings;

void Unmap(OpenFile& file) {
  if (file.mapped != nullptr) closedMappings.emplace_back(file.mapped, file.mappedLength);
  file.mapped = nullptr;
}

// A peek within the mapping: the file's length looked at for each new window of it, as
// often as a read would be made.
void CheckMappedLength(int number, OpenFile& file, std::int64_t position, std::size_t count) {
  if (position < file.checkedFrom || position + static_cast<std::int64_t>(count) > file.checkedTo) {
    struct stat info {};
    if (::fstat(file.fd, &info) != 0) throw FileFault(number, Reason(errno));
    if (info.st_size < file.lengthAtOpen) throw FileFault(number, "the file changed while it was read");
    file.checkedFrom = position;
    file.checkedTo = position + static_cast<std::int64_t>(std::max(count, ReadBufferSize));
  }
}

std::string_view PeekMapped(int number, OpenFile& file, std::int64_t position, std::size_t count) {
  CheckMappedLength(number, file, position, count);
  // A page is mapped when first touched, with its neighbours: one touched some way ahead of
  // a forward sweep lets the bytes before it be asked for ahead of their turn.
  constexpr std::int64_t TouchAhead = 64 * 1024, TouchEvery = 16 * 1024;
  if (const std::int64_t ahead = position + TouchAhead; ahead >= file.touchedTo && ahead < file.lengthAtOpen) {
    [[maybe_unused]] const char touched = *static_cast<const volatile char*>(file.mapped + ahead);
    file.touchedTo = ahead + TouchEvery;
  }
  file.position = position + static_cast<std::int64_t>(count);
  file.lastReadEnd = file.position;
  return {file.mapped + position, count};
}

ssize_t ReadAt(int fd, char* buffer, std::size_t count, std::int64_t offset) {
  std::size_t done = 0;
  while (done < count) {
    ssize_t got = ::pread(fd, buffer + done, count - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return static_cast<ssize_t>(done);
}

// Writes the whole pieces; on failure the file is cut back so no half piece stays.
void WriteCommitted(int number, OpenFile& file) {
  if (file.committed == 0) return;
  const auto [done, error] = file.pending.WriteTo(file.fd, file.whole);
  file.pending.DropFront(file.whole);
  file.committed = 0;
  file.whole = {};
  if (error != 0) {
    if (file.cutBack && done > 0 && ::ftruncate(file.fd, static_cast<off_t>(file.diskSize)) != 0) {
      // Nothing more can be done: the reason given below is the first failure.
    }
    throw FileFault(number, Reason(error));
  }
  file.diskSize += static_cast<std::int64_t>(done);
  file.lastFlush = Clock::now();
}

}  // namespace

namespace {

bool TrustedOwner(uid_t owner) { return owner == 0 || owner == ::geteuid(); }

[[noreturn]] void Unusable(int number, const std::string& name, const std::string& reason) {
  FileFault fault(number, reason);
  fault.unusable = name;
  throw fault;
}

[[noreturn]] void RefuseForeignLink(int number, const std::string& name, uid_t owner) {
  Unusable(number, name, "it is a symbolic link that belongs to another account (uid " + std::to_string(owner) + ")");
}

// How a file is opened: for reading or writing (O_RDONLY, O_RDWR; O_WRONLY is tried when
// reading is refused), or only to look at it (O_PATH).
struct OpenRules {
  int number;               // for the faults
  const std::string& name;  // the name the faults give
  int access;               // O_RDONLY, O_RDWR or O_PATH
  int flags;                // added to the opening for reading or writing
  bool create;              // nothing there: a new file (also the target of a dangling link)
  const char* notRegular;   // why a FIFO, a device or a socket is refused
  MadeFile* made;           // when set, told where a file that this open made is
};

void NoteMade(MadeFile* made, int dir, const std::string& path) {
  if (!made) return;
  const std::size_t slash = path.find_last_of('/');
  const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  made->dir = ::openat(dir, parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (made->dir >= 0) made->name = path.substr(slash + 1);
}

std::string LinkTarget(int linkFd) {
  std::string target(256, '\0');
  for (;;) {
    const ssize_t got = ::readlinkat(linkFd, "", target.data(), target.size());
    if (got < 0) return {};
    if (static_cast<std::size_t>(got) < target.size()) return target.substr(0, static_cast<std::size_t>(got));
    target.resize(target.size() * 2);
  }
}

// `path` in the directory `dir`: the file itself, or the one target of a link that may be
// followed. -1 with errno for what the system refused; FileFault for what is refused here.
// What is not a regular file is only ever looked at: a FIFO could block, a device act.
int OpenAt(int dir, const std::string& path, const OpenRules& rules, bool mayFollow) {
  constexpr int Attempts = 8;  // the name changing under the open each time: give up
  for (int attempt = 0; attempt < Attempts; ++attempt) {
    FdGuard look{::openat(dir, path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC)};
    if (look.fd < 0) {
      if (errno != ENOENT || !rules.create) return -1;
      const int fd = ::openat(dir, path.c_str(), rules.access | rules.flags | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
      if (fd >= 0) NoteMade(rules.made, dir, path);
      if (fd >= 0 || errno != EEXIST) return fd;
      continue;  // made meanwhile: look again
    }
    struct stat seen {};
    if (::fstat(look.fd, &seen) != 0) return -1;
    if (S_ISLNK(seen.st_mode)) {
      if (!mayFollow) Unusable(rules.number, rules.name, "it is a symbolic link to another symbolic link");
      if (!TrustedOwner(seen.st_uid)) RefuseForeignLink(rules.number, rules.name, seen.st_uid);
      const std::string target = LinkTarget(look.fd);
      if (target.empty()) return -1;
      // A relative target is taken from the link's own directory.
      return OpenAt(dir, target, rules, false);
    }
    if (S_ISDIR(seen.st_mode)) {
      errno = EISDIR;
      return -1;
    }
    if (!S_ISREG(seen.st_mode)) throw FileFault(rules.number, rules.notRegular);
    if (rules.access == O_PATH) return look.Release();
    // Non-blocking until it is known to be the file looked at: a FIFO put in its place
    // meanwhile must not hold the run.
    const int flags = rules.flags | O_NOFOLLOW | O_NONBLOCK;
    int fd = ::openat(dir, path.c_str(), rules.access | flags);
    if (fd < 0 && errno == EACCES && rules.access == O_RDWR) fd = ::openat(dir, path.c_str(), O_WRONLY | flags);
    if (fd < 0 && errno != ELOOP && errno != ENXIO) return -1;
    struct stat opened {};
    if (fd >= 0 && ::fstat(fd, &opened) == 0 && opened.st_dev == seen.st_dev && opened.st_ino == seen.st_ino) {
      const int status = ::fcntl(fd, F_GETFL);
      if (status >= 0) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
      return fd;
    }
    if (fd >= 0) ::close(fd);  // another file came under the name between the look and the open
  }
  throw FileFault(rules.number, "the file changed while it was opened");
}

// A path: its directory is held first, so the link and its target are found in one place.
int OpenChecked(const std::string& path, const OpenRules& rules) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return OpenAt(AT_FDCWD, path, rules, true);
  const std::string dirName = slash == 0 ? "/" : path.substr(0, slash);
  const std::string base = slash + 1 == path.size() ? "." : path.substr(slash + 1);
  FdGuard dir{::open(dirName.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)};
  if (dir.fd < 0) return -1;
  return OpenAt(dir.fd, base, rules, true);
}

// A regular file, a link to one, or a link of another account (refused when used).
bool CountsAsFile(const char* path) {
  struct stat info {};
  if (::lstat(path, &info) != 0) return false;
  if (S_ISREG(info.st_mode)) return true;
  if (!S_ISLNK(info.st_mode)) return false;
  if (!TrustedOwner(info.st_uid)) return true;
  return ::stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

// Device and inode of a regular file, through the links that may be followed.
std::optional<struct stat> Identity(const std::string& path) {
  try {
    FdGuard fd{OpenChecked(path, {0, path, O_PATH, 0, false, "not a regular file", nullptr})};
    struct stat info {};
    if (fd.fd >= 0 && ::fstat(fd.fd, &info) == 0) return info;
  } catch (const FileFault&) {
    // A link that is not followed is no file to be the same as.
  }
  return std::nullopt;
}

}  // namespace

bool IsRegularFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

int OpenByTheLinkRule(const std::string& path, int access, int flags, bool create) {
  return OpenChecked(path, {0, path, access, flags, create, "not a regular file", nullptr});
}

bool IsSameFile(const std::string& a, const std::string& b) {
  const std::optional<struct stat> first = Identity(a), second = Identity(b);
  return first && second && first->st_dev == second->st_dev && first->st_ino == second->st_ino;
}

std::optional<std::string> ResolveDosName(const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos) return std::nullopt;
  if (CountsAsFile(name.c_str())) return name;
  DIR* dir = ::opendir(".");
  if (!dir) return std::nullopt;
  std::vector<std::string> matches;
  while (dirent* entry = ::readdir(dir)) {
    if (::strcasecmp(entry->d_name, name.c_str()) == 0 && CountsAsFile(entry->d_name))
      matches.emplace_back(entry->d_name);
  }
  ::closedir(dir);
  if (matches.empty()) return std::nullopt;
  return *std::min_element(matches.begin(), matches.end());
}

std::vector<std::string> DosNameCandidates(const std::string& name) {
  std::vector<std::string> matches;
  if (name.empty() || name.find('/') != std::string::npos) return matches;
  DIR* dir = ::opendir(".");
  if (!dir) return matches;
  while (dirent* entry = ::readdir(dir))
    if (::strcasecmp(entry->d_name, name.c_str()) == 0 && CountsAsFile(entry->d_name))
      matches.emplace_back(entry->d_name);
  ::closedir(dir);
  std::sort(matches.begin(), matches.end());
  return matches;
}

bool FindFirst(const std::string& name) { return ResolveDosName(name).has_value(); }

namespace {

// A file looked at without being one of the numbered files: what cannot be opened counts
// as absent, as before; only a link that is not followed is refused aloud.
int OpenToLookAt(const std::string& path, int access, int flags) {
  try {
    return OpenChecked(path, {0, path, access, flags, false, "Not a regular file", nullptr});
  } catch (const FileFault& fault) {
    if (!fault.unusable.empty()) throw;
    return -1;
  }
}

}  // namespace

std::optional<std::int64_t> DosFileLength(const std::string& name) {
  const std::optional<std::string> found = ResolveDosName(name);
  if (!found) return std::nullopt;
  FdGuard fd{OpenToLookAt(*found, O_PATH, 0)};
  struct stat info {};
  if (fd.fd < 0 || ::fstat(fd.fd, &info) != 0) return std::nullopt;
  return static_cast<std::int64_t>(info.st_size);
}

std::vector<std::string> ReadDosFilePieces(const std::string& name, const std::vector<std::int64_t>& offsets,
                                           std::size_t count) {
  std::vector<std::string> pieces;
  const std::optional<std::string> found = ResolveDosName(name);
  if (!found) return pieces;
  FdGuard fd{OpenToLookAt(*found, O_RDONLY, O_CLOEXEC | O_NOCTTY)};
  if (fd.fd < 0) return pieces;
  // Pieces close together come from one read: a call to the system costs as much as
  // copying some kilobytes (a board of a few thousand users is sampled every few).
  constexpr std::int64_t CloseEnough = 16 * 1024, MostAtOnce = 256 * 1024;
  const auto length = static_cast<std::int64_t>(count);
  std::string span;
  for (std::size_t k = 0; k < offsets.size();) {
    const std::int64_t first = offsets[k];
    std::size_t end = k + 1;
    while (first >= 0 && end < offsets.size() && offsets[end] >= offsets[end - 1] &&
           offsets[end] - offsets[end - 1] - length <= CloseEnough && offsets[end] + length - first <= MostAtOnce)
      ++end;
    span.resize(static_cast<std::size_t>(offsets[end - 1] + length - first));
    const ssize_t got = ReadAt(fd.fd, span.data(), span.size(), first);
    const std::int64_t read = got > 0 ? got : 0;
    for (; k < end; ++k) {
      const std::int64_t from = std::min(offsets[k] - first, read);
      pieces.emplace_back(span, static_cast<std::size_t>(from),
                          static_cast<std::size_t>(std::min(length, read - from)));
    }
  }
  return pieces;
}

void OpenForReading(int number, const std::string& name) {
  CloseFile(number);
  const std::string path = ResolveDosName(name).value_or(name);
  const int fd =
      OpenChecked(path, {number, path, O_RDONLY, O_CLOEXEC | O_NOCTTY, false, "Not a regular file", nullptr});
  if (fd < 0) throw FileFault(number, Reason(errno));
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    const int error = errno;
    ::close(fd);
    throw FileFault(number, Reason(error));
  }
  OpenFile& file = files[static_cast<std::size_t>(number)];
  file = OpenFile{};
  file.fd = fd;
  file.readBuffer = NewPageBlock(ReadBufferSize);
  file.lengthAtOpen = static_cast<std::int64_t>(info.st_size);
  MapForReading(file);
}

bool IsOpen(int number) { return Slot(number) != nullptr; }

std::int64_t FileLengthOf(int number) {
  OpenFile* file = Slot(number);
  struct stat info {};
  if (!file || ::fstat(file->fd, &info) != 0) return 0;
  return static_cast<std::int64_t>(info.st_size);
}

void SeekFile(int number, std::int64_t position) {
  if (OpenFile* file = Slot(number)) file->position = std::max<std::int64_t>(0, position);
}

void ForgetPages(int number, std::int64_t from, std::int64_t to) {
  OpenFile* file = Slot(number);
  if (!file || file->writing || file->mapped == nullptr || from < 0 || to <= from) return;
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const std::size_t first = (static_cast<std::size_t>(from) + page - 1) / page * page;
  const std::size_t end = std::min(static_cast<std::size_t>(to), file->mappedLength) / page * page;
  if (end > first) ::madvise(const_cast<char*>(file->mapped) + first, end - first, MADV_DONTNEED);
}

std::string_view PeekFile(int number, std::int64_t position, std::size_t count) {
  OpenFile* file = Slot(number);
  if (!file || file->writing || count == 0 || position < 0) return {};
  count = std::min(count, PeekLimit);
  if (file->mapped != nullptr && position + static_cast<std::int64_t>(count) <= file->lengthAtOpen)
    return PeekMapped(number, *file, position, count);
  const std::int64_t end = file->bufferStart + static_cast<std::int64_t>(file->bufferLength);
  if (position < file->bufferStart || position + static_cast<std::int64_t>(count) > end) {
    // A forward sweep fills the whole window; a jump fetches just what was asked.
    const bool sequential =
        position >= file->lastReadEnd && position - file->lastReadEnd < static_cast<std::int64_t>(ReadBufferSize);
    const std::size_t want = sequential ? ReadBufferSize : count;
    ssize_t got = ReadAt(file->fd, file->readBuffer.get(), want, position);
    if (got < 0) throw FileFault(number, Reason(errno));
    file->bufferStart = position;
    file->bufferLength = static_cast<std::size_t>(got);
    CheckNotShrunk(number, *file, position, count, file->bufferLength);
  }
  const std::int64_t available = file->bufferStart + static_cast<std::int64_t>(file->bufferLength) - position;
  const std::size_t n =
      static_cast<std::size_t>(std::clamp<std::int64_t>(available, 0, static_cast<std::int64_t>(count)));
  file->position = position + static_cast<std::int64_t>(n);
  file->lastReadEnd = file->position;
  return {file->readBuffer.get() + (position - file->bufferStart), n};
}

std::size_t CopyFile(int number, std::int64_t position, char* buffer, std::size_t count) {
  OpenFile* file = Slot(number);
  if (!file || file->writing || count == 0 || position < 0) return 0;
  if (file->mapped == nullptr) {
    file->position = position;
    return ReadFile(number, buffer, count);
  }
  // What lies past the mapping is read as PeekFile reads it there, as the file holds it now.
  const std::size_t mapped = static_cast<std::size_t>(
      std::clamp<std::int64_t>(file->lengthAtOpen - position, 0, static_cast<std::int64_t>(count)));
  std::size_t copied = 0;
  if (mapped > 0) {
    CheckMappedLength(number, *file, position, mapped);
    const ssize_t got = ReadAt(file->fd, buffer, mapped, position);
    if (got < 0) throw FileFault(number, Reason(errno));
    // Cut since its length was looked at: what the mapping shows there, zeros.
    std::memset(buffer + got, 0, mapped - static_cast<std::size_t>(got));
    copied = mapped;
  }
  if (copied < count) {
    const ssize_t got = ReadAt(file->fd, buffer + copied, count - copied, position + static_cast<std::int64_t>(copied));
    if (got < 0) throw FileFault(number, Reason(errno));
    copied += static_cast<std::size_t>(got);
  }
  file->position = position + static_cast<std::int64_t>(copied);
  file->lastReadEnd = file->position;
  return copied;
}

void LetGoOfClosedFiles() {
  for (const auto& [bytes, length] : closedMappings) ::munmap(const_cast<char*>(bytes), length);
  closedMappings.clear();
}

FileInPlace InPlace(int number) {
  const OpenFile* file = Slot(number);
  if (!file || file->mapped == nullptr) return {};
  return {file->mapped, file->mappedLength, file->readableLength};
}

std::size_t ReadFile(int number, char* buffer, std::size_t count) {
  OpenFile* file = Slot(number);
  if (!file || file->writing || count == 0) return 0;
  if (count > PeekLimit) {
    ssize_t got = ReadAt(file->fd, buffer, count, file->position);
    if (got < 0) throw FileFault(number, Reason(errno));
    CheckNotShrunk(number, *file, file->position, count, static_cast<std::size_t>(got));
    file->position += got;
    file->lastReadEnd = file->position;
    return static_cast<std::size_t>(got);
  }
  const std::string_view bytes = PeekFile(number, file->position, count);
  if (!bytes.empty()) std::memcpy(buffer, bytes.data(), bytes.size());
  return bytes.size();
}

namespace {

// The file it must not be among these, looked for by their DOS names: the same device and inode.
const ForbiddenFile* OneOf(int fd, std::initializer_list<ForbiddenFile> files) {
  struct stat opened {};
  if (::fstat(fd, &opened) != 0) return nullptr;
  // Every name in any case: a case twin is the board's file to the board's own software.
  for (const ForbiddenFile& forbidden : files)
    for (const std::string& found : DosNameCandidates(forbidden.name)) {
      const std::optional<struct stat> other = Identity(found);
      if (other && other->st_dev == opened.st_dev && other->st_ino == opened.st_ino) return &forbidden;
    }
  return nullptr;
}

// A file an open made and nothing was written to is taken away, if the name is still that
// file: also one made through a link to a name not there before and then refused, so that
// no empty USERS.BBS is left to be read.
void TakeBackMade(const MadeFile& made, int fd) {
  struct stat held {
  }, named{};
  if (made.dir >= 0 && ::fstat(fd, &held) == 0 && held.st_size == 0 &&
      ::fstatat(made.dir, made.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && held.st_dev == named.st_dev &&
      held.st_ino == named.st_ino)
    ::unlinkat(made.dir, made.name.c_str(), 0);
}

// Waits for the exclusive lock; a file system without locks (ENOLCK) is written unlocked.
void TakeLock(int fd, int number, const AppendOptions& options) {
  constexpr int StepMs = 50;
  for (std::int64_t waited = 0;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return;
    if (errno == EINTR) continue;
    if (errno == ENOLCK || errno == EINVAL || errno == EOPNOTSUPP) return;
    if (errno != EWOULDBLOCK) throw FileFault(number, Reason(errno));
    if (options.whileLocked) options.whileLocked(waited);
    ::poll(nullptr, 0, StepMs);
    waited += StepMs;
  }
}

}  // namespace

AppendStart OpenForAppending(int number, const std::string& name, const AppendOptions& options) {
  CloseFile(number);
  std::optional<std::string> existing;
  int opened = -1;
  MadeFile made;  // where this open made the file, if it did
  struct stat info {};
  for (int attempt = 0; opened < 0; ++attempt) {
    existing = ResolveDosName(name);
    const std::string path = existing.value_or(name);
    MadeFile madeNow;
    FdGuard fd{OpenChecked(
        path, {number, path, O_RDWR, O_APPEND | O_CLOEXEC | O_NOCTTY, true, "not a regular file", &madeNow})};
    FdGuard madeIn{madeNow.dir};
    if (fd.fd < 0) throw FileFault(number, Reason(errno));
    if (const ForbiddenFile* forbidden = OneOf(fd.fd, options.mustNotBe)) {
      TakeBackMade(madeNow, fd.fd);
      throw FileFault(number, forbidden->reason);
    }
    TakeLock(fd.fd, number, options);
    // Under the lock: what another run appended before it let go counts.
    if (::fstat(fd.fd, &info) != 0) throw FileFault(number, Reason(errno));
    // Gone (the run that held it made it, could not write it and took it away): again.
    if (info.st_nlink == 0 && attempt < 8) continue;
    opened = fd.Release();
    made = {madeIn.Release(), madeNow.name};
  }
  FdGuard fd{opened};
  FdGuard madeIn{made.dir};
  std::int64_t size = static_cast<std::int64_t>(info.st_size);
  // A report that may only be written (no read permission) cannot be looked at: taken as it is.
  const bool readable = (::fcntl(fd.fd, F_GETFL) & O_ACCMODE) == O_RDWR;
  const std::int64_t tailStart = std::max<std::int64_t>(0, size - 256);
  std::array<char, 256> tail{};
  const ssize_t got = ReadAt(fd.fd, tail.data(), static_cast<std::size_t>(size - tailStart), tailStart);
  std::size_t kept = got > 0 ? static_cast<std::size_t>(got) : 0;
  const auto mark = std::find(tail.begin(), tail.begin() + static_cast<std::ptrdiff_t>(kept), EndOfFileByte);
  if (mark != tail.begin() + static_cast<std::ptrdiff_t>(kept)) {
    kept = static_cast<std::size_t>(mark - tail.begin());
    size = tailStart + static_cast<std::int64_t>(kept);
    if (::ftruncate(fd.fd, static_cast<off_t>(size)) != 0) throw FileFault(number, Reason(errno));
  }
  OpenFile& file = files[static_cast<std::size_t>(number)];
  file = OpenFile{};
  file.fd = fd.Release();
  file.made = {madeIn.Release(), made.name};
  file.writing = true;
  file.cutBack = true;
  file.lastFlush = Clock::now();
  file.diskSize = size;
  AppendStart start;
  start.name = existing.value_or(name);
  start.empty = size == 0;
  char last[2] = {};
  const std::int64_t lastStart = std::max<std::int64_t>(0, size - 2);
  const bool seen = size > 0 && readable &&
                    ReadAt(file.fd, last, static_cast<std::size_t>(size - lastStart), lastStart) == size - lastStart;
  const char lastByte = seen ? last[size - lastStart - 1] : '\0';
  start.endsWithLineEnd = size == 0 || !readable || (seen && size >= 2 && last[0] == '\r' && last[1] == '\n');
  start.endsWithNewline = size == 0 || !readable || lastByte == '\n';
  start.endsWithReturn = lastByte == '\r';
  return start;
}

void LookBeforeAppending(int number, const std::string& name) {
  const std::string path = ResolveDosName(name).value_or(name);
  try {
    FdGuard fd{OpenChecked(path, {number, path, O_PATH, 0, false, "not a regular file", nullptr})};
    if (fd.fd < 0 && errno == EISDIR) throw FileFault(number, Reason(EISDIR));
  } catch (const FileFault& fault) {
    if (!fault.unusable.empty()) return;  // a link is judged when it is opened
    throw;
  }
}

void OpenStandardOutput(int number) {
  CloseFile(number);
  const int fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) throw FileFault(number, Reason(errno));
  OpenFile& file = files[static_cast<std::size_t>(number)];
  file = OpenFile{};
  file.fd = fd;
  file.writing = true;
  file.lastFlush = Clock::now();
}

void WriteFile(int number, std::string_view bytes) {
  OpenFile* file = Slot(number);
  if (!file || !file->writing) return;
  if (!file->utf8Lines) {
    file->pending.Append(bytes);
    return;
  }
  std::string text;
  text.reserve(bytes.size() + bytes.size() / 4);
  for (const char c : bytes) {
    if (c == '\r') continue;
    if (static_cast<unsigned char>(c) < 0x80)
      text += c;
    else
      text += Cp437ToUtf8(static_cast<std::uint8_t>(c));
  }
  file->pending.Append(text);
}

void WriteLastingBytes(int number, std::string_view bytes) {
  // A few lines are copied: the system's cost for each piece of a write is more than theirs.
  constexpr std::size_t FewestLasting = 256;
  OpenFile* file = Slot(number);
  if (file && file->writing && !file->utf8Lines && bytes.size() >= FewestLasting)
    file->pending.AppendLasting(bytes);
  else
    WriteFile(number, bytes);
}

char* WriteRoom(int number, std::size_t count) {
  OpenFile* file = Slot(number);
  if (!file || !file->writing || file->utf8Lines) return nullptr;
  return file->pending.Room(count);
}

void Wrote(int number, std::size_t count) {
  if (OpenFile* file = Slot(number); file && file->writing && !file->utf8Lines) file->pending.Grow(count);
}

void WriteAsUtf8Lines(int number) {
  if (OpenFile* file = Slot(number)) file->utf8Lines = true;
}

void CommitPiece(int number) {
  OpenFile* file = Slot(number);
  if (!file || !file->writing) return;
  file->committed = file->pending.Size();
  file->whole = file->pending.End();
  // By size here; by time at the pulses of a pass (FlushFilesIfDue) and at the close.
  if (file->pending.OwnSize() >= WriteFlushSize || file->committed >= LastingFlushSize) WriteCommitted(number, *file);
}

void FlushFile(int number) {
  if (OpenFile* file = Slot(number); file && file->writing) WriteCommitted(number, *file);
}

void FlushFilesIfDue() {
  for (int number = 1; number <= MaxFileNumber; ++number) {
    OpenFile* file = Slot(number);
    if (file && file->writing && file->committed > 0 && Clock::now() - file->lastFlush >= FlushInterval)
      WriteCommitted(number, *file);
  }
}

void CloseFile(int number) {
  OpenFile* file = Slot(number);
  if (!file) return;
  if (file->writing) {
    try {
      WriteCommitted(number, *file);
    } catch (const FileFault&) {
      // Closing cannot fail; a run that must know flushes first.
    }
  }
  if (file->made.dir >= 0) {
    // Made by this run and never written: taken away (under the lock, which the next run
    // waits for and then finds the file gone).
    if (file->diskSize == 0) TakeBackMade(file->made, file->fd);
    ::close(file->made.dir);
  }
  Unmap(*file);
  ::close(file->fd);
  *file = OpenFile{};
}

void CloseAllFiles() {
  for (int number = 1; number <= MaxFileNumber; ++number) CloseFile(number);
}

int OpenFileCount() {
  int count = 0;
  for (int number = 1; number <= MaxFileNumber; ++number) count += IsOpen(number) ? 1 : 0;
  return count;
}

}  // namespace kelmo::platform
