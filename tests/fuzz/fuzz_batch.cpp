// Arbitrary bytes as a board (either version's record sizes, with or without USERSXI.BBS
// and CONFIG.RA): --check, and --find and --duplicates on a field in every format (or
// --suspects in one), must end with a status, the same in each format, and write what the
// format promises: JSON Lines that parse, UTF-8 that is valid, text whose only controls
// are its line ends, and match objects that say what the UTF-8 entries say.
#include <fcntl.h>
#include <sanitizer/common_interface_defs.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <initializer_list>
#include <string>

#include "control/batch.h"
#include "control/command_line.h"
#include "platform/backend.h"
#include "platform/batch/batch_backend.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "support/fixture_db.h"
#include "support/json_reader.h"
#include "userdb/layout.h"

namespace {

using kelmo::CommandLine;
using Mode = CommandLine::Mode;

// Standard error as it was: the runs' own messages go to a file, findings and the
// sanitizers' reports here.
int Said() {
  static const int fd = [] {
    const int saved = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 10);
    __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<std::intptr_t>(saved)));
    return saved;
  }();
  return fd;
}

[[noreturn]] void Finding(const std::string& what, const std::string& output) {
  const std::string text =
      "fuzz_batch: " + what + "\n--- output (" + std::to_string(output.size()) + " bytes) ---\n" + output + "\n---\n";
  if (::write(Said(), text.data(), text.size()) < 0) std::abort();
  std::abort();
}

struct Captured {
  int status = 0;
  std::string out;
};

