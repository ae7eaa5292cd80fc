#include "sync/StartupSequence.h"

#include <system_error>

#include "chat/BrainStore.h"
#include "chat/LessonJournal.h"
#include "common/EveryOtherError.h"
#include "common/TextFile.h"
#include "common/UpdateTrial.h"
#include "common/Windows1252.h"
#include "sync/LessonRecords.h"
#include "sync/ServerLayout.h"
#include "sync/SharedBrain.h"
#include "sync/SharedFiles.h"

namespace {

constexpr int kRestoreNoticeMs = 1600;
constexpr int kFlagMessagesPauseMs = 1000;
constexpr int kUserCountNoticeMs = 4000;
constexpr int kCarStepTwips = 50;

constexpr int kUnknownErrorsToIgnore = 2;

std::string NoInternetText() {
  return W(
      "Vimo kan inte nå internet. Detta är ett måste då Vimo måste ladda ner sin hjärna m.m.\n\n"
      "Se till att du är uppkopplad, och att Vimo inte är blockerat av brandväggen. Starta sedan "
      "om Vimo.");
}

// A certificate that cannot be verified is no sign of a missing connection: the server answered,
// but may not be the one Vimo is meant to talk to.
std::string StartErrorText(const FtpOutcome& failure) {
  if (!failure.UnverifiedCertificate()) return NoInternetText();
  return W(
      "Vimo nådde servern men kunde inte kontrollera serverns certifikat, så Vimo laddade inte ner sin "
      "hjärna. Antingen är det inte Vimos server som svarar, eller så saknas serverns certifikat på den "
      "här datorn.\n\n"
      "Se till att Vimo känner igen serverns certifikat. Starta sedan om Vimo.");
}

std::string RestoreFailureText() {
  return W("OMFG! Återställningen av hjärnan misslyckades. Men bara lugn, som tur är görs det "
           "regelbundna backuper av Vimos hjärna.\n\nVar vänlig och gå in på '") +
         ErrorReportAddress() +
         W("' så får vi en felrapport.\nVill du göra detta nu? (Din webbläsare öppnas automatiskt. "
           "*snälla*)");
}

}  // namespace

StartupSequence::StartupSequence(StartupView& view, ProgramValues& values, StartupServices services,
                                 ServerSettings settings, std::filesystem::path folder,
                                 std::string computerName)
    : view_(view),
      values_(values),
      services_(services),
      settings_(std::move(settings)),
      folder_(std::move(folder)),
      computerName_(std::move(computerName)) {}

StartupSequence::~StartupSequence() {
  if (oFTP) oFTP->SetListener(nullptr);
}

void StartupSequence::Start() {
  // A dialog inside Connect runs an event loop in which the timer could tick again.
  if (started_ || Stopped()) return;
  started_ = true;

  oFTP = std::make_unique<CFtp>();
  oFTP->SetListener(this);
  // Unlike the Windows build's fixed port 21, the settings carry one (the demo server listens on 2121).
  const FtpOutcome connected = oFTP->ConnectTo(settings_, Local(kTlsMemoryFile));
  if (Stopped()) return;
  if (!connected) ReportFailure(connected);
  if (Stopped()) return;
  view_.StopTimer();
  oFTP->TransferType(1);

  // Without the probe page the account is not the one the program expects (or not reachable):
  // nothing to download, and waiting would not change that.
  const bool serverAnswers = connected && oFTP->FileExist(std::string(remote::kIndexPage));
  if (Stopped()) return;
  if (!serverAnswers) {
    FailStart();
    return;
  }
  const bool brainPresent = oFTP->FileExist(std::string(remote::kBrain));
  if (Stopped()) return;
  if (!brainPresent) {
    RunFrom(Step::RestoreBrain);
    return;
  }
  // A brain that cannot be fetched at all (too large, or a folder) is a damaged one.
  ListWithProbe();
  if (Stopped()) return;
  const ListedEntry* listed = seen_ ? seen_->Find(remote::kBrain) : nullptr;
  if (listed != nullptr && !Fetchable(*listed)) {
    RunFrom(Step::RestoreBrain);
    return;
  }
  // Its errors are told below, once it is clear whether they mean a damaged brain or no connection.
  const FtpOutcome arrived = Download(remote::kBrain, local::kBrain, KeepOldCopy::No, kBrainMaxBytes);
  if (Stopped()) return;
  if (arrived.pastCap) {
    RunFrom(Step::RestoreBrain);
    return;
  }
  if (!arrived) {
    // A brain that did not arrive whole is not a damaged brain: no restore, no backup, and this
    // session never has a brain to upload.
    RemoveFile(Local(local::kBrain));
    FailStart();
    return;
  }
  RunFrom(Step::CheckBrain);
}

