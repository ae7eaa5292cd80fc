/*
 * Drives one FTP session through the inet layer: connecting (through an optional proxy, with TLS
 * required for servers remembered in a file), whole-file and piece-by-piece transfers, listings
 * into files_, and single commands. Every result goes through OutcomeOf and Conclude, which store
 * lastOutcome_ and raise error events on the listener. Listener events, status callbacks and the
 * event pump can run code that destroys this object. So methods first copy the shared alive_ flag
 * and, once it reads false, return without touching any member. Status notifications arrive in
 * CallbackFunc, which turns them into messages and, during a transfer, into progress and
 * completion events.
 */
#include "ftp/CFtp.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <system_error>

#include "common/TextFile.h"
#include "ftp/INetCallback.h"
#include "ftp/InetCodes.h"

namespace {

// The piece size of DownloadFile and UploadFile; the pump runs and cancelTransfer_ is checked once
// for each piece.
constexpr size_t kChunkSize = 1024;
// Values of transferState_, where 0 means no transfer; CountedStatus counts progress only in these
// two states.
constexpr int32_t kDownloading = 3;
constexpr int32_t kUploading = 5;

// Strips spaces only, not tabs; a text made only of spaces gives an empty one.
std::string Trimmed(const std::string& text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

// Joins pieces of a message. (Plain "literal" + std::string trips a false -Wrestrict in GCC 12 at -O3.)
std::string Concat(std::initializer_list<std::string_view> pieces) {
  std::string joined;
  for (std::string_view piece : pieces) joined.append(piece);
  return joined;
}

// Keeps what comes before the first NUL, or the whole text when there is none.
std::string CutAtNul(const std::string& text) {
  return text.substr(0, text.find('\0'));
}

// The system's text for an errno value.
std::string LocalFileError(int error) {
  return std::generic_category().message(error);
}

// Closes a local file when the transfer leaves its scope, whichever way it leaves.
struct ScopedLocalFile {
  std::FILE* file = nullptr;
  ~ScopedLocalFile() { Close(); }
  // Close may be called early. It clears the pointer, so the destructor does not close the file a
  // second time.
  void Close() {
    if (file != nullptr) std::fclose(file);
    file = nullptr;
  }
};

// The key under which a TLS server is remembered: the host lowercased and the port as unsigned. So
// "Host" and "host" match, a port of -1 shows as 65535, and ("Host", 21) gives "host:21".
std::string ServerKey(std::string host, int16_t port) {
  for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return Concat({host, ":", std::to_string(static_cast<uint16_t>(port))});
}

// A function-local static that each object copies when it is constructed; setting a new default
// later leaves existing objects with the pump they already have.
std::function<void()>& DefaultPump() {
  static std::function<void()> pump;  // what new objects start with
  return pump;
}
}  // namespace

void CFtp::SetDefaultEventPump(std::function<void()> pump) {
  DefaultPump() = std::move(pump);
}

// Registers this object so that status callbacks reach it through statusContext_. An environment
// variable, when set, names the CA file passed to every connection.
CFtp::CFtp()
    : statusContext_(INetCallback::RegisterContext(this)),
      pump_(DefaultPump()),
      limits_(FtpLimits::Default()),
      tls_(ReadFtpTls()) {
  if (const char* caFile = std::getenv("VIMO_FTP_CA_FILE"); caFile != nullptr) caFile_ = caFile;
}

// Closing can still raise events, so the context is unregistered and alive_ cleared only
// afterwards. Every running method that holds a copy of alive_ then sees false.
CFtp::~CFtp() {
  CloseConnection();
  INetCallback::UnregisterContext(statusContext_);
  *alive_ = false;
}

// A port of 0 stands for the default port 21, which is also stored.
int16_t CFtp::Port() {
  if (port_ == 0) port_ = 21;
  return port_;
}

// The port is cast to unsigned, so a negative int16_t prints as its unsigned value.
std::string CFtp::ProxyListFor(const std::string& proxyName, int16_t port) {
  return Concat({"ftp=ftp://", proxyName, ":", std::to_string(static_cast<uint16_t>(port))});
}

// Empty when the inet layer cannot give the server's last reply.
std::string CFtp::LastResponseInfo() const {
  std::string text;
  return inet::GetLastResponseInfo(text, 3000) ? text : std::string();
}

void CFtp::RaiseErrorMsg(const std::string& text) {
  if (listener_ != nullptr) listener_->ErrorMsg(text);
}

void CFtp::RaiseStatusMsg(const std::string& text) {
  if (listener_ != nullptr) listener_->StatusMsg(text);
}

bool FtpOutcome::UnverifiedCertificate() const {
  return code == inet::kErrorInvalidCertificateAuthority;
}

bool FtpOutcome::Unexplained() const {
  return code != 0 && text == inet::kUnknownErrorText;
}

// Plain codes get their fixed text. A server reply, or a result past the cap, is reported as
// kErrorExtended, with pastCap telling the two apart. Its text is "!" plus the server's last reply
// cut at its first NUL, or a fixed "!" text when no reply is available.
FtpOutcome CFtp::OutcomeOf(int32_t code) {
  if (code == inet::kNoError) return {};
  if (code != inet::kErrorExtended && code != inet::kErrorPastCap)
    return {code, inet::ErrorTextForCode(code)};
  std::string reply;
  FtpOutcome outcome{inet::kErrorExtended, inet::GetLastResponseInfo(reply, 256)
                                               ? Concat({"!", CutAtNul(reply)})
                                               : std::string("!Extended error returned from server")};
  outcome.pastCap = code == inet::kErrorPastCap;
  return outcome;
}

// Every concluded result is stored in lastOutcome_. Only a failure raises an event, and only when
// raise is set.
FtpOutcome CFtp::Conclude(FtpOutcome outcome, bool raise) {
  lastOutcome_ = outcome;
  if (!outcome && raise) RaiseErrorMsg(outcome.text);
  return outcome;
}

FtpOutcome CFtp::ReportError(int32_t code) {
  return Conclude(OutcomeOf(code));
}

FtpOutcome CFtp::NoSession() {
  return Conclude({inet::kErrorIncorrectHandleState, "!No session"});
}

// Used once this object may already be destroyed: it builds the cancelled outcome from the code
// alone, without storing it or raising an event.
FtpOutcome CFtp::Gone() {
  return OutcomeOf(inet::kErrorOperationCancelled);
}

// ---- session

FtpOutcome CFtp::Connect(const std::string& RemoteHost, const std::string& UserName,
                         const std::string& Password, const std::string& ProxyName) {
  // Copied before anything that can run handlers, so the flag survives even if this object is
  // destroyed.
  auto alive = alive_;
  bytesReceived_ = 0;
  // Connecting again closes the old session first, and the events of that close may destroy this
  // object.
  if (session_ != nullptr || internet_.has_value()) {
    CloseConnection();
    if (!*alive) return Gone();
  }
  // An empty proxy name keeps the previous one; a given name is trimmed of spaces.
  if (!ProxyName.empty()) proxyName_ = Trimmed(ProxyName);

  inet::InternetSettings internet;
  internet.agent = "SeFtp";
  if (!proxyName_.empty()) {
    internet.accessType = inet::kOpenTypeProxy;
    internet.proxyList = ProxyListFor(proxyName_, port_);
  } else {
    internet.accessType = inet::kOpenTypeDirect;
  }
  internet.callback = &INetCallback::InetStatusCallback;
  internet_ = internet;

  // Empty arguments keep the values of an earlier connection. The anonymous login applies only
  // when no user name has ever been given.
  if (!UserName.empty()) userName_ = UserName;
  if (!Password.empty()) password_ = Password;
  if (userName_.empty()) {
    userName_ = "anonymous";
    password_ = "guest";
  }
  if (!RemoteHost.empty()) remoteHost_ = RemoteHost;
  if (port_ == 0) port_ = 21;

  inet::SessionSettings settings;
  settings.host = remoteHost_;
  settings.port = static_cast<uint16_t>(port_);
  settings.user = userName_;
  settings.password = password_;
  settings.flags = (passive_ ? inet::kFlagPassive : 0) + inet::kFlagExistingConnect;
  settings.context = statusContext_;
  settings.limits = limits_;
  settings.caFile = caFile_.string();
  const std::string server = ServerKey(remoteHost_, port_);
  // Copied before connecting, because a pump handler may change tlsMemory_ while the connection is
  // being made.
  const auto memory = tlsMemory_;
  // TLS is required when the settings say so, or when this server used TLS before. A server once
  // seen with TLS is therefore never reached without it again.
  settings.requireTls = tls_ == FtpTls::Required || FileHasLine(memory, server);
  // Captures the flag by value, so the pump stops running once this object is destroyed during the
  // connect.
  settings.waitPump = [this, alive] {
    if (!*alive || !pump_) return;
    auto pump = pump_;  // the pump may set another
    pump();
  };
  auto session = inet::FtpSession::Connect(*internet_, settings);
  int32_t error = inet::LastError();
  // The server is remembered as soon as it has used TLS, whether or not this object survived the
  // connect.
  if (session != nullptr && session->UsesTls()) AddLineToFile(memory, server);
  // If this object was destroyed, the new session is dropped and only the outcome is returned.
  if (!*alive) return OutcomeOf(session != nullptr ? inet::kNoError : error);
  session_ = session;
  return ReportError(session_ != nullptr ? inet::kNoError : error);
}

// Applies the account's port and TLS settings before connecting; the empty proxy name keeps the
// current proxy.
FtpOutcome CFtp::ConnectTo(const ServerSettings& account, const std::filesystem::path& tlsMemory) {
  Port(account.port);
  SetTls(account.tls);
  SetTlsMemory(tlsMemory);
  return Connect(account.host, account.user, account.password, "");
}

// Copies the other session's port, TLS mode, memory file and authorities, then connects with its
// host and credentials.
FtpOutcome CFtp::ConnectLike(const CFtp& session) {
  port_ = session.port_;
  SetTls(session.Tls());
  SetTlsMemory(session.TlsMemory());
  SetTlsAuthorities(session.TlsAuthorities());
  return Connect(session.RemoteHost(), session.UserName(), session.Password(), "");
}

FtpOutcome CFtp::CloseConnection() {
  auto alive = alive_;
  // Cleared first, so a close that reports no error reads as success.
  inet::SetLastError(inet::kNoError);
  FtpOutcome outcome;
  // This local copy keeps the session alive while Close runs handlers.
  auto closing = session_;
  if (closing != nullptr) {
    closing->Close();
    if (!*alive) return Gone();
    outcome = ReportError(inet::LastError());
    if (!*alive) return outcome;
  }
  // A handler of the closing events may already have connected again; that session stays.
  if (session_ == closing) session_.reset();
  // The connection settings are dropped only when no session remains.
  if (session_ == nullptr) internet_.reset();
  lastOutcome_ = outcome;
  return outcome;
}

// ---- transfers

void CFtp::LookupExpectedSize(const std::string& remoteName) {
  // Takes the size of the first entry in the last listing with exactly this name. When nothing
  // matches, fileSize_ keeps its old value, which progress percentages then use.
  for (CFtpFile& entry : files_) {
    if (entry.FileName() == remoteName) {
      fileSize_ = entry.FileSize();
      return;
    }
  }
}

// Answers true when the search finds the name or fails for any reason other than "no more files".
// The search handle is released at once, because only the error matters.
bool CFtp::FileExist(const std::string& sFileName) {
  if (session_ == nullptr) return NoSession();
  auto session = session_;
  session->SetSizeCaps(limits_);
  inet::FindData found;
  auto search = session->FindFirst(sFileName, found, inet::kFlagNoCacheWrite, 0);
  int32_t error = inet::LastError();
  search.reset();
  // Only "no such name" is a no; the outcome tells a failed search apart, without an event.
  lastOutcome_ = error == inet::kErrorNoMoreFiles ? FtpOutcome{} : OutcomeOf(error);
  return error != inet::kErrorNoMoreFiles;
}

FtpOutcome CFtp::GetFile(const std::string& sRemoteFile, const std::filesystem::path& sLocalFile,
                         bool FailIfExists) {
  if (session_ == nullptr) return NoSession();
  auto alive = alive_;
  auto session = session_;
  LookupExpectedSize(sRemoteFile);
  // Set so that CountedStatus turns the status notifications of this transfer into progress
  // events.
  transferState_ = kDownloading;
  session->SetSizeCaps(limits_);
  session->GetFile(sRemoteFile, sLocalFile, FailIfExists, transferType_, statusContext_);
  int32_t error = inet::LastError();
  // If this object was destroyed during the transfer, no member is touched: the state stays as it
  // is and nothing is stored.
  if (!*alive) return OutcomeOf(error);
  transferState_ = 0;
  return ReportError(error);
}

FtpOutcome CFtp::PutFile(const std::filesystem::path& sLocalFile, const std::string& sFileName) {
  if (session_ == nullptr) return NoSession();
  auto alive = alive_;
  auto session = session_;
  bytesReceived_ = 0;
  std::error_code sizeError;
  // A size that cannot be read leaves fileSize_ as it was instead of failing the upload.
  auto size = std::filesystem::file_size(sLocalFile, sizeError);
  if (!sizeError) fileSize_ = static_cast<double>(size);
  transferState_ = kUploading;
  session->PutFile(sLocalFile, sFileName, transferType_, statusContext_);
  int32_t error = inet::LastError();
  if (!*alive) return OutcomeOf(error);
  transferState_ = 0;
  return ReportError(error);
}

FtpOutcome CFtp::DownloadFile(const std::string& RemoteFile, const std::filesystem::path& LocalFile) {
  if (session_ == nullptr) return NoSession();
  auto alive = alive_;
  auto session = session_;
  bytesReceived_ = 0;
  LookupExpectedSize(RemoteFile);
  std::error_code ignored;
  // Any old local file is removed first; the file opened below starts empty.
  std::filesystem::remove(LocalFile, ignored);
  transferState_ = kDownloading;
  ScopedLocalFile local;
  local.file = inet::OpenLocalFile(LocalFile, "w+b");
  if (local.file == nullptr) {
    transferState_ = 0;
    // The errno set by the failed open supplies the text.
    return Conclude({inet::kErrorWriteFault, LocalFileError(errno)});
  }
  session->SetSizeCaps(limits_);
  auto remote = session->OpenFile(RemoteFile, inet::kGenericRead, transferType_, statusContext_);
  int32_t error = inet::LastError();
  if (!*alive) return Gone();
  if (remote == nullptr) {
    transferState_ = 0;
    local.Close();
    return ReportError(error);
  }
  int localError = 0;
  FtpOutcome outcome = ReceivePieces(*remote, local.file, localError);
  if (!*alive) return Gone();
  remote->Close();
  if (!*alive) return Gone();
  transferState_ = 0;
  local.Close();
  // A local write failure outranks the transfer's result. A cancel is reported as cancelled but
  // raises no event. Other outcomes are stored without an event, because ReceivePieces already
  // raised any remote error.
  if (localError != 0) return Conclude({inet::kErrorWriteFault, LocalFileError(localError)});
  if (outcome && cancelTransfer_) return Conclude(OutcomeOf(inet::kErrorOperationCancelled), false);
  return Conclude(outcome, false);
}

FtpOutcome CFtp::ReceivePieces(inet::FtpFileHandle& remote, std::FILE* file, int& localError) {
  auto alive = alive_;
  char buffer[kChunkSize];
  while (true) {
    // The pump lets the program's event loop run, and cancelTransfer_ may be set there; the pump
    // may also destroy this object, hence the check.
    if (pump_) pump_();
    if (!*alive) return Gone();
    size_t bytesRead = 0;
    bool readOk = remote.Read(buffer, sizeof buffer, bytesRead);
    int32_t error = inet::LastError();
    if (!*alive) return Gone();
    if (!readOk) return ReportError(error);
    // A read of zero bytes marks the end of the remote file.
    if (bytesRead == 0) return {};
    // Flushed piece by piece, so that whatever arrived is on disk if the transfer breaks off.
    if (std::fwrite(buffer, 1, bytesRead, file) != bytesRead || std::fflush(file) != 0) {
      // The local failure goes back through localError with a success outcome, so the caller
      // reports it as a write fault.
      localError = errno;
      return {};
    }
    // Cancel is checked after each written piece, so every piece that was read stays on disk.
    if (cancelTransfer_) return {};
  }
}

FtpOutcome CFtp::UploadFile(const std::filesystem::path& LocalFile, const std::string& RemoteFile) {
  if (session_ == nullptr) return NoSession();
  auto alive = alive_;
  auto session = session_;
  bytesReceived_ = 0;
  std::error_code sizeError;
  auto length = std::filesystem::file_size(LocalFile, sizeError);
  // The size is taken before opening the file; it gives progress its total and also limits how
  // much is sent.
  if (sizeError) return Conclude({inet::kErrorReadFault, sizeError.message()});
  fileSize_ = static_cast<double>(length);
  ScopedLocalFile local;
  local.file = inet::OpenLocalFile(LocalFile, "rb");
  if (local.file == nullptr) return Conclude({inet::kErrorReadFault, LocalFileError(errno)});
  auto remote = session->OpenFile(RemoteFile, inet::kGenericWrite, transferType_, statusContext_);
  int32_t error = inet::LastError();
  if (!*alive) return Gone();
  if (remote == nullptr) {
    local.Close();
    return ReportError(error);
  }
  transferState_ = kUploading;
  // Cleared here, so a cancel requested before the transfer opened has no effect.
  cancelTransfer_ = false;
  bool localOk = true;
  FtpOutcome outcome = SendPieces(*remote, local.file, length, localOk);
  if (!*alive) return Gone();
  local.Close();
  bool closedOk = remote->Close();
  int32_t closeError = inet::LastError();
  if (!*alive) return Gone();
  transferState_ = 0;
  // A local file shorter than its measured size fails the upload, even though the remote file was
  // closed.
  if (!localOk) return Conclude({inet::kErrorReadFault, "The local file ended before its announced length"});
  if (!outcome) return outcome;
  if (cancelTransfer_) return Conclude(OutcomeOf(inet::kErrorOperationCancelled), false);
  // The server's verdict comes when the upload is closed; an upload it refused has not succeeded.
  return ReportError(closedOk ? inet::kNoError : closeError);
}

FtpOutcome CFtp::SendPieces(inet::FtpFileHandle& remote, std::FILE* file, uintmax_t length, bool& localOk) {
  auto alive = alive_;
  uintmax_t done = 0;
  char buffer[kChunkSize];
  do {
    if (pump_) pump_();
    if (!*alive) return Gone();
    // Sends exactly length bytes in pieces: a length of 2500 sends 1024, 1024 and 452 bytes, and
    // then a piece of 0 ends the loop. Bytes added to the file after it was measured are not sent.
    size_t chunk = static_cast<size_t>(std::min<uintmax_t>(length - done, kChunkSize));
    if (chunk == 0) return {};
    // A short read means the file shrank, and the caller turns localOk into a read fault.
    if (std::fread(buffer, 1, chunk, file) != chunk) {
      localOk = false;
      return {};
    }
    done += chunk;
    bool written = remote.Write(std::string_view(buffer, chunk));
    int32_t error = inet::LastError();
    if (!*alive) return Gone();
    if (!written) return ReportError(error);
  } while (!cancelTransfer_);
  return {};
}

FtpOutcome CFtp::ReadAsciiFile(const std::string& RemoteFile, std::string& Buffer) {
  if (session_ == nullptr) return NoSession();
  auto alive = alive_;
  auto session = session_;
  inet::FindData found;
  // The name is looked up first, so a missing file fails before the download opens. Status context
  // 0 is used throughout, so this read raises no progress or status events.
  auto search = session->FindFirst(RemoteFile, found, 0, 0);
  if (search == nullptr) return ReportError(inet::LastError());
  search->Close();
  session->SetSizeCaps(limits_);
  auto remote = session->OpenFile(RemoteFile, inet::kGenericRead, inet::kTransferTypeAscii, 0);
  if (remote == nullptr) return ReportError(inet::LastError());
  // Read to the end: in ASCII mode the server may send more bytes than its listing shows.
  std::string text;
  bool ok = true;
  char buffer[4096];
  while (true) {
    size_t bytesRead = 0;
    ok = remote->Read(buffer, sizeof buffer, bytesRead);
    if (!ok || bytesRead == 0) break;
    text.append(buffer, bytesRead);
  }
  int32_t error = ok ? inet::kNoError : inet::LastError();
  // Buffer is replaced only after a complete read; on failure it keeps its old content.
  if (ok) Buffer = text;
  remote->Close();
  // If this object was destroyed, the outcome is returned without storing it or raising an event.
  if (!*alive) return OutcomeOf(error);
  return ReportError(error);
}

FtpOutcome CFtp::WriteAsciiFile(const std::string& RemoteFile, const std::string& Text) {
  if (session_ == nullptr) return NoSession();
  auto alive = alive_;
  auto session = session_;
  auto remote = session->OpenFile(RemoteFile, inet::kGenericWrite, inet::kTransferTypeAscii, statusContext_);
  if (remote == nullptr) {
    int32_t error = inet::LastError();
    return *alive ? ReportError(error) : OutcomeOf(error);
  }
  bool written = remote->Write(Text);
  int32_t error = inet::LastError();
  if (!*alive) return Gone();
  // A failed write outranks a failed close and is stored without an event. Otherwise the close
  // decides, because the server gives its verdict then.
  FtpOutcome outcome = written ? FtpOutcome{} : OutcomeOf(error);
  bool closedOk = remote->Close();
  int32_t closeError = inet::LastError();
  if (!*alive) return Gone();
  if (!outcome) return Conclude(outcome, false);
  return ReportError(closedOk ? inet::kNoError : closeError);
}

// ---- directories

FtpOutcome CFtp::ListDir(const std::string& Pattern, bool NoCache) {
  if (session_ == nullptr) return NoSession();
  bool gone = false;
  const int32_t error = FillFiles(Pattern, NoCache ? inet::kFlagNoCacheWrite : 0, {}, gone);
  if (gone) return Gone();
  return ReportError(error);
}

FtpOutcome CFtp::ListDirSelected(const std::string& folder, const std::function<bool(std::string_view)>& keep,
                                 const std::string& anchor, bool& exactTimes) {
  if (session_ == nullptr) return NoSession();
  // The first attempt asks for facts, which give exact times. The plain listing is tried only when
  // the server does not know that command.
  inet::ListingRequest request{true, keep, anchor};
  bool gone = false;
  int32_t error = FillFiles(folder, inet::kFlagNoCacheWrite, request, gone);
  if (gone) return Gone();
  // exactTimes holds only when the first attempt succeeded; the fallback leaves it false.
  exactTimes = error == inet::kNoError;
  // 500, 501, 502, 504: the server does not know MLSD (or not for a folder); 550 is an answer about the
  // folder.
  const std::string reply = LastResponseInfo();
  // A reply such as "502 ..." triggers the retry, while "550 ..." is reported as the server's
  // answer about the folder.
  const bool unknown =
      error == inet::kErrorExtended && reply.size() > 3 && reply[0] == '5' && reply[1] == '0';
  if (!unknown) return ReportError(error);
  request.facts = false;
  error = FillFiles(folder, inet::kFlagNoCacheWrite, request, gone);
  if (gone) return Gone();
  return ReportError(error);
}

FtpOutcome CFtp::ListEntry(const std::string& path) {
  if (session_ == nullptr) return NoSession();
  auto alive = alive_;
  // The temporary shared_ptr keeps the session alive while the command runs, even if a handler
  // replaces session_.
  const bool answered = std::shared_ptr(session_)->Command("MLST", path);
  int32_t error = inet::LastError();
  if (!*alive) return Gone();
  // files_ is emptied whatever the answer, so a missing name leaves an empty list together with a
  // success outcome.
  files_.Clear();
  const std::string reply = LastResponseInfo();
  if (!answered) {
    // "No such file" is an answer about the name.
    const bool missing =
        error == inet::kErrorExtended && (reply.starts_with("550") || reply.starts_with("450"));
    return ReportError(missing ? inet::kNoError : error);
  }
  // The facts line is the one that starts with a blank; it names the path as the server sees it.
  const std::size_t line = reply.find("\n ");
  // The facts come after the newline and the leading blank, hence the skip of two characters. A
  // reply without such a line is reported as an extended error.
  auto found = line == std::string::npos ? std::nullopt : inet::ParseFactsLine(reply.substr(line + 2));
  if (!found) return ReportError(inet::kErrorExtended);
  const std::size_t slash = found->name.rfind('/');
  // Keeps only the last part of the path: "/pub/a.txt" becomes "a.txt", while a name that ends in
  // "/" stays whole.
  if (slash != std::string::npos && slash + 1 < found->name.size()) found->name.erase(0, slash + 1);
  const auto& t = found->lastWrite;
  files_.Add(MakeFileDate(t.year, t.month, t.day, t.hour, t.minute, t.second), found->sizeHigh,
             found->sizeLow, found->name, static_cast<int32_t>(found->attributes));
  return ReportError(inet::kNoError);
}

// Fills files_ from a search and returns the inet error, with "no more files" (an empty or
// finished listing) turned into no error. gone tells the caller that this object was destroyed
// during the search.
int32_t CFtp::FillFiles(const std::string& pattern, int32_t flags, const inet::ListingRequest& request,
                        bool& gone) {
  auto alive = alive_;
  auto session = session_;
  // Cleared so that a search which sets no error reads as success.
  inet::SetLastError(inet::kNoError);
  session->SetSizeCaps(limits_);
  inet::FindData found;
  auto search = session->FindFirst(pattern, found, flags, statusContext_, request);
  int32_t error = inet::LastError();
  gone = !*alive;
  if (gone) return error;
  files_.Clear();
  if (search != nullptr) {
    // The first entry comes from FindFirst and each later one from FindNext; the loop ends when
    // FindNext fails, normally with "no more files".
    do {
      const auto& t = found.lastWrite;
      files_.Add(MakeFileDate(t.year, t.month, t.day, t.hour, t.minute, t.second), found.sizeHigh,
                 found.sizeLow, found.name, static_cast<int32_t>(found.attributes));
    } while (search->FindNext(found));
    error = inet::LastError();
    search->Close();
    gone = !*alive;
  }
  return error == inet::kErrorNoMoreFiles ? inet::kNoError : error;
}

FtpOutcome CFtp::NamedCommand(const char* verb, const std::string& name) {
  if (session_ == nullptr) return NoSession();
  // The temporary shared_ptr keeps the session alive while the command runs.
  std::shared_ptr(session_)->Command(verb, name);
  return ReportError(inet::LastError());
}

FtpOutcome CFtp::MakeDir(const std::string& DirectoryName) {
  return NamedCommand("MKD", DirectoryName);
}

FtpOutcome CFtp::ChangeDir(const std::string& sPath) {
  return NamedCommand("CWD", sPath);
}

// Returns the server's current folder cut at its first NUL, or an empty text on any failure, which
// is also reported.
std::string CFtp::GetCurrDir() {
  std::string directory;
  if (session_ == nullptr) {
    NoSession();
  } else {
    std::shared_ptr(session_)->CurrentDirectory(directory);
    if (!ReportError(inet::LastError())) directory.clear();
  }
  return CutAtNul(directory);
}

FtpOutcome CFtp::DeleteFile(const std::string& sPath) {
  return NamedCommand("DELE", sPath);
}

FtpOutcome CFtp::DeleteDir(const std::string& sPath) {
  return NamedCommand("RMD", sPath);
}

FtpOutcome CFtp::RenFile(const std::string& sOldName, const std::string& sNewName) {
  if (session_ == nullptr) return NoSession();
  std::shared_ptr(session_)->RenameFile(sOldName, sNewName);
  return ReportError(inet::LastError());
}

// ---- status notifications

int32_t CFtp::ProgressPercent(double bytesReceived, double fileSize) {
  // Rounded to the nearest whole number and capped at 100: 150 of 200 gives 75, 1 of 8 (12.5)
  // gives 12, 250 of 200 gives 100, and a size of 0 gives 0.
  double percent = 0;
  if (fileSize != 0) percent = std::nearbyint(bytesReceived / fileSize * 100.0);  // halves to even
  if (percent > 100) percent = 100;
  return static_cast<int32_t>(percent);
}

void CFtp::ProgressStep() {
  // Adds the last sent count to the running total and reports it; sentCount_ is set only by the
  // "request sent" notification during uploads.
  bytesReceived_ = static_cast<double>(sentCount_) + bytesReceived_;
  int32_t percent = ProgressPercent(bytesReceived_, fileSize_);
  if (listener_ != nullptr) listener_->TransferProgress(percent, bytesReceived_, fileSize_);
}

namespace {

// Notifications whose message is a fixed text, or the status text between a prefix and a suffix.
struct StatusText {
  int32_t status;
  const char* prefix;
  const char* suffix;
  bool withText;
};
// Rows with withText wrap the status text between prefix and suffix; the other rows are fixed
// texts.
constexpr StatusText kStatusTexts[] = {
    {inet::kStatusResolvingName, "Resolving address for '", "'", true},
    {inet::kStatusNameResolved, "Address resolved: '", "'", true},
    {inet::kStatusConnectingToServer, "Connecting to '", "'", true},
    {inet::kStatusConnectedToServer, "Connected to '", "'", true},
    {inet::kStatusRedirect, "Request redirected to ", "", true},
    {inet::kStatusClosingConnection, "Closing connection...", "", false},
    {inet::kStatusConnectionClosed, "Connection closed", "", false},
    {inet::kStatusDetectingProxy, "Detecting proxy", "", false},
    {inet::kStatusRequestComplete, "Request completed", "", false},
    {inet::kStatusIntermediateResponse, "Receiving intermediate status message", "", false},
};
// The state codes are matched against the leading 32-bit number of the status info.
constexpr std::pair<int32_t, const char*> kStateChangeTexts[] = {
    {1, "Connected state moved between secure and nonsecure site"},
    {2, "Disconnected from network"},
    {16, "Disconnected by user request"},
    {256, "No network requests are being made (by Wininet)"},
    {512, "Network requests are being made (by Wininet)"},
};

}  // namespace

void CFtp::CallbackFunc(int32_t dwInternetStatus, const void* lpvStatusInfo, int32_t dwStatusInfoLength) {
  std::string text;
  // The status info is read as text up to its first NUL.
  if (lpvStatusInfo != nullptr && dwStatusInfoLength > 0) {
    text = CutAtNul(
        std::string(static_cast<const char*>(lpvStatusInfo), static_cast<size_t>(dwStatusInfoLength)));
  }
  int32_t count = 0;
  // The first four bytes are also read as a number, when there are that many; memcpy avoids an
  // unaligned read.
  if (lpvStatusInfo != nullptr && dwStatusInfoLength >= static_cast<int32_t>(sizeof count)) {
    std::memcpy(&count, lpvStatusInfo, sizeof count);
  }
  std::string message;
  for (const auto& row : kStatusTexts) {
    if (row.status == dwInternetStatus) message = Concat({row.prefix, row.withText ? text : "", row.suffix});
  }
  if (dwInternetStatus == inet::kStatusStateChange) {
    for (const auto& [state, stateText] : kStateChangeTexts) {
      if (state == count) message = stateText;
    }
  }
  auto alive = alive_;
  // CountedStatus may replace the message or use the notification for progress. It returns false
  // when a listener destroyed this object, and then nothing more is touched.
  if (!CountedStatus(dwInternetStatus, count, message) || !*alive) return;
  if (!message.empty()) RaiseStatusMsg(message);
}

bool CFtp::CountedStatus(int32_t status, int32_t count, std::string& message) {
  auto alive = alive_;
  // During a transfer, "sending request" notifications become progress instead of messages.
  bool moving = transferState_ == kDownloading || transferState_ == kUploading;
  // The detailed texts replace the message only when showAllMessages_ is set; otherwise the
  // message stays as the tables left it.
  auto chatty = [&](std::initializer_list<std::string_view> pieces) {
    if (showAllMessages_) message = Concat(pieces);
  };
  std::string number = std::to_string(count);
  switch (status) {
    case inet::kStatusSendingRequest:
      if (!moving) chatty({"Sending request: ", number, " bytes"});
      if (moving) ProgressStep();
      break;
    case inet::kStatusRequestSent:
      if (transferState_ == kUploading) sentCount_ = count;
      chatty({"Request sent: ", number, " bytes"});
      break;
    case inet::kStatusReceivingResponse:
      chatty({"Waiting for response..."});
      break;
    case inet::kStatusResponseReceived:
      // Counted in every state, so downloads build bytesReceived_ from these notifications.
      bytesReceived_ += count;
      if (transferState_ != kDownloading) chatty({"Response received: ", number, " bytes"});
      break;
    case inet::kStatusHandleCreated:
      chatty({"Handle created: ", number});
      break;
    case inet::kStatusHandleClosing:
      chatty({"Handle closed"});
      if (!moving) break;
      // A handle that closes during a transfer ends it. The state is reset before the completion
      // event, whose handler may destroy this object, so the counter is cleared only if the object
      // survived.
      transferState_ = 0;
      if (listener_ != nullptr) listener_->TransferCompleted();
      if (!*alive) return false;
      bytesReceived_ = 0;
      break;
    default:
      break;
  }
  return *alive;
}
