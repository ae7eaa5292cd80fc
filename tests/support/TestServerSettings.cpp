/*
 * Points the program's settings at a started test server and seeds that server's account with the
 * files a healthy start expects, so sync tests run against a real FTP server.
 */
#include "tests/support/TestServerSettings.h"

#include <cstdint>

#include "tests/support/SyncTestFiles.h"

ServerSettings SettingsFor(const RealFtpServer& server) {
  ServerSettings settings;
  settings.host = "127.0.0.1";
  // Only the port is taken from the server; the host is always the loopback address.
  settings.port = static_cast<std::int16_t>(server.port());
  settings.user = server.user();
  settings.password = server.password();
  settings.tls = FtpTls::Optional;  // the test servers speak plain FTP
  return settings;
}

void SeedAccount(const RealFtpServer& server, AccountFiles files) {
  // An empty brain or backup is replaced by 1500 records, so this call cannot seed an empty brain.
  // The version, flag messages and users files are written even when empty.
  if (files.brain.empty()) files.brain = BrainText(1500);
  if (files.backup.empty()) files.backup = BrainText(1500);
  server.WriteText("index.html", "<html></html>\r\n");
  server.WriteText("brain.txt", files.brain);
  server.WriteText("brain2.txt", files.backup);
  // Only the manual backup is left out when its text is empty.
  if (!files.manualBackup.empty()) server.WriteText("brain_manuellbackup.txt", files.manualBackup);
  server.WriteText("version.txt", files.version);
  server.WriteText("medd.txt", files.flagMessages);
  server.WriteText("användare.txt", files.users);
}