void StartupSequence::ListWithProbe() {
  seen_ = ListRootWithProbe(*oFTP, RandomHexName());
}

void StartupSequence::PrintIgnored(const BrainCheck& check) {
  for (const std::string& name : check.Ignored())
    view_.PrintLine("Error: !" + name + W(" stämmer inte med sitt namn; den lämnas som den är."));
}

void StartupSequence::RunFrom(Step step) {
  running_ = true;
  while (step != Step::Done) {
    next_ = step;
    services_.pump.ProcessEvents();
    if (Stopped()) break;
    step = Run(step);
    if (Stopped()) break;
  }
  next_ = Stopped() ? Step::Done : step;
  running_ = false;
}

StartupSequence::Step StartupSequence::Run(Step step) {
  switch (step) {
    case Step::CheckBrain:
      return CheckBrain();
    case Step::RestoreBrain:
      return RestoreBrain();
    case Step::RefreshBackups:
      return RefreshServerBackups();
    case Step::RequestVersion:
      return RequestVersionRecord();
    case Step::CheckVersion:
      return CheckVersion();
    case Step::FetchHolidayImage:
      return FetchHolidayImage();
    case Step::FetchFlagMessages:
      return FetchFlagMessages();
    case Step::FetchUserList:
      return FetchUserList();
    case Step::CountComputer:
      return CountComputer();
    case Step::HandOver:
      return HandOverToMainWindow();
    case Step::Done:
      break;
  }
  return Step::Done;
}

StartupSequence::Step StartupSequence::CheckBrain() {
  // An absent or unreadable "brain.txt" has no records, so it is restored like a small one.
  BrainRecords counted;
  RootListing listing;
  bool whole = CheckDownloadedBrain(counted, listing);
  if (Stopped()) return Step::Done;
  // Line ends that went through two conversions hide every record: mended, the brain is whole. The
  // count found them, so a brain without them is read only once.
  if (counted.doubledCr && MendLineEnds(Local(local::kBrain))) {
    whole = CheckDownloadedBrain(counted, listing);
    if (Stopped()) return Step::Done;
  }
  if (!whole) {
    RemoveFile(Local(local::kBrain));
    return Step::RestoreBrain;
  }
  MoveCar(1000);
  view_.Check(StartupCheck::Steg1_chk);
  checked_ = counted;
  // Without this backup the second one is not refreshed either: both keep what they hold.
  const bool backedUp = WriteBackup(remote::kBrainBackup);
  if (Stopped()) return Step::Done;
  KeepGeneration(*oFTP, services_.waiter, listing, Local(local::kBrain), counted.records);
  return backedUp ? Step::RefreshBackups : Step::RequestVersion;
}

bool StartupSequence::CheckDownloadedBrain(BrainRecords& counted, RootListing& listing) {
  // Without a listing only the records themselves can be judged.
  if (!seen_) ListWithProbe();
  if (seen_) listing = *seen_;
  BrainCheck check(listing, FetchForCheck(), Local(local::kBackupForComparison));
  const bool whole = check.IsWhole(Local(local::kBrain), remote::kBrain, &counted);
  PrintIgnored(check);
  return whole;
}

FetchFile StartupSequence::FetchForCheck() {
  return [this](const std::string& remoteName, const std::filesystem::path& localFile) {
    RemoveFile(localFile);
    const bool arrived = PrintFailure(oFTP->GetFile(remoteName, localFile, false));
    return arrived && !Stopped();
  };
}

