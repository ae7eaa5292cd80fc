#include "sync/MainWindowServer.h"

#include <algorithm>
#include <cstdio>
#include <random>
#include <utility>

#include "chat/BlockList.h"
#include "chat/BrainRecords.h"
#include "chat/BrainStore.h"
#include "chat/LessonJournal.h"
#include "chat/SpeechVoice.h"
#include "common/EveryOtherError.h"
#include "common/TextFile.h"
#include "common/Windows1252.h"
#include "sync/FlagMessagesFile.h"
#include "sync/LessonRecords.h"
#include "sync/ServerLayout.h"
#include "sync/SharedBrain.h"
#include "sync/SharedFiles.h"

namespace {

// A message as the flag shows it: commas back, and no more than fits on the flag many times over,
// so that an oversized file cannot stall the window.
std::string FlagShown(const std::string& stored) {
  constexpr std::size_t kMostShown = 4096;
  std::string shown = BrainStore::ToShown(stored.substr(0, kMostShown));
  if (stored.size() > kMostShown) shown += "...";
  return shown;
}

constexpr std::int32_t kAsciiTransfer = 1;

std::string CriticalErrorText() {
  return W(
      "Du var just precis nära att förstöra hela Vimos hjärna! På något sätt har du nollställt "
      "hjärnan, och nu höll du på att ladda upp den!\n\n"
      "Nollställningen kan bero på någon av dessa orsaker:\n\n"
      "1: Du körde Vimo direkt, utan att zippa upp först. Du måste zippa upp Vimo innan du kan "
      "köra det.\n"
      "2: Du är släkt med Fenrok, och raderade hela hjärnan med flit. GÖR INTE DET! VIMO SER ALLT!"
      "\n\n"
      "Försäkra dig om att du inte gjort något av ovanstående, och kör sedan Vimo igen. Vimo "
      "stängs nu av.");
}

std::string UploadErrorText() {
  return W(
      "Ett fel uppstod. Är du ansluten till internet?\n\n"
      "Gå tillbaks till Vimo och försöka igen? (Trycker du nej sparas det du lärt honom till nästa gång.)");
}

}  // namespace

// Marks one action as running for the span of a handler, so that handlers called nested inside it
// (through the event pump or a modal dialog) leave the connection alone.
class MainWindowServer::ActionScope {
 public:
  ActionScope(MainWindowServer& server, Action action) : server_(server) { server_.action_ = action; }
  ~ActionScope() { server_.action_ = Action::None; }
  ActionScope(const ActionScope&) = delete;
  ActionScope& operator=(const ActionScope&) = delete;

 private:
  MainWindowServer& server_;
};

MainWindowServer::MainWindowServer(MainWindowView& view, UploadWindow& uploadWindow, ProgramValues& values,
                                   Dialogs& dialogs, EventPump& pump, ServerSettings settings,
                                   std::filesystem::path folder)
    : view_(view),
      uploadWindow_(uploadWindow),
      values_(values),
      dialogs_(dialogs),
      pump_(pump),
      settings_(std::move(settings)),
      folder_(std::move(folder)) {}

MainWindowServer::~MainWindowServer() {
  // The client's farewell may still raise events; nobody is left to hear them.
  if (oFTP) oFTP->SetListener(nullptr);
}

void MainWindowServer::OpenConnection() {
  if (oFTP) oFTP->SetListener(nullptr);
  oFTP = std::make_unique<CFtp>();
  oFTP->SetListener(this);
  Succeeded(oFTP->ConnectTo(settings_, File(kTlsMemoryFile)));
  oFTP->TransferType(kAsciiTransfer);
}

