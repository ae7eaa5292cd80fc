// The administrator's tool for the shared brain, against the account the programs use (the
// compiled-in settings, or VIMO_FTP_HOST and the others from the environment):
//
//   vimo_admin generations                                  the generations, newest first
//   vimo_admin restore NAME                                 puts that generation back as /brain.txt
//   vimo_admin lessons [--since YYYYMMDD] [--computer NAME] the recorded lessons, newest first
//   vimo_admin undo --computer NAME [--since YYYYMMDD]      takes back that computer's lessons
//   vimo_admin block WORD...  /  vimo_admin unblock WORD... changes /spärrlista.txt
//
// A command that changes the server says what it will change and asks on the terminal; --yes
// answers for it (for scripts). The exit status is 0 only when the command did what it said.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/Settings.h"
#include "common/TextFile.h"
#include "common/Windows1252.h"
#include "ftp/CFtp.h"
#include "sync/BrainAdmin.h"
#include "sync/ServerLayout.h"
#include "sync/SharedBrain.h"
#include "sync/SharedFiles.h"

namespace {

// The parsed command line: the first argument that is neither an option nor an option's value
// becomes the command, and every later such argument is added to words. Only --since and
// --computer take a value, and --yes may stand anywhere.
struct Arguments {
  std::string command;
  std::vector<std::string> words;  // Windows-1252
  // Keyed by the option as typed, dashes included (for example "--since"). A repeated option keeps
  // its last value.
  std::map<std::string, std::string> options;
  bool yes = false;
};

int Usage() {
  std::fprintf(
      stderr,
      "usage: vimo_admin generations | restore NAME | lessons [--since YYYYMMDD] [--computer NAME]\n"
      "       | undo --computer NAME [--since YYYYMMDD] | block WORD... | unblock WORD...   [--yes]\n");
  // Status 2 tells a usage error apart from the status 1 of a command that failed. Both main and
  // Run return it directly as the exit status.
  return 2;
}

// Returns nullopt for any other word that starts with "--". That includes --since or --computer
// given as the last argument with no value after it, because the i + 1 < argc test fails and the
// word then reaches the starts_with branch.
std::optional<Arguments> Parse(int argc, char** argv) {
  Arguments arguments;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--yes") {
      arguments.yes = true;
    } else if ((argument == "--since" || argument == "--computer") && i + 1 < argc) {
      // The ++i consumes the value, so it is never taken as the command or as a word.
      arguments.options[argument] = W(argv[++i]);
    } else if (argument.starts_with("--")) {
      return std::nullopt;
    } else if (arguments.command.empty()) {
      arguments.command = argument;
    } else {
      arguments.words.push_back(W(argument));
    }
  }
  return arguments;
}

// Text from the server and from the command line is kept as Windows-1252 and is converted to UTF-8
// only when it is printed.
std::string Shown(std::string_view cp1252) {
  return Windows1252ToUtf8(cp1252);
}

// Asks on the terminal; a script must answer with --yes.
bool Confirmed(const Arguments& arguments) {
  if (arguments.yes) return true;
  // When stdin is not a terminal, the command stops here instead of reading an answer that no one
  // will type.
  if (isatty(STDIN_FILENO) == 0) {
    std::fprintf(stderr, "Not changed: confirm with --yes when not on a terminal.\n");
    return false;
  }
  std::printf("Go ahead? [y/N] ");
  std::fflush(stdout);
  std::string answer;
  std::getline(std::cin, answer);
  // An empty line, end of input, or anything else not listed here (for example "Yes") counts as
  // no.
  return answer == "y" || answer == "Y" || answer == "yes" || answer == "j" || answer == "ja";
}

class Admin {
 public:
  // Each run stages its downloaded and edited files in a fresh temporary folder with a random
  // name. create_directories throws std::filesystem::filesystem_error if the folder cannot be
  // made, and the destructor removes the folder again while ignoring errors.
  Admin(CFtp& ftp, Arguments arguments)
      : ftp_(ftp),
        arguments_(std::move(arguments)),
        folder_(std::filesystem::temp_directory_path() / ("vimo-admin-" + RandomHexName())) {
    std::filesystem::create_directories(folder_);
  }
  ~Admin() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  // A copy would hold the same folder, and both destructors would remove it.
  Admin(const Admin&) = delete;
  Admin& operator=(const Admin&) = delete;

  int Run();

