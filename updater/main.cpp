/*
 * Starts the updater: Qt, its Swedish dialogs and event pump, then the window, whose Form_Load may
 * already end the program. The window is shown and the event loop run only if it did not.
 */
#include <QApplication>
#include <filesystem>

#include "common/QtPlatform.h"
#include "common/Settings.h"
#include "ftp/CFtp.h"
#include "ui/ProgramIcon.h"
#include "updater/VupdaterStartWindow.h"

int main(int argc, char* argv[]) {
  EnterProgramFolder();
  QApplication application(argc, argv);
  InstallSwedishTranslation(application);
  QApplication::setWindowIcon(ProgramIcon());
  QGuiApplication::setDesktopFileName(QString::fromUtf8(VIMO_APP_ID));
  MessageBoxDialogs dialogs;
  QtEventPump pump;
  // Every FTP wait lets the windows repaint and answer the window manager.
  CFtp::SetDefaultEventPump([&pump] { pump.ProcessEvents(); });
  QtDesktop desktop;
  // The empty path makes the logic use the current folder.
  VupdaterStartWindow window(dialogs, pump, desktop, ReadServerSettings(), std::filesystem::path());
  dialogs.SetParent(&window);
  window.Form_Load();
  if (window.finished()) return 0;
  CentreOnScreen(window);
  window.show();
  return application.exec();
}