MainWindowServer::AfterClose MainWindowServer::CloseAndUpload() {
  if (ending_) return AfterClose::EndProgram;
  // A flag action, or this shutdown waiting in one of its dialogs, is in the middle of its
  // transfers; the user can close again once it is done.
  if (action_ != Action::None) return AfterClose::StayOpen;
  ActionScope scope(*this, Action::Upload);
  ShowAdminMessage();

  // An absent or unreadable brain counts as an empty one: there is nothing whole to upload, and the
  // dialog tells the user that nothing was sent while the server keeps its copy.
  const auto brain = ReadFileBytes(File(local::kBrain));
  const std::uint64_t records = brain ? CountBrainRecordsIn(*brain).records : 0;
  if (records < kWholeBrainCells) {
    dialogs_.Show(W("Vimo - Kritiskt fel!"), CriticalErrorText(), DialogButtons::Ok);
    RemoveFile(File(local::kBrain));
    EndProgram();
    return AfterClose::EndProgram;
  }

  uploadWindow_.Show();
  // The backup is what the retry path restores from; without a verified copy the brain is neither
  // uploaded nor deleted, and the chat stays open.
  const bool backedUp = WriteFileAtomically(File(local::kBrainBackup), *brain) &&
                        ReadFileBytes(File(local::kBrainBackup)) == brain;
  if (!backedUp) {
    RemoveFile(File(local::kBrainBackup));
    DismissUploadWindow();
    dialogs_.Show(W("Vimo - Fel!"),
                  W("Vimos hjärna kunde inte säkerhetskopieras på datorn, så den laddades inte upp. "
                    "Vimo hålls öppet så att inget av det du lärt honom går förlorat."),
                  DialogButtons::Ok);
    return AfterClose::StayOpen;
  }

  uploadErrors_ = 0;
  uploadQuestions_ = 0;
  UploadBrain();
  // The alternation may leave a failed attempt without a question; ending then would delete the
  // lessons although the user never chose to lose them, so such an attempt asks once at its end.
  if (uploadErrors_ > 0 && uploadQuestions_ == 0) AskWhetherToRetry();

  if (!values_.UploadRetry) {
    RemoveFile(File(local::kBrain));
    values_.CloseWindowMayClose = true;
    RemoveFile(File(local::kFlagMessages));
    RemoveFile(File(local::kVersionRecord));
    RemoveFile(File(local::kBrainBackup));
    uploadWindow_.Close();
    EndProgram();
    return AfterClose::EndProgram;
  }

  // Back to the chat with the brain as it was. The local brain is left in place until the backup
  // has been written back over it, so a failing copy cannot lose it; the backup then stays too.
  if (CopyFileAtomically(File(local::kBrainBackup), File(local::kBrain)))
    RemoveFile(File(local::kBrainBackup));
  values_.UploadRetry = false;
  view_.ShowAgain();
  DismissUploadWindow();
  return AfterClose::StayOpen;
}

void MainWindowServer::UploadBrain() {
  const LessonJournal journal(File(kLessonJournalFile));
  if (const std::size_t aside = journal.SetAside(File(kSetAsideLessonsFile)); aside > 0) {
    uploadWindow_.PrintLine(W("En lektion som inte går att spara i hjärnan lades undan i ") +
                            std::string(kSetAsideLessonsFile) + " (" + std::to_string(aside) + " st).");
  }
  const std::vector<Lesson> lessons = journal.Read();
  // Sending the whole brain back would undo what other copies sent since this one started.
  if (lessons.empty()) return;

  OpenConnection();
  if (oFTP->IsConnected()) {
    ServerLock lock(*oFTP, *waiter_, LockTiming{}, clock_);
    heldLock_ = &lock;
    const bool locked = lock.Acquire([this] {
      uploadWindow_.PrintLine(W("Väntar på att en annan Vimo ska bli klar..."));
      pump_.ProcessEvents();
    });
    if (!locked) {
      ReportFailure(lock.failure());
    } else if (MergeUnderLock(lock, lessons)) {
      lock.Release();
      // Entries recorded meanwhile stay; a journal that cannot be rewritten only sends its lessons
      // again, which the merge recognises.
      journal.Forget(lessons.size());
    }
    heldLock_ = nullptr;
  }
  Succeeded(oFTP->CloseConnection());
}

void MainWindowServer::SortOutRefused(const std::vector<Lesson>& lessons, std::vector<Lesson>& kept,
                                      std::vector<Lesson>& refused) {
  // The server's list as it is now; this copy's own when the server's cannot be read.
  const std::optional<std::string> listed = FetchBlockList(*oFTP, File(local::kBlockListOnServer));
  const BlockList blocked = listed ? BlockList::Parse(*listed) : BlockList::Load(File(local::kBlockList));
  for (const Lesson& lesson : lessons) {
    const bool holds = blocked.Holds(lesson.question) || blocked.Holds(lesson.answer);
    (holds ? refused : kept).push_back(lesson);
  }
}