 private:
  int Generations();
  int Restore();
  int Lessons();
  int Undo();
  int Block(bool add);
  std::optional<std::vector<LessonRecord>> Selected();
  std::optional<std::string> BrainNow();
  // Prints the Windows-1252 message as UTF-8 on stderr and gives exit status 1.
  static int Failed(const std::string& what) {
    std::fprintf(stderr, "%s\n", Shown(what).c_str());
    return 1;
  }

  CFtp& ftp_;
  Arguments arguments_;
  std::filesystem::path folder_;
  SleepingWaiter waiter_;
};

// The number of words must match exactly. For example, "restore A B" or "undo" without --computer
// falls through to Usage and gives status 2. Options that a command does not use, such as --since
// on generations, are ignored.
int Admin::Run() {
  const std::string& command = arguments_.command;
  const std::size_t words = arguments_.words.size();
  if (command == "generations" && words == 0) return Generations();
  if (command == "restore" && words == 1) return Restore();
  if (command == "lessons" && words == 0) return Lessons();
  if (command == "undo" && words == 0 && arguments_.options.contains("--computer")) return Undo();
  if ((command == "block" || command == "unblock") && words > 0) return Block(command == "block");
  return Usage();
}

int Admin::Generations() {
  const auto listing = ListRoot(ftp_);
  if (!listing) return Failed("Cannot list the login folder.");
  // Prints one tab-separated line per generation: its name, its day and its record count.
  for (const Generation& generation : GenerationsIn(*listing))
    std::printf("%s\t%d\t%llu records\n", generation.name.c_str(), generation.day,
                static_cast<unsigned long long>(generation.records));
  return 0;
}

int Admin::Restore() {
  const std::string& name = arguments_.words[0];
  std::printf(
      "/brain.txt will be replaced by %s: every lesson taught since that generation was written is lost "
      "(the brain as it is now is kept as a generation first).\n",
      Shown(name).c_str());
  // The warning is printed before asking. A refusal returns 1 before anything on the server is
  // touched.
  if (!Confirmed(arguments_)) return 1;
  std::string failure;
  // The brain as it is now first, so that the restore can itself be taken back.
  const auto keepOnly = [](const std::filesystem::path&) { return false; };
  // The edit function makes no edit, yet the call still goes through ChangeSharedBrain. Its
  // kNothingChanged failure is accepted, but any other failure stops here, before
  // RestoreGeneration runs.
  if (!ChangeSharedBrain(ftp_, waiter_, folder_, keepOnly, failure) && failure != kNothingChanged)
    return Failed("Not restored: " + failure);
  if (!RestoreGeneration(ftp_, waiter_, name, folder_ / "restore.txt", failure))
    return Failed("Not restored: " + failure);
  std::printf("%s is /brain.txt again.\n", Shown(name).c_str());
  return 0;
}

std::optional<std::vector<LessonRecord>> Admin::Selected() {
  const auto records = ReadLessonRecords(ftp_, folder_ / "records.txt");
  if (!records) return std::nullopt;
  int since = 0;
  if (const auto found = arguments_.options.find("--since"); found != arguments_.options.end())
    since = std::atoi(found->second.c_str());
  const auto computer = arguments_.options.find("--computer");
  return SelectLessonRecords(*records, since, computer == arguments_.options.end() ? "" : computer->second);
}

int Admin::Lessons() {
  const auto records = Selected();
  if (!records) return Failed("Cannot read the lesson records in /lektioner.");
  // Indexed by the integer value of the record's kind, so this order must follow the enum's
  // values.
  static const char* const kinds[] = {"taught", "corrected", "refused"};
  // The records are walked from the back, so the last record read is printed first.
  for (auto record = records->rbegin(); record != records->rend(); ++record) {
    std::printf("%s\t%s\t%s\t%s\t%s\n", Shown(record->when).c_str(), Shown(record->computer).c_str(),
                kinds[static_cast<int>(record->kind)], Shown(record->question).c_str(),
                Shown(record->answer).c_str());
  }
  return 0;
}

std::optional<std::string> Admin::BrainNow() {
  const std::filesystem::path brain = folder_ / "now.txt";
  // Any now.txt left in the folder is removed before the download.
  RemoveFile(brain);
  if (!ftp_.GetFile(std::string(remote::kBrain), brain, false)) return std::nullopt;
  return ReadFileBytes(brain);
}