StartupSequence::Step StartupSequence::RestoreBrain() {
  view_.ShowNotice(StartupNotice::Hjärnaförstörd_lbl1, true);
  view_.ShowNotice(StartupNotice::Hjärnaförstörd_lbl2, true);
  services_.pump.ProcessEvents();
  if (Stopped()) return Step::Done;
  services_.waiter.Wait(kRestoreNoticeMs);

  ListWithProbe();
  const std::optional<RootListing> listing = seen_;
  if (Stopped()) return Step::Done;
  if (!listing) {
    FailStart();
    return Step::Done;
  }
  bool broken = false;
  std::error_code ignored;
  std::filesystem::create_directories(Local(local::kBackupForComparison).parent_path(), ignored);
  BrainCheck check(*listing, FetchForCheck(), Local(local::kBackupForComparison));
  const auto restoredFrom = check.FetchNewestWhole(Local(local::kBrain), broken);
  if (Stopped()) return Step::Done;
  PrintIgnored(check);
  if (broken) {
    // A restore that broke off is a failed connection, not a damaged brain.
    RemoveFile(Local(local::kBrain));
    FailStart();
    return Step::Done;
  }
  if (!restoredFrom) {
    ShowRestoreFailure();
    return Step::Done;
  }
  // The restored brain goes back on the server before the chat opens, or every close would merge
  // its lessons onto the damaged one. The backups stay as they are.
  if (std::string failure; !PutBrainInPlace(*oFTP, services_.waiter, Local(local::kBrain), failure))
    view_.PrintLine("Error: " + failure);
  if (Stopped()) return Step::Done;
  MoveCar(1000);
  view_.Check(StartupCheck::Steg1_chk);
  // The backups keep what they hold: the restore came from one of them, or from something newer.
  return Step::RequestVersion;
}

bool StartupSequence::WriteBackup(std::string_view remoteName) {
  if (BackupHoldsBrain(remoteName)) return true;
  // Under a temporary name first: a full disk or a dropped connection leaves the old backup
  // whole, and no other copy ever finds a backup missing.
  const Placement written = UploadInPlace(*oFTP, Local(local::kBrain), std::string(remoteName));
  if (written.result == Placement::Result::Failed) PrintFailure(written.failure);
  return static_cast<bool>(written);
}

bool StartupSequence::BackupHoldsBrain(std::string_view remoteName) const {
  // The listing taken before the download: a backup of the brain's listed size, written after the
  // brain was last written, was made from it (by an earlier start, or by any copy since); sending the
  // whole brain again would cost every start its size twice over.
  if (!seen_) return false;
  const ListedEntry* brain = seen_->Find(remote::kBrain);
  const ListedEntry* backup = seen_->Find(remoteName);
  if (brain == nullptr || backup == nullptr || brain->isFolder || backup->isFolder || !checked_) return false;
  // The local brain is the listed one: its size as it is, or with its CR LF kept as LF.
  const auto bytes = static_cast<double>(checked_->fileBytes);
  const bool listedBrainArrived =
      brain->size == bytes || brain->size == bytes - static_cast<double>(checked_->lineEnds);
  return listedBrainArrived && backup->size == brain->size && backup->listedAt > brain->listedAt;
}

StartupSequence::Step StartupSequence::RefreshServerBackups() {
  MoveCar(2000);
  WriteBackup(remote::kBrainManualBackup);
  return Step::RequestVersion;
}

StartupSequence::Step StartupSequence::RequestVersionRecord() {
  view_.ShowNotice(StartupNotice::Hjärnaförstörd_lbl1, false);
  view_.ShowNotice(StartupNotice::Hjärnaförstörd_lbl2, false);
  MoveCar(3000);
  view_.Check(StartupCheck::Steg1_Del2_chk);
  // Without the record there is no update and no holiday; the chat works all the same.
  Download(remote::kVersionRecord, local::kVersionRecord, KeepOldCopy::No, kSmallFileMaxBytes);
  return Step::CheckVersion;
}

StartupSequence::Step StartupSequence::CheckVersion() {
  MoveCar(3400);
  view_.Check(StartupCheck::Steg2_chk);
  // An absent or unreadable record (its download failed) announces no update and no holiday.
  const VersionRecord version = ReadVersionRecord(Local(local::kVersionRecord)).value_or(VersionRecord{});
  values_.HolidayAnimationInterval = version.holidayAnimationInterval;

  // A release that was installed here and did not start is not offered again; a newer one is.
  if (version.IsNewerThan(kProgramVersion) && !ReleaseFailedHere(folder_, version.newestVersion)) {
    if (services_.desktop.StartProgram(Local(kUpdaterProgramFile))) {
      // "version.txt" stays for the updater; the downloaded brain goes, nothing is uploaded.
      RemoveFile(Local(local::kBrain));
      EndProgram();
      return Step::Done;
    }
    // Without its updater the program would just vanish; the user keeps the installed version.
    view_.PrintLine(std::string("Error: ") + W("Kunde inte starta ") + kUpdaterProgramFile);
  }
  return version.IsHoliday() ? Step::FetchHolidayImage : Step::FetchFlagMessages;
}