bool MainWindowServer::MergeOnto(const std::filesystem::path& merged, ServerLock& lock,
                                 const std::vector<Lesson>& lessons, std::optional<std::int64_t> serverNow) {
  std::vector<Lesson> kept, refused, applied;
  SortOutRefused(lessons, kept, refused);
  if (!ApplyLessons(merged, kept, &applied)) {
    ReportFailure(W("!Kunde inte skriva på datorn. Det du lärt Vimo sparas till nästa gång."));
    return false;
  }
  const Placement upload =
      UploadInPlace(*oFTP, merged, std::string(remote::kBrainUpload), [&] { return lock.StillHeld(); });
  if (!upload) {
    // Abandoned: the lock was lost, or the upload vanished before its rename.
    ReportFailure(upload.Why(W("!En annan Vimo tog över servern. Det du lärt Vimo sparas till nästa gång.")));
    return false;
  }
  if (serverNow) {
    WriteLessonRecords(*oFTP, RecordsOfLessons(applied, refused, *serverNow, computerName_), *serverNow,
                       File(local::kLessonRecordUpload));
  }
  return true;
}

bool MainWindowServer::MergeUnderLock(ServerLock& lock, const std::vector<Lesson>& lessons) {
  const std::filesystem::path merged = File(local::kMergedBrain);
  std::error_code ignored;
  std::filesystem::create_directories(merged.parent_path(), ignored);
  RemoveFile(merged);

  // The backup and the repair's candidates are looked at without a word: the lessons do not depend
  // on them.
  const auto fetch = [&](const std::string& remoteName, const std::filesystem::path& localFile) {
    RemoveFile(localFile);
    return static_cast<bool>(oFTP->GetFile(remoteName, localFile, false));
  };
  const std::optional<RootListing> listing = ListRootWithProbe(*oFTP, lock.owner());
  bool sent = false;
  if (!listing) {
    ReportFailure(W("!Kunde inte läsa servern. Det du lärt Vimo sparas till nästa gång."));
  } else {
    BrainCheck check(*listing, fetch, File(local::kBackupForComparison));
    // A brain too large to fetch, or a folder, is repaired like a missing one.
    const ListedEntry* listed = listing->Find(remote::kBrain);
    const bool present = listed != nullptr && Fetchable(*listed);
    const bool fetched = present && Succeeded(oFTP->GetFile(std::string(remote::kBrain), merged, false));
    // A brain whose line ends went through two conversions goes back with clean ones.
    if (fetched) MendLineEnds(merged);
    lock.RefreshIfDue();
    bool base = fetched && check.IsWhole(merged, remote::kBrain);
    if (present && !fetched) {
      // Only a brain received whole is merged onto; the lessons wait for the next close.
    } else if (!base) {
      // No brain, or a damaged one: the newest whole copy on the server takes its place.
      bool broken = false;
      base = check.FetchNewestWhole(merged, broken).has_value();
      if (!base && !broken)
        ReportFailure(
            W("!Den delade hjärnan på servern är skadad. Det du lärt Vimo sparas till nästa gång."));
    }
    lock.RefreshIfDue();
    sent = base && MergeOnto(merged, lock, lessons, listing->serverNow);
  }
  RemoveFile(merged);
  if (sent) {
    RemoveLeftoverUploads(*oFTP, {remote::kBrainUpload, remote::kUserList, remote::kFlagMessages},
                          LockTiming{}.staleAfterSeconds, lock.owner());
  }
  return sent;
}

void MainWindowServer::DismissUploadWindow() {
  values_.CloseWindowMayClose = true;
  uploadWindow_.Close();
  values_.CloseWindowMayClose = false;
}

void MainWindowServer::EndProgram() {
  ending_ = true;
  if (values_.Voice) values_.Voice->Speak("", SpeechVoice::kPurgeBeforeSpeak);
}

void MainWindowServer::ShowUsersMessage() {
  if (ending_) return;
  view_.SelectFlagTab(FlagTab::Users);
  view_.SetFlagButtonsEnabled(true);
  view_.SetFlagText(FlagShown(ReadFlagMessages(File(local::kFlagMessages)).users));
}

void MainWindowServer::ShowAdminMessage() {
  if (ending_) return;
  view_.SelectFlagTab(FlagTab::Admin);
  view_.SetFlagButtonsEnabled(false);
  view_.SetFlagText(FlagShown(ReadFlagMessages(File(local::kFlagMessages)).admin));
}

void MainWindowServer::RefreshFlagMessage() {
  if (Busy()) return;
  ActionScope scope(*this, Action::Flag);
  RefreshFlag();
}

void MainWindowServer::RefreshFlag() {
  view_.SetFlagText("Uppdaterar...");
  pump_.ProcessEvents();

  OpenConnection();
  CapDownloads(*oFTP, kFlagMessagesMaxBytes);
  Succeeded(oFTP->GetFile(std::string(remote::kFlagMessages), File(local::kFlagMessages), false));
  Succeeded(oFTP->CloseConnection());
  view_.SetFlagText(FlagShown(ReadFlagMessages(File(local::kFlagMessages)).users));
}