int Admin::Undo() {
  const auto records = Selected();
  if (!records) return Failed("Cannot read the lesson records in /lektioner.");
  const auto brain = BrainNow();
  if (!brain) return Failed("Cannot read /brain.txt.");
  std::vector<RecordEdit> planned;
  // This first EditBrain runs on a snapshot and only collects the plan that is printed. The real
  // edit happens later, inside ChangeSharedBrain.
  EditBrain(*brain, UndoEdits(*records), &planned);
  for (const RecordEdit& edit : planned) {
    std::printf("%s: %s -> %s\n", edit.revertedTo ? "revert" : "remove", Shown(edit.question).c_str(),
                edit.revertedTo ? Shown(*edit.revertedTo).c_str() : "(no record)");
  }
  std::printf("%zu of %zu recorded lessons still stand in /brain.txt and will be taken back.\n",
              planned.size(), records->size());
  // When no recorded lesson still stands, nothing is asked and the exit status is 0.
  if (planned.empty()) return 0;
  if (!Confirmed(arguments_)) return 1;
  std::string failure;
  std::size_t made = 0;
  const auto takeBack = [&](const std::filesystem::path& file) {
    std::vector<RecordEdit> done;
    // The edits are computed again on the file that ChangeSharedBrain supplies, not on the
    // snapshot. A missing file is read as empty. made therefore counts the edits actually applied,
    // which can differ from planned.size() if the brain changed in between.
    const std::string edited = EditBrain(ReadFileBytes(file).value_or(""), UndoEdits(*records), &done);
    made = done.size();
    return WriteFileAtomically(file, edited);
  };
  if (!ChangeSharedBrain(ftp_, waiter_, folder_, takeBack, failure))
    return Failed("Not taken back: " + failure);
  std::printf("%zu lessons taken back.\n", made);
  return 0;
}

int Admin::Block(bool add) {
  const std::vector<std::string>& words = arguments_.words;
  const auto brain = BrainNow();
  if (!brain) return Failed("Cannot read /brain.txt.");
  std::string list;
  // The words are joined one per line and parsed as a block list file, so they are matched by the
  // same rules as /spärrlista.txt.
  for (const std::string& word : words) list += word + "\n";
  const BlockList blocked = BlockList::Parse(list);
  // The count is taken only when blocking. Unblocking never touches /brain.txt.
  const std::size_t holding = add ? BlockEdits(*brain, blocked).size() : 0;
  for (const std::string& word : words)
    std::printf("%s: %s\n", add ? "block" : "unblock", Shown(word).c_str());
  if (add) std::printf("%zu records of /brain.txt hold them and will be removed.\n", holding);
  if (!Confirmed(arguments_)) return 1;
  std::string failure;
  const auto changeList = [&](const std::string& content) {
    return add ? BlockListWith(content, words, {}) : BlockListWith(content, {}, words);
  };
  // The block list is changed first. If the brain change below then fails, the words stay blocked
  // and the message says so.
  if (!ChangeBlockList(ftp_, waiter_, folder_, changeList, failure))
    return Failed("The block list was not changed: " + failure);
  if (!add || holding == 0) return 0;
  const auto removeHolding = [&](const std::filesystem::path& file) {
    const std::string content = ReadFileBytes(file).value_or("");
    // The holding records are found again in the current file content, not in the snapshot that
    // gave holding.
    return WriteFileAtomically(file, EditBrain(content, BlockEdits(content, blocked)));
  };
  if (!ChangeSharedBrain(ftp_, waiter_, folder_, removeHolding, failure))
    return Failed("Blocked, but the records were not removed: " + failure);
  std::printf("Blocked; the records that held them are removed.\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const auto arguments = Parse(argc, argv);
  // A parse failure or a missing command gives the usage text before any connection is made.
  if (!arguments || arguments->command.empty()) return Usage();
  const ServerSettings settings = ReadServerSettings();
  CFtp ftp;
  if (!ftp.ConnectTo(settings, ftp.TlsMemory())) {
    std::fprintf(stderr, "Cannot log in to %s:%d.\n", settings.host.c_str(), settings.port);
    return 1;
  }
  ftp.TransferType(1);
  int status = 0;
  {
    // The inner scope destroys Admin, and so removes its temporary folder, before the connection
    // is closed.
    Admin admin(ftp, *arguments);
    status = admin.Run();
  }
  ftp.CloseConnection();
  return status;
}