StartupSequence::Step StartupSequence::FetchHolidayImage() {
  view_.ShowNotice(StartupNotice::Speciellbild_info, true);
  values_.HolidayToday = true;
  oFTP->TransferType(2);
  std::error_code ignored;
  std::filesystem::create_directories(Local(local::kDataFolder), ignored);
  Download(remote::kHolidayImage, local::kHolidayImage, KeepOldCopy::Yes);
  return Step::FetchFlagMessages;
}

StartupSequence::Step StartupSequence::FetchFlagMessages() {
  oFTP->TransferType(1);
  services_.pump.ProcessEvents();
  if (Stopped()) return Step::Done;
  services_.waiter.Wait(kFlagMessagesPauseMs);
  view_.ShowNotice(StartupNotice::Speciellbild_info, false);
  Download(remote::kFlagMessages, local::kFlagMessages, KeepOldCopy::No, kFlagMessagesMaxBytes);
  std::error_code ignored;
  std::filesystem::create_directories(Local(local::kDataFolder), ignored);
  FetchBlockList();
  // A list left by an interrupted earlier run is no download of this one.
  RemoveFile(Local(local::kUserList));
  return FileExists(Local(local::kCountedMarker)) ? Step::HandOver : Step::FetchUserList;
}

void StartupSequence::FetchBlockList() {
  // An absent list is an empty one; one that cannot be read leaves the chat the list it had.
  const std::optional<std::string> list = ::FetchBlockList(*oFTP, Local(local::kBlockListOnServer));
  if (Stopped()) return;
  if (!list) {
    view_.PrintLine("Error: " + W("!Kunde inte hämta spärrlistan; Vimo använder den han hade."));
  } else if (list->empty()) {
    RemoveFile(Local(local::kBlockList));
  } else {
    WriteFileAtomically(Local(local::kBlockList), *list);
  }
}

StartupSequence::Step StartupSequence::FetchUserList() {
  // The marker is written before the list is fetched, so this computer is offered for counting on
  // its first run only, whatever happens to the fetch.
  view_.ShowNotice(StartupNotice::Inet_information, true);
  view_.ShowNotice(StartupNotice::Användarnummer_info, true);
  WriteFileAtomically(Local(local::kCountedMarker), local::kCountedMarkerText);
  if (!Download(remote::kUserList, local::kUserList, KeepOldCopy::No, kUserListMaxBytes))
    RemoveFile(Local(local::kUserList));
  return Step::CountComputer;
}

StartupSequence::Step StartupSequence::CountComputer() {
  // Only a list that arrived whole is here. An unreadable one counts as absent: nothing is
  // counted and nothing is sent back.
  const std::filesystem::path userList = Local(local::kUserList);
  const auto list = FileExists(userList) ? ReadFileBytes(userList) : std::nullopt;
  RemoveFile(userList);
  if (list && !UserListContains(*list, computerName_)) {
    view_.SetUserCountText(W("Vimo har nu ") + std::to_string(CountUsers(*list)) + W(" användare!"));
    services_.pump.ProcessEvents();
    if (Stopped()) return Step::Done;
    services_.waiter.Wait(kUserCountNoticeMs);
    RegisterUnderLock();
    if (Stopped()) return Step::Done;
  }
  view_.ShowNotice(StartupNotice::Inet_information, false);
  return Step::HandOver;
}

void StartupSequence::RegisterUnderLock() {
  // Appended to the list as it is on the server now, under the lock, so that computers counted by
  // other copies meanwhile stay in it.
  ServerLock lock(*oFTP, services_.waiter);
  if (!lock.Acquire()) {
    view_.PrintLine("Error: " + lock.failure());
    return;
  }
  const std::filesystem::path fresh = Local(local::kUserList);
  const bool fetched =
      static_cast<bool>(Download(remote::kUserList, local::kUserList, KeepOldCopy::No, kUserListMaxBytes));
  const auto current = fetched ? ReadFileBytes(fresh) : std::nullopt;
  RemoveFile(fresh);
  if (!current || UserListContains(*current, computerName_)) return;
  const std::filesystem::path upload = Local(local::kUserListUpload);
  if (WriteFileAtomically(upload, UserListWithName(*current, computerName_))) {
    const Placement sent =
        UploadInPlace(*oFTP, upload, std::string(remote::kUserList), [&] { return lock.StillHeld(); });
    if (sent.result == Placement::Result::Failed) PrintFailure(sent.failure);
  }
  RemoveFile(upload);
}