void MainWindowServer::ChangeFlagMessage() {
  if (Busy()) return;
  ActionScope scope(*this, Action::Flag);

  const FlagMessages current = ReadFlagMessages(File(local::kFlagMessages));
  const std::string title = W("Ändra flaggmeddelande");
  const std::string prompt =
      W("Skriv ett nytt meddelande som ska visas på Vimos flagga. (Inte mer än 200 tecken.)");
  std::string answer = dialogs_.AskText(title, prompt, current.users);
  while (answer.size() > kMaxFlagMessageLength) {
    dialogs_.Show("Fel!",
                  W("Din text är ") + std::to_string(answer.size()) +
                      W(" tecken lång, men maxlängd är 200 tecken. Var vänlig förkorta texten."),
                  DialogButtons::Ok);
    answer = dialogs_.AskText(title, prompt, answer);
  }
  if (answer.empty()) return;

  view_.SetFlagText(W("Vänta... Flaggan uppdateras..."));
  pump_.ProcessEvents();

  if (!WriteFlagMessages(File(local::kFlagMessages), answer, current.admin)) {
    dialogs_.Show("Fel!", W("Det nya flaggmeddelandet kunde inte sparas på datorn, så det skickades inte."),
                  DialogButtons::Ok);
    view_.SetFlagText(BrainStore::ToShown(current.users));
    return;
  }

  SendFlagMessage(answer, current.admin);
  RefreshFlag();
}

void MainWindowServer::SendFlagMessage(const std::string& answer, const std::string& localAdmin) {
  OpenConnection();
  if (oFTP->IsConnected()) {
    ServerLock lock(*oFTP, *waiter_);
    if (!lock.Acquire()) {
      ReportFailure(lock.failure());
    } else {
      // The administrator edits the server's file; the copy fetched at start may be older, or
      // missing altogether. Only a server without the file leaves the local line to keep; a file
      // that is there but cannot be read stops the change, so the line is never guessed.
      const std::filesystem::path fresh = File(local::kFlagMessagesOnServer);
      std::error_code ignored;
      std::filesystem::create_directories(fresh.parent_path(), ignored);
      RemoveFile(fresh);
      const bool present = oFTP->FileExist(std::string(remote::kFlagMessages));
      CapDownloads(*oFTP, kFlagMessagesMaxBytes);
      const bool fetched =
          !present || Succeeded(oFTP->GetFile(std::string(remote::kFlagMessages), fresh, false));
      CapDownloads(*oFTP, 0);
      const std::string admin = present ? ReadFlagMessages(fresh).admin : localAdmin;
      if (fetched && WriteFlagMessages(File(local::kFlagMessages), answer, admin)) {
        const Placement sent =
            UploadInPlace(*oFTP, File(local::kFlagMessages), std::string(remote::kFlagMessages),
                          [&] { return lock.StillHeld(); });
        if (sent.result == Placement::Result::Failed) ReportFailure(sent.failure.text);
      }
      RemoveFile(fresh);
    }
  }
  Succeeded(oFTP->CloseConnection());
}

bool MainWindowServer::Succeeded(const FtpOutcome& outcome) {
  if (!outcome) ReportFailure(outcome.text);
  return static_cast<bool>(outcome);
}

void MainWindowServer::ReportFailure(const std::string& text) {
  if (action_ == Action::Flag) {
    if (!EveryOtherError(values_.FlagErrorShown).DialogDue()) return;
    dialogs_.Show("Fel!",
                  W("Uppdateringen av flaggmeddelandet misslyckades. Se till att du är uppkopplad mot "
                    "internet, och försök sedan igen."),
                  DialogButtons::Ok);
    return;
  }
  uploadWindow_.PrintLine("Error: " + text);
  ++uploadErrors_;
  if (EveryOtherError(values_.UploadErrorShown).DialogDue()) AskWhetherToRetry();
}

void MainWindowServer::AskWhetherToRetry() {
  ++uploadQuestions_;
  values_.UploadRetry =
      dialogs_.Show(W("Vimo - Fel!"), UploadErrorText(), DialogButtons::YesNo) == DialogAnswer::Yes;
}

void MainWindowServer::StatusMsg(const std::string& Msg) {
  uploadWindow_.PrintLine(Msg);
}

void MainWindowServer::TransferProgress(std::int32_t, double, double) {
  // A long merge keeps its lock alive while its transfers run.
  if (heldLock_) heldLock_->RefreshIfDue(true);
}