// One run with its standard output caught in a file, and its messages in another.
template <class Run>
Captured Capture(Run run) {
  Said();
  std::fflush(stdout);
  std::fflush(stderr);
  const int savedOut = ::dup(STDOUT_FILENO), savedErr = ::dup(STDERR_FILENO);
  const int out = ::open("stdout.txt", O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const int err = ::open("stderr.txt", O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (savedOut < 0 || savedErr < 0 || out < 0 || err < 0) std::abort();
  ::dup2(out, STDOUT_FILENO);
  ::dup2(err, STDERR_FILENO);
  ::close(out);
  ::close(err);
  Captured captured;
  std::string escaped;
  int ended = 0;
  try {
    captured.status = run();
  } catch (const std::exception& failure) {
    escaped = failure.what();  // the program would end with status 3, the run unfinished
  } catch (const kelmo::platform::TerminateSignal& terminate) {
    ended = terminate.signal;  // from outside: the fuzzing ends of it, as the program would
  }
  kelmo::platform::CloseAllFiles();
  std::fflush(stdout);
  std::fflush(stderr);
  ::dup2(savedOut, STDOUT_FILENO);
  ::dup2(savedErr, STDERR_FILENO);
  ::close(savedOut);
  ::close(savedErr);
  if (ended != 0) {
    std::signal(ended, SIG_DFL);
    std::raise(ended);
  }
  captured.out = kelmo::test::ReadBytes("stdout.txt");
  if (!escaped.empty()) Finding("an exception left the run: " + escaped, captured.out);
  return captured;
}

// Bytes laid out as whole records of `size` (at least `records` of them), repeating the
// bytes or padding with zeros; as they are when not `whole`.
std::string AsRecords(const std::string& bytes, std::size_t size, std::size_t records, bool whole, bool repeat) {
  if (!whole) return bytes;
  const std::size_t count = std::max(records, (bytes.size() + size - 1) / size);
  std::string out = bytes;
  if (repeat && !bytes.empty()) {
    while (out.size() < count * size) out += bytes;
  }
  out.resize(count * size, '\0');
  return out;
}

// No control byte but the line ends: CR LF in the report's text, LF elsewhere.
void CheckControls(const std::string& what, const std::string& text, bool crLf) {
  for (std::size_t k = 0; k < text.size(); ++k) {
    const auto byte = static_cast<unsigned char>(text[k]);
    const bool lineEnd = crLf ? (byte == '\r' && k + 1 < text.size() && text[k + 1] == '\n') ||
                                    (byte == '\n' && k > 0 && text[k - 1] == '\r')
                              : byte == '\n';
    if ((byte < 0x20 || byte == 0x7F) && !lineEnd) Finding(what + ": a control byte that is not a line end", text);
  }
}

void CheckUtf8(const std::string& what, const std::string& text) {
  if (!kelmo::test::IsUtf8(text)) Finding(what + ": not UTF-8", text);
  CheckControls(what, text, false);
}

// The objects of the run's kind; a note (what a search could not test) may come with them.
std::size_t CheckJson(const std::string& what, const std::string& text, const char* kind) {
  std::string error;
  const auto lines = kelmo::test::ParseJsonLines(text, &error);
  if (!lines) Finding(what + ": not JSON Lines: " + error, text);
  std::size_t objects = 0;
  for (const kelmo::test::JsonValue& line : *lines) {
    if (line["kind"].text == "note" && line["text"].kind == kelmo::test::JsonValue::Kind::String) continue;
    if (line["kind"].text != kind) Finding(what + ": an object of another kind", text);
    ++objects;
    const std::size_t users = line["users"].items.size() + (line["user"].members.empty() ? 0 : 1);
    if (users != (std::string(kind) == "match" ? 1u : 2u)) Finding(what + ": an object without its users", text);
  }
  return objects;
}

// A JSON value as the text block shows it: each control character as '?'.
std::string Shown(const std::string& utf8) {
  std::string out = utf8;
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return out;
}

// Each match object has its entry in the UTF-8 block, in the same order and with the same
// values: the two forms are read from the same records.
void CheckMatchesAgree(const std::string& what, const std::string& json, const std::string& utf8) {
  std::size_t at = 0;
  const auto matches = kelmo::test::ParseJsonLines(json);
  for (const kelmo::test::JsonValue& match : *matches) {
    if (match["kind"].text == "note") continue;
    const kelmo::test::JsonValue& user = match["user"];
    const std::string entry = "Rec #       " + match["record"].text + "\nUser:       " + Shown(user["name"].text) +
                              "  (" + Shown(user["handle"].text) + ")\nLocation:   " + Shown(user["location"].text) +
                              "\n";
    const std::size_t found = utf8.find(entry, at);
    if (found == std::string::npos) Finding(what + ": a match object unlike its entry in UTF-8: " + entry, utf8);
    at = found + entry.size();
    // The password is shown as stars, as many as it has.
    if (utf8.compare(at, 12, "Password:   ") != 0) Finding(what + ": no password line after " + entry, utf8);
    at = utf8.find_first_not_of('*', at + 12);
    const std::string rest = "\nBirthdate:  " + Shown(user["birthdate"].text) +
                             "\nHome Phone: " + Shown(user["home_phone"].text) +
                             "\nData Phone: " + Shown(user["data_phone"].text) + "\n\n";
    if (at == std::string::npos || utf8.compare(at, rest.size(), rest) != 0)
      Finding(what + ": a match object unlike its entry in UTF-8: " + entry + "..." + rest, utf8);
    at += rest.size();
  }
}

// One search in each of these formats: the same status each time, each output as promised.
void SearchInFormats(CommandLine line, const std::string& what, const char* kind,
                     std::initializer_list<const char*> formats) {
  int first = -1;
  std::string utf8, json;
  for (const char* format : formats) {
    line.format = format;
    std::filesystem::remove("KELMO.LST");
    const Captured run = Capture([&] { return kelmo::RunBatch(line, ""); });
    const std::string label = what + " --format " + format;
    // 2 is a pattern the search cannot take.
    if (run.status != 0 && run.status != 1 && run.status != 3 && !(run.status == 2 && line.mode == Mode::Find))
      Finding(label + ": status " + std::to_string(run.status), run.out);
    if (first < 0) first = run.status;
    if (run.status != first)
      Finding(label + ": status " + std::to_string(run.status) + ", not " + std::to_string(first) +
                  " as in the first format",
              run.out);
    if (line.format == "text") {
      CheckControls(label + " (summary)", run.out, false);
      std::error_code missing;
      if (std::filesystem::exists("KELMO.LST", missing))
        CheckControls(label, kelmo::test::ReadBytes("KELMO.LST"), true);
      if (run.status == 0 && !std::filesystem::exists("KELMO.LST", missing)) Finding(label + ": found, no report", "");
    } else if (line.format == "utf8") {
      utf8 = run.out;
      CheckUtf8(label, run.out);
      if (run.status == 0 && run.out.empty()) Finding(label + ": found, nothing written", run.out);
    } else {
      json = run.out;
      const std::size_t objects = CheckJson(label, run.out, kind);
      if (run.status == 0 && objects == 0) Finding(label + ": found, no object", run.out);
      if (run.status == 1 && objects != 0) Finding(label + ": objects, status 1", run.out);
    }
  }
  if (line.mode == Mode::Find && first == 0 && formats.size() == 3) CheckMatchesAgree(what, json, utf8);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t Head = 7;
  if (size < Head) return 0;
  static kelmo::test::TempDir* dir = new kelmo::test::TempDir();
  static kelmo::platform::BatchBackend* backend = new kelmo::platform::BatchBackend();
  (void)dir;
  kelmo::platform::SetActiveBackend(backend);
  const std::string input(reinterpret_cast<const char*>(data), size);
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(input[k]); };
  // Head: the board's shape, its records, the pattern's length, the split between the
  // files, CONFIG.RA's version, the field searched (or the threshold and format of the
  // likely-same search).
  const unsigned shape = byte(0);
  const bool version2 = (shape & 1) != 0, withExtension = (shape & 2) != 0, withConfig = (shape & 4) != 0;
  const bool whole = (shape & 8) != 0, repeat = (shape & 16) != 0, patternInCp437 = (shape & 32) != 0;
  const std::size_t records = byte(1) % 16;
  const std::size_t patternLength = std::min<std::size_t>(byte(2) % 34, size - Head);
  std::string pattern = input.substr(Head, patternLength);
  const std::string files = input.substr(Head + patternLength);
  const std::size_t split = files.empty() ? 0 : byte(3) * files.size() / 255;
  const std::size_t userSize = version2 ? kelmo::Ra2UserRecordSize : kelmo::UserRecordSize;
  const std::size_t extSize = version2 ? kelmo::Ra2UserExtRecordSize : kelmo::UserExtRecordSize;

  for (const char* name : {"USERS.BBS", "USERSXI.BBS", "CONFIG.RA", "KELMO.LST"}) std::filesystem::remove(name);
  kelmo::test::WriteBytes("USERS.BBS", AsRecords(files.substr(0, split), userSize, records, whole, repeat));
  if (withExtension)
    kelmo::test::WriteBytes("USERSXI.BBS", AsRecords(files.substr(split), extSize, records, whole, repeat));
  if (withConfig) kelmo::test::WriteBytes("CONFIG.RA", input.substr(4, 2));
  if (patternInCp437) pattern = kelmo::platform::Cp437StringToUtf8(pattern);
  if (pattern == "-") pattern = "*";  // would read standard input, which a fuzz run does not give

  CommandLine line;
  if ((shape & 0xC0) == 0xC0) {
    // The likely-same search learns from many pairs whatever the board's size: too slow
    // to run beside the others on every input, so an input runs it alone, in one format.
    line.mode = Mode::Suspects;
    line.minScore = byte(6) < 128 ? -1 : (byte(6) % 20) / 2.0;
    const char* const formats[] = {"text", "utf8", "json"};
    SearchInFormats(line, "--suspects", "suspect", {formats[byte(6) % 3]});
    kelmo::platform::SetActiveBackend(nullptr);
    return 0;
  }
  line.mode = Mode::Check;
  const Captured check = Capture([&] { return kelmo::RunCheck(line); });
  if (check.status != 0 && check.status != 3) Finding("--check: status " + std::to_string(check.status), check.out);
  CheckControls("--check", check.out, false);
  // One field an input: five times the inputs a second.
  const char field = static_cast<char>('1' + byte(6) % 5);
  line = {};
  line.field = std::string(1, field);
  line.mode = Mode::Find;
  line.pattern = pattern;
  SearchInFormats(line, std::string("--find ") + field, "match", {"text", "utf8", "json"});
  line.mode = Mode::Duplicates;
  SearchInFormats(line, std::string("--duplicates ") + field, "duplicate", {"text", "utf8", "json"});
  kelmo::platform::SetActiveBackend(nullptr);
  return 0;
}
