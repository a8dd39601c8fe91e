/*
 * Keeps a file locked over a whole run and replaces it only by renaming a finished copy over it.
 * OpenKeptFile locks first and reads afterwards; ReplaceKeptFile and AbandonKeptFile then act on
 * the target it recorded. The descriptor in KeptFile carries the lock, so closing it lets go. As a
 * rename puts a new inode behind the name, SameFile decides whether the locked file is still the
 * one in place. The remaining functions read a small file, find an owner and draw random bytes.
 */
#include "platform/kept_files.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/files.h"

namespace kelmo::platform {

void (*BeforeKeptFileRename)() = nullptr;

namespace {

[[noreturn]] void Fault(const std::string& what, int error) { throw FileFault(0, what + std::strerror(error)); }

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Where the file lives: the path itself, or the one target of the link it is (a link
// that may be followed: the open has checked it).
std::string TargetOf(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
  std::string target(4096, '\0');
  const ssize_t got = ::readlink(path.c_str(), target.data(), target.size());
  if (got <= 0) return path;
  target.resize(static_cast<std::size_t>(got));
  // A relative target counts from the link's own directory: /a/b/c pointing to d gives /a/b/d.
  return target.front() == '/' ? target : DirectoryOf(path) + "/" + target;
}

bool SameFile(int fd, const std::string& path) {
  struct stat held {
  }, named{};
  if (::fstat(fd, &held) != 0) return false;
  int look = -1;
  try {
    look = OpenByTheLinkRule(path, O_PATH, O_CLOEXEC, false);
  } catch (const FileFault&) {
    return false;
  }
  if (look < 0) return false;
  const bool same = ::fstat(look, &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino;
  ::close(look);
  return same;
}

// The lock, waited for; a file system without locks is used unlocked.
void Lock(int fd, void (*whileLocked)(std::int64_t)) {
  constexpr int StepMs = 50;
  for (std::int64_t waited = 0;;) {
    // Tried without blocking and repeated every 50 ms, so that whileLocked gets its turn, first
    // with 0, then with 50, and can end the wait by throwing.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return;
    if (errno == EINTR) continue;
    if (errno == ENOLCK || errno == EINVAL || errno == EOPNOTSUPP) return;
    if (errno != EWOULDBLOCK) Fault("cannot lock it: ", errno);
    if (whileLocked) whileLocked(waited);
    ::poll(nullptr, 0, StepMs);
    waited += StepMs;
  }
}

bool ReadAll(int fd, std::string& bytes) {
  bytes.clear();
  char buffer[65536];
  for (off_t at = 0;;) {
    const ssize_t got = ::pread(fd, buffer, sizeof buffer, at);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    bytes.append(buffer, static_cast<std::size_t>(got));
    at += got;
  }
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      // A write that returns 0 sets no errno, so one is chosen here for the caller's message.
      if (wrote == 0) errno = ENOSPC;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
  return true;
}

}  // namespace

// The source is left with -1, so that only one destructor closes the descriptor and the lock
// outlives the move.
KeptFile::KeptFile(KeptFile&& other) noexcept
    : fd(std::exchange(other.fd, -1)),
      path(std::move(other.path)),
      target(std::move(other.target)),
      created(other.created),
      bytes(std::move(other.bytes)) {}

KeptFile& KeptFile::operator=(KeptFile&& other) noexcept {
  if (this != &other) {
    if (fd >= 0) ::close(fd);
    fd = std::exchange(other.fd, -1);
    path = std::move(other.path);
    target = std::move(other.target);
    created = other.created;
    bytes = std::move(other.bytes);
  }
  return *this;
}

KeptFile::~KeptFile() {
  if (fd >= 0) ::close(fd);
}

KeptFile OpenKeptFile(const std::string& path, void (*whileLocked)(std::int64_t)) {
  constexpr int Attempts = 64;  // replaced under us each time: give up
  for (int attempt = 0; attempt < Attempts; ++attempt) {
    struct stat before {};
    // Asked before the open, which may create the file. A link counts as existing even when its
    // target does not, so created stays false for it.
    const bool existed = ::lstat(path.c_str(), &before) == 0;
    KeptFile file;
    file.fd = OpenByTheLinkRule(path, O_RDONLY, O_CLOEXEC | O_NOCTTY, true);
    if (file.fd < 0) Fault("", errno);
    file.path = path;
    file.created = !existed;
    if (file.created) ::fchmod(file.fd, 0600);
    // The content is read only under the lock, so a run that waited sees what the former holder
    // left. When SameFile then fails, the next round begins by destroying file, which closes the
    // stale descriptor.
    Lock(file.fd, whileLocked);
    // The run that held the lock may have put a new file in its place, or taken it away.
    if (!SameFile(file.fd, path)) continue;
    file.target = TargetOf(path);
    if (!ReadAll(file.fd, file.bytes)) Fault("", errno);
    return file;
  }
  throw FileFault(0, "it keeps being replaced while it is opened");
}

void ReplaceKeptFile(KeptFile& file, std::string_view bytes) {
  // Working from the target keeps a link in place, and a temporary in the same directory lets the
  // rename stay within one file system.
  const std::string dir = DirectoryOf(file.target);
  const std::string base = file.target.substr(file.target.find_last_of('/') + 1);
  std::string temporary = dir + "/." + base + ".XXXXXX";
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) Fault("cannot make a new file beside it: ", errno);
  // Synced before the rename, or a system crash could leave the name on a file whose data never
  // reached the disk.
  const bool written = WriteAll(fd, bytes) && ::fsync(fd) == 0;
  // close and unlink may change errno, so the cause is saved first.
  const int error = errno;
  ::close(fd);
  if (!written) {
    ::unlink(temporary.c_str());
    Fault("cannot write it: ", error);
  }
  if (BeforeKeptFileRename) BeforeKeptFileRename();
  if (::rename(temporary.c_str(), file.target.c_str()) != 0) {
    const int failed = errno;
    ::unlink(temporary.c_str());
    Fault("cannot put the new one in its place: ", failed);
  }
  file.created = false;
  // The rename itself reaches the disk.
  const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
}

void AbandonKeptFile(KeptFile& file) {
  if (file.fd < 0) return;
  struct stat held {};
  // Deleted only while it is still empty and still the file behind the path, and before the close,
  // so that the lock covers the removal.
  if (file.created && ::fstat(file.fd, &held) == 0 && held.st_size == 0 && SameFile(file.fd, file.path))
    ::unlink(file.target.c_str());
  ::close(file.fd);
  file.fd = -1;
}

std::optional<ReadFileResult> ReadWholeFile(const std::string& path) {
  // O_NONBLOCK keeps the open from hanging on a FIFO without a writer. ENOENT alone gives an empty
  // result; other failures to open throw.
  const int fd = OpenByTheLinkRule(path, O_RDONLY, O_CLOEXEC | O_NOCTTY | O_NONBLOCK, false);
  if (fd < 0 && errno == ENOENT) return std::nullopt;
  if (fd < 0) Fault("", errno);
  ReadFileResult result;
  struct stat info {};
  const bool read = ::fstat(fd, &info) == 0 && ReadAll(fd, result.bytes);
  const int error = errno;
  ::close(fd);
  if (!read) Fault("", error);
  result.owner = info.st_uid;
  return result;
}

std::optional<std::uint32_t> OwnerOf(const std::string& path) {
  const int fd = OpenByTheLinkRule(path, O_PATH, O_CLOEXEC, false);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  const bool known = ::fstat(fd, &info) == 0;
  ::close(fd);
  if (!known) return std::nullopt;
  return info.st_uid;
}

bool OwnedByUsOrRoot(std::uint32_t owner) { return owner == 0 || owner == ::geteuid(); }

void FillRandom(void* bytes, std::size_t count) {
  auto* at = static_cast<unsigned char*>(bytes);
  while (count > 0) {
    // getrandom may give fewer bytes than asked or be interrupted by a signal, so it is repeated
    // until the count is met.
    const ssize_t got = ::getrandom(at, count, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) Fault("no random bytes from the system: ", errno);
    at += got;
    count -= static_cast<std::size_t>(got);
  }
}

}  // namespace kelmo::platform