StartupSequence::Step StartupSequence::HandOverToMainWindow() {
  MoveCar(3800);
  view_.Check(StartupCheck::Steg3_chk);
  if (const FtpOutcome closed = oFTP->CloseConnection(); !closed && !Stopped()) ReportFailure(closed);
  if (Stopped()) return Step::Done;
  // Lessons that have not reached the server yet (a crash, a failed upload) belong in this
  // session's brain too; they go up with the next close.
  ApplyLessons(Local(local::kBrain), LessonJournal(Local(kLessonJournalFile)).Read());
  outcome_ = Outcome::HandedOver;
  view_.HandOver();
  return Step::Done;
}

bool StartupSequence::IgnoredUnknownError(const FtpOutcome& failure) {
  if (!failure.Unexplained() || UnknownErrorsIgnored >= kUnknownErrorsToIgnore) return false;
  ++UnknownErrorsIgnored;
  return true;
}

void StartupSequence::ReportFailure(const FtpOutcome& failure) {
  if (Stopped() || IgnoredUnknownError(failure)) return;
  view_.PrintLine("Error: " + failure.text);
  lastFailure_ = failure;
  if (EveryOtherError(values_.StartErrorShown).DialogDue())
    services_.dialogs.Show(W("Vimo - Fel!"), StartErrorText(failure), DialogButtons::Ok);
}

bool StartupSequence::PrintFailure(const FtpOutcome& outcome) {
  if (!outcome && !Stopped() && !IgnoredUnknownError(outcome)) view_.PrintLine("Error: " + outcome.text);
  return static_cast<bool>(outcome);
}

void StartupSequence::FailStart() {
  if (Stopped()) return;
  // The error's own report may have fallen on the silent turn; the user must still learn why the
  // program ends.
  EveryOtherError rule(values_.StartErrorShown);
  if (!rule.LastShown()) {
    rule.MarkShown();
    services_.dialogs.Show(W("Vimo - Fel!"), StartErrorText(lastFailure_), DialogButtons::Ok);
    if (Stopped()) return;
  }
  EndProgram();
}

void StartupSequence::StatusMsg(const std::string& Msg) {
  if (Stopped()) return;
  view_.PrintLine(Msg);
}

void StartupSequence::TransferProgress(int32_t, double, double) {
  if (Stopped()) return;
  MoveCar(carLeft_ + kCarStepTwips);
}

void StartupSequence::Abandon() {
  if (Stopped()) return;
  outcome_ = Outcome::Ended;
}

FtpOutcome StartupSequence::Download(std::string_view remoteName, std::string_view localName,
                                     KeepOldCopy keep, std::uint64_t maxBytes) {
  // A stale copy from an interrupted earlier run must not pass for the new one: an old brain would
  // overwrite the server backups, an old version record could start the updater, an old user list
  // could be sent back over the server's.
  if (keep == KeepOldCopy::No) RemoveFile(Local(localName));
  CapDownloads(*oFTP, maxBytes);
  const FtpOutcome arrived = oFTP->GetFile(std::string(remoteName), Local(localName), false);
  if (Stopped()) return arrived;
  CapDownloads(*oFTP, 0);
  PrintFailure(arrived);
  return arrived;
}

std::filesystem::path StartupSequence::Local(std::string_view utf8Name) const {
  return LocalFile(folder_, utf8Name);
}

void StartupSequence::MoveCar(int leftTwips) {
  carLeft_ = leftTwips;
  view_.MoveCar(leftTwips);
}

void StartupSequence::ShowRestoreFailure() {
  const DialogAnswer answer =
      services_.dialogs.Show(W("Återställningen misslyckades!"), RestoreFailureText(), DialogButtons::YesNo);
  if (Stopped()) return;
  if (answer == DialogAnswer::Yes) services_.desktop.OpenUrl(ErrorReportAddress());
  EndProgram();
}

void StartupSequence::EndProgram() {
  outcome_ = Outcome::Ended;
  view_.EndProgram();
}
