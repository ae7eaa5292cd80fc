// Makes the desktop icons, the programs' own icon (ProgramIcon), so the menu shows the same
// character the user then meets: vimo_make_icons <folder> <icon name> <size>...
// writes <folder>/<size>x<size>/<icon name>.png for each size, in the hicolor theme's layout.

#include <QDir>
#include <QImage>
#include <QString>
#include <cstdio>

#include "ui/ProgramIcon.h"

int main(int argc, char* argv[]) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s <folder> <icon name> <size>...\n", argv[0]);
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  const QString name = QString::fromLocal8Bit(argv[2]);
  for (int i = 3; i < argc; ++i) {
    const int side = QString::fromLatin1(argv[i]).toInt();
    if (side < 8 || side > 1024) {
      std::fprintf(stderr, "%s: not an icon size: %s\n", argv[0], argv[i]);
      return 2;
    }
    const QString sizeFolder = QStringLiteral("%1/%2x%2").arg(folder).arg(side);
    const QString file = QStringLiteral("%1/%2.png").arg(sizeFolder, name);
    if (!QDir().mkpath(sizeFolder) || !ProgramIconImage(side).save(file, "PNG")) {
      std::fprintf(stderr, "%s: cannot write %s\n", argv[0], qPrintable(file));
      return 1;
    }
  }
  return 0;
}
