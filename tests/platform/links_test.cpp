// Symbolic links among the board's files: followed only when the account running the
// program or root made them. Links of other accounts can only be made as root, so these
// tests skip otherwise.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/files.h"
#include "support/fixture_db.h"

namespace kelmo::platform {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

constexpr uid_t Nobody = 65534;
constexpr uid_t Daemon = 1;

std::string LowerCase(std::string name) {
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

void MakeLink(const std::string& target, const std::string& name, uid_t owner) {
  std::filesystem::create_symlink(target, name);
  ASSERT_EQ(::lchown(name.c_str(), owner, static_cast<gid_t>(-1)), 0) << name;
}

// Each file the program opens, opened as it opens it, with what it read.
struct Opening {
  const char* dosName;
  std::function<std::string()> open;
};
const Opening Openings[] = {
    {"KELMO.LST",
     [] {
       OpenForAppending(3, "KELMO.LST");
       WriteFile(3, "hit\r\n");
       CommitPiece(3);
       CloseFile(3);
       return std::string("appended");
     }},
    {"USERS.BBS",
     [] {
       OpenForReading(1, "USERS.BBS");
       const std::string bytes(PeekFile(1, 0, 100));
       CloseFile(1);
       return bytes;
     }},
    {"USERSXI.BBS",
     [] {
       OpenForReading(2, "USERSXI.BBS");
       const std::string bytes(PeekFile(2, 0, 100));
       CloseFile(2);
       return bytes;
     }},
    {"CONFIG.RA",
     [] {
       const auto pieces = ReadDosFilePieces("CONFIG.RA", {0}, 100);
       return pieces.empty() ? std::string("absent") : pieces[0];
     }},
    {"USERS.BBS", [] { return std::to_string(DosFileLength("USERS.BBS").value_or(-1)); }},
};

// The fault a refused link gives, or "" when the opening went through.
std::string RefusalOf(const Opening& opening, const std::string& nameOnDisk) {
  try {
    opening.open();
  } catch (const FileFault& fault) {
    EXPECT_EQ(fault.unusable, nameOnDisk) << opening.dosName;
    return fault.what();
  }
  return "";
}

#define SKIP_UNLESS_ROOT()                                               \
  if (::geteuid() != 0) {                                                \
    GTEST_SKIP() << "links of another account can only be made as root"; \
  }

TEST(Links, ALinkOfAnotherAccountIsRefusedDanglingOrNotAndNothingBehindItIsTouched) {
  SKIP_UNLESS_ROOT();
  for (const Opening& opening : Openings) {
    TempDir dir;
    WriteBytes("secret", "root's own bytes");
    ::chmod("secret", 0600);
    // Found in any case, as the board's files are.
    const std::string name = LowerCase(opening.dosName);
    for (const char* target : {"secret", "nowhere"}) {
      std::filesystem::remove(name);
      MakeLink(target, name, Nobody);
      EXPECT_TRUE(FindFirst(opening.dosName)) << "a planted link is not taken for absence: " << opening.dosName;
      EXPECT_EQ(RefusalOf(opening, name), "it is a symbolic link that belongs to another account (uid 65534)")
          << opening.dosName << " -> " << target;
      EXPECT_EQ(ReadBytes("secret"), "root's own bytes");
      EXPECT_FALSE(std::filesystem::exists("nowhere")) << "nothing is made through the link";
      EXPECT_EQ(OpenFileCount(), 0);
    }
  }
}

TEST(Links, ALinkOfThisAccountOrOfRootIsFollowedToItsOneTarget) {
  SKIP_UNLESS_ROOT();
  for (const Opening& opening : Openings) {
    TempDir dir;
    const std::string name = LowerCase(opening.dosName);
    std::filesystem::create_directory("elsewhere");
    WriteBytes("elsewhere/file", "the sysop's file");
    MakeLink("elsewhere/file", name, 0);
    const std::string read = opening.open();
    EXPECT_TRUE(read == "the sysop's file" || read == "16" || read == "appended") << opening.dosName << ": " << read;
    if (read == "appended") {
      EXPECT_EQ(ReadBytes("elsewhere/file"), "the sysop's filehit\r\n");
    }
    // A link to a link is one step too many, whoever made them.
    std::filesystem::remove(name);
    MakeLink("file", "elsewhere/second", 0);
    MakeLink("elsewhere/second", name, 0);
    EXPECT_EQ(RefusalOf(opening, name), "it is a symbolic link to another symbolic link") << opening.dosName;
  }
  // The sysop's link to where the report should be: the report is made there.
  TempDir dir;
  MakeLink("made.lst", "KELMO.LST", 0);
  EXPECT_EQ(RefusalOf(Openings[0], ""), "");
  EXPECT_EQ(ReadBytes("made.lst"), "hit\r\n");
}

// Runs as another account for its lifetime, as far as the files see.
class ActingAs {
 public:
  explicit ActingAs(uid_t uid) { acting = ::seteuid(uid) == 0; }
  ~ActingAs() {
    if (acting) {
      EXPECT_EQ(::seteuid(0), 0);
    }
  }
  bool acting = false;
};

TEST(Links, AnOrdinaryAccountFollowsItsOwnLinksAndRootsButNoOtherAccounts) {
  SKIP_UNLESS_ROOT();
  TempDir dir;
  ::chmod(".", 0777);
  WriteBytes("target", "bytes");
  ::chmod("target", 0666);
  const struct {
    uid_t owner;
    std::string refusal;
  } cases[] = {
      {Nobody, ""},
      {0, ""},
      {Daemon, "it is a symbolic link that belongs to another account (uid 1)"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove("USERS.BBS");
    MakeLink("target", "USERS.BBS", c.owner);
    ActingAs nobody(Nobody);
    ASSERT_TRUE(nobody.acting);
    EXPECT_EQ(RefusalOf(Openings[1], "USERS.BBS"), c.refusal) << "a link of uid " << c.owner;
  }
}

}  // namespace
}  // namespace kelmo::platform
